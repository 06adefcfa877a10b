/*
 * Interprets decoded shader instructions on the CPU, one texel per call. The constructor builds
 * the constant registers once, and run then executes the instruction list from first to last on a
 * fresh set of temporaries. Each instruction fetches its sources through swizzle and modifier,
 * computes four components, and stores them through scale, saturation and write mask. Register
 * indexes are used without a check, because readShaderCode has already compared them with the
 * sizes of the register files.
 */
#include "platform/d3dx_texshader/Evaluator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tk3D::Tx {

namespace {

// One set lives for a single run and starts at zero, so a temporary read before it is written
// gives 0 and no texel sees values left by the one before.
struct Registers {
    std::array<Float4, kTempRegisters> temps{};
    std::array<Float4, kInputRegisters> inputs{};
    Float4 output{};
};

// Works on one component after the swizzle has picked it. For v = 0.75, Bias gives 0.25, Sign
// gives 0.5 and Complement gives 0.25.
float applyModifier(float v, SourceModifier m)
{
    switch (m) {
    case SourceModifier::None:
        return v;
    case SourceModifier::Negate:
        return -v;
    case SourceModifier::Bias:
        return v - 0.5f;
    case SourceModifier::BiasNegate:
        return -(v - 0.5f);
    case SourceModifier::Sign:
        return 2.0f * v - 1.0f;
    case SourceModifier::SignNegate:
        return -(2.0f * v - 1.0f);
    case SourceModifier::Complement:
        return 1.0f - v;
    case SourceModifier::Times2:
        return 2.0f * v;
    case SourceModifier::Times2Negate:
        return -2.0f * v;
    case SourceModifier::Abs:
        return std::fabs(v);
    case SourceModifier::AbsNegate:
        return -std::fabs(v);
    }
    return v;
}

// Zero is tested by comparison, which -0 also meets, so either zero gives positive infinity, where
// a plain division would give negative infinity for -0.
float reciprocal(float v)
{
    if (v == 1.0f)
        return 1.0f;
    if (v == 0.0f)
        return std::numeric_limits<float>::infinity();
    return 1.0f / v;
}

// The sign is dropped first, so -4 gives 0.5 instead of NaN.
float reciprocalRoot(float v)
{
    v = std::fabs(v);
    if (v == 1.0f)
        return 1.0f;
    if (v == 0.0f)
        return std::numeric_limits<float>::infinity();
    return 1.0f / std::sqrt(v);
}

// Also works on the magnitude: -8 gives 3, and either zero gives negative infinity.
float log2Abs(float v)
{
    v = std::fabs(v);
    if (v == 0.0f)
        return -std::numeric_limits<float>::infinity();
    return std::log2(v);
}

Float4 splat(float v)
{
    return {v, v, v, v};
}

} // namespace

// The code is held by reference, so the ShaderCode must outlive the evaluator. The register values
// are copied.
Evaluator::Evaluator(const ShaderCode& code, const std::vector<float>& registers)
    : m_code(code), m_constants(kConstantRegisters, Float4{})
{
    // Counts whole registers only: 10 floats fill c0 and c1 and the last two are dropped.
    // Registers beyond the supplied data stay 0, and data beyond the register file is ignored.
    const size_t available = std::min<size_t>(registers.size() / 4, kConstantRegisters);
    for (size_t i = 0; i < available; ++i)
        for (size_t k = 0; k < 4; ++k)
            m_constants[i][k] = registers[i * 4 + k];
    // Must come after the copy above, or the supplied values would win. If the code defines a
    // register twice, the later definition stays.
    for (const DefinedConstant& d : code.definitions)
        m_constants[d.index] = d.value;
}

Float4 Evaluator::run(const Float4& position, const Float4& size) const
{
    Registers r;
    r.inputs[0] = position;
    r.inputs[1] = size;

    // Returns a copy of the operand, so an instruction may write a register it also reads:
    // swapping x and y of r0 in one mov works because both were fetched before the store.
    auto read = [&](const SourceOperand& s) {
        const Float4* reg = nullptr;
        switch (s.file) {
        case RegisterFile::Temp:
            reg = &r.temps[s.index];
            break;
        case RegisterFile::Input:
            reg = &r.inputs[s.index];
            break;
        case RegisterFile::Constant:
            reg = &m_constants[s.index];
            break;
        case RegisterFile::Output:
            reg = &r.output;
            break;
        }
        Float4 v;
        for (size_t i = 0; i < 4; ++i)
            v[i] = applyModifier((*reg)[s.swizzle[i]], s.modifier);
        return v;
    };

    for (const Instruction& ins : m_code.instructions) {
        Float4 a{}, b{}, c{};
        if (ins.sourceCount > 0)
            a = read(ins.sources[0]);
        if (ins.sourceCount > 1)
            b = read(ins.sources[1]);
        if (ins.sourceCount > 2)
            c = read(ins.sources[2]);
        Float4 d{};
        switch (ins.opcode) {
        case OpMov:
            d = a;
            break;
        case OpAdd:
            for (size_t i = 0; i < 4; ++i)
                d[i] = a[i] + b[i];
            break;
        case OpSub:
            for (size_t i = 0; i < 4; ++i)
                d[i] = a[i] - b[i];
            break;
        case OpMul:
            for (size_t i = 0; i < 4; ++i)
                d[i] = a[i] * b[i];
            break;
        case OpMad:
            for (size_t i = 0; i < 4; ++i)
                d[i] = a[i] * b[i] + c[i];
            break;
        // Scalar operations take the fourth component after the swizzle. A replicating swizzle
        // such as .xxxx puts x there, and the result goes to all four components.
        case OpRcp:
            d = splat(reciprocal(a[3]));
            break;
        case OpRsq:
            d = splat(reciprocalRoot(a[3]));
            break;
        case OpDp3:
            d = splat(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
            break;
        case OpDp4:
            d = splat(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]);
            break;
        // std::min and std::max return their first argument when the comparison is false, so if
        // either value is NaN the result is the component of a.
        case OpMin:
            for (size_t i = 0; i < 4; ++i)
                d[i] = std::min(a[i], b[i]);
            break;
        case OpMax:
            for (size_t i = 0; i < 4; ++i)
                d[i] = std::max(a[i], b[i]);
            break;
        case OpSlt:
            for (size_t i = 0; i < 4; ++i)
                d[i] = a[i] < b[i] ? 1.0f : 0.0f;
            break;
        case OpSge:
            for (size_t i = 0; i < 4; ++i)
                d[i] = a[i] >= b[i] ? 1.0f : 0.0f;
            break;
        case OpExp:
        case OpExpP:
            d = splat(std::exp2(a[3]));
            break;
        case OpLog:
        case OpLogP:
            d = splat(log2Abs(a[3]));
            break;
        // Weight a runs from c at 0 to b at 1: a = 0.25, b = 8, c = 4 gives 0.25 * 4 + 4 = 5.
        case OpLrp:
            for (size_t i = 0; i < 4; ++i)
                d[i] = a[i] * (b[i] - c[i]) + c[i];
            break;
        // floor rounds downwards, so a negative input still gives a non-negative fraction: -0.25
        // becomes 0.75.
        case OpFrc:
            for (size_t i = 0; i < 4; ++i)
                d[i] = a[i] - std::floor(a[i]);
            break;
        case OpPow:
            d = splat(std::pow(std::fabs(a[3]), b[3]));
            break;
        case OpCrs:
            d = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0f};
            break;
        // The reader demands three sources for this opcode, but only the first affects the result.
        case OpSgn:
            for (size_t i = 0; i < 4; ++i)
                d[i] = a[i] > 0.0f ? 1.0f : (a[i] < 0.0f ? -1.0f : 0.0f);
            break;
        case OpAbs:
            for (size_t i = 0; i < 4; ++i)
                d[i] = std::fabs(a[i]);
            break;
        // The length comes from x, y and z, yet w is scaled too: (3, 0, 4, 10) has squared length
        // 25 and becomes (0.6, 0, 0.8, 2). A zero length gives scale 0 and so avoids a division by
        // zero.
        case OpNrm: {
            const float length2 = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
            const float scale = length2 > 0.0f ? 1.0f / std::sqrt(length2) : 0.0f;
            for (size_t i = 0; i < 4; ++i)
                d[i] = a[i] * scale;
            break;
        }
        // Cosine goes to x and sine to y. Any further sources the reader accepted are not used.
        case OpSinCos:
            d = {std::cos(a[3]), std::sin(a[3]), 0.0f, 0.0f};
            break;
        // The threshold is strict, so exactly 0.5 selects c, while OpCmp below selects b at
        // exactly 0. A NaN selects c in both.
        case OpCnd:
            for (size_t i = 0; i < 4; ++i)
                d[i] = a[i] > 0.5f ? b[i] : c[i];
            break;
        case OpCmp:
            for (size_t i = 0; i < 4; ++i)
                d[i] = a[i] >= 0.0f ? b[i] : c[i];
            break;
        case OpDp2Add:
            d = splat(a[0] * b[0] + a[1] * b[1] + c[3]);
            break;
        default:
            break; // the reader admits no other opcode
        }

        const DestinationOperand& dst = ins.destination;
        // A power of two from the destination's shift: 1 doubles the result, -1 halves it.
        const float scale = std::ldexp(1.0f, dst.shift);
        // Only output 0 is kept. An instruction that writes any other output gets a null target
        // and is skipped below.
        Float4* target = dst.file == RegisterFile::Output ? (dst.index == 0 ? &r.output : nullptr)
                                                          : &r.temps[dst.index];
        if (!target)
            continue;
        for (size_t i = 0; i < 4; ++i) {
            // Components outside the mask keep what earlier instructions left in them.
            if (!(dst.mask & (1u << i)))
                continue;
            // The scale has to come before the clamp: 0.75 with shift 1 becomes 1.5 and saturates
            // to 1, whereas clamping first would let 1.5 through.
            float v = d[i] * scale;
            if (dst.saturate)
                v = std::clamp(v, 0.0f, 1.0f);
            (*target)[i] = v;
        }
    }
    return r.output;
}

} // namespace Tk3D::Tx
