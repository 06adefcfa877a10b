/*
 * Composes one bone's matrices for positions and for normals; the caller supplies the inverses, so
 * nothing is inverted here.
 */
#include "engine/skin/SkinPalette.h"

namespace Tk3D {

CMatrix skinningMatrix(const CMatrix& offset, const CMatrix* toCamera)
{
    return toCamera ? offset * *toCamera : offset;
}

CMatrix skinningNormalMatrix(const CMatrix& bind, const CMatrix* fromCamera)
{
    return (fromCamera ? *fromCamera * bind : bind).transposed();
}

} // namespace Tk3D
