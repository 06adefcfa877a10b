/*
 * Turns effect text into EffectData in two steps: the preprocessor yields a token stream, which
 * the parser then consumes.
 */
#include "platform/d3dx_effect/EffectFormat.h"

#include "platform/d3dx_effect/EffectParser.h"

namespace Tk3D::Fx {

EffectData parseEffectText(const std::string& text, const std::string& fileName, const Definitions& defines,
                           IncludeHandler* includes)
{
    TokenStream tokens = preprocess(text, fileName, defines, includes);
    return parseEffect(tokens);
}

} // namespace Tk3D::Fx
