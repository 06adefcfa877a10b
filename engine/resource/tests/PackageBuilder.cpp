#include "engine/resource/tests/PackageBuilder.h"

namespace Tk3D::Testing {

namespace {

void append32(std::string& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i)));
}

void padTo4(std::string& bytes)
{
    while (bytes.size() % 4 != 0)
        bytes.push_back('\0');
}

} // namespace

void put32(std::string& bytes, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

uint32_t get32(const std::string& bytes, std::size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return v;
}

int32_t PackageBuilder::add(const std::string& name, const std::string& data, uint64_t time)
{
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
    std::string bytes(32, '\0');
    struct Record {
        uint32_t offset;
        int32_t size;
        uint64_t time;
    };
    std::map<int32_t, Record> records;
    for (const Item& item : m_items) {
        if (item.size > 0) {
            records[item.id] = Record{static_cast<uint32_t>(bytes.size()), item.size, item.time};
            bytes += item.data;
            padTo4(bytes);
        } else if (item.size < 0) {
            records[item.id] = Record{item.aliasOf, item.size, 0};
        }
    }
    const uint32_t tableOffset = static_cast<uint32_t>(bytes.size());
    for (const Item& item : m_items) {
        append32(bytes, static_cast<uint32_t>(item.id));
        bytes += item.name;
        bytes.push_back('\0');
        padTo4(bytes);
    }
    if (terminateNameTable)
        append32(bytes, 0);
    records[0] = Record{tableOffset, static_cast<int32_t>(bytes.size() - tableOffset), 0};
    const uint32_t directoryOffset = static_cast<uint32_t>(bytes.size());
    for (const auto& [id, r] : records) {
        append32(bytes, static_cast<uint32_t>(id));
        append32(bytes, r.offset);
        append32(bytes, static_cast<uint32_t>(r.size));
        append32(bytes, static_cast<uint32_t>(r.time));
        append32(bytes, static_cast<uint32_t>(r.time >> 32));
    }
    put32(bytes, 0, static_cast<uint32_t>(records.size()));
    put32(bytes, 4, directoryOffset);
    for (std::size_t i = 0; i < 24; ++i)
        bytes[8 + i] = i < magic.size() ? magic[i] : ' ';
    return bytes;
}

} // namespace Tk3D::Testing
