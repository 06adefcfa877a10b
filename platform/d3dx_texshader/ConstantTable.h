// The constant table of compiled shader code (the "CTAB" comment) and the float register store
// that the texture shader's constants are written to. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx_texshader/ShaderCode.h"

namespace Tk3D::Tx {

// Register sets and classes as the constant table numbers them.
enum : uint16_t { RegisterSetBool = 0, RegisterSetInt4 = 1, RegisterSetFloat4 = 2, RegisterSetSampler = 3 };
enum : uint16_t {
    ClassScalar = 0,
    ClassVector = 1,
    ClassMatrixRows = 2,
    ClassMatrixColumns = 3,
    ClassObject = 4,
    ClassStruct = 5
};

struct ConstantInfo {
    std::string name;
    uint16_t registerSet = 0;
    uint16_t registerIndex = 0;
    uint16_t registerCount = 0;
    uint16_t typeClass = 0;
    uint16_t type = 0;
    uint16_t rows = 0;
    uint16_t columns = 0;
    uint16_t elements = 0;
    uint16_t structMembers = 0;
    uint32_t bytes = 0;              // size of one element's data as the table describes it
    std::vector<float> defaultValue; // registerCount * 4 floats, or empty
};

struct ConstantTable {
    std::string creator;
    std::string target;
    uint32_t version = 0;
    uint32_t flags = 0;
    std::vector<ConstantInfo> constants;
};

// Reads the table payload (the bytes after the "CTAB" tag). Every offset and count is checked
// against the payload. Throws TxError.
ConstantTable readConstantTable(const uint8_t* data, std::size_t size);

// The float registers of one texture shader and the writes by constant.
class ConstantStore {
public:
    ConstantStore() = default;
    explicit ConstantStore(ConstantTable table);

    const ConstantTable& table() const { return m_table; }
    // Index of the constant with that name (case-sensitive, as the compiler wrote it), or -1.
    int find(const std::string& name) const;

    // Writes `count` values into constant `index` in the order of its components (elements, then
    // rows, then columns). Values beyond the constant's size are dropped; fewer leave the rest.
    // Only float4 constants reach the registers; writes to other sets change nothing.
    void setFloats(size_t index, const float* values, size_t count);
    // A 4x4 matrix (row-major); `transpose` writes its transpose.
    void setMatrices(size_t index, const float* matrices, size_t count, bool transpose);
    // Restores every constant's default value (constants without one keep their registers).
    void setDefaults();

    // Registers c0 onwards, four floats each: as many as the table's float4 constants reach.
    const std::vector<float>& registers() const { return m_registers; }

private:
    ConstantTable m_table;
    std::vector<float> m_registers;
};

} // namespace Tk3D::Tx
