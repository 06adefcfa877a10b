// Filling a package: the files of a folder (effect files compiled first), or the items of a set
// of packages. Each stored item prints "<name>..." and then "Ok" on the console.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/resource/MappedMemory_win.h"
#include "engine/resource/PackageWriter.h"
#include "tools/tpker/CommandLine.h"
#include "tools/tpker/PackageSet.h"

namespace TPKer {

struct CFolderPacking {
    Command command = Command::New; // Update packs only what `existing` lacks or holds at another time
    bool recurse = false;           // walk sub-folders
    const CPackageSet* existing = nullptr;
    Tk3D::CFolderPackageWriter* writer = nullptr;
};

// Stores the files of root\relative (relative is empty or ends with "\"), which is also the current
// directory and mounted as a resource source, in name order: names beginning with '.' and "tpk"
// files are left out, sub-folders are walked only with `recurse`, and "fx" files are compiled
// (one that does not compile or has no technique is left out without a word).
void packDirectory(const std::string& root, const std::string& relative, const CFolderPacking& packing);

// Copies every item of `input` in ascending order of name (an alias with the bytes it stands for;
// an item without bytes as a name only); for an update only what `existing` lacks or holds at
// another time.
void copyPackageItems(const CPackageSet& input, const CPackageSet& existing, Command command,
                      Tk3D::CCopyPackageWriter& writer);

// Compiles effect text through the resource search's include handler; false when it does not
// compile or has no technique.
bool compileEffectFile(Tk3D::JMappedMemory& source, std::vector<uint8_t>& compiled);

} // namespace TPKer
