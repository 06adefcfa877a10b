// Which entries of a folder are packed, in which order, and which are compiled first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tpker/CommandLine.h"
#include "tools/tpker/PackageSet.h"

namespace TPKer {

// One entry of a folder listing.
struct CListedEntry {
    std::string name;
    bool isFolder = false;
    uint64_t time = 0; // last write, FILETIME
    uint64_t size = 0;
};

// The text after the last dot of a name; empty when there is none.
std::string_view fileExtension(std::string_view name);
// Names beginning with '.' (also "." and "..") are never packed.
bool isHiddenName(std::string_view name);
// Exactly "tpk": packages are never packed from a folder.
bool isPackageFile(std::string_view name);
// Exactly "fx": effect files are stored compiled.
bool isEffectFile(std::string_view name);

// Puts a folder listing in the order it is packed: by name without regard to case (names the
// file system tells apart only by case, by their bytes), so the same tree always gives the same
// package whatever order the file system lists it in.
void orderListing(std::vector<CListedEntry>& entries);

// Whether a file goes into the package: always for a new package; for an update only when no
// existing package holds its name or the stored time differs by more than 5 seconds. An empty file
// whose name is held as an empty item (a name without data, whose time the format does not keep)
// is unchanged.
bool shouldPack(Command command, const CPackageSet& existing, std::string_view name, uint64_t time, bool isEmpty);

} // namespace TPKer
