// Whether the frame is drawing into an environment map: set while a generator renders its faces,
// so that scene parts that look different in reflections (the sky) can tell.
#pragma once

namespace Tk3D {

bool& environmentMapPass();

} // namespace Tk3D
