// One mounted package archive: its mapped file, its directory records and its names. Entries are
// handed out as windows of the package file.
#pragma once

#include <string>

#include "engine/core/JClass.h"
#include "engine/resource/MappedMemory_win.h"
#include "engine/resource/PackageFormat.h"
#include "engine/resource/PlainMappedFile_win.h"

namespace Tk3D {

class JPackage : public JClass {
public:
    // Maps and indexes the package file; raises the open errors of mapped files and
    // CPackageFormatError for a damaged package.
    explicit JPackage(const std::string& path);

    // Looks an entry up by name ("/" or "\" separators, any case). Without an output: whether the
    // package has data for the name. With one: hands the entry out.
    bool open(const std::string& name, JPtr<JMappedMemory>* out = nullptr) const;
    // Hands an entry out by id; false for an id without data (absent, or an alias of nothing).
    bool openEntry(int32_t id, JPtr<JMappedMemory>& out) const;

    const std::string& path() const { return m_path; }
    const PackageFormat::Index& index() const { return m_index; }

private:
    PackageFormat::Index m_index; // records and names
    JPtr<JPlainMappedFile> m_file;
    std::string m_path;
};

} // namespace Tk3D
