/*
 * Parses the constant table of compiled shader code and keeps the float registers that its
 * constants occupy. readConstantTable goes from a fixed header to the constant records, and from
 * each record to its name, type and default value, with Bytes turning a bad offset into a TxError.
 * ConstantStore takes the parsed table, sizes its registers from it, loads the defaults and then
 * accepts writes by constant index, which find() gives for a name.
 */
#include "platform/d3dx_texshader/ConstantTable.h"

#include <algorithm>

#include "engine/bytes/ByteReader.h"

namespace Tk3D::Tx {

namespace {

// The constant table's wording of what the byte reader finds wrong.
[[noreturn]] void throwTableError(void*, const CByteFailure& failure)
{
    switch (failure.fault) {
    case ByteFault::StringWithoutEnd:
        throw TxError("a constant-table string has no end");
    case ByteFault::Format:
        throw TxError(failure.message);
    default:
        throw TxError("the constant table refers past its end");
    }
}

// Reads at the offsets the table names; every read is checked against the table's bytes.
class Bytes {
public:
    // The handler is set before the first read. Because it throws, a bad offset ends
    // readConstantTable at once and no half-filled table reaches the caller.
    Bytes(const uint8_t* data, size_t size) : m_in(data, size) { m_in.onFail(&throwTableError); }

    uint32_t u32(size_t offset) const { return m_in.at(offset).u32(); }
    uint16_t u16(size_t offset) const { return m_in.at(offset).u16(); }
    float f32(size_t offset) const { return m_in.at(offset).f32(); }
    // A zero-terminated string at `offset`; offset 0 means none.
    std::string text(size_t offset) const
    {
        if (offset == 0)
            return {};
        // Asks for at least one byte first, so an offset past the end fails here and not in the
        // search for the terminator.
        check(offset, 1);
        return std::string(m_in.at(offset).cstring());
    }
    void check(size_t offset, size_t bytes) const { m_in.at(offset).skip(bytes); }

private:
    CByteReader m_in;
};

constexpr size_t kHeaderBytes = 28;
// Name offset (4 bytes), 16-bit register fields (8, of which 6 are read), type offset (4) and
// default offset (4).
constexpr size_t kInfoBytes = 20;
constexpr size_t kTypeBytes = 16;

} // namespace

ConstantTable readConstantTable(const uint8_t* data, size_t size)
{
    Bytes b(data, size);
    ConstantTable table;
    if (b.u32(0) < kHeaderBytes)
        throw TxError("the constant table header is too small");
    table.creator = b.text(b.u32(4));
    table.version = b.u32(8);
    const uint32_t count = b.u32(12);
    const uint32_t infoOffset = b.u32(16);
    table.flags = b.u32(20);
    table.target = b.text(b.u32(24));
    // Dividing avoids a product that could wrap where size_t has 32 bits: a table of 100 bytes may
    // claim at most 5 constants.
    if (count > size / kInfoBytes)
        throw TxError("the constant table holds more constants than it has room for");
    b.check(infoOffset, size_t(count) * kInfoBytes);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = infoOffset + size_t(i) * kInfoBytes;
        ConstantInfo c;
        c.name = b.text(b.u32(at));
        c.registerSet = b.u16(at + 4);
        c.registerIndex = b.u16(at + 6);
        c.registerCount = b.u16(at + 8);
        const uint32_t typeOffset = b.u32(at + 12);
        const uint32_t defaultOffset = b.u32(at + 16);
        b.check(typeOffset, kTypeBytes);
        c.typeClass = b.u16(typeOffset);
        c.type = b.u16(typeOffset + 2);
        c.rows = b.u16(typeOffset + 4);
        c.columns = b.u16(typeOffset + 6);
        c.elements = b.u16(typeOffset + 8);
        c.structMembers = b.u16(typeOffset + 10);
        // Widened before multiplying, as two 16-bit values would otherwise be multiplied as int
        // and could overflow. A 4x4 matrix gives 64; array elements are not counted in.
        c.bytes = uint32_t(c.rows) * c.columns * 4;
        if (c.name.empty())
            throw TxError("a constant has no name");
        // Bounds the memory ConstantStore allocates later. The other sets are let through because
        // they never reach its registers.
        if (c.registerSet == RegisterSetFloat4 && size_t(c.registerIndex) + c.registerCount > kConstantRegisters)
            throw TxError("constant \"" + c.name + "\" lies outside the constant registers");
        if (defaultOffset != 0) {
            // Defaults fill whole registers whatever the constant's shape: 3 registers mean 12
            // floats, 48 bytes. The range is checked before the vector grows.
            const size_t floats = size_t(c.registerCount) * 4;
            b.check(defaultOffset, floats * 4);
            c.defaultValue.resize(floats);
            for (size_t k = 0; k < floats; ++k)
                c.defaultValue[k] = b.f32(defaultOffset + k * 4);
        }
        table.constants.push_back(std::move(c));
    }
    return table;
}

ConstantStore::ConstantStore(ConstantTable table) : m_table(std::move(table))
{
    // The highest end of any float4 constant: one at c0 with 4 registers and one at c6 with 1 give
    // 7 registers, gaps included, all starting at zero.
    size_t registers = 0;
    for (const ConstantInfo& c : m_table.constants)
        if (c.registerSet == RegisterSetFloat4)
            registers = std::max(registers, size_t(c.registerIndex) + c.registerCount);
    m_registers.assign(registers * 4, 0.0f);
    setDefaults();
}

// With duplicate names the first in table order wins. A -1 passed on as an index becomes a huge
// size_t, which setFloats and setMatrices refuse.
int ConstantStore::find(const std::string& name) const
{
    for (size_t i = 0; i < m_table.constants.size(); ++i)
        if (m_table.constants[i].name == name)
            return int(i);
    return -1;
}

void ConstantStore::setFloats(size_t index, const float* values, size_t count)
{
    if (index >= m_table.constants.size())
        throw TxError("no such constant");
    const ConstantInfo& c = m_table.constants[index];
    if (c.registerSet != RegisterSetFloat4)
        return;
    // A zero count is taken as one, so a constant that states no elements still receives its
    // values.
    const size_t elements = std::max<size_t>(c.elements, 1);
    const size_t rows = std::max<size_t>(c.rows, 1);
    const size_t columns = std::max<size_t>(c.columns, 1);
    const bool byColumns = c.typeClass == ClassMatrixColumns;
    const size_t perElement = byColumns ? columns : rows; // registers one element takes
    size_t next = 0;
    for (size_t e = 0; e < elements; ++e) {
        for (size_t r = 0; r < rows; ++r) {
            for (size_t col = 0; col < columns; ++col) {
                if (next >= count)
                    return;
                const float v = values[next++];
                // Values arrive row by row in either case. In a matrix of 4 rows and 3 columns,
                // values[5] is row 1, column 2: stored by columns it goes to register 2, component
                // 1, stored by rows to register 1, component 2.
                const size_t reg = e * perElement + (byColumns ? col : r);
                const size_t component = byColumns ? r : col;
                // The value has already been consumed, so those after it keep their places: a 4x4
                // matrix by columns with only 3 registers loses values 3, 7, 11 and 15.
                if (reg >= c.registerCount || component >= 4)
                    continue;
                m_registers[(size_t(c.registerIndex) + reg) * 4 + component] = v;
            }
        }
    }
}

void ConstantStore::setMatrices(size_t index, const float* matrices, size_t count, bool transpose)
{
    if (index >= m_table.constants.size())
        throw TxError("no such constant");
    const ConstantInfo& c = m_table.constants[index];
    const size_t rows = std::max<size_t>(c.rows, 1);
    const size_t columns = std::max<size_t>(c.columns, 1);
    std::vector<float> values;
    // Cuts each matrix down to the constant's shape and leaves the choice of rows or columns to
    // setFloats. For row 1, column 2 the plain source is float 6, the transposed one float 9.
    for (size_t m = 0; m < count; ++m)
        for (size_t r = 0; r < rows && r < 4; ++r)
            for (size_t col = 0; col < columns && col < 4; ++col)
                values.push_back(transpose ? matrices[m * 16 + col * 4 + r] : matrices[m * 16 + r * 4 + col]);
    setFloats(index, values.data(), values.size());
}

void ConstantStore::setDefaults()
{
    for (const ConstantInfo& c : m_table.constants) {
        if (c.registerSet != RegisterSetFloat4 || c.defaultValue.empty())
            continue;
        // Fits without a check because the parser makes each default registerCount * 4 floats long
        // and the constructor sized the registers to the furthest constant.
        std::copy(c.defaultValue.begin(), c.defaultValue.end(),
                  m_registers.begin() + std::ptrdiff_t(c.registerIndex) * 4);
    }
}

} // namespace Tk3D::Tx
