// The file-system questions the tool asks, through the platform's file search.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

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

// The entries matching a search pattern (such as "folder\*.*"), "." and ".." left out, in the
// order the file system lists them.
std::vector<CListedEntry> listMatches(const std::string& pattern);

uint64_t fileTimeValue(const FILETIME& time);
// The creation time of the first file matching the path; raises std::runtime_error "File not
// found" when none does.
uint64_t fileCreationTime(const std::string& path);

} // namespace TPKer
