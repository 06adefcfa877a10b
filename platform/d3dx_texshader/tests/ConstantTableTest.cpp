// The constant table of texture-shader code and the register store written through it.
#include <gtest/gtest.h>

#include "engine/bytes/ByteWriter.h"
#include "platform/d3dx_texshader/ConstantTable.h"
#include "platform/d3dx_texshader/ShaderCode.h"
#include "platform/d3dx_texshader/tests/CodeBuilder.h"

using namespace Tk3D;
using namespace Tk3D::Tx;
using namespace Tk3D::Tx::Testing;

namespace {

// The tests fill this by position, so the field order matters. registerSet comes last so that its
// default can be left out.
struct Entry {
    std::string name;
    uint16_t registerIndex, registerCount, typeClass, rows, columns, elements;
    std::vector<float> defaults;
    uint16_t registerSet = RegisterSetFloat4;
};

// A constant table payload laid out as the compiler writes it.
std::vector<uint8_t> buildTable(const std::vector<Entry>& entries)
{
    CByteWriter b;
    // With one entry this reserves 48 bytes, so the first string starts at offset 48.
    b.pad(28 + entries.size() * 20); // the header and the constant infos, filled in below
    // Appends a terminated string and answers its offset from the start of the payload, the form
    // in which the table refers to strings.
    const auto text = [&](std::string_view s) {
        const auto at = uint32_t(b.position());
        b.cstring(s);
        return at;
    };
    // Header fields sit at fixed offsets: its size at 0, the creator string at 4, the constant
    // count at 12, the offset of the infos at 16 and the target string at 24.
    b.patchU32(0, 28);
    b.patchU32(4, text("test"));
    b.patchU32(12, uint32_t(entries.size()));
    b.patchU32(16, 28);
    b.patchU32(24, text("tx_1_0"));
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const size_t at = 28 + i * 20;
        const uint32_t name = text(e.name);
        const auto typeAt = uint32_t(b.position());
        // Five 16-bit fields and 6 bytes of padding make a type info of 16 bytes.
        b.u16(e.typeClass).u16(3).u16(e.rows).u16(e.columns).u16(e.elements).pad(6);
        // Offset 0 stands for a constant without defaults.
        const auto defaultAt = e.defaults.empty() ? 0 : uint32_t(b.position());
        for (float v : e.defaults)
            b.f32(v);
        // The info is patched last because its offsets are known only once the name, type and
        // defaults have been appended.
        b.patchU32(at, name);
        b.patchU16(at + 4, e.registerSet);
        b.patchU16(at + 6, e.registerIndex);
        b.patchU16(at + 8, e.registerCount);
        b.patchU32(at + 12, typeAt);
        b.patchU32(at + 16, defaultAt);
    }
    return b.take();
}

} // namespace

TEST(ConstantTable, ReadsTheCompilersTableOfTimeAndAVector)
{
    std::vector<uint8_t> bytes = readDataFile("time_and_vector.tx");
    ShaderCode code = readShaderCode(bytes.data(), bytes.size());
    ConstantTable table = readConstantTable(code.constantTable.data(), code.constantTable.size());
    ASSERT_EQ(table.constants.size(), 2u);
    ConstantStore store(table);
    const int time = store.find("time");
    const int k = store.find("k");
    ASSERT_GE(time, 0);
    ASSERT_GE(k, 0);
    EXPECT_EQ(store.table().constants[size_t(time)].registerIndex, 6);
    EXPECT_EQ(store.table().constants[size_t(time)].typeClass, ClassScalar);
    EXPECT_EQ(store.table().constants[size_t(k)].registerIndex, 7);
    // Names are matched with regard to case.
    EXPECT_EQ(store.find("Time"), -1);
    // The highest register in use is c7, so the store spans c0 to c7 with four floats each.
    EXPECT_EQ(store.registers().size(), 8u * 4);
}

TEST(ConstantTable, WritesScalarsVectorsMatricesAndArraysIntoTheirRegisters)
{
    std::vector<uint8_t> t = buildTable({
        {"s", 0, 1, ClassScalar, 1, 1, 1, {}},
        {"v", 1, 2, ClassVector, 1, 3, 2, {}},
        {"rows", 3, 2, ClassMatrixRows, 2, 2, 1, {}},
        {"columns", 5, 2, ClassMatrixColumns, 2, 2, 1, {}},
    });
    ConstantStore store(readConstantTable(t.data(), t.size()));
    const float s = 7;
    store.setFloats(size_t(store.find("s")), &s, 1);
    // Two elements of three components take six values, so 99 must be dropped, and the w of both
    // registers must stay 0.
    const float v[] = {1, 2, 3, 4, 5, 6, 99};
    store.setFloats(size_t(store.find("v")), v, 7);
    const float m[] = {1, 2, 3, 4};
    // The same four values go to both matrices: stored by rows the registers hold (1, 2) and (3,
    // 4), stored by columns (1, 3) and (2, 4).
    store.setFloats(size_t(store.find("rows")), m, 4);
    store.setFloats(size_t(store.find("columns")), m, 4);
    const std::vector<float> expected = {7, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6, 0, 1, 2,
                                         0, 0, 3, 4, 0, 0, 1, 3, 0, 0, 2, 4, 0, 0};
    EXPECT_EQ(store.registers(), expected);
}

TEST(ConstantTable, MatricesAreWrittenByRowOrTransposed)
{
    // Two rows by three columns are cut out of a 4x4 source, whose rows start four floats apart.
    // Hence c0 takes 0, 1, 2 and c1 takes 4, 5, 6; transposed, they take 0, 4, 8 and 1, 5, 9.
    std::vector<uint8_t> t = buildTable({{"m", 0, 2, ClassMatrixRows, 2, 3, 1, {}}});
    ConstantStore store(readConstantTable(t.data(), t.size()));
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    store.setMatrices(0, matrix, 1, false);
    EXPECT_EQ(store.registers(), (std::vector<float>{0, 1, 2, 0, 4, 5, 6, 0}));
    store.setMatrices(0, matrix, 1, true);
    EXPECT_EQ(store.registers(), (std::vector<float>{0, 4, 8, 0, 1, 5, 9, 0}));
}

TEST(ConstantTable, DefaultsFillTheRegistersAndAreRestored)
{
    std::vector<uint8_t> t = buildTable(
        {{"d", 1, 1, ClassVector, 1, 4, 1, {1, 2, 3, 4}}, {"flag", 0, 1, ClassScalar, 1, 1, 1, {}, RegisterSetBool}});
    ConstantStore store(readConstantTable(t.data(), t.size()));
    // The constructor has already applied the defaults. c0 belongs to no float constant, but it
    // lies below c1 and so is present as zeros.
    EXPECT_EQ(store.registers(), (std::vector<float>{0, 0, 0, 0, 1, 2, 3, 4}));
    const float zero[4] = {};
    store.setFloats(0, zero, 4);
    const float one = 1;
    store.setFloats(1, &one, 1); // a bool constant reaches no float register
    EXPECT_EQ(store.registers(), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0}));
    store.setDefaults();
    EXPECT_EQ(store.registers(), (std::vector<float>{0, 0, 0, 0, 1, 2, 3, 4}));
    // The table holds two constants, so index 5 is out of range and must throw rather than be
    // ignored.
    EXPECT_THROW(store.setFloats(5, zero, 1), TxError);
}

TEST(ConstantTable, RefusesOffsetsAndCountsBeyondThePayload)
{
    // The four default floats are the last 16 bytes of this table, so a default offset of size - 8
    // leaves room for half of them.
    std::vector<uint8_t> good = buildTable({{"a", 0, 1, ClassScalar, 1, 1, 1, {5, 0, 0, 0}}});
    // Starts from the good table on each call, so a case differs from it in a single 32-bit field.
    auto corrupt = [&](size_t at, uint32_t value) {
        CByteWriter b(good);
        b.patchU32(at, value);
        return b.take();
    };
    // At 28 + 4 one write covers two 16-bit fields, the register set in the low half and the
    // register index in the high half. The last case is cut to 20 bytes, less than the 28-byte
    // header.
    const std::vector<std::vector<uint8_t>> cases = {
        corrupt(4, 100000),                          // creator string offset
        corrupt(12, 0x10000000),                     // constant count
        corrupt(16, uint32_t(good.size() - 4)),      // info array offset
        corrupt(28, uint32_t(good.size())),          // name offset at the very end
        corrupt(28 + 12, 0xFFFFFFF0u),               // type info offset
        corrupt(28 + 16, uint32_t(good.size() - 8)), // default value runs past the end
        corrupt(28 + 4, 2u | (256u << 16)),          // a float4 constant at c256
        corrupt(0, 8),                               // header size
        std::vector<uint8_t>(good.begin(), good.begin() + 20),
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_THROW(readConstantTable(cases[i].data(), cases[i].size()), TxError) << "case " << i;
    // The unchanged table must be accepted, which shows that the throws above come from the
    // changes.
    EXPECT_NO_THROW(readConstantTable(good.data(), good.size()));
}

TEST(ConstantTable, RefusesAStringWithoutEnd)
{
    // Without entries the target string is the last thing written, so its terminator is the last
    // byte of the payload.
    std::vector<uint8_t> b = buildTable({});
    b.back() = 'x'; // the target string's terminator
    EXPECT_THROW(readConstantTable(b.data(), b.size()), TxError);
}
