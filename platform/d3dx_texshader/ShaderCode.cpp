/*
 * Decodes a stream of 32-bit shader tokens into instructions, constant definitions and the
 * constant table's bytes. readShaderCode copies the tokens into a vector and walks the same data
 * with a byte reader: the reader supplies position and remaining length, the vector supplies the
 * parameters. Each token is dispatched by opcode to the comment, definition or arithmetic reader,
 * which append to one ShaderCode. Operand kinds and register indexes are checked here, and the
 * evaluator relies on that. Unsupported or malformed input ends in a TxError.
 */
#include "platform/d3dx_texshader/ShaderCode.h"

#include <bit>

#include "engine/bytes/ByteReader.h"

namespace Tk3D::Tx {

namespace {

constexpr uint32_t kCtabTag = 0x42415443; // "CTAB"

std::string hex(uint32_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "0x";
    for (int shift = 28; shift >= 0; shift -= 4)
        s += digits[(value >> shift) & 0xF];
    return s;
}

// Sources an arithmetic instruction takes: {fewest, most}. Zero most: not an arithmetic opcode.
struct SourceRange {
    uint32_t fewest = 0;
    uint32_t most = 0;
};

// Both callers treat the empty default range as "not supported", so a new arithmetic opcode needs
// an entry here as well as a case in the evaluator. OpSgn takes two scratch registers besides its
// input, and OpSinCos takes two extra constants in some shader models, hence their counts.
SourceRange sourceRange(uint32_t opcode)
{
    switch (opcode) {
    case OpMov:
    case OpRcp:
    case OpRsq:
    case OpExp:
    case OpLog:
    case OpFrc:
    case OpAbs:
    case OpNrm:
    case OpExpP:
    case OpLogP:
        return {1, 1};
    case OpAdd:
    case OpSub:
    case OpMul:
    case OpDp3:
    case OpDp4:
    case OpMin:
    case OpMax:
    case OpSlt:
    case OpSge:
    case OpPow:
    case OpCrs:
        return {2, 2};
    case OpMad:
    case OpLrp:
    case OpCnd:
    case OpCmp:
    case OpDp2Add:
    case OpSgn:
        return {3, 3};
    case OpSinCos:
        return {1, 3};
    default:
        return {};
    }
}

// Parameter tokens of a model-1 instruction, which carries no length of its own.
bool model1ParameterCount(uint32_t opcode, uint32_t& count)
{
    switch (opcode) {
    case OpNop:
        count = 0;
        return true;
    // One token for the usage and one for the declared register.
    case OpDcl:
        count = 2;
        return true;
    // The destination register and four float values.
    case OpDef:
        count = 5;
        return true;
    default:
        break;
    }
    SourceRange r = sourceRange(opcode);
    // These opcodes have a source range but are not model-1 instructions, so they are refused here
    // although later models accept them.
    if (r.most == 0 || opcode == OpSinCos || opcode == OpPow || opcode == OpCrs || opcode == OpSgn || opcode == OpAbs ||
        opcode == OpNrm)
        return false;
    // The destination plus the sources. For the opcodes that get this far the fewest and the most
    // are equal, so the count is exact: OpMad gives 4.
    count = 1 + r.most;
    return true;
}

// The next token of the code; the code must end with an end token.
uint32_t nextToken(CByteReader& in)
{
    if (in.remaining() < 4)
        throw TxError("shader code ends without an end token");
    return in.u32();
}

// The type is split over the token: bits 28-30 hold its low three bits and bits 11-12 the high
// two. Token 0x80000800 has 0 in the first and 1 in the second, which makes type 8.
uint32_t registerType(uint32_t token)
{
    return ((token >> 28) & 7) | (((token >> 11) & 3) << 3);
}

// The limit is a count, so the highest index accepted is limit - 1: r31 passes and r32 throws.
void checkIndex(uint32_t index, uint32_t limit, const char* file)
{
    if (index >= limit)
        throw TxError(std::string("register ") + file + std::to_string(index) + " is out of range");
}

SourceOperand readSource(uint32_t token)
{
    // Parameter tokens have the top bit set and instruction tokens have it clear, so a clear bit
    // means the stream is out of step.
    if (!(token & 0x80000000u))
        throw TxError("malformed source parameter " + hex(token));
    if (token & 0x2000u)
        throw TxError("relative addressing is not supported");
    SourceOperand s;
    s.index = token & 0x7FF;
    switch (registerType(token)) {
    case 0:
        s.file = RegisterFile::Temp;
        checkIndex(s.index, kTempRegisters, "r");
        break;
    case 1:
        s.file = RegisterFile::Input;
        checkIndex(s.index, kInputRegisters, "v");
        break;
    case 2:
        s.file = RegisterFile::Constant;
        checkIndex(s.index, kConstantRegisters, "c");
        break;
    default:
        throw TxError("source register type " + std::to_string(registerType(token)) + " is not supported");
    }
    // Two bits per component with x lowest: 0xE4 decodes to 0, 1, 2, 3, the identity. The two-bit
    // mask also keeps the evaluator's component index within 0..3.
    const uint32_t swizzle = (token >> 16) & 0xFF;
    for (int i = 0; i < 4; ++i)
        s.swizzle[size_t(i)] = uint8_t((swizzle >> (2 * i)) & 3);
    // Values 9, 10 and 13 to 15 have no SourceModifier and are refused, so that no operand is
    // evaluated with its modifier silently lost.
    switch ((token >> 24) & 0xF) {
    case 0:
        s.modifier = SourceModifier::None;
        break;
    case 1:
        s.modifier = SourceModifier::Negate;
        break;
    case 2:
        s.modifier = SourceModifier::Bias;
        break;
    case 3:
        s.modifier = SourceModifier::BiasNegate;
        break;
    case 4:
        s.modifier = SourceModifier::Sign;
        break;
    case 5:
        s.modifier = SourceModifier::SignNegate;
        break;
    case 6:
        s.modifier = SourceModifier::Complement;
        break;
    case 7:
        s.modifier = SourceModifier::Times2;
        break;
    case 8:
        s.modifier = SourceModifier::Times2Negate;
        break;
    case 11:
        s.modifier = SourceModifier::Abs;
        break;
    case 12:
        s.modifier = SourceModifier::AbsNegate;
        break;
    default:
        throw TxError("source modifier " + std::to_string((token >> 24) & 0xF) + " is not supported");
    }
    return s;
}

DestinationOperand readDestination(uint32_t token)
{
    if (!(token & 0x80000000u))
        throw TxError("malformed destination parameter " + hex(token));
    if (token & 0x2000u)
        throw TxError("relative addressing is not supported");
    DestinationOperand d;
    d.index = token & 0x7FF;
    switch (registerType(token)) {
    case 0:
        d.file = RegisterFile::Temp;
        checkIndex(d.index, kTempRegisters, "r");
        break;
    // These types share one Output file and differ afterwards only by index. The index is not
    // limited here because the evaluator tests it for 0 instead of using it as a subscript.
    case 4:
    case 5:
    case 6:
    case 8:
        d.file = RegisterFile::Output;
        break;
    default:
        throw TxError("destination register type " + std::to_string(registerType(token)) + " is not supported");
    }
    d.mask = (token >> 16) & 0xF;
    d.saturate = ((token >> 20) & 1) != 0;
    // The shift is a four-bit two's complement number: 1 stays 1, 15 becomes -1 and 14 becomes -2.
    const int32_t shift = int32_t((token >> 24) & 0xF);
    d.shift = shift >= 8 ? shift - 16 : shift;
    return d;
}

void readComment(CByteReader& in, uint32_t token, ShaderCode& code)
{
    // The length counts tokens, not bytes. It is compared with the remaining tokens before the
    // sub-reader is made.
    const size_t length = (token >> 16) & 0x7FFF;
    if (length > in.remaining() / 4)
        throw TxError("a comment runs past the end of the shader code");
    CByteReader comment = in.sub(length * 4);
    // The length test comes first so that an empty comment is not read for a tag. Once a table
    // with content is stored, later ones are ignored.
    if (length >= 1 && comment.u32() == kCtabTag && code.constantTable.empty()) {
        const auto table = comment.bytes(comment.remaining());
        code.constantTable.assign(table.begin(), table.end());
    }
}

void readDefinition(const uint32_t* p, ShaderCode& code)
{
    if (registerType(p[0]) != 2)
        throw TxError("def names a register that is not a constant");
    DefinedConstant def;
    def.index = p[0] & 0x7FF;
    checkIndex(def.index, kConstantRegisters, "c");
    // The tokens hold the bit patterns of floats, so they are reinterpreted, not converted:
    // 0x3F800000 becomes 1.0.
    for (size_t i = 0; i < 4; ++i)
        def.value[i] = std::bit_cast<float>(p[1 + i]);
    code.definitions.push_back(def);
}

void readArithmetic(const uint32_t* p, uint32_t opcode, uint32_t parameters, ShaderCode& code)
{
    SourceRange range = sourceRange(opcode);
    // The count includes the destination, so OpMad needs exactly 4 and OpSinCos 2 to 4. The upper
    // bound also keeps the loop below inside the three entries of ins.sources.
    if (parameters < 1 + range.fewest || parameters > 1 + range.most)
        throw TxError("instruction " + std::to_string(opcode) + " has " + std::to_string(parameters) + " parameters");
    Instruction ins;
    ins.opcode = opcode;
    ins.destination = readDestination(p[0]);
    ins.sourceCount = parameters - 1;
    for (uint32_t i = 0; i < ins.sourceCount; ++i)
        ins.sources[i] = readSource(p[1 + i]);
    code.instructions.push_back(ins);
}

} // namespace

ShaderCode readShaderCode(const void* data, size_t size)
{
    // The two tokens are the least a valid stream can hold: version and end.
    if (!data || size < 8 || size % 4 != 0)
        throw TxError("shader code must be a whole number of tokens, at least two");
    CByteReader in(data, size);
    std::vector<uint32_t> tokens(size / 4);
    for (uint32_t& token : tokens)
        token = in.u32();

    ShaderCode code;
    code.version = tokens[0];
    // The high half of the version names the shader kind and the next byte the model: 0xFFFF0200
    // is a pixel shader of model 2.
    const uint32_t kind = code.version >> 16;
    const uint32_t major = (code.version >> 8) & 0xFF;
    if ((kind != 0xFFFF && kind != 0xFFFE && kind != 0x5458) || major < 1 || major > 3)
        throw TxError("unsupported shader version " + hex(code.version));
    const bool model1 = major < 2;

    in.seek(4); // past the version token
    for (;;) {
        const uint32_t token = nextToken(in);
        const uint32_t opcode = token & 0xFFFF;
        if (opcode == OpEnd)
            break;
        // Comments must be handled before the predication test. Their length field covers bit 28,
        // so a comment of 4096 tokens would otherwise be taken for a predicated instruction.
        if (opcode == OpComment) {
            readComment(in, token, code);
            continue;
        }
        if (token & 0x10000000u)
            throw TxError("predicated instructions are not supported");
        uint32_t parameters = 0;
        if (model1) {
            if (!model1ParameterCount(opcode, parameters))
                throw TxError("instruction " + std::to_string(opcode) + " is not supported");
        } else {
            // From model 2 on, bits 24-27 of the instruction token give the number of parameter
            // tokens.
            parameters = (token >> 24) & 0xF;
        }
        // Checked before p is formed, so the parameter readers can index up to the count without a
        // test of their own.
        if (parameters > in.remaining() / 4)
            throw TxError("an instruction runs past the end of the shader code");
        // The byte offset divided by 4 is an index into the token copy, since both views begin at
        // the version token.
        const uint32_t* p = tokens.data() + in.skip(parameters * 4) / 4;
        switch (opcode) {
        // Their parameters have been stepped over already and nothing is recorded: the evaluator's
        // inputs are fixed, and it has no bool or integer registers.
        case OpNop:
        case OpDcl:
        case OpDefB:
        case OpDefI:
            break;
        case OpDef:
            if (parameters != 5)
                throw TxError("def must have five parameters");
            readDefinition(p, code);
            break;
        default:
            if (sourceRange(opcode).most == 0)
                throw TxError("instruction " + std::to_string(opcode) + " is not supported");
            readArithmetic(p, opcode, parameters, code);
            break;
        }
    }
    // The reader now stands just after the end token, so that token is kept and whatever follows
    // it is dropped.
    code.tokens.assign(tokens.begin(), tokens.begin() + std::ptrdiff_t(in.position() / 4));
    return code;
}

} // namespace Tk3D::Tx
