// Texture generators of effects: the technique records an effect value keeps (techniques the
// device can run, with the texture maps each asks for in its "_pipe_maps" annotation) and the
// generated textures of its parameters with the semantics "tex2DGen" and "texCubeGen", computed by
// a function of the same effect file run as a texture shader.
#pragma once

#include <d3dx9.h>

#include <unordered_map>

#include "engine/core/JClass.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/texture/TextureValue_win.h"

namespace Tk3D {

// Generated textures by the handle of their effect parameter.
using CGeneratedTextures = std::unordered_map<D3DXHANDLE, JPtr<JTextureValue>>;

// The generator part of an effect value's evaluation, for an effect value that has just read its
// effect (`effect` is what it holds, may be null) and marked itself valid. Rebuilds the value's
// technique records and `generated` from scratch: both are emptied first, so textures keyed by
// handles of an earlier effect never outlive it.
//
// Errors raise CShaderException (messages prefixed with the value's name) or the structured-text
// reader's exception for a malformed "_pipe_maps" text. On an error the records and `generated`
// are left empty and the value not valid, so its next read tries again; the one exception is an
// effect without a technique the device can run ("No valid techniques in shader"), after which
// the value stays valid with no records.
void evaluateTextureGenerators(JEffectValue& value, ID3DXEffect* effect, CGeneratedTextures& generated);

// Makes every effect value run its texture generators when it is evaluated, keeping its generated
// textures with the value. Programs call it once at start-up.
void installTextureGenerators();

// The texture generated for an effect parameter of an effect value whose generators ran, or null.
JAbstractComValue<IDirect3DBaseTexture9>* findGeneratedTexture(JEffectValue& value, D3DXHANDLE parameter);

} // namespace Tk3D
