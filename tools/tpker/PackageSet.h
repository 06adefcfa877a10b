// The tool's view of existing packages: one package's names, records and times (JPackage), and a
// set of packages merged by item name (CPackageSet), a later package overriding an earlier one.
// This is the tool's own reader, apart from the game's Tk3D::JPackage; both read through
// PackageFormat::readIndex. How a package's bytes are reached (a mapped file) is the subclass's.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/JClass.h"
#include "engine/core/NameCompare.h"
#include "engine/resource/PackageFormat.h"

namespace TPKer {

// Bytes of one item and the counted object that keeps them readable.
struct CItemBytes {
    Tk3D::JPtr<Tk3D::JClass> holder;
    const uint8_t* data = nullptr;
    std::size_t size = 0;
};

class JPackage : public Tk3D::JClass {
public:
    JPackage(std::string fileName, Tk3D::PackageFormat::Index index);

    const std::string& fileName() const { return m_fileName; }
    const Tk3D::PackageFormat::Index& index() const { return m_index; }
    // The id of a name ("/" or "\", any case), or -1.
    int32_t findName(std::string_view name) const;
    // The record of an id (aliases already stand for what they name), or null.
    const Tk3D::CRecord* record(int32_t id) const;
    // Whether an id has bytes: a record of at least one byte.
    bool hasData(int32_t id) const;
    // The bytes of an id that has data; throws std::out_of_range for any other id.
    virtual CItemBytes openItem(int32_t id) const = 0;

private:
    std::string m_fileName;
    Tk3D::PackageFormat::Index m_index;
};

class CPackageSet {
public:
    // Where a name resolves: the package holding it last, its id there, the item's time (0 when
    // the id has no record) and its name byte for byte as that package stores it ("/" kept).
    struct CItem {
        Tk3D::JPtr<JPackage> package;
        int32_t id = 0;
        uint64_t time = 0;
        std::string storedName;
    };

    // Adds a package: every name it holds now resolves to it. Packages are added in ascending
    // order of file name, so a name held by several resolves to the greatest one (the newest).
    void add(Tk3D::JPtr<JPackage> package);

    // -1 when no package of the set holds the name, else compareFileTime(stored time, time).
    int compareTime(std::string_view name, uint64_t time) const;
    const CItem* find(std::string_view name) const;

    // By item name (with backslash separators), ascending without regard to case; names are
    // spelled as the package that holds them spells them.
    const std::map<std::string, CItem, Tk3D::CNameLess>& items() const { return m_items; }
    const std::map<std::string, Tk3D::JPtr<JPackage>, Tk3D::CNameLess>& packages() const { return m_packages; }

private:
    std::map<std::string, CItem, Tk3D::CNameLess> m_items;
    std::map<std::string, Tk3D::JPtr<JPackage>, Tk3D::CNameLess> m_packages;
};

} // namespace TPKer
