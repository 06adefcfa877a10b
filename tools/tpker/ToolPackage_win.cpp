/*
 * Connects package names and indexes to real files: it opens existing packages as mapped files,
 * creates the next numbered package, and finds the mounted package that holds a resource.
 * openPackageSet and resolvePackageName both list a folder and filter the result with
 * matchesPattern, the first to merge the packages and the second to pick a free number.
 * beginPackage builds on resolvePackageName and hands the open file to the output object.
 */
#include "tools/tpker/ToolPackage_win.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <vector>

#include "engine/resource/ResourceSearch_win.h"
#include "engine/text/Format.h"
#include "tools/tpker/Files_win.h"
#include "tools/tpker/PackageNames.h"

namespace TPKer {

namespace {

Tk3D::PackageFormat::Index readPackageIndex(const std::string& path, Tk3D::JPlainMappedFile& file)
{
    // The header, directory and name table are read through windows that are released again.
    std::vector<Tk3D::JPtr<Tk3D::JMappedMemory>> windows;
    try {
        return Tk3D::PackageFormat::readIndex(file.getSize(), [&](uint32_t offset, uint32_t size) {
            // readIndex works on the returned pointers, so every window is kept in the vector
            // until it has finished.
            windows.push_back(file.createChild(offset, size));
            const Tk3D::JMappedMemory& window = *windows.back();
            return window.getData();
        });
    } catch (const Tk3D::CPackageFormatError& e) {
        // Rethrown with the path added, since the reader knows only offsets and bytes; other
        // exceptions pass through unchanged.
        throw Tk3D::CPackageFormatError(
            Tk3D::formatString("The package \"%s\" is damaged: %s", path.c_str(), e.what()));
    }
}

bool fileNameLess(const CListedEntry& a, const CListedEntry& b)
{
    const int order = Tk3D::compareIgnoringCase(std::string_view(a.name), std::string_view(b.name));
    return order != 0 ? order < 0 : a.name < b.name;
}

} // namespace

JMappedPackage::JMappedPackage(const std::string& path)
    : JMappedPackage(path, Tk3D::createMappedFile(path.c_str(), FILE_FLAG_SEQUENTIAL_SCAN, FILE_SHARE_READ))
{
}

// The base class is initialized before m_file, so the index is read through file before the
// pointer is moved into the member.
JMappedPackage::JMappedPackage(const std::string& path, Tk3D::JPtr<Tk3D::JPlainMappedFile> file)
    : JPackage(path, readPackageIndex(path, *file)), m_file(std::move(file))
{
}

Tk3D::JPtr<Tk3D::JMappedMemory> JMappedPackage::openItemWindow(int32_t id) const
{
    if (!hasData(id))
        throw std::out_of_range(
            Tk3D::formatString("The package \"%s\" has no data for item %d", fileName().c_str(), id));
    // hasData has just confirmed a record with at least one byte, so the pointer is not null here.
    const Tk3D::CRecord& r = *record(id);
    return m_file->createChild(r.offset, static_cast<uint32_t>(r.size));
}

CItemBytes JMappedPackage::openItem(int32_t id) const
{
    Tk3D::JPtr<Tk3D::JMappedMemory> window = openItemWindow(id);
    const Tk3D::JMappedMemory& readOnly = *window;
    CItemBytes bytes;
    bytes.data = readOnly.getData();
    bytes.size = window->getSize();
    // The holder takes its own reference, so the view outlives the local window and data stays
    // valid as long as the caller keeps the result.
    bytes.holder = window.get();
    return bytes;
}

CPackageSet openPackageSet(const std::string& pattern)
{
    const CPathParts parts = splitPath(pattern);
    std::vector<CListedEntry> matches = listMatches(pattern);
    // The names are tested again because a Windows wildcard search can also match 8.3 short names,
    // and folders are dropped.
    std::erase_if(matches,
                  [&](const CListedEntry& e) { return e.isFolder || !matchesPattern(e.name, parts.fileName); });
    // Ascending order makes the newest package win in add: an item in both data0001.tpk and
    // data0002.tpk resolves to the second.
    std::sort(matches.begin(), matches.end(), fileNameLess);
    CPackageSet set;
    for (const CListedEntry& match : matches)
        set.add(Tk3D::makeJ<JMappedPackage>(parts.folder + match.name));
    return set;
}

std::string resolvePackageName(const std::string& absoluteTemplate)
{
    const CPathParts parts = splitPath(absoluteTemplate);
    std::vector<std::string> found;
    // Folders are not filtered out here: a folder with a matching name occupies its number too,
    // and CREATE_NEW would fail on it.
    for (const CListedEntry& entry : listMatches(absoluteTemplate))
        if (matchesPattern(entry.name, parts.fileName))
            found.push_back(entry.name);
    return parts.folder + nextPackageFileName(parts.fileName, found);
}

CNewPackage beginPackage(const std::string& absoluteTemplate)
{
    CNewPackage package;
    package.path = resolvePackageName(absoluteTemplate);
    // Created only when no file of that name exists: nothing already on disk is ever truncated.
    HANDLE h = CreateFileA(package.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // This also covers a file of the same name that appeared after the folder was listed.
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error(Tk3D::formatString("Can not create the package file \"%s\" (error %lu)",
                                                    package.path.c_str(), GetLastError()));
    // Ownership moves in steps: the descriptor takes over the handle, then the stream takes over
    // the descriptor.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
    std::FILE* file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (!file) {
        // Only the outermost owner is closed. _close also closes the handle beneath it, so calling
        // CloseHandle as well would close it twice.
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(h);
        throw std::runtime_error(Tk3D::formatString("Can not write the package file \"%s\"", package.path.c_str()));
    }
    package.output = std::make_unique<Tk3D::CPackageFileOutput>(file, package.path);
    return package;
}

Tk3D::JPtr<Tk3D::JPackage> findResourcePackage(const std::string& name)
{
    // The package asked last, by path: only a package still mounted is asked again.
    static std::string lastAsked;
    const std::string stored = Tk3D::toBackslashPath(name);
    const auto& sources = Tk3D::resourceComponents();
    auto ask = [&](const std::string& path) -> Tk3D::JPtr<Tk3D::JPackage> {
        // Recorded before the lookup, so a package that lacks the name is remembered too. When
        // path is lastAsked itself, the assignment changes nothing.
        lastAsked = path;
        Tk3D::JPtr<Tk3D::JPackage> package = Tk3D::getPackage(path);
        // The opened item serves only as a presence test; the caller receives the package.
        return package->open(stored) ? package : nullptr;
    };
    const bool lastMounted = std::any_of(sources.begin(), sources.end(), [&](const Tk3D::JPtr<Tk3D::JRCItem>& s) {
        return s->isPackage && s->path == lastAsked;
    });
    // When several mounted packages hold the name, the one asked last comes before the mounting
    // order used below.
    if (lastMounted)
        if (Tk3D::JPtr<Tk3D::JPackage> package = ask(lastAsked))
            return package;
    for (const Tk3D::JPtr<Tk3D::JRCItem>& source : sources)
        if (source->isPackage)
            if (Tk3D::JPtr<Tk3D::JPackage> package = ask(source->path))
                return package;
    return nullptr;
}

} // namespace TPKer
