/*
 * Assembles a package in memory from the items collected by the add methods. These only note a
 * size that tells build what to write: positive for data, negative for a record without data, zero
 * for no record. Offsets are known only once the data and name table are out, so build fills in
 * the header fields at the end.
 */
#include "engine/resource/tests/PackageBuilder.h"

#include "engine/bytes/ByteWriter.h"

namespace Tk3D::Testing {

void put32(std::string& bytes, std::size_t at, uint32_t value)
{
    storeBytes<ByteOrder::Little>(reinterpret_cast<uint8_t*>(bytes.data() + at), value);
}

uint32_t get32(const std::string& bytes, std::size_t at)
{
    return loadLittle<uint32_t>(reinterpret_cast<const uint8_t*>(bytes.data() + at));
}

int32_t PackageBuilder::add(const std::string& name, const std::string& data, uint64_t time)
{
    // Ids start at 1 because id 0 belongs to the name table.
    const int32_t id = static_cast<int32_t>(m_items.size()) + 1;
    m_items.push_back(Item{id, name, data, static_cast<int32_t>(data.size()), 0, time});
    return id;
}

int32_t PackageBuilder::addAbsent(const std::string& name)
{
    const int32_t id = static_cast<int32_t>(m_items.size()) + 1;
    m_items.push_back(Item{id, name, {}, -1, 0xFFFFFFFFu, 0});
    return id;
}

int32_t PackageBuilder::addAlias(const std::string& name, int32_t target)
{
    const int32_t id = static_cast<int32_t>(m_items.size()) + 1;
    // The target id travels in aliasOf, which build stores in the record's offset field.
    m_items.push_back(Item{id, name, {}, -2, static_cast<uint32_t>(target), 0});
    return id;
}

int32_t PackageBuilder::addNameOnly(const std::string& name)
{
    const int32_t id = static_cast<int32_t>(m_items.size()) + 1;
    m_items.push_back(Item{id, name, {}, 0, 0, 0});
    return id;
}

std::string PackageBuilder::build() const
{
    CByteWriter out;
    out.pad(32); // the header, written last
    struct Record {
        uint32_t offset;
        int32_t size;
        uint64_t time;
    };
    // The map sorts by id, so record 0 comes first in the directory although it is added last.
    std::map<int32_t, Record> records;
    for (const Item& item : m_items) {
        if (item.size > 0) {
            records[item.id] = Record{static_cast<uint32_t>(out.position()), item.size, item.time};
            out.append(item.data.data(), item.data.size()).align(4);
        } else if (item.size < 0) {
            records[item.id] = Record{item.aliasOf, item.size, 0};
        }
    }
    const auto tableOffset = static_cast<uint32_t>(out.position());
    for (const Item& item : m_items)
        out.i32(item.id).cstring(item.name).align(4);
    if (terminateNameTable)
        out.u32(0);
    // The size includes the terminating zero id when there is one: three five-letter names take 3
    // * 12 + 4 = 40 bytes.
    records[0] = Record{tableOffset, static_cast<int32_t>(out.position() - tableOffset), 0};
    const auto directoryOffset = static_cast<uint32_t>(out.position());
    for (const auto& [id, r] : records)
        out.i32(id).u32(r.offset).i32(r.size).u64(r.time);
    out.patchU32(0, static_cast<uint32_t>(records.size()));
    out.patchU32(4, directoryOffset);
    const std::vector<uint8_t> bytes = out.take();
    std::string file(bytes.begin(), bytes.end());
    // The magic fills bytes 8 to 31; a shorter one is padded with spaces, a longer one cut.
    for (std::size_t i = 0; i < 24; ++i)
        file[8 + i] = i < magic.size() ? magic[i] : ' ';
    return file;
}

} // namespace Tk3D::Testing
