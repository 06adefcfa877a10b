/*
 * Flattens the scene with the projection matrix alone: x and z are scaled onto the screen and
 * height is dropped.
 */
#include "game/pool/tests/TopView_win.h"

#include "engine/core/Math.h"

namespace Tk3D::Testing {

void lookFromAbove(IDirect3DDevice9* device, float halfWidth, float halfLength)
{
    CMatrix identity, topView;
    topView.m[0][0] = 1 / halfWidth;
    topView.m[1][1] = 0;
    // With halfLength 1.4, z = 0.7 lands at 0.5 up the screen.
    topView.m[2][1] = 1 / halfLength;
    topView.m[2][2] = 0;
    // Constant depth inside 0 to 1, so no height is clipped.
    topView.m[3][2] = 0.5f;
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&identity));
    device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&topView));
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
}

} // namespace Tk3D::Testing
