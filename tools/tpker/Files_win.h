// The file-system questions the tool asks, through the platform's file search.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/resource/MappedMemory_win.h"
#include "tools/tpker/PackingRules.h"

namespace TPKer {

// The path without trailing "\" or "/" (a drive root keeps its own): how folders are searched for
// and mounted.
std::string withoutTrailingSeparators(std::string path);

// Whether a search for the path finds anything, file or folder ("*" and "?" allowed). A trailing
// "\" or "/" is not part of the search.
bool fileExists(const std::string& path);
// Whether the first match of that search is a folder.
bool isDirectory(const std::string& path);

// The current directory; raises std::runtime_error when it cannot be read.
std::string currentDirectory();
// Raises std::runtime_error naming the folder when it cannot be made current.
void setCurrentDirectory(const std::string& path);
// The full path of a relative or absolute one.
std::string fullPath(const std::string& path);

// What a search makes of a folder that is not there: nothing matches (a package pattern whose
// folder does not exist yet), or a failure (a folder the walk has just listed).
enum class MissingFolder { MatchesNothing, Fails };

// The entries matching a search pattern (such as "folder\*.*"), "." and ".." left out, in the
// order the file system lists them. Paths of any length are searched (through the extended path
// form). A search that fails for any other reason than finding nothing raises std::runtime_error
// naming the pattern and the system's error, so that no file is left out unnoticed.
std::vector<CListedEntry> listMatches(const std::string& pattern,
                                      MissingFolder missing = MissingFolder::MatchesNothing);

// The bytes of a file at a path of any length: mapped when its full path fits the platform's
// ANSI file functions, read whole through the extended path form otherwise. A file that cannot be
// opened or read raises an error naming the path and the system's error.
Tk3D::JPtr<Tk3D::JMappedMemory> openFileBytes(const std::string& path);

uint64_t fileTimeValue(const FILETIME& time);
// The creation time of the first file matching the path; raises std::runtime_error "File not
// found" when none does.
uint64_t fileCreationTime(const std::string& path);

} // namespace TPKer
