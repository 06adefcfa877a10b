// Runs the real TPKer.exe as a child process and captures what it prints and its exit status.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace TPKer::Testing {

struct CToolRun {
    std::string output; // as printed, line ends "\r\n"
    DWORD exitCode = 0xFFFFFFFF;
};

// Starts TPKer.exe with `arguments` (the command line after the program's name, as a console
// would pass it) in the folder `currentDirectory` and waits for it to end.
CToolRun runTool(const std::string& arguments, const std::string& currentDirectory);
// Runs several command lines at once (they must not write to the same files); results in order.
std::vector<CToolRun> runTools(const std::vector<std::string>& arguments, const std::string& currentDirectory);

// Text with "\n" line ends as the console shows it ("\r\n").
std::string consoleText(const std::string& text);

// The names of a folder's entries, sorted.
std::vector<std::string> entriesOf(const std::string& folder);

// Moves a file's last-write time by `delta` (100-ns units).
void shiftFileTime(const std::string& path, int64_t delta);
// Sets a file's last-write time.
void setFileTime(const std::string& path, uint64_t time);

} // namespace TPKer::Testing
