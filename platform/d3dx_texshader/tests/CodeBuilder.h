// Hand-written shader code for the tests: model-2 tokens with instruction lengths.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace Tk3D::Tx::Testing {

// A destination token: bits 16 to 19 are the write mask with x lowest, so a mask of 0x2 writes y
// alone.
inline uint32_t temp(uint32_t i, uint32_t mask = 0xF)
{
    return 0x80000000u | (mask << 16) | i;
}
inline uint32_t color(uint32_t mask = 0xF)
{
    return 0x80000800u | (mask << 16);
}
// The swizzle holds two bits per component, x lowest: 0xE4 is xyzw, 0x1B is wzyx and 0x00 is xxxx.
// The modifier goes into bits 24 to 27.
inline uint32_t constant(uint32_t i, uint32_t swizzle = 0xE4, uint32_t modifier = 0)
{
    return 0xA0000000u | (modifier << 24) | (swizzle << 16) | i;
}
inline uint32_t input(uint32_t i, uint32_t swizzle = 0xE4)
{
    return 0x90000000u | (swizzle << 16) | i;
}
// Separate from temp() because a source carries a swizzle in the bits where a destination has its
// mask.
inline uint32_t srcTemp(uint32_t i, uint32_t swizzle = 0xE4)
{
    return 0x80000000u | (swizzle << 16) | i;
}
inline uint32_t bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

class CodeBuilder {
public:
    explicit CodeBuilder(uint32_t version = 0xFFFF0200) { m_tokens.push_back(version); }
    CodeBuilder& op(uint32_t opcode, std::initializer_list<uint32_t> parameters)
    {
        // The length in bits 24 to 27 leaves out the instruction token itself, so a mov with two
        // parameters carries 2.
        m_tokens.push_back(opcode | uint32_t(parameters.size()) << 24);
        m_tokens.insert(m_tokens.end(), parameters);
        return *this;
    }
    CodeBuilder& def(uint32_t reg, float x, float y, float z, float w)
    {
        return op(81, {0xA00F0000u | reg, bits(x), bits(y), bits(z), bits(w)});
    }
    CodeBuilder& raw(uint32_t token)
    {
        m_tokens.push_back(token);
        return *this;
    }
    std::vector<uint32_t> end()
    {
        // Works on a copy, so the builder can be extended and ended again.
        std::vector<uint32_t> t = m_tokens;
        t.push_back(0x0000FFFF);
        return t;
    }

private:
    std::vector<uint32_t> m_tokens;
};

inline std::vector<uint8_t> readDataFile(const std::string& name)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(std::string(TK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace Tk3D::Tx::Testing
