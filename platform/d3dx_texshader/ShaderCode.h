// Reader of compiled shader code as the texture-shader compiler writes it: the version token, the
// instruction stream, the constants defined in the code and the constant table comment. Portable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tk3D::Tx {

// Malformed or unsupported shader code, and misuse of the texture-shader objects.
class TxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum Opcode : uint32_t {
    OpNop = 0,
    OpMov = 1,
    OpAdd = 2,
    OpSub = 3,
    OpMad = 4,
    OpMul = 5,
    OpRcp = 6,
    OpRsq = 7,
    OpDp3 = 8,
    OpDp4 = 9,
    OpMin = 10,
    OpMax = 11,
    OpSlt = 12,
    OpSge = 13,
    OpExp = 14,
    OpLog = 15,
    OpLrp = 18,
    OpFrc = 19,
    OpDcl = 31,
    OpPow = 32,
    OpCrs = 33,
    OpSgn = 34,
    OpAbs = 35,
    OpNrm = 36,
    OpSinCos = 37,
    OpDefB = 47,
    OpDefI = 48,
    OpExpP = 78,
    OpLogP = 79,
    OpCnd = 80,
    OpDef = 81,
    OpCmp = 88,
    OpDp2Add = 90,
    OpComment = 0xFFFE,
    OpEnd = 0xFFFF,
};

// Register files the evaluator knows.
enum class RegisterFile : uint8_t { Temp, Input, Constant, Output };

enum class SourceModifier : uint8_t {
    None,
    Negate,
    Bias,
    BiasNegate,
    Sign,
    SignNegate,
    Complement,
    Times2,
    Times2Negate,
    Abs,
    AbsNegate
};

struct SourceOperand {
    RegisterFile file = RegisterFile::Temp;
    uint32_t index = 0;
    std::array<uint8_t, 4> swizzle{0, 1, 2, 3};
    SourceModifier modifier = SourceModifier::None;
};

struct DestinationOperand {
    RegisterFile file = RegisterFile::Temp;
    uint32_t index = 0;
    uint32_t mask = 0xF; // bit i: component i is written
    bool saturate = false;
    int32_t shift = 0; // result scaled by 2^shift (SM1 only)
};

struct Instruction {
    uint32_t opcode = OpNop;
    DestinationOperand destination;
    std::array<SourceOperand, 3> sources{};
    uint32_t sourceCount = 0;
};

// A "def" of the code: its value replaces the register's value from the constant table.
struct DefinedConstant {
    uint32_t index = 0;
    std::array<float, 4> value{};
};

constexpr uint32_t kTempRegisters = 32;
constexpr uint32_t kInputRegisters = 2; // v0: texel position, v1: texel size
constexpr uint32_t kConstantRegisters = 256;

struct ShaderCode {
    uint32_t version = 0;
    std::vector<Instruction> instructions;
    std::vector<DefinedConstant> definitions;
    // The payload of the constant-table comment after its "CTAB" tag; empty when there is none.
    std::vector<uint8_t> constantTable;
    // The code as read, up to and including the end token.
    std::vector<uint32_t> tokens;
};

// Reads `size` bytes of shader code. Accepts pixel, vertex and texture-shader version tokens of
// models 1 to 3 with arithmetic instructions only; every length and register index is checked
// against what the code and the register files hold. Throws TxError.
ShaderCode readShaderCode(const void* data, std::size_t size);

} // namespace Tk3D::Tx
