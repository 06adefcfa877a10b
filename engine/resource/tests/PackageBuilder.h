// Writes package archives for tests in the layout the package tool writes: header, item data at
// multiples of 4, the name table as item 0, then the directory in ascending id order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Tk3D::Testing {

class PackageBuilder {
public:
    // An item with data; returns its id (1, 2, ... in the order of adding).
    int32_t add(const std::string& name, const std::string& data, uint64_t time = 0);
    // A name whose record says absent (size -1).
    int32_t addAbsent(const std::string& name);
    // A name whose record is an alias of another id (size -2).
    int32_t addAlias(const std::string& name, int32_t target);
    // A name in the table without any directory record.
    int32_t addNameOnly(const std::string& name);

    std::string magic = "Tallowick 2.1 Package   ";
    bool terminateNameTable = true;

    std::string build() const;

private:
    struct Item {
        int32_t id;
        std::string name;
        std::string data;
        int32_t size; // data size, -1 absent, -2 alias, or 0 for no record
        uint32_t aliasOf;
        uint64_t time;
    };
    std::vector<Item> m_items;
};

void put32(std::string& bytes, std::size_t at, uint32_t value);
uint32_t get32(const std::string& bytes, std::size_t at);

} // namespace Tk3D::Testing
