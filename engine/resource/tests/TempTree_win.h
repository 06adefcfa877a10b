// A private folder under the system's temporary folder, removed with everything in it when the
// test is done. Paths use backslashes.
#pragma once

#include <windows.h>

#include <string>

namespace Tk3D::Testing {

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + "\\" + relative; }

    // Writes a file (creating its folders); relative uses "\" or "/".
    std::string write(const std::string& relative, const std::string& bytes) const;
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
