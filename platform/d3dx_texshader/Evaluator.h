// Runs texture-shader code for one texel at a time on the CPU. Portable.
#pragma once

#include <array>
#include <vector>

#include "platform/d3dx_texshader/ShaderCode.h"

namespace Tk3D::Tx {

using Float4 = std::array<float, 4>;

class Evaluator {
public:
    // `registers`: the float constants c0 onwards as the constant store holds them (four floats
    // each, may be shorter than the register file); the code's own definitions override them.
    Evaluator(const ShaderCode& code, const std::vector<float>& registers);

    // The colour the code writes for a texel at `position` (v0) with the texel size `size` (v1).
    // Components the code does not write are 0.
    Float4 run(const Float4& position, const Float4& size) const;

private:
    const ShaderCode& m_code;
    std::vector<Float4> m_constants;
};

} // namespace Tk3D::Tx
