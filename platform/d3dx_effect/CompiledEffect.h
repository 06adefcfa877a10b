// The compiled form of an effect: the parsed effect with its assembled or compiled shader code, in a
// little-endian binary layout of our own:
//   "TKFX", version (u32), parameters, techniques, shaders
// where every list is a u32 count followed by its items and every string a u32 length followed by
// its bytes. The reader checks every count and length against the bytes really present and every
// index and enumeration against what it refers to. Only code compiled for shader model 2 or later
// is stored (its instruction lengths are checked); assembly shaders and older compiled ones keep
// their source and are built again when the effect is loaded.
#pragma once

#include "platform/d3dx_effect/EffectData.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tk3D::Fx {

constexpr uint32_t kCompiledEffectVersion = 1;

// True when the bytes start like the compiled form.
bool isCompiledEffect(const void* data, size_t size);

std::vector<uint8_t> writeCompiledEffect(const EffectData& effect);

// Throws EffectError on anything malformed.
EffectData readCompiledEffect(const void* data, size_t size);

// Checks the references inside an effect (parameter and shader indices, value sizes, shader code
// framing); the text parser's output passes by construction, the reader calls it on what it read.
// Throws EffectError.
void checkEffect(const EffectData& effect);

} // namespace Tk3D::Fx
