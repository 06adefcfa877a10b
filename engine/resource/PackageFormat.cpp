/*
 * Reads a package's index from byte ranges the caller supplies and reports damage as
 * CPackageFormatError. readIndex() drives the other readers in a fixed order: the header locates
 * the directory, the directory gives the records, aliases are resolved among them, and record 0
 * then locates the name table. Names are joined to the records last. Each range is checked against
 * the file's size before its window is requested.
 */
#include "engine/resource/PackageFormat.h"

#include <algorithm>

#include "engine/bytes/ByteReader.h"
#include "engine/text/Format.h"

namespace Tk3D {

namespace {

[[noreturn]] void damaged(const std::string& what)
{
    throw CPackageFormatError(what);
}

// The name table's reader fails on a name without its zero byte (of the entry whose id `id` points
// to) or on a table without its closing zero id.
[[noreturn]] void damagedNameTable(void* id, const CByteFailure& failure)
{
    // The pointer leads to readNameTable()'s own `id`, which still holds the entry being read when
    // the failure comes.
    if (failure.fault == ByteFault::StringWithoutEnd)
        damaged(formatString("the name of entry %d in the name table is not ended by a zero byte",
                             *static_cast<const int32_t*>(id)));
    damaged("the name table ends without its terminating zero id");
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
    CByteReader in(data, size);
    Header header;
    // Only the first 8 of the 32 bytes are read; the rest are not looked at.
    header.count = in.u32();
    header.directoryOffset = in.u32();
    return header;
}

std::unordered_map<int32_t, CRecord> readDirectory(const uint8_t* data, std::size_t size, uint32_t count,
                                                   uint32_t fileSize)
{
    // Multiplied in 64 bits: 214748365 records make 4294967300 bytes, which would wrap to 4 in 32
    // bits and pass.
    if (static_cast<uint64_t>(count) * kRecordSize > size)
        damaged(formatString("the directory of %u records is cut short (%llu bytes)", count,
                             static_cast<unsigned long long>(size)));
    CByteReader in(data, size);
    std::unordered_map<int32_t, CRecord> records;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t id = in.i32();
        CRecord record;
        record.offset = in.u32();
        record.size = in.i32();
        record.time = in.u64();
        if (record.size < CRecord::kAlias)
            damaged(formatString("directory record %u (entry %d) has the invalid size %d", i, id, record.size));
        // Aliases are not range-checked, since their offset is an id. The subtraction cannot wrap,
        // because the offset is tested first: in a file of 100 bytes, offset 90 allows 10 bytes
        // but not 11.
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
    // Example: 5 is an alias of 7, 7 of 9, and 9 has data. The walk from 5 collects 5 and 7, stops
    // at 9 and gives both its offset and size. Had 9 been an alias of 5, the walk would meet 5
    // again and raise.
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
            // The id was found in the map during the walk, so this never inserts, and the outer
            // loop over the map stays valid. The alias keeps its own time.
            CRecord& record = records[alias];
            record.offset = target.offset;
            record.size = target.size;
        }
    }
}

std::vector<NameItem> readNameTable(const uint8_t* data, std::size_t size)
{
    // Each name is padded to a multiple of 4 bytes; the table may end inside the padding.
    int32_t id = 0;
    CByteReader in(data, size);
    in.onFail(&damagedNameTable, &id);
    std::vector<NameItem> items;
    for (;;) {
        id = in.i32();
        if (id == 0)
            return items;
        std::string name(in.cstring());
        // A name of 5 characters at the start of the table ends at position 4 + 6 = 10, so 2 bytes
        // are skipped.
        in.skip(std::min((4 - in.position() % 4) % 4, in.remaining()));
        items.push_back(NameItem{id, std::move(name)});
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
    // Fits in 32 bits, since the check above holds it to the file's size.
    const uint32_t directoryBytes = static_cast<uint32_t>(directorySize);
    index.records = readDirectory(window(header.directoryOffset, directoryBytes), directoryBytes, header.count,
                                  fileSize);
    // Done before the name table is looked up, so an entry 0 that is itself an alias is found at
    // its final place.
    resolveAliases(index.records);

    const auto table = index.records.find(kNameTableId);
    if (table == index.records.end() || table->second.size <= 0)
        damaged("the package has no name table (entry 0)");
    const uint32_t tableSize = static_cast<uint32_t>(table->second.size);
    for (NameItem& item : readNameTable(window(table->second.offset, tableSize), tableSize)) {
        std::string name = toBackslashPath(item.name);
        const auto record = index.records.find(item.id);
        // A name may belong to an id without a record, as the package writer leaves out empty
        // entries; it is still mapped to its id.
        if (record != index.records.end())
            record->second.name = name;
        // If a name occurs twice, the later id wins.
        index.names[std::move(name)] = item.id;
        // Moves the stored spelling out, so it must come after the backslash copy is made from it.
        index.storedNames[item.id] = std::move(item.name);
    }
    return index;
}

bool hasData(const Index& index, int32_t id)
{
    const auto it = index.records.find(id);
    // Aliases in an index from readIndex() are already resolved, so an alias answers as its target
    // does.
    return it != index.records.end() && it->second.size > 0;
}

} // namespace PackageFormat
} // namespace Tk3D
