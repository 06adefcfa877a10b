// Writes package archives in the layout PackageFormat.h reads.
//
//   CPackageFileOutput out = ...;             // or CPackageMemoryOutput
//   CFolderPackageWriter writer(out);         // provisional header written, item 0 reserved
//   const uint32_t id = writer.addPackageName("textures/a.dds");
//   writer.setEntryTime(id, fileTime);
//   writer.beginEntryIO2(id);
//   writer.write(bytes.data(), bytes.size());
//   writer.endEntryIO2();
//   writer.finishPackage();                   // name table, directory, final header
//
// Contracts:
// - Until finishPackage the file carries the provisional header (count 0): a package whose
//   writing stops half-way holds nothing for every reader. Destroying a writer does not finish it.
// - Items start at multiples of 4; the gaps are zero bytes. The name table (item 0) lists every
//   name that was given an id, in ascending order of the name compared without regard to case;
//   the directory lists every item that has data (or is an alias), in ascending id order.
// - Offsets and sizes are 32-bit: nothing is written past 4 GiB - 1 and no item reaches 2 GiB.
//   A write that would pass either limit throws CPackageWriteError before any byte of it is
//   written; the package then stays unfinished.
// - Opening an entry while one is open, or ending one in the folder writer when none is open,
//   is a programming error of the caller (std::logic_error).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/NameCompare.h"

namespace Tk3D {

class CPackageWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace PackageFormat {

constexpr char kFinalMagic[] = "Tallowick 2.1 Package   ";
constexpr char kProvisionalMagic[] = "Tallowick 2.1 Prebuild  ";
constexpr uint32_t kMagicSize = 24;
constexpr uint32_t kProvisionalDirectoryOffset = 0xFFFFFFFFu;
// The largest package (every offset and the file size fit 32 bits) and the largest item (the
// size field is signed).
constexpr uint64_t kMaxPackageSize = 0xFFFFFFFFull;
constexpr uint64_t kMaxItemSize = 0x7FFFFFFFull;

} // namespace PackageFormat

// Two file times (FILETIME, 100-ns units, compared as signed numbers): -1 when `stored` is more
// than 5 seconds older than `given`, 1 when it is more than 5 seconds newer, 0 otherwise (the
// limits included).
constexpr int64_t kFileTimeTolerance = 50'000'000;
int compareFileTime(int64_t stored, int64_t given);

// Where a package's bytes go: appended in order; the header is rewritten when the package is done.
class CPackageOutput {
public:
    virtual ~CPackageOutput() = default;
    virtual void append(const void* data, std::size_t size) = 0;
    // Overwrites the first bytes (already written).
    virtual void rewriteStart(const void* data, std::size_t size) = 0;
    // Makes everything written durable; failures throw.
    virtual void close() {}
    // Names the output in messages.
    virtual std::string name() const = 0;
};

class CPackageMemoryOutput : public CPackageOutput {
public:
    void append(const void* data, std::size_t size) override;
    void rewriteStart(const void* data, std::size_t size) override;
    std::string name() const override { return "<memory>"; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// A binary file. Write errors throw CPackageWriteError naming the file.
class CPackageFileOutput : public CPackageOutput {
public:
    // Takes ownership of a file opened for binary writing at its start.
    CPackageFileOutput(std::FILE* file, std::string path);
    // Creates (or truncates) the file; throws CPackageWriteError when it cannot.
    static std::unique_ptr<CPackageFileOutput> create(const std::string& path);
    ~CPackageFileOutput() override;
    CPackageFileOutput(const CPackageFileOutput&) = delete;
    CPackageFileOutput& operator=(const CPackageFileOutput&) = delete;

    void append(const void* data, std::size_t size) override;
    void rewriteStart(const void* data, std::size_t size) override;
    void close() override;
    std::string name() const override { return m_path; }

private:
    [[noreturn]] void fail(const char* what) const;

    std::FILE* m_file;
    std::string m_path;
};

// What both writers share: the provisional header, the items and their records, the finish.
class CPackageWriter {
public:
    static constexpr uint32_t kNoEntry = 0x80000000u;

    CPackageWriter(const CPackageWriter&) = delete;
    CPackageWriter& operator=(const CPackageWriter&) = delete;
    virtual ~CPackageWriter() = default;

    // Appends bytes to the open entry.
    void write(const void* data, std::size_t size);
    // Writes the name table (item 0), the directory and the final header, and closes the output.
    // The writer takes no more entries afterwards.
    void finishPackage();

    uint64_t position() const { return m_position; }
    bool isEntryOpen() const { return m_current != kNoEntry; }
    bool isFinished() const { return m_finished; }
    // Number of ids given so far, item 0 included.
    uint32_t idCount() const { return static_cast<uint32_t>(m_items.size()); }

protected:
    // Writes the provisional header and reserves item 0 at offset 32.
    explicit CPackageWriter(CPackageOutput& out);

    struct Item {
        std::string name;    // empty for item 0 and for ids reserved without a name
        uint32_t offset = 0; // for an alias: the id it stands for
        int64_t size = kUnwritten;
        uint64_t time = 0;
    };
    static constexpr int64_t kUnwritten = -1;
    static constexpr int64_t kAlias = -2;

    uint32_t newId(std::string name);
    Item& item(uint32_t id);
    const Item& item(uint32_t id) const;
    // The id of a name (any case), or kNoEntry.
    uint32_t findName(std::string_view name) const;
    // Points a name at an id (a name met again, in any case, moves to the new id).
    void bindName(const std::string& name, uint32_t id);
    // The id of a name (any case), given a new id when the name is new.
    uint32_t idOfName(std::string name);
    void openEntry(uint32_t id);
    void closeEntry();
    uint32_t currentEntry() const { return m_current; }

private:
    void append(const void* data, std::size_t size);

    CPackageOutput& m_out;
    std::vector<Item> m_items;                          // by id
    std::map<std::string, uint32_t, CNameLess> m_names; // name -> id, ascending without case
    uint64_t m_position = 0;
    uint32_t m_current = kNoEntry;
    bool m_finished = false;
};

// The writer of a folder's files: ids 1, 2, 3, ... in the order names are first added.
class CFolderPackageWriter : public CPackageWriter {
public:
    explicit CFolderPackageWriter(CPackageOutput& out) : CPackageWriter(out) {}

    // The id of a relative name, added when new: "/" becomes "\", letters keep their case (the
    // case given first stays), lookups ignore case.
    uint32_t addPackageName(std::string_view name);
    // The next id, without a name.
    uint32_t reserveId();
    void setEntryTime(uint32_t id, uint64_t time);
    // Opens an entry at the current position. Beginning an id again moves its record to the new
    // data; the bytes written before stay in the file without a record.
    void beginEntryIO2(uint32_t id);
    // Ends the open entry: records its size and pads to a multiple of 4.
    void endEntryIO2();
    // Makes `id` stand for the bytes of `target` (a record of size -2 naming it).
    void makeAlias(uint32_t id, uint32_t target);
    // compareFileTime of the id's stored time and `time`.
    int compareEntryTime(uint32_t id, uint64_t time) const;
    // The name given for an id (empty for a reserved one).
    const std::string& entryName(uint32_t id) const;
};

// The writer of items copied from other packages: ids 2, 3, 4, ... in the order entries begin.
// Names are stored as given.
class CCopyPackageWriter : public CPackageWriter {
public:
    explicit CCopyPackageWriter(CPackageOutput& out) : CPackageWriter(out) {}

    // Opens an entry for a name and returns true, unless the package already holds the name (in
    // any case) with a time not older than `time` by more than 5 seconds: then nothing opens.
    // A replaced older entry keeps its bytes and record, without a name.
    bool beginEntry(std::string_view name, uint64_t time);
    // Ends the open entry; nothing when none is open.
    void endEntry();

private:
    uint32_t m_nextId = 2;
};

} // namespace Tk3D
