/*
 * Builds small big-endian "name" tables in memory and checks which name readPostScriptName() picks
 * from them. The damaged variants are copies of one good table with a single byte changed or the
 * end cut off, so each refusal has one cause.
 */
#include "engine/sheets/FontNames.h"

#include <gtest/gtest.h>

#include "engine/bytes/ByteReader.h"
#include "engine/bytes/ByteWriter.h"

namespace Tk3D {
namespace {

struct NameRecord {
    uint16_t platform, nameId;
    std::vector<uint8_t> text;
};

std::vector<uint8_t> utf16(const std::string& s)
{
    std::vector<uint8_t> out;
    for (char c : s) {
        out.push_back(0x04); // a high byte that is dropped
        out.push_back(uint8_t(c));
    }
    return out;
}

std::vector<uint8_t> bytesOf(const std::string& s)
{
    return {s.begin(), s.end()};
}

// A "name" table: header, records, then the strings in record order.
std::vector<uint8_t> nameTable(const std::vector<NameRecord>& records)
{
    CBigEndianByteWriter out;
    // The strings begin after the 6-byte header and 12 bytes per record: at byte 30 for two
    // records.
    const uint16_t storage = uint16_t(6 + 12 * records.size());
    out.u16(0).u16(uint16_t(records.size())).u16(storage);
    uint16_t offset = 0;
    for (const NameRecord& r : records) {
        out.u16(r.platform).u16(1).u16(0x409).u16(r.nameId).u16(uint16_t(r.text.size())).u16(offset);
        // Offsets count from the start of the string storage; after a 12-byte "Family" the next
        // string is at 12.
        offset = uint16_t(offset + r.text.size());
    }
    for (const NameRecord& r : records)
        out.append(r.text);
    return out.take();
}

TEST(FontNames, ThePostScriptNameOfTheFirstNameSixRecord)
{
    // The first record with name id 6 decides: a Mac record wins over a later Windows one, and one
    // of platform 2 gives an empty name although a Windows record follows. An odd last byte of a
    // UTF-16 name is dropped.
    const struct {
        const char* what;
        std::vector<NameRecord> records;
        std::string name;
    } cases[] = {
        {"windows", {{3, 1, utf16("Family")}, {3, 6, utf16("Family-Bold")}}, "Family-Bold"},
        {"unicode", {{0, 6, utf16("Uni-Regular")}}, "Uni-Regular"},
        {"mac", {{1, 6, bytesOf("Mac-Italic")}, {3, 6, utf16("Other")}}, "Mac-Italic"},
        {"other platform first", {{2, 6, bytesOf("Iso")}, {3, 6, utf16("Win")}}, ""},
        {"no name six", {{3, 4, utf16("Full Name")}}, ""},
        {"no records", {}, ""},
        {"odd length", {{3, 6, {0, 'A', 0, 'B', 0}}}, "AB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readPostScriptName(nameTable(c.records)), c.name) << c.what;
}

TEST(FontNames, DamagedTablesAreRefused)
{
    const std::vector<uint8_t> good = nameTable({{3, 1, utf16("Family")}, {3, 6, utf16("Name")}});
    std::vector<uint8_t> tooMany = good;
    tooMany[3] = 50; // 50 records do not fit
    std::vector<uint8_t> pastEnd = good;
    // Byte 10 of the second record is the high byte of its offset, so 12 becomes 0x400C.
    pastEnd[6 + 12 + 10] = 0x40; // the name's offset
    std::vector<uint8_t> tooLong = good;
    tooLong[6 + 12 + 8] = 0x40; // the name's length
    std::vector<uint8_t> farStorage = good;
    // The high byte of the storage position: 30 becomes 0xFF1E, far past the table.
    farStorage[4] = 0xFF;
    // 20 bytes hold the header, the first record and only 2 bytes of the second.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 20);
    for (const auto* table : {&tooMany, &pastEnd, &tooLong, &farStorage, &cut})
        EXPECT_THROW(readPostScriptName(*table), CByteReadError);
    EXPECT_THROW(readPostScriptName({}), CByteReadError);
}

} // namespace
} // namespace Tk3D
