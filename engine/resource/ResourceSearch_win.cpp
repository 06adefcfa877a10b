/*
 * Finds resources by name across mounted folders and packages. Mounting turns a file pattern into
 * components at the end of one process-wide list; a lookup resolves and checks the name, tries the
 * cache of open resources, then walks the list from the front, so earlier mounts win. What an open
 * finds is cached, and later opens of the name share that object until it is forgotten or cleared.
 * Packages have a cache of their own, keyed by case-folded path.
 */
#include "engine/resource/ResourceSearch_win.h"

#include <windows.h>

#include <map>
#include <stdexcept>
#include <vector>

#include "engine/core/NameCompare.h"
#include "engine/resource/FullPath_win.h"
#include "engine/resource/PlainMappedFile_win.h"
#include "engine/text/Format.h"

namespace Tk3D {

namespace {

struct ResourceState {
    std::list<JPtr<JRCItem>> components;
    std::map<std::string, JPtr<JMappedMemory>, CNameLess> openResources;
    std::map<std::string, JPtr<JPackage>, CNameLess> packages;
    CacheDropper droppers[3] = {};
};

ResourceState& state()
{
    static ResourceState s;
    return s;
}

std::string lowered(std::string s)
{
    for (char& c : s)
        c = foldCase(c);
    return s;
}

// Runs the search; stops at the first source that has the name. With an output, opens it.
bool search(const std::string& resolved, JPtr<JMappedMemory>* out)
{
    for (const JPtr<JRCItem>& component : state().components) {
        if (component->isPackage) {
            if (getPackage(component->path)->open(resolved, out))
                return true;
        } else if (findInFolder(component->path, resolved, out)) {
            return true;
        }
    }
    return false;
}

} // namespace

int mountResources(const char* pattern)
{
    const std::string full = fullPathName(pattern);
    if (full.empty())
        return 0;
    const std::size_t lastSlash = full.find_last_of("\\/");
    const std::string folder = lastSlash == std::string::npos ? std::string() : full.substr(0, lastSlash + 1);

    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(full.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    std::map<std::string, DWORD> matches; // byte order of the found names
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            matches[name] = found.dwFileAttributes;
    } while (FindNextFileA(h, &found));
    FindClose(h);

    // Every package is read before anything is mounted: one that cannot be read raises its error,
    // which names it, and none of the matches is mounted.
    std::vector<JPtr<JRCItem>> mounted;
    // Walked backwards, so within one pattern the highest name is searched first: of patch1 and
    // patch2, patch2 wins. The order is by bytes, not by number, so patch9 comes before patch10.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        const std::string path = lowered(folder + it->first);
        const bool isPackage = (it->second & FILE_ATTRIBUTE_DIRECTORY) == 0;
        if (isPackage)
            openPackage(path);
        mounted.push_back(makeJ<JRCItem>(path, isPackage));
    }
    state().components.insert(state().components.end(), mounted.begin(), mounted.end());
    return static_cast<int>(matches.size());
}

JPtr<JMappedMemory> openResource(const std::string& name, const char* folder)
{
    const std::string resolved = makeResourcePath(name, folder);
    if (!isSafeResourceName(resolved))
        throw std::runtime_error(
            formatString("Can not open resource file \"%s\": a resource name may not be absolute, leave its folder "
                         "(\"..\", \". .\"), name a drive or a device (\"CON\", \"nul.txt\") or hold wildcards",
                         resolved.c_str()));
    auto& cache = state().openResources;
    // The cache is asked before the sources, so a change of the mounts does not replace a resource
    // that is already cached.
    const auto cached = cache.find(resolved);
    if (cached != cache.end())
        return cached->second;
    JPtr<JMappedMemory> file;
    if (!search(resolved, &file))
        throw std::runtime_error(formatString("Can not open resource file \"%s\"", resolved.c_str()));
    cache[resolved] = file;
    return file;
}

bool resourceExists(const std::string& name, const char* folder)
{
    const std::string resolved = makeResourcePath(name, folder);
    if (!isSafeResourceName(resolved))
        return false;
    if (state().openResources.count(resolved))
        return true;
    try {
        return search(resolved, nullptr);
    } catch (const std::runtime_error&) {
        return false; // a package that cannot be read holds nothing
    }
}

void forgetResource(const std::string& resolvedName)
{
    // Only the cache's reference goes: holders keep their memory, and the next open searches the
    // sources again. The name must be in resolved form, as the cache keys are.
    state().openResources.erase(resolvedName);
}

void setResourceCacheDropper(ResourceCache cache, CacheDropper drop)
{
    // The enum value is the index into the three slots. A later call replaces the earlier
    // function, and null turns it off.
    state().droppers[static_cast<int>(cache)] = drop;
}

void clearResourceCaches()
{
    // The droppers run first because what they release may hold resources. After that a count of 1
    // means that only this map holds the entry; one still used elsewhere stays, so that a later
    // open shares it.
    for (CacheDropper drop : state().droppers)
        if (drop)
            drop();
    auto& cache = state().openResources;
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->second->refCount() == 1)
            it = cache.erase(it);
        else
            ++it;
    }
}

JPtr<JPackage> openPackage(const std::string& path)
{
    // Entered in the cache only once it has been read: a package that fails stays out of it.
    JPtr<JPackage> package = makeJ<JPackage>(path);
    // Replaces a package already cached under the path, so mounting it again reads it afresh.
    // Windows handed out by the old one stay valid, since they hold its file themselves.
    state().packages[path] = package;
    return package;
}

JPtr<JPackage> getPackage(const std::string& path)
{
    const std::string key = lowered(path);
    const auto it = state().packages.find(key);
    if (it != state().packages.end())
        return it->second;
    return openPackage(key);
}

bool findInFolder(const std::string& folder, const std::string& resolvedName, JPtr<JMappedMemory>* out)
{
    const std::string candidate = folder + "\\" + resolvedName;
    WIN32_FIND_DATAA found;
    // FindFirstFileA expands wildcards, so the name must have passed isSafeResourceName, which
    // refuses them; a pattern could match some other file.
    HANDLE h = FindFirstFileA(candidate.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FindClose(h);
    if (out)
        *out = createMappedFile(candidate.c_str(), FILE_FLAG_SEQUENTIAL_SCAN, FILE_SHARE_READ);
    return true;
}

const std::list<JPtr<JRCItem>>& resourceComponents()
{
    return state().components;
}

void resetResourceSearch()
{
    // Memory that callers still hold stays valid through their own references. The registered
    // droppers are kept and not run.
    state().openResources.clear();
    state().packages.clear();
    state().components.clear();
}

} // namespace Tk3D
