// Our texture shaders: ID3DXTextureShader objects over compiled texture-shader code (profile
// "tx_1_0"), and the fills that run them over every texel of every level of a texture on the CPU.
// These take the place of D3DXCreateTextureShader, D3DXFillTextureTX and D3DXFillCubeTextureTX.
//
// The shader's constants are the float4 constants of the code's constant table; handles are
// those GetConstant/GetConstantByName answer, or constant names. Integers and booleans written to
// a float constant are stored as floats. GetConstantBuffer answers the float registers c0 onwards.
// The code sees the texel centre in v0 (u, v in 0..1 for a plane; a direction on the cube from -1
// to 1 for a cube face) and the texel size in v1; its colour output is the texel.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

namespace Tk3D::Tx {

// Reads `size` bytes of compiled code. D3DERR_INVALIDCALL for null arguments, E_FAIL for code
// the reader refuses (with nothing written to *shader).
HRESULT createTextureShader(const void* function, UINT size, ID3DXTextureShader** shader);

// Fill every level of the texture. Texel formats: see TexelFill.h. D3DERR_INVALIDCALL for null
// arguments or a format that cannot be filled; a failed lock or a shader without function or
// constants answers that call's result.
HRESULT fillTexture(IDirect3DTexture9* texture, ID3DXTextureShader* shader);
HRESULT fillCubeTexture(IDirect3DCubeTexture9* texture, ID3DXTextureShader* shader);

} // namespace Tk3D::Tx
