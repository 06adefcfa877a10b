// The platform's DirectSound declarations with the multimedia types they need (the build leaves
// those out of <windows.h>).
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <dsound.h>
