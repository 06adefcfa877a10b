#include "engine/resource/PackageFormat.h"

#include <cstring>

#include "engine/text/Format.h"

namespace Tk3D {

namespace {

uint32_t readU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

[[noreturn]] void damaged(const std::string& what)
{
    throw CPackageFormatError(what);
}

} // namespace

std::string toBackslashPath(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

namespace PackageFormat {

Header readHeader(const uint8_t* data, std::size_t size)
{
    if (size < kHeaderSize)
        damaged(formatString("the header is cut short (%llu of %u bytes)", static_cast<unsigned long long>(size),
                             kHeaderSize));
    Header header;
    header.count = readU32(data);
    header.directoryOffset = readU32(data + 4);
    return header;
}

std::unordered_map<int32_t, CRecord> readDirectory(const uint8_t* data, std::size_t size, uint32_t count,
                                                   uint32_t fileSize)
{
    if (static_cast<uint64_t>(count) * kRecordSize > size)
        damaged(formatString("the directory of %u records is cut short (%llu bytes)", count,
                             static_cast<unsigned long long>(size)));
    std::unordered_map<int32_t, CRecord> records;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = data + static_cast<std::size_t>(i) * kRecordSize;
        const int32_t id = static_cast<int32_t>(readU32(p));
        CRecord record;
        record.offset = readU32(p + 4);
        record.size = static_cast<int32_t>(readU32(p + 8));
        record.time = static_cast<uint64_t>(readU32(p + 12)) | static_cast<uint64_t>(readU32(p + 16)) << 32;
        if (record.size < CRecord::kAlias)
            damaged(formatString("directory record %u (entry %d) has the invalid size %d", i, id, record.size));
        if (record.size > 0 &&
            (record.offset > fileSize || static_cast<uint32_t>(record.size) > fileSize - record.offset))
            damaged(formatString("entry %d (%d bytes at offset %u) reaches past the end of the file (%u bytes)", id,
                                 record.size, record.offset, fileSize));
        records[id] = record;
    }
    return records;
}

void resolveAliases(std::unordered_map<int32_t, CRecord>& records)
{
    std::unordered_map<int32_t, bool> onChain; // ids of aliases being followed right now
    std::vector<int32_t> chain;
    for (auto& entry : records) {
        if (entry.second.size != CRecord::kAlias)
            continue;
        chain.clear();
        int32_t id = entry.first;
        CRecord target; // absent unless the chain ends at a record
        for (;;) {
            const auto it = records.find(id);
            if (it == records.end())
                break;
            if (it->second.size != CRecord::kAlias) {
                target = it->second;
                break;
            }
            if (onChain[id])
                damaged(formatString("the aliases of entry %d form a cycle", entry.first));
            onChain[id] = true;
            chain.push_back(id);
            id = static_cast<int32_t>(it->second.offset);
        }
        // Every alias of the chain now stands for the final record; later chains stop at them.
        for (int32_t alias : chain) {
            onChain.erase(alias);
            CRecord& record = records[alias];
            record.offset = target.offset;
            record.size = target.size;
        }
    }
}

std::vector<NameItem> readNameTable(const uint8_t* data, std::size_t size)
{
    std::vector<NameItem> items;
    std::size_t pos = 0;
    for (;;) {
        if (pos > size || size - pos < 4)
            damaged("the name table ends without its terminating zero id");
        const int32_t id = static_cast<int32_t>(readU32(data + pos));
        pos += 4;
        if (id == 0)
            return items;
        const void* zero = std::memchr(data + pos, 0, size - pos);
        if (!zero)
            damaged(formatString("the name of entry %d in the name table is not ended by a zero byte", id));
        const std::size_t end = static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - data);
        items.push_back(NameItem{id, std::string(reinterpret_cast<const char*>(data + pos), end - pos)});
        pos = (end + 1 + 3) & ~static_cast<std::size_t>(3);
    }
}

Index readIndex(uint32_t fileSize, const WindowReader& window)
{
    if (fileSize < kHeaderSize)
        damaged(formatString("the header is cut short (%u of %u bytes)", fileSize, kHeaderSize));
    const Header header = readHeader(window(0, kHeaderSize), kHeaderSize);
    Index index;
    if (header.count == 0)
        return index; // an unfinished package: it holds nothing
    const uint64_t directorySize = static_cast<uint64_t>(header.count) * kRecordSize;
    if (header.directoryOffset > fileSize || directorySize > fileSize - header.directoryOffset)
        damaged(formatString("the directory of %u records at offset %u reaches past the end of the file (%u bytes)",
                             header.count, header.directoryOffset, fileSize));
    const uint32_t directoryBytes = static_cast<uint32_t>(directorySize);
    index.records = readDirectory(window(header.directoryOffset, directoryBytes), directoryBytes, header.count,
                                  fileSize);
    resolveAliases(index.records);

    const auto table = index.records.find(kNameTableId);
    if (table == index.records.end() || table->second.size <= 0)
        damaged("the package has no name table (entry 0)");
    const uint32_t tableSize = static_cast<uint32_t>(table->second.size);
    for (NameItem& item : readNameTable(window(table->second.offset, tableSize), tableSize)) {
        std::string name = toBackslashPath(item.name);
        const auto record = index.records.find(item.id);
        if (record != index.records.end())
            record->second.name = name;
        index.names[std::move(name)] = item.id;
    }
    return index;
}

bool hasData(const Index& index, int32_t id)
{
    const auto it = index.records.find(id);
    return it != index.records.end() && it->second.size > 0;
}

} // namespace PackageFormat
} // namespace Tk3D
