/*
 * Gives tests a scratch folder on the real disk, a scoped change of working directory and a way to
 * read files back. Paths handed in by a test are joined to the tree's root, and missing parent
 * folders are made on the way to a file. A test that enters the tree through CurrentDirectory must
 * leave it before the tree is destroyed, because Windows does not remove a folder that is a
 * process's current directory.
 */
#include "engine/resource/tests/TempTree_win.h"

#include <stdexcept>
#include <vector>

#include "engine/resource/FullPath_win.h"

namespace Tk3D::Testing {

namespace {

// Through the extended path form, so that trees deeper than MAX_PATH characters go too.
void removeTree(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Following these two entries would recurse without end and climb out of the tree.
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(h, &found));
        // An open search handle keeps the folder in use, so it is closed before RemoveDirectoryW.
        FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
}

std::string backslashed(std::string s)
{
    for (char& c : s)
        if (c == '/')
            c = '\\';
    return s;
}

} // namespace

TempTree::TempTree()
{
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    static unsigned counter = 0;
    for (;;) {
        // The process id keeps parallel runs apart and the counter separates trees within one run:
        // process 1234 tries tkres1234_1, then tkres1234_2. A name already taken moves on to the
        // next number; other errors throw.
        m_path = std::string(base) + "tkres" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
        if (CreateDirectoryA(m_path.c_str(), nullptr))
            break;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot create the test folder " + m_path);
    }
}

TempTree::~TempTree()
{
    removeTree(extendedPathName(m_path));
}

std::string TempTree::makeFolder(const std::string& relative) const
{
    const std::string rel = backslashed(relative);
    std::string path = m_path;
    std::size_t start = 0;
    while (start < rel.size()) {
        std::size_t end = rel.find('\\', start);
        if (end == std::string::npos)
            end = rel.size();
        path += "\\" + rel.substr(start, end - start);
        // One call makes one level, so "a/b" makes a, then a\b. The result is not checked, as a
        // level that already exists fails too.
        CreateDirectoryW(extendedPathName(path).c_str(), nullptr);
        start = end + 1;
    }
    return path;
}

std::string TempTree::write(const std::string& relative, const std::string& bytes) const
{
    return write(relative, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::string TempTree::write(const std::string& relative, const std::vector<uint8_t>& bytes) const
{
    const std::string rel = backslashed(relative);
    const std::size_t slash = rel.rfind('\\');
    if (slash != std::string::npos)
        makeFolder(rel.substr(0, slash));
    const std::string path = m_path + "\\" + rel;
    HANDLE h = CreateFileW(extendedPathName(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot write " + path);
    DWORD written = 0;
    // Empty content skips WriteFile, since CREATE_ALWAYS has already left an empty file. A short
    // write counts as a failure.
    const bool ok = bytes.empty() || (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                                      written == bytes.size());
    CloseHandle(h);
    if (!ok)
        throw std::runtime_error("cannot write " + path);
    return path;
}

CurrentDirectory::CurrentDirectory(const std::string& path)
{
    char saved[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, saved);
    m_saved = saved;
    SetCurrentDirectoryA(path.c_str());
}

CurrentDirectory::~CurrentDirectory()
{
    SetCurrentDirectoryA(m_saved.c_str());
}

std::string readWholeFile(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    if (h == INVALID_HANDLE_VALUE)
        return {};
    std::vector<char> buffer(GetFileSize(h, nullptr));
    DWORD got = 0;
    if (!buffer.empty())
        ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr);
    CloseHandle(h);
    return std::string(buffer.data(), got);
}

} // namespace Tk3D::Testing
