// The engine's math types seen as their D3DX twins (same layout), for the D3DX math functions.
#pragma once

#include <d3dx9math.h>

#include "engine/core/Math.h"

namespace Tk3D {

static_assert(sizeof(D3DXMATRIX) == sizeof(CMatrix) && sizeof(D3DXVECTOR3) == sizeof(CVector3f) &&
              sizeof(D3DXQUATERNION) == sizeof(CQuaternionf));

inline D3DXMATRIX* dx(CMatrix& m)
{
    return reinterpret_cast<D3DXMATRIX*>(&m);
}
inline const D3DXMATRIX* dx(const CMatrix& m)
{
    return reinterpret_cast<const D3DXMATRIX*>(&m);
}
inline D3DXVECTOR3* dx(CVector3f& v)
{
    return reinterpret_cast<D3DXVECTOR3*>(&v);
}
inline const D3DXVECTOR3* dx(const CVector3f& v)
{
    return reinterpret_cast<const D3DXVECTOR3*>(&v);
}
inline D3DXQUATERNION* dx(CQuaternionf& q)
{
    return reinterpret_cast<D3DXQUATERNION*>(&q);
}
inline const D3DXQUATERNION* dx(const CQuaternionf& q)
{
    return reinterpret_cast<const D3DXQUATERNION*>(&q);
}

} // namespace Tk3D
