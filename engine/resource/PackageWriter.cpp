/*
 * Writes a package from front to back: a provisional header, the entries, the name table, the
 * directory, and last the real header over the provisional one. Everything but that rewrite passes
 * through CPackageWriter::append(), which tracks the position that offsets and sizes are taken
 * from. An id is an index into the item list, and one entry at most is open at a time. The folder
 * writer lets callers obtain ids first and fill them in any order; the copying writer gives a
 * fresh id to each entry it accepts.
 */
#include "engine/resource/PackageWriter.h"

#include <cstring>

#include "engine/bytes/ByteWriter.h"
#include "engine/resource/PackageFormat.h"
#include "engine/text/Format.h"

namespace Tk3D {

int compareFileTime(int64_t stored, int64_t given)
{
    // The distance between the two, taken without overflow whatever their values.
    const uint64_t distance = stored < given ? static_cast<uint64_t>(given) - static_cast<uint64_t>(stored)
                                             : static_cast<uint64_t>(stored) - static_cast<uint64_t>(given);
    // Because near times count as equal, this is no sort order: a may equal b and b equal c while
    // a is still before c.
    if (distance <= static_cast<uint64_t>(kFileTimeTolerance))
        return 0;
    return stored < given ? -1 : 1;
}

// ---- outputs ----------------------------------------------------------------------------------

void CPackageMemoryOutput::append(const void* data, std::size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
}

void CPackageMemoryOutput::rewriteStart(const void* data, std::size_t size)
{
    // Replaces bytes in place and never lengthens the output.
    if (size > m_bytes.size())
        throw std::logic_error("rewriting more than was written");
    std::memcpy(m_bytes.data(), data, size);
}

// Takes over the open file, which close() or the destructor closes. It must be freshly opened,
// because setvbuf has to come before any other operation on it.
CPackageFileOutput::CPackageFileOutput(std::FILE* file, std::string path) : m_file(file), m_path(std::move(path))
{
    // Items are appended in large runs; a large buffer keeps the small ones (padding, records)
    // from costing a system call each.
    std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
}

std::unique_ptr<CPackageFileOutput> CPackageFileOutput::create(const std::string& path)
{
    // Empties a file that already exists; binary mode keeps bytes that look like line ends
    // unchanged.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw CPackageWriteError(formatString("Can not create the package file \"%s\"", path.c_str()));
    return std::make_unique<CPackageFileOutput>(file, path);
}

CPackageFileOutput::~CPackageFileOutput()
{
    // A destructor cannot report a failed close, so a finished package goes through close(), which
    // does.
    if (m_file)
        std::fclose(m_file);
}

void CPackageFileOutput::fail(const char* what) const
{
    throw CPackageWriteError(formatString("Can not %s the package file \"%s\"", what, m_path.c_str()));
}

void CPackageFileOutput::append(const void* data, std::size_t size)
{
    if (!m_file)
        fail("write to the closed");
    if (size && std::fwrite(data, 1, size, m_file) != size)
        fail("write");
}

void CPackageFileOutput::rewriteStart(const void* data, std::size_t size)
{
    if (!m_file)
        fail("write to the closed");
    if (std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_SET) != 0)
        fail("write");
    // Returns to the end afterwards, so that a later append() continues behind the data.
    if (std::fwrite(data, 1, size, m_file) != size || std::fflush(m_file) != 0 || std::fseek(m_file, 0, SEEK_END) != 0)
        fail("write");
}

void CPackageFileOutput::close()
{
    if (!m_file)
        return;
    std::FILE* file = m_file;
    // Cleared before anything can fail, so the destructor does not close the file a second time
    // when fail() throws.
    m_file = nullptr;
    const bool flushed = std::fflush(file) == 0;
    if (std::fclose(file) != 0 || !flushed)
        fail("finish");
}

// ---- the common writer ------------------------------------------------------------------------

namespace {

std::vector<uint8_t> header(uint32_t count, uint32_t directoryOffset, const char* magic)
{
    CByteWriter out;
    out.reserve(PackageFormat::kHeaderSize);
    // The count and the directory offset come first, where readHeader() looks for them.
    out.u32(count).u32(directoryOffset).append(magic, PackageFormat::kMagicSize);
    return out.take();
}

} // namespace

CPackageWriter::CPackageWriter(CPackageOutput& out) : m_out(out)
{
    // Its count is 0, so a package abandoned before finishPackage() reads as one that holds
    // nothing.
    const std::vector<uint8_t> provisional = header(0, PackageFormat::kProvisionalDirectoryOffset,
                                                    PackageFormat::kProvisionalMagic);
    append(provisional.data(), provisional.size());
    // Takes index 0 before any id is given out, so the first id from newId() is 1. Its offset is
    // set again when the table is written.
    Item names; // item 0, the name table, written last
    names.offset = PackageFormat::kHeaderSize;
    m_items.push_back(names);
}

void CPackageWriter::append(const void* data, std::size_t size)
{
    // Tested before anything is written. The position never passes the maximum, so the subtraction
    // cannot wrap.
    if (size > PackageFormat::kMaxPackageSize - m_position)
        throw CPackageWriteError(formatString(
            "The package \"%s\" would grow past 4 GiB (%llu bytes written, %llu more asked for); a package "
            "holds at most %llu bytes",
            m_out.name().c_str(), static_cast<unsigned long long>(m_position), static_cast<unsigned long long>(size),
            static_cast<unsigned long long>(PackageFormat::kMaxPackageSize)));
    m_out.append(data, size);
    // Moves only once the output has accepted the bytes.
    m_position += size;
}

void CPackageWriter::write(const void* data, std::size_t size)
{
    if (m_current == kNoEntry)
        throw std::logic_error("package data written outside an entry");
    const Item& open = m_items[m_current];
    // What the open entry holds so far; its size field is only set when it is closed.
    const uint64_t entrySize = m_position - open.offset;
    if (size > PackageFormat::kMaxItemSize - entrySize) {
        const std::string what = open.name.empty() ? formatString("item %u", m_current) : "\"" + open.name + "\"";
        throw CPackageWriteError(formatString("The package \"%s\" can not hold %s: an item holds at most %llu bytes",
                                              m_out.name().c_str(), what.c_str(),
                                              static_cast<unsigned long long>(PackageFormat::kMaxItemSize)));
    }
    append(data, size);
}

uint32_t CPackageWriter::newId(std::string name)
{
    Item item;
    item.name = std::move(name);
    m_items.push_back(std::move(item));
    return static_cast<uint32_t>(m_items.size() - 1);
}

CPackageWriter::Item& CPackageWriter::item(uint32_t id)
{
    if (id >= m_items.size())
        throw std::out_of_range(formatString("package item %u was never given", id));
    return m_items[id];
}

const CPackageWriter::Item& CPackageWriter::item(uint32_t id) const
{
    if (id >= m_items.size())
        throw std::out_of_range(formatString("package item %u was never given", id));
    return m_items[id];
}

uint32_t CPackageWriter::findName(std::string_view name) const
{
    const auto it = m_names.find(name);
    return it == m_names.end() ? kNoEntry : it->second;
}

void CPackageWriter::bindName(const std::string& name, uint32_t id)
{
    const auto it = m_names.find(name);
    // Assigning to the found element would keep its old key; erasing it first makes the key the
    // text given now.
    if (it != m_names.end())
        m_names.erase(it);
    m_names.emplace(name, id);
}

uint32_t CPackageWriter::idOfName(std::string name)
{
    // The size of the list is the id that newId() gives next, so the map and the list agree. A
    // name already known keeps its id and adds no item.
    const auto [it, added] = m_names.try_emplace(name, static_cast<uint32_t>(m_items.size()));
    if (added)
        newId(std::move(name));
    return it->second;
}

void CPackageWriter::openEntry(uint32_t id)
{
    if (m_finished)
        throw std::logic_error("entry begun in a finished package");
    if (m_current != kNoEntry)
        throw std::logic_error("package entry begun while another is open");
    Item& entry = item(id);
    // An id opened again points to its new data; the earlier bytes stay in the package, but no
    // record leads to them.
    entry.offset = static_cast<uint32_t>(m_position); // aligned: every entry ends padded
    entry.size = 0;
    m_current = id;
}

void CPackageWriter::closeEntry()
{
    if (m_current == kNoEntry)
        throw std::logic_error("package entry ended while none is open");
    Item& entry = m_items[m_current];
    // Measured before the padding, which the record must not count. An entry of 5 bytes at 32 ends
    // at 37, gets 3 zeros, and the next starts at 40.
    entry.size = static_cast<int64_t>(m_position - entry.offset);
    m_current = kNoEntry;
    static constexpr uint8_t zeros[4] = {};
    append(zeros, (4 - m_position % 4) % 4);
}

void CPackageWriter::finishPackage()
{
    if (m_finished)
        throw std::logic_error("package finished twice");
    openEntry(PackageFormat::kNameTableId);
    CByteWriter table;
    for (const auto& [name, id] : m_names) {
        // An id of 0 would read as the end of the table.
        if (id == 0)
            continue;
        table.u32(id).cstring(name).align(4); // the table starts at a multiple of 4
    }
    // Also gives the table 4 bytes when there are no names, so entry 0 is never empty and
    // readIndex() accepts it.
    table.u32(0);
    append(table.bytes().data(), table.position());
    closeEntry();

    const uint64_t directoryOffset = m_position;
    CByteWriter directory;
    uint32_t count = 0;
    for (uint32_t id = 0; id < m_items.size(); ++id) {
        const Item& entry = m_items[id];
        // Ids without data get no record, though their names are in the table. An alias passes and
        // is written with its target's id as the offset.
        if (entry.size == 0 || entry.size == kUnwritten)
            continue;
        directory.u32(id).u32(entry.offset).i32(static_cast<int32_t>(entry.size)).u64(entry.time);
        ++count;
    }
    append(directory.bytes().data(), directory.position());

    // Written only after the directory is out, so the count never announces records that were not
    // yet appended.
    const std::vector<uint8_t> final = header(count, static_cast<uint32_t>(directoryOffset),
                                              PackageFormat::kFinalMagic);
    m_out.rewriteStart(final.data(), final.size());
    m_out.close();
    m_finished = true;
}

// ---- the folder writer ------------------------------------------------------------------------

uint32_t CFolderPackageWriter::addPackageName(std::string_view name)
{
    // Converted before the lookup, so "a/b" and "a\b" get the same id.
    return idOfName(toBackslashPath(name));
}

uint32_t CFolderPackageWriter::reserveId()
{
    // Without a name the entry is missing from the name table and can be reached by its id alone.
    return newId({});
}

void CFolderPackageWriter::setEntryTime(uint32_t id, uint64_t time)
{
    // Takes effect at any point before finishPackage(), which is when the records are written.
    item(id).time = time;
}

void CFolderPackageWriter::beginEntryIO2(uint32_t id)
{
    if (id == PackageFormat::kNameTableId)
        throw std::logic_error("item 0 is the name table");
    openEntry(id);
}

void CFolderPackageWriter::endEntryIO2()
{
    closeEntry();
}

void CFolderPackageWriter::makeAlias(uint32_t id, uint32_t target)
{
    if (id == PackageFormat::kNameTableId)
        throw std::logic_error("item 0 is the name table");
    // closeEntry() would overwrite the alias mark with a size measured from the target's id.
    if (id == currentEntry())
        throw std::logic_error("an open entry can not become an alias");
    Item& entry = item(id);
    // The target may be an entry written later, since aliases are followed when the package is
    // read.
    entry.offset = target;
    entry.size = kAlias;
}

int CFolderPackageWriter::compareEntryTime(uint32_t id, uint64_t time) const
{
    // Negative when the entry is older than `time`, positive when it is newer.
    return compareFileTime(static_cast<int64_t>(item(id).time), static_cast<int64_t>(time));
}

const std::string& CFolderPackageWriter::entryName(uint32_t id) const
{
    return item(id).name;
}

// ---- the copying writer -----------------------------------------------------------------------

bool CCopyPackageWriter::beginEntry(std::string_view name, uint64_t time)
{
    const uint32_t known = findName(name);
    // An entry as new as the given one, within the tolerance, or newer is kept: nothing is opened,
    // and the caller must not write the data.
    if (known != kNoEntry && compareFileTime(static_cast<int64_t>(item(known).time), static_cast<int64_t>(time)) >= 0)
        return false;
    if (isEntryOpen())
        throw std::logic_error("package entry begun while another is open");
    // Copied before the old item's name is cleared, since the view could point into that very
    // string.
    std::string stored(name);
    if (known != kNoEntry)
        item(known).name.clear(); // its bytes and record stay, without a name
    const uint32_t id = m_nextId++;
    // Adds unnamed items until the id exists, because item() refuses an id beyond the list.
    while (idCount() <= id)
        newId({});
    item(id).name = stored;
    item(id).time = time;
    // From here the name leads to the new item and no longer to the older one.
    bindName(stored, id);
    openEntry(id);
    return true;
}

void CCopyPackageWriter::endEntry()
{
    // Does nothing when no entry is open, so it may also be called after beginEntry() answered
    // false.
    if (isEntryOpen())
        closeEntry();
}

} // namespace Tk3D
