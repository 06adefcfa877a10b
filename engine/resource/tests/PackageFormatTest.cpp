/*
 * Checks the package index reader on packages made by PackageBuilder, both intact and damaged.
 * Intact ones are indexed through indexOf and their data fetched by name through dataOf. Damaged
 * ones start from one small good package, have one or more fields overwritten or the file cut, and
 * must raise CPackageFormatError with an exact text. The expected numbers depend on the layout of
 * goodPackage, so changing its items changes the messages.
 */
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include <cstdlib>
#include <functional>

#include "engine/resource/PackageFormat.h"
#include "engine/resource/tests/PackageBuilder.h"

namespace Tk3D {
namespace {

using Testing::get32;
using Testing::PackageBuilder;
using Testing::put32;

// Reads an index from memory; a window outside the bytes would be a reader fault.
PackageFormat::Index indexOf(const std::string& bytes)
{
    return PackageFormat::readIndex(static_cast<uint32_t>(bytes.size()), [&](uint32_t offset, uint32_t size) {
        // Comparing with the space left after offset avoids a sum of two 32-bit values, which
        // could wrap round and pass.
        if (offset > bytes.size() || size > bytes.size() - offset)
            std::abort();
        return reinterpret_cast<const uint8_t*>(bytes.data()) + offset;
    });
}

std::string dataOf(const std::string& bytes, const PackageFormat::Index& index, const std::string& name)
{
    // Only the slashes are converted here; differences in case are left to the comparison of the
    // names map.
    const auto id = index.names.find(toBackslashPath(name));
    if (id == index.names.end() || !PackageFormat::hasData(index, id->second))
        return "<none>";
    const CRecord& r = index.records.at(id->second);
    return bytes.substr(r.offset, static_cast<std::size_t>(r.size));
}

TEST(PackageFormat, IndexesNamesCaseInsensitivelyWithBackslashes)
{
    // The reader must accept any magic text.
    PackageBuilder b;
    b.magic = "anything at all";
    const int32_t target = b.add("textures/A.dds", "texture bytes", 0x0123456789ABCDEFull);
    b.add("global.txt", "g");
    b.addAlias("Textures\\alias.dds", target);
    b.addAbsent("shaders/stale.fxo");
    b.addNameOnly("empty.txt");
    // No entry 99 exists. Such an alias counts as a name without data, not as a damaged package.
    b.addAlias("dangling.dds", 99);
    const std::string bytes = b.build();
    const PackageFormat::Index index = indexOf(bytes);
    EXPECT_EQ(dataOf(bytes, index, "TEXTURES/a.DDS"), "texture bytes");
    EXPECT_EQ(dataOf(bytes, index, "textures\\alias.dds"), "texture bytes");
    EXPECT_EQ(dataOf(bytes, index, "GLOBAL.TXT"), "g");
    EXPECT_EQ(dataOf(bytes, index, "shaders/stale.fxo"), "<none>");
    EXPECT_EQ(dataOf(bytes, index, "empty.txt"), "<none>");
    EXPECT_EQ(dataOf(bytes, index, "dangling.dds"), "<none>");
    EXPECT_EQ(dataOf(bytes, index, "missing.txt"), "<none>");
    // An absent entry stays in the name index, so having a name does not mean having data; hasData
    // decides that.
    EXPECT_EQ(index.names.count("SHADERS\\STALE.FXO"), 1u);
    EXPECT_EQ(index.records.at(target).name, "textures\\A.dds");
    EXPECT_EQ(index.records.at(target).time, 0x0123456789ABCDEFull);
}

TEST(PackageFormat, PackageWithoutItemsAndUnfinishedPackageHoldNothing)
{
    const std::string empty = PackageBuilder().build();
    EXPECT_EQ(get32(empty, 0), 1u);
    EXPECT_TRUE(indexOf(empty).names.empty());

    // A count of 0 with directory offset 0xFFFFFFFF marks a package that was not finished. It must
    // read as empty instead of failing on the offset.
    std::string unfinished(32, '\0');
    put32(unfinished, 4, 0xFFFFFFFFu);
    EXPECT_TRUE(indexOf(unfinished).records.empty());
}

TEST(PackageFormat, LongAliasChainsResolve)
{
    PackageBuilder b;
    // Each alias points at the one before, so alias1999 (id 2001) is 2000 steps from the data in
    // entry 1. Resolving by one nested call per step would go that deep.
    int32_t id = b.add("base", "data");
    for (int i = 0; i < 2000; ++i)
        id = b.addAlias("alias" + std::to_string(i), id);
    const std::string bytes = b.build();
    EXPECT_EQ(dataOf(bytes, indexOf(bytes), "alias1999"), "data");
}

// One way to damage the good package and the exact message it must cause. The name also labels the
// test case.
struct DamagedCase {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* error;
};

// GoogleTest finds this by argument lookup and prints the name instead of the bytes of the struct.
void PrintTo(const DamagedCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedPackages : public testing::TestWithParam<DamagedCase> {};

// A package of 164 bytes: two items with an alias; the directory, at offset 84, holds ids 0, 1, 2
// and 3 in that order.
std::string goodPackage()
{
    // "alpha" lies at 32 and is padded to 40, "beta" takes 40 to 43, and the name table runs from
    // 44 to 83. Four records of 20 bytes follow, which gives 84 + 80 = 164.
    PackageBuilder b;
    const int32_t a = b.add("a.txt", "alpha");
    b.add("b.txt", "beta");
    b.addAlias("c.txt", a);
    return b.build();
}

// Offset of a directory record by its position, not its id, though both agree in goodPackage.
// Callers add 4 for the offset field and 8 for the size: the size of record 2 is at 84 + 40 + 8 =
// 132. The directory offset is read from the header, so it must still be intact.
std::size_t recordAt(const std::string& bytes, int index)
{
    return get32(bytes, 4) + static_cast<std::size_t>(index) * 20;
}

TEST_P(DamagedPackages, FailWithAClearError)
{
    std::string bytes = goodPackage();
    GetParam().damage(bytes);
    try {
        indexOf(bytes);
        FAIL() << "no error";
    } catch (const CPackageFormatError& e) {
        EXPECT_STREQ(e.what(), GetParam().error);
    }
}

// Several values sit on an edge. Entry 1 moved to 160 ends at 165, one byte past the file. The
// directory offset 4294967280 plus 80 bytes would wrap to 64 in 32-bit arithmetic, and so would
// 4294967295 records of 20 bytes from offset 84, so both catch a range check done in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Corpus, DamagedPackages,
    testing::Values(
        DamagedCase{"EmptyFile", [](std::string& b) { b.clear(); }, "the header is cut short (0 of 32 bytes)"},
        DamagedCase{"TruncatedHeader", [](std::string& b) { b.resize(20); },
                    "the header is cut short (20 of 32 bytes)"},
        DamagedCase{"TruncatedDirectory", [](std::string& b) { b.resize(b.size() - 1); },
                    "the directory of 4 records at offset 84 reaches past the end of the file (163 bytes)"},
        DamagedCase{"DirectoryOffsetPastTheEnd", [](std::string& b) { put32(b, 4, 0xFFFFFFF0u); },
                    "the directory of 4 records at offset 4294967280 reaches past the end of the file (164 bytes)"},
        DamagedCase{"HugeCount", [](std::string& b) { put32(b, 0, 0xFFFFFFFFu); },
                    "the directory of 4294967295 records at offset 84 reaches past the end of the file (164 bytes)"},
        DamagedCase{"EntryOffsetPastTheEnd", [](std::string& b) { put32(b, recordAt(b, 1) + 4, 160); },
                    "entry 1 (5 bytes at offset 160) reaches past the end of the file (164 bytes)"},
        DamagedCase{"EntrySizePastTheEnd", [](std::string& b) { put32(b, recordAt(b, 2) + 8, 0x7FFFFFFF); },
                    "entry 2 (2147483647 bytes at offset 40) reaches past the end of the file (164 bytes)"},
        DamagedCase{"InvalidSize", [](std::string& b) { put32(b, recordAt(b, 2) + 8, static_cast<uint32_t>(-3)); },
                    "directory record 2 (entry 2) has the invalid size -3"},
        DamagedCase{"AliasOfItself", [](std::string& b) { put32(b, recordAt(b, 3) + 4, 3); },
                    "the aliases of entry 3 form a cycle"},
        DamagedCase{"NoNameTable", [](std::string& b) { put32(b, recordAt(b, 0), 7); },
                    "the package has no name table (entry 0)"},
        DamagedCase{"AbsentNameTable", [](std::string& b) { put32(b, recordAt(b, 0) + 8, 0xFFFFFFFFu); },
                    "the package has no name table (entry 0)"},
        DamagedCase{"UnterminatedNameTable",
                    [](std::string& b) {
                        const uint32_t size = get32(b, recordAt(b, 0) + 8);
                        put32(b, recordAt(b, 0) + 8, size - 4); // leave out the terminating zero id
                    },
                    "the name table ends without its terminating zero id"},
        DamagedCase{"NameWithoutZeroByte",
                    [](std::string& b) { put32(b, recordAt(b, 0) + 8, 7); }, // cut inside "a.txt"
                    "the name of entry 1 in the name table is not ended by a zero byte"}),
    Tk3D::Testing::CaseName());

TEST(PackageFormat, AliasCycleOfTwoIsAnError)
{
    std::string b = goodPackage();
    // Entry 2 becomes an alias of 3, and entry 3, already an alias, is pointed back at 2. Unlike
    // an alias of itself, this cycle shows only after following two links.
    put32(b, recordAt(b, 2) + 4, 3);
    put32(b, recordAt(b, 2) + 8, static_cast<uint32_t>(-2));
    put32(b, recordAt(b, 3) + 4, 2);
    try {
        indexOf(b);
        FAIL() << "no error";
    } catch (const CPackageFormatError& e) {
        const std::string text = e.what();
        // Which entry is named depends on where the reader starts to follow the cycle, so either
        // is accepted.
        EXPECT_TRUE(text == "the aliases of entry 2 form a cycle" || text == "the aliases of entry 3 form a cycle")
            << text;
    }
}

} // namespace
} // namespace Tk3D
