#include "b.fxh"
float x;