// Packages on disk for the tool: reading one (a mapped file indexed by readIndex), the set of all
// packages matching a pattern, naming and creating the next numbered package, and finding which
// of the engine's mounted packages holds a resource.
#pragma once

#include <memory>
#include <string>

#include "engine/resource/PackageWriter.h"
#include "engine/resource/Package_win.h"
#include "engine/resource/PlainMappedFile_win.h"
#include "tools/tpker/PackageSet.h"

namespace TPKer {

// One package file, mapped for reading; items are handed out as windows of the file.
class JMappedPackage : public JPackage {
public:
    // Raises the open errors of mapped files, and CPackageFormatError naming the file for a
    // damaged package.
    explicit JMappedPackage(const std::string& path);

    CItemBytes openItem(int32_t id) const override;
    // The item as a counted window of the package file.
    Tk3D::JPtr<Tk3D::JMappedMemory> openItemWindow(int32_t id) const;

private:
    JMappedPackage(const std::string& path, Tk3D::JPtr<Tk3D::JPlainMappedFile> file);
    Tk3D::JPtr<Tk3D::JPlainMappedFile> m_file;
};

// Every file matching a pattern whose file-name part may hold "?" (one character) and "*", opened
// in ascending order of file name. A pattern matching nothing gives an empty set.
CPackageSet openPackageSet(const std::string& pattern);

// The path of the next package of an absolute template (out\data????.tpk): its folder part and
// nextPackageFileName of the folder's entries matching it.
std::string resolvePackageName(const std::string& absoluteTemplate);

// A new package file being written.
struct CNewPackage {
    std::string path;
    std::unique_ptr<Tk3D::CPackageFileOutput> output;
};
// Resolves the template's next name and creates that file; a file of that name that appeared
// meanwhile is never overwritten. Raises std::runtime_error with the reason.
CNewPackage beginPackage(const std::string& absoluteTemplate);

// The package, among the engine's mounted package sources, that has data for a resource name;
// the one found last time is asked first. Null when none has it.
Tk3D::JPtr<Tk3D::JPackage> findResourcePackage(const std::string& name);

} // namespace TPKer
