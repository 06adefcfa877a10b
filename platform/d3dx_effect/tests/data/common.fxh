// Shared declarations for the include tests.
#ifndef COMMON_FXH
#define COMMON_FXH
float4 commonColor = {0, 1, 1, 1};
#include "common.fxh"
#endif
