// The one search through which every data file is opened by name: an ordered list of sources
// (folders and package archives), a cache of opened resources and a cache of open packages.
// Resource and package names compare without regard to case.
#pragma once

#include <list>
#include <string>

#include "engine/core/JClass.h"
#include "engine/resource/MappedMemory_win.h"
#include "engine/resource/Package_win.h"
#include "engine/resource/ResourceName.h"

namespace Tk3D {

// One resource source: a folder or a package file. The path is full, with A-Z lowered.
class JRCItem : public JClass {
public:
    JRCItem(std::string path, bool isPackage) : path(std::move(path)), isPackage(isPackage) {}
    std::string path;
    bool isPackage;
};

// Appends one source per match of a path or pattern ("*" and "?"), the highest name first;
// packages are read at once. Returns the number of matches. A package that cannot be read raises
// its error (CPackageFormatError or the open error, naming the package) and nothing is mounted.
int mountResources(const char* pattern);

// Opens a resource through the search and caches it under its resolved name; raises
// std::runtime_error when no source has it or the name would leave its source.
JPtr<JMappedMemory> openResource(const std::string& name, const char* folder = nullptr);
// The same search without opening or caching; false where openResource would fail to find.
bool resourceExists(const std::string& name, const char* folder = nullptr);
// Drops a resolved name from the open-resource cache.
void forgetResource(const std::string& resolvedName);
// Releases every cached object that nothing but its cache holds: scenes, effects, images, then
// opened resources.
void clearResourceCaches();

// Caches of other modules that clearResourceCaches empties first, in this order.
enum class ResourceCache { Scenes, Effects, Images };
using CacheDropper = void (*)();
void setResourceCacheDropper(ResourceCache cache, CacheDropper drop);

JPtr<JPackage> openPackage(const std::string& path);
JPtr<JPackage> getPackage(const std::string& path);
// Whether a folder holds a resolved name and, when asked, the opened file.
bool findInFolder(const std::string& folder, const std::string& resolvedName, JPtr<JMappedMemory>* out = nullptr);

// The sources in search order.
const std::list<JPtr<JRCItem>>& resourceComponents();
// Forgets every source and empties the caches (tests and tools that mount afresh).
void resetResourceSearch();

} // namespace Tk3D
