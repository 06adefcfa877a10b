// The pieces the generator's scenes are made of, shared by the scene builders of this folder.
#pragma once

#include <d3d9.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/effect/EffectValue_win.h"
#include "engine/modelgroup/ModelGroup_win.h"
#include "engine/scene/Scene.h"

namespace Tk3D::PoolData {

// A stand-in for an effect the scene file refers to by name (CSceneExternals names it).
JPtr<JMappedShader> namedEffect();
// A data block over these bytes.
JPtr<JMappedMemory> blockOf(std::vector<uint8_t> bytes);
// Adds a named child to the scene.
void addNamed(JScene& scene, const std::string& name, JNode* node);
// A material of one colour (diffuse and ambient), with a grey specular of `shine`.
D3DMATERIAL9 colourMaterial(float r, float g, float b, float shine = 0);
// Materials on one effect, one per colour.
JModelGroup::MaterialVector coloured(JMappedShader* effect, std::initializer_list<D3DMATERIAL9> colours);

} // namespace Tk3D::PoolData
