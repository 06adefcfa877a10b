// A private folder under the system's temporary folder, removed with everything in it when the
// test is done. Paths use backslashes; files and folders are written and removed at any path length.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tk3D::Testing {

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + "\\" + relative; }

    // Writes a file (creating its folders) and gives its path; relative uses "\" or "/". A file
    // that cannot be written throws std::runtime_error.
    std::string write(const std::string& relative, const std::string& bytes) const;
    std::string write(const std::string& relative, const std::vector<uint8_t>& bytes) const;
    std::string makeFolder(const std::string& relative) const;

private:
    std::string m_path;
};

// Makes a folder the current directory for as long as the object lives.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& path);
    ~CurrentDirectory();

private:
    std::string m_saved;
};

std::string readWholeFile(const std::string& path);

} // namespace Tk3D::Testing
