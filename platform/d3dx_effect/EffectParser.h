// Turns preprocessed effect tokens into EffectData.
#pragma once

#include "platform/d3dx_effect/EffectData.h"
#include "platform/d3dx_effect/Token.h"

namespace Tk3D::Fx {

// Throws EffectError with "file(line): error: ..." messages.
EffectData parseEffect(const TokenStream& tokens);

} // namespace Tk3D::Fx
