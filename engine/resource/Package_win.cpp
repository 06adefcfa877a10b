/*
 * Maps a package archive, reads its index once at construction and answers later lookups from that
 * index. A name leads to an id, and the id to a window made by the mapped file, whose bytes are
 * mapped only when the window is asked for data.
 */
#include "engine/resource/Package_win.h"

#include <vector>

#include "engine/text/Format.h"

namespace Tk3D {

JPackage::JPackage(const std::string& path) : m_path(path)
{
    m_file = createMappedFile(path.c_str(), FILE_FLAG_SEQUENTIAL_SCAN, FILE_SHARE_READ);
    // The header, the directory and the name table are read through windows of their own, which
    // are unmapped again when the index is read.
    std::vector<JPtr<JMappedMemory>> windows;
    try {
        m_index = PackageFormat::readIndex(m_file->getSize(), [&](uint32_t offset, uint32_t size) {
            windows.push_back(m_file->createChild(offset, size));
            // The const reference picks the const getData: the file is opened with FILE_MAP_READ,
            // and the non-const one throws for that access.
            const JMappedMemory& window = *windows.back();
            return window.getData();
        });
    } catch (const CPackageFormatError& e) {
        throw CPackageFormatError(
            formatString("Tk3D::JPackage: package '%s' is damaged: %s", m_file->getName().c_str(), e.what()));
    }
}

bool JPackage::open(const std::string& name, JPtr<JMappedMemory>* out) const
{
    const auto it = m_index.names.find(toBackslashPath(name));
    if (it == m_index.names.end())
        return false;
    // A listed name without data gives false in both modes, so a search can go on to its next
    // source.
    if (!out)
        return PackageFormat::hasData(m_index, it->second);
    return openEntry(it->second, *out);
}

bool JPackage::openEntry(int32_t id, JPtr<JMappedMemory>& out) const
{
    if (!PackageFormat::hasData(m_index, id))
        return false;
    const CRecord& record = m_index.records.at(id);
    out = m_file->createChild(record.offset, static_cast<uint32_t>(record.size));
    return true;
}

} // namespace Tk3D
