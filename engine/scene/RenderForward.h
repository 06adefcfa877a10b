// The render-side types that scene-graph render operations pass through (defined by the renderer).
#pragma once

namespace Tk3D {
class CStateSorter;
class IRenderContext;
} // namespace Tk3D
