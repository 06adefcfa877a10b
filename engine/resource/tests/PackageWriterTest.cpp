// The package writers: exact bytes of small packages, alignment, names and ids, the time rule of
// the copying writer, aliases, the unfinished package and the 32-bit limits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/bytes/ByteReader.h"
#include "engine/resource/PackageFormat.h"
#include "engine/resource/PackageWriter.h"
#include "tests/support/ErrorText.h"
#include "tests/support/TempFolder.h"

namespace Tk3D {
namespace {

// A string keeps zero bytes and compares directly with literals built with an explicit length.
std::string text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

PackageFormat::Index indexOf(const std::vector<uint8_t>& bytes)
{
    return PackageFormat::readIndex(static_cast<uint32_t>(bytes.size()), [&](uint32_t offset, uint32_t size) {
        if (offset > bytes.size() || size > bytes.size() - offset)
            std::abort();
        return bytes.data() + offset;
    });
}

std::string dataOf(const std::vector<uint8_t>& bytes, const PackageFormat::Index& index, const std::string& name)
{
    const auto id = index.names.find(name);
    if (id == index.names.end() || !PackageFormat::hasData(index, id->second))
        return "<none>";
    const CRecord& r = index.records.at(id->second);
    return std::string(bytes.begin() + r.offset, bytes.begin() + r.offset + r.size);
}

// A directory record as stored, 20 bytes in the file. Aliases are not resolved here: size is then
// -2 and offset holds the target id.
struct Record {
    uint32_t id, offset;
    int32_t size;
    uint64_t time;
};

// Reads the directory without PackageFormat, so the tests see the raw records instead of the
// reader's view of them.
std::vector<Record> directoryOf(const std::vector<uint8_t>& bytes)
{
    CByteReader in(bytes);
    const uint32_t count = in.u32();
    // The second header word is the directory's offset.
    in.seek(in.u32());
    std::vector<Record> records;
    for (uint32_t i = 0; i < count; ++i) {
        Record r{};
        r.id = in.u32();
        r.offset = in.u32();
        r.size = in.i32();
        r.time = in.u64();
        records.push_back(r);
    }
    // The directory must be the last thing in the file, with nothing after its final record.
    EXPECT_TRUE(in.atEnd());
    return records;
}

// The name table as (id, name) pairs in stored order.
std::vector<std::pair<uint32_t, std::string>> namesOf(const std::vector<uint8_t>& bytes)
{
    const Record table = directoryOf(bytes).at(0);
    EXPECT_EQ(table.id, 0u);
    CByteReader in(bytes.data() + table.offset, static_cast<size_t>(table.size));
    std::vector<std::pair<uint32_t, std::string>> names;
    // A zero id ends the table. The check after the loop then proves that the table's recorded
    // size includes this id and nothing beyond it.
    while (const uint32_t id = in.u32()) {
        names.emplace_back(id, std::string(in.cstring()));
        in.align(4);
    }
    EXPECT_TRUE(in.atEnd());
    return names;
}

// Runs one item through the folder writer in the order it needs: name, time, begin, write, end. A
// name added before gives back its old id, so a second call replaces that item's data.
void addFile(CFolderPackageWriter& writer, const std::string& name, const std::string& data, uint64_t time = 0)
{
    const uint32_t id = writer.addPackageName(name);
    writer.setEntryTime(id, time);
    writer.beginEntryIO2(id);
    writer.write(data.data(), data.size());
    writer.endEntryIO2();
}

TEST(PackageWriter, EmptyPackageIsHeaderNameTableAndOneRecord)
{
    CPackageMemoryOutput out;
    CFolderPackageWriter(out).finishPackage();
    // The whole file is 56 bytes: a 32-byte header with count 1 and directory offset 0x24 (36), a
    // 4-byte table at 0x20 (32), and one 20-byte record. The lengths are explicit because the
    // literals contain zero bytes.
    std::string expected;
    expected += std::string("\x01\0\0\0", 4) + std::string("\x24\0\0\0", 4) + "Tallowick 2.1 Package   ";
    expected += std::string(4, '\0'); // the table: only its end
    expected += std::string(4, '\0') + std::string("\x20\0\0\0", 4) + std::string("\x04\0\0\0", 4) +
                std::string(8, '\0'); // record of item 0
    EXPECT_EQ(text(out.bytes()), expected);
    EXPECT_TRUE(indexOf(out.bytes()).names.empty());
}

TEST(PackageWriter, ItemsTableAndDirectoryStartAtMultiplesOfFour)
{
    CPackageMemoryOutput out;
    CFolderPackageWriter writer(out);
    // Lengths 1 to 5 cover every remainder of a division by 4, including the case that needs no
    // padding.
    for (const char* data : {"a", "bb", "ccc", "dddd", "eeeee"})
        addFile(writer, std::string(data) + ".txt", data);
    writer.finishPackage();
    const std::vector<uint8_t>& bytes = out.bytes();
    std::size_t end = PackageFormat::kHeaderSize;
    for (const Record& r : directoryOf(bytes)) {
        EXPECT_EQ(r.offset % 4, 0u) << "item " << r.id;
        if (r.id != 0) {
            // After the loop below, end is the padded end of the item before. The items therefore
            // start at 32, 36, 40, 44 and 48, in id order. Record 0 is left out because its table
            // follows the items.
            EXPECT_EQ(r.offset, end) << "item " << r.id << " follows the one before";
            end = r.offset + static_cast<uint32_t>(r.size);
            for (; end % 4; ++end)
                EXPECT_EQ(bytes[end], 0) << "padding after item " << r.id;
        }
    }
    CByteReader header(bytes);
    // Five items and the name table.
    EXPECT_EQ(header.u32(), 6u);
    EXPECT_EQ(header.u32() % 4, 0u);
    const PackageFormat::Index index = indexOf(bytes);
    EXPECT_EQ(dataOf(bytes, index, "ccc.txt"), "ccc");
    EXPECT_EQ(dataOf(bytes, index, "eeeee.txt"), "eeeee");
}

TEST(PackageWriter, FolderWriterNumbersNamesAndStoresBackslashes)
{
    CPackageMemoryOutput out;
    CFolderPackageWriter writer(out);
    EXPECT_EQ(writer.addPackageName("Textures/A.dds"), 1u);
    EXPECT_EQ(writer.addPackageName("global.txt"), 2u);
    EXPECT_EQ(writer.addPackageName("TEXTURES\\a.DDS"), 1u) << "names differing in case are one name";
    // A reserved id uses up a number but has no name, so the next name gets 4.
    EXPECT_EQ(writer.reserveId(), 3u);
    EXPECT_EQ(writer.addPackageName("z.txt"), 4u);
    EXPECT_EQ(writer.entryName(1), "Textures\\A.dds");
    EXPECT_EQ(writer.entryName(3), "");

    addFile(writer, "textures/a.dds", "first");
    addFile(writer, "global.txt", "settings");
    addFile(writer, "TEXTURES/A.DDS", "second"); // the later data wins
    writer.finishPackage();

    const std::vector<uint8_t>& bytes = out.bytes();
    // The table is sorted by name, not by id. It keeps the first spelling of a name, lists z.txt
    // although it has no data, and leaves out reserved id 3.
    EXPECT_EQ(namesOf(bytes),
              (std::vector<std::pair<uint32_t, std::string>>{{2, "global.txt"}, {1, "Textures\\A.dds"}, {4, "z.txt"}}));
    const PackageFormat::Index index = indexOf(bytes);
    EXPECT_EQ(dataOf(bytes, index, "textures\\a.dds"), "second");
    EXPECT_EQ(dataOf(bytes, index, "global.txt"), "settings");
    // The first data stays in the file without a record; the reserved id and the name without
    // data have none either.
    EXPECT_NE(text(bytes).find("first"), std::string::npos);
    std::vector<uint32_t> ids;
    for (const Record& r : directoryOf(bytes))
        ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 2}));
}

TEST(PackageWriter, NameTableIsInAscendingOrderWithLettersAsLowerCase)
{
    CPackageMemoryOutput out;
    CFolderPackageWriter writer(out);
    // The order separates the possible rules. Comparing raw bytes would put "B1" before "a[", and
    // comparing as upper case would put "Ab" before "A_", since 'B' is 0x42 and '_' is 0x5F.
    for (const char* name : {"b", "A_", "Ab", "a\\z", "_x", "a[", "B1"})
        writer.addPackageName(name);
    writer.finishPackage();
    std::vector<std::string> names;
    for (const auto& [id, name] : namesOf(out.bytes()))
        names.push_back(name);
    // '[' (0x5B), '\' (0x5C) and '_' (0x5F) come before the letters once these are lower case.
    EXPECT_EQ(names, (std::vector<std::string>{"_x", "a[", "a\\z", "A_", "Ab", "b", "B1"}));
}

TEST(PackageWriter, EmptyFileHasANameAndNoRecord)
{
    CPackageMemoryOutput out;
    CFolderPackageWriter writer(out);
    addFile(writer, "empty.txt", "");
    addFile(writer, "full.txt", "x");
    writer.finishPackage();
    EXPECT_EQ(namesOf(out.bytes()), (std::vector<std::pair<uint32_t, std::string>>{{1, "empty.txt"}, {2, "full.txt"}}));
    // ASSERT stops the test here, so the index [1] below stays inside the vector.
    ASSERT_EQ(directoryOf(out.bytes()).size(), 2u);
    EXPECT_EQ(directoryOf(out.bytes())[1].id, 2u);
    const PackageFormat::Index index = indexOf(out.bytes());
    EXPECT_EQ(index.names.count("empty.txt"), 1u);
    EXPECT_FALSE(PackageFormat::hasData(index, 1));
}

TEST(PackageWriter, TimesAreStoredAndTheNameTableHasNone)
{
    CPackageMemoryOutput out;
    CFolderPackageWriter writer(out);
    addFile(writer, "a.txt", "a", 0x01D9A0B0C0D0E0F0ull);
    writer.finishPackage();
    const std::vector<Record> records = directoryOf(out.bytes());
    EXPECT_EQ(records[0].time, 0u);
    EXPECT_EQ(records[1].time, 0x01D9A0B0C0D0E0F0ull);
    // The stored time is one unit more than the tolerance of 50,000,000 older than the given one,
    // hence -1. The writer still answers this after the package is finished.
    EXPECT_EQ(writer.compareEntryTime(1, 0x01D9A0B0C0D0E0F0ull + 50'000'001), -1);
}

TEST(PackageWriter, AliasSharesTheBytesOfItsTarget)
{
    CPackageMemoryOutput out;
    CFolderPackageWriter writer(out);
    addFile(writer, "real.txt", "shared bytes");
    const uint32_t alias = writer.addPackageName("alias.txt");
    writer.makeAlias(alias, 1);
    writer.finishPackage();
    // The directory is sorted by id, so the third record belongs to the alias, which has id 2.
    const Record record = directoryOf(out.bytes()).at(2);
    EXPECT_EQ(record.id, alias);
    EXPECT_EQ(record.size, -2);
    EXPECT_EQ(record.offset, 1u);
    EXPECT_EQ(dataOf(out.bytes(), indexOf(out.bytes()), "alias.txt"), "shared bytes");
}

TEST(PackageWriter, CopyingWriterNumbersFromTwoAndKeepsNamesAsGiven)
{
    CPackageMemoryOutput out;
    CCopyPackageWriter writer(out);
    const uint64_t t = 1'000'000'000;
    ASSERT_TRUE(writer.beginEntry("dir/a.txt", t));
    writer.write("old", 3);
    writer.endEntry();
    writer.endEntry(); // none open: nothing happens
    // Replacing needs a time strictly beyond the tolerance: t + kFileTimeTolerance is refused, one
    // unit more is accepted. A refusal opens no item, so the next beginEntry follows without an
    // endEntry.
    EXPECT_FALSE(writer.beginEntry("DIR/A.TXT", t + kFileTimeTolerance)) << "5 s newer is not newer";
    EXPECT_FALSE(writer.beginEntry("dir/a.txt", t - 1)) << "an older item never replaces";
    ASSERT_TRUE(writer.beginEntry("Dir/A.txt", t + kFileTimeTolerance + 1));
    writer.write("new", 3);
    writer.endEntry();
    // Ended without a write, so b.txt gets id 4 and a name but no record.
    ASSERT_TRUE(writer.beginEntry("b.txt", 7));
    writer.endEntry();
    writer.finishPackage();

    // The replacement takes a new id, 3, and the table shows its spelling with the forward slash
    // unchanged.
    EXPECT_EQ(namesOf(out.bytes()), (std::vector<std::pair<uint32_t, std::string>>{{4, "b.txt"}, {3, "Dir/A.txt"}}));
    std::vector<uint32_t> ids;
    for (const Record& r : directoryOf(out.bytes()))
        ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, 2, 3})) << "the replaced item keeps its record, without a name";
    // The reader turns the stored "Dir/A.txt" into backslashes, so the lookup needs them.
    EXPECT_EQ(dataOf(out.bytes(), indexOf(out.bytes()), "dir\\a.txt"), "new");
}

TEST(PackageWriter, UnfinishedPackageHoldsNothing)
{
    CPackageMemoryOutput out;
    {
        CFolderPackageWriter writer(out);
        addFile(writer, "a.txt", "data");
        const uint32_t id = writer.addPackageName("b.txt");
        // This item is left open on purpose: destroying the writer must neither finish the package
        // nor touch the header written at the start.
        writer.beginEntryIO2(id);
        writer.write("half", 4);
    } // destroyed without finishing
    CByteReader header(out.bytes());
    EXPECT_EQ(header.u32(), 0u);
    EXPECT_EQ(header.u32(), 0xFFFFFFFFu);
    EXPECT_EQ(header.fixedString(24), "Tallowick 2.1 Prebuild  ");
    EXPECT_TRUE(indexOf(out.bytes()).records.empty());
}

TEST(PackageWriter, MisuseIsAProgrammingError)
{
    CPackageMemoryOutput out;
    CFolderPackageWriter writer(out);
    EXPECT_THROW(writer.endEntryIO2(), std::logic_error);
    EXPECT_THROW(writer.write("x", 1), std::logic_error);
    const uint32_t id = writer.addPackageName("a");
    writer.beginEntryIO2(id);
    EXPECT_THROW(writer.beginEntryIO2(id), std::logic_error);
    // The refused finish leaves the item open, so the endEntryIO2 below still succeeds.
    EXPECT_THROW(writer.finishPackage(), std::logic_error);
    writer.endEntryIO2();
    // Id 0 is the name table, which is not open to callers.
    EXPECT_THROW(writer.beginEntryIO2(0), std::logic_error);
    EXPECT_THROW(writer.setEntryTime(99, 0), std::out_of_range);
}

TEST(PackageWriter, FileNamedLikeTheNameTableIsAnOrdinaryItem)
{
    CPackageMemoryOutput out;
    CFolderPackageWriter writer(out);
    // The name table is found by id 0 and not by a name, so a file called this gets an ordinary id
    // and stays readable.
    addFile(writer, "__FileNames", "kept");
    writer.finishPackage();
    EXPECT_EQ(dataOf(out.bytes(), indexOf(out.bytes()), "__FileNames"), "kept");
}

// Counts what is written and keeps only the start, so packages of gigabytes cost no memory.
class CountingOutput : public CPackageOutput {
public:
    void append(const void* data, std::size_t size) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        for (std::size_t i = 0; i < size && start.size() < 64; ++i)
            start.push_back(p[i]);
        written += size;
    }
    // Overwrites bytes that start already holds, so size must not exceed what was kept. The count
    // of written bytes does not change.
    void rewriteStart(const void* data, std::size_t size) override
    {
        std::copy_n(static_cast<const uint8_t*>(data), size, start.begin());
    }
    std::string name() const override { return "big.tpk"; }
    uint64_t written = 0;
    std::vector<uint8_t> start;
};

// Sends count zero bytes in pieces of at most 64 MiB from one shared block; the largest item takes
// 32 calls. The minimum is taken in 64 bits before narrowing, because size_t may have only 32.
void writeZeros(CPackageWriter& writer, uint64_t count)
{
    static const std::vector<uint8_t> zeros(64u << 20);
    while (count) {
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(count, zeros.size()));
        writer.write(zeros.data(), n);
        count -= n;
    }
}

TEST(PackageWriter, ItemsStopBelowTwoGibibytes)
{
    CountingOutput out;
    CFolderPackageWriter writer(out);
    writer.beginEntryIO2(writer.addPackageName("huge.bin"));
    // An item of exactly 2147483647 bytes is still accepted; the next byte is the first one
    // refused.
    writeZeros(writer, PackageFormat::kMaxItemSize);
    EXPECT_EQ(Testing::errorOf<CPackageWriteError>([&] { writer.write("x", 1); }),
              "The package \"big.tpk\" can not hold \"huge.bin\": an item holds at most 2147483647 bytes");
    // The refused byte must not reach the output: 32 header bytes and the full item are all that
    // was written.
    EXPECT_EQ(out.written, 32 + PackageFormat::kMaxItemSize);
}

TEST(PackageWriter, PackageStopsBeforeFourGibibytes)
{
    CountingOutput out;
    CFolderPackageWriter writer(out);
    // 32 + (2^31 - 4) + (2^31 - 44) = 2^32 - 16 bytes: 15 more fit, the 16th does not.
    for (const uint64_t size : {PackageFormat::kMaxItemSize - 3, PackageFormat::kMaxItemSize - 43}) {
        // Both sizes are multiples of 4, so ending these items adds no padding and the sum above
        // is exact.
        writer.beginEntryIO2(writer.reserveId());
        writeZeros(writer, size);
        writer.endEntryIO2();
    }
    writer.beginEntryIO2(writer.addPackageName("last.bin"));
    // Brings the file to 4294967295 bytes, the largest length that fits in 32 bits.
    writeZeros(writer, 15);
    EXPECT_EQ(Testing::errorOf<CPackageWriteError>([&] { writer.write("x", 1); }),
              "The package \"big.tpk\" would grow past 4 GiB (4294967295 bytes written, 1 more asked for); a package "
              "holds at most 4294967295 bytes");
    EXPECT_EQ(out.written, PackageFormat::kMaxPackageSize);
    // Neither the padding nor the name table and directory fit: the package stays unfinished.
    EXPECT_THROW(writer.endEntryIO2(), CPackageWriteError);
    // The error is about the size, not the std::logic_error that finishing with an open item
    // raises.
    EXPECT_THROW(writer.finishPackage(), CPackageWriteError);
    EXPECT_EQ(out.written, PackageFormat::kMaxPackageSize);
    EXPECT_EQ(out.start[0], 0) << "the header still says: no items";
    // Lowest byte of the placeholder directory offset 0xFFFFFFFF, which a finished package would
    // have replaced.
    EXPECT_EQ(out.start[4], 0xFF);
}

// The expected result is -1 when stored is older than given by more than the tolerance, 1 when it
// is newer by more, and 0 otherwise.
struct TimeCase {
    int64_t stored, given;
    int expected;
};

TEST(PackageWriter, FileTimesCompareWithFiveSecondsOfTolerance)
{
    constexpr int64_t t = 133'000'000'000'000'000;
    // The distance from min to max does not fit in a signed 64-bit integer, so a plain subtraction
    // would overflow and could give the wrong sign.
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    for (const TimeCase& c : {TimeCase{t, t, 0}, TimeCase{t - 50'000'000, t, 0}, TimeCase{t + 50'000'000, t, 0},
                              TimeCase{t - 50'000'001, t, -1}, TimeCase{t + 50'000'001, t, 1},
                              TimeCase{t - 60'000'000, t, -1}, TimeCase{t + 60'000'000, t, 1}, TimeCase{0, t, -1},
                              TimeCase{min, max, -1}, TimeCase{max, min, 1}, TimeCase{min, min + 50'000'000, 0}})
        EXPECT_EQ(compareFileTime(c.stored, c.given), c.expected) << c.stored << " against " << c.given;
}

TEST(PackageWriter, FileOutputWritesTheSameBytesAsMemory)
{
    // Takes the output by its base class, so the same calls feed memory and file and any
    // difference comes from the output.
    auto build = [](CPackageOutput& out) {
        CFolderPackageWriter writer(out);
        addFile(writer, "a/b.txt", "file bytes", 42);
        addFile(writer, "c.txt", std::string(5000, 'c'), 43);
        writer.finishPackage();
    };
    CPackageMemoryOutput memory;
    build(memory);

    const Testing::TempFolder folder("tk-package-writer");
    const std::string path = (folder / "out.tpk").string();
    // The handle that create returns is a temporary that ends with this statement, before the file
    // is opened for reading.
    build(*CPackageFileOutput::create(path));
    std::ifstream in(path, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    EXPECT_EQ(read.str(), text(memory.bytes()));

    EXPECT_EQ(Testing::errorOf<CPackageWriteError>(
                  [&] { CPackageFileOutput::create((folder / "missing" / "x.tpk").string()); }),
              "Can not create the package file \"" + (folder / "missing" / "x.tpk").string() + "\"");
}

} // namespace
} // namespace Tk3D
