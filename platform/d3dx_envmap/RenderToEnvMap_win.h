// Our environment-map renderer: an ID3DXRenderToEnvMap in the place of D3DXCreateRenderToEnvMap.
// Cube and sphere maps go to D3DX's own renderer. Paraboloid and hemisphere maps, which D3DX here
// does not render (its BeginParabolic and BeginHemisphere answer E_NOTIMPL), are rendered as a cube
// map into a render target of ours and resampled into the texture when End is called; texel (c, r)
// then shows the direction of ParaboloidMap.h for its mapping, in the hemisphere around +y of the
// frame the face views are set in. The caller sets the view and projection of each face as for a
// cube map.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

// The interface id for __uuidof, which the platform's header leaves out.
__CRT_UUID_DECL(ID3DXRenderToEnvMap, 0x313f1b4b, 0xc7b0, 0x4fa2, 0x9d, 0x9d, 0x8d, 0x38, 0x0b, 0x64, 0x38, 0x5e)

namespace Tk3D::Em {

// Like D3DXCreateRenderToEnvMap. BeginParabolic and BeginHemisphere take a square plane texture of
// any pool (a render target in the default pool is filled through a system-memory copy) and no
// second texture (E_NOTIMPL when one is given); the cube it renders has the renderer's size and format. Its
// render target lives in the default pool: OnLostDevice releases it.
HRESULT createRenderToEnvMap(IDirect3DDevice9* device, UINT size, UINT mipLevels, D3DFORMAT format, BOOL depthStencil,
                             D3DFORMAT depthStencilFormat, ID3DXRenderToEnvMap** renderer);

} // namespace Tk3D::Em
