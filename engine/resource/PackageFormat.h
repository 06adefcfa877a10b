// The layout of a package archive as the game reads it: a 32-byte header, a directory of 20-byte
// records and a name table stored as entry 0. Everything read from the file is checked against
// the file's size before use; a damaged package raises CPackageFormatError.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/NameCompare.h"

namespace Tk3D {

// A copy of a name with every "/" turned into "\".
std::string toBackslashPath(std::string_view name);

class CPackageFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One directory entry.
struct CRecord {
    static constexpr int32_t kAbsent = -1;
    static constexpr int32_t kAlias = -2;

    uint32_t offset = 0xFFFFFFFFu; // for an alias: the id of the entry it stands for
    int32_t size = kAbsent;
    uint64_t time = 0; // FILETIME
    std::string name;  // from the name table
};

namespace PackageFormat {

constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kRecordSize = 20;
constexpr int32_t kNameTableId = 0;

struct Header {
    uint32_t count = 0;
    uint32_t directoryOffset = 0;
};

struct NameItem {
    int32_t id = 0;
    std::string name; // as stored
};

Header readHeader(const uint8_t* data, std::size_t size);

// The records of a directory of `count` records, later ones replacing earlier ones of the same
// id. Every record with data must lie inside a file of fileSize bytes.
std::unordered_map<int32_t, CRecord> readDirectory(const uint8_t* data, std::size_t size, uint32_t count,
                                                   uint32_t fileSize);

// Replaces every alias by the record it finally stands for (an absent one when its chain ends at
// an id without a record). Raises on a cycle.
void resolveAliases(std::unordered_map<int32_t, CRecord>& records);

std::vector<NameItem> readNameTable(const uint8_t* data, std::size_t size);

// A package's index: its records with aliases resolved and its names (with backslash
// separators) mapped to ids; and each id's name byte for byte as the name table stores it, for the
// package tool, which copies names as they are.
struct Index {
    std::unordered_map<int32_t, CRecord> records;
    std::map<std::string, int32_t, CNameLess> names;
    std::unordered_map<int32_t, std::string> storedNames;
};

// Reads the index of a package of fileSize bytes. `window` hands out the bytes of a range that
// lies inside the file (the range is checked before it is asked for) and keeps them readable
// until the index is read.
using WindowReader = std::function<const uint8_t*(uint32_t offset, uint32_t size)>;
Index readIndex(uint32_t fileSize, const WindowReader& window);

// Whether an id has data: a record that is neither absent nor empty.
bool hasData(const Index& index, int32_t id);

} // namespace PackageFormat
} // namespace Tk3D
