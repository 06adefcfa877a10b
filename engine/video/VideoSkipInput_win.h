// The user's input that ends an intro video, read from the thread's message queue and the keys.
#pragma once

#include "engine/video/VideoWaitStep.h"

namespace Tk3D {

// A WM_KILLFOCUS or WM_SYSKEYDOWN waiting in this thread's queue (peeked, left there); Space,
// Escape or the left mouse button down (GetAsyncKeyState); Sleep.
IVideoSkipInput& windowSkipInput();

} // namespace Tk3D
