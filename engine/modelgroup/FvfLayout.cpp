/*
 * Decides from the format bits alone whether a mesh's vertices can be merged as a subset.
 */
#include "engine/modelgroup/FvfLayout.h"

namespace Tk3D {

bool hasSubsetVertexPrefix(uint32_t code)
{
    // Point size or specular would shift the fields behind them, so either one rules the format
    // out.
    return (code & Fvf::PositionMask) == Fvf::XYZ && (code & Fvf::Normal) && !(code & Fvf::PointSize) &&
           (code & Fvf::Diffuse) && !(code & Fvf::Specular) && Fvf::texCount(code) >= 1 &&
           ((code >> 16) & 3) == Fvf::TexSize2;
}

} // namespace Tk3D
