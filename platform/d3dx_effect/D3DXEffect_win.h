// Our effect layer: ID3DXEffect objects built from effect text or from the compiled form, on a
// Direct3D 9 device. Engine code is written against ID3DXEffect alone; these two functions take
// the place of D3DXCreateEffect and of the effect compiler. The supported effect text is listed
// in EffectFormat.h. Shader parameters reach the shaders through the constant tables of compiled
// shaders (compile <profile> f()), and for assembly shaders (asm { }) through the registers their
// declarations bind (float4 x : register(c4)); a bound matrix fills one register per row when
// declared row_major and one per column otherwise. Members no engine code needs answer E_NOTIMPL.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

namespace Tk3D::Fx {

// Like D3DXCreateEffect: data is effect text or the compiled form (told apart by its first bytes).
// On failure *errors (when given) receives the messages, "file(line): error: text" per line.
// The pool must be null and the flags may hold D3DXSHADER_* compile flags.
HRESULT createEffect(IDirect3DDevice9* device, const void* data, UINT size, const D3DXMACRO* defines,
                     ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                     ID3DXBuffer** errors);

// Parses effect text, assembles and compiles its shaders and writes the compiled form that
// createEffect loads. No device is needed.
HRESULT compileEffect(const void* data, UINT size, const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                      ID3DXBuffer** compiled, ID3DXBuffer** errors);

} // namespace Tk3D::Fx
