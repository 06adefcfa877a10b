/*
 * Answers name and id lookups for one package and merges several packages into one table by item
 * name. Indexes are keyed with backslashes, so lookups convert the separators first.
 * CPackageSet::add lets the package added last win, which makes the order of calls significant.
 * Each merged item holds a counted pointer to its package, so its bytes can still be opened
 * through it.
 */
#include "tools/tpker/PackageSet.h"

#include "engine/resource/PackageWriter.h"

namespace TPKer {

JPackage::JPackage(std::string fileName, Tk3D::PackageFormat::Index index)
    : m_fileName(std::move(fileName)), m_index(std::move(index))
{
}

int32_t JPackage::findName(std::string_view name) const
{
    const auto it = m_index.names.find(Tk3D::toBackslashPath(name));
    return it == m_index.names.end() ? -1 : it->second;
}

const Tk3D::CRecord* JPackage::record(int32_t id) const
{
    const auto it = m_index.records.find(id);
    return it == m_index.records.end() ? nullptr : &it->second;
}

bool JPackage::hasData(int32_t id) const
{
    return Tk3D::PackageFormat::hasData(m_index, id);
}

void CPackageSet::add(Tk3D::JPtr<JPackage> package)
{
    for (const auto& [name, id] : package->index().names) {
        const Tk3D::CRecord* record = package->record(id);
        // A new spelling replaces the old one, so the name reads as the package holding it has it.
        m_items.erase(name);
        const auto stored = package->index().storedNames.find(id);
        m_items.emplace(name, CItem{package, id, record ? record->time : 0,
                                    stored != package->index().storedNames.end() ? stored->second : name});
    }
    // emplace leaves an existing entry untouched, so a package of the same file name, in whatever
    // case, is removed first.
    m_packages.erase(package->fileName());
    m_packages.emplace(package->fileName(), package);
}

const CPackageSet::CItem* CPackageSet::find(std::string_view name) const
{
    const auto it = m_items.find(Tk3D::toBackslashPath(name));
    return it == m_items.end() ? nullptr : &it->second;
}

int CPackageSet::compareTime(std::string_view name, uint64_t time) const
{
    // A missing name gives a nonzero result just as a differing time does; shouldPack relies on
    // this to pack new names.
    const CItem* item = find(name);
    if (!item)
        return -1;
    return Tk3D::compareFileTime(static_cast<int64_t>(item->time), static_cast<int64_t>(time));
}

} // namespace TPKer
