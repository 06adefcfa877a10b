/*
 * Checks how kerning tables are keyed, converted and cached, using reader callbacks that count
 * their calls. The cache is shared between calls and tests, so each test uses a face name of its
 * own; a name used elsewhere could already be cached and upset the counts.
 */
#include "engine/sheets/Kerning.h"

#include <gtest/gtest.h>

namespace Tk3D {
namespace {

TEST(Kerning, FaceKeysNameWeightItalicAndCharacterSet)
{
    EXPECT_EQ(kerningFaceKey({"Arial", 400, false}, 0), "Arial_400_0_0");
    EXPECT_EQ(kerningFaceKey({"Times New Roman", 700, true}, 204), "Times New Roman_700_1_204");
}

TEST(Kerning, TablesAreReadOncePerFaceAndCharacterSet)
{
    int reads = 0;
    const auto pairs = [&reads] {
        ++reads;
        return std::vector<CKerningPair>{{'A', 'V', -19}, {'T', 'o', -38}, {0x100, 'A', -5}, {'L', 0x1FF, 7}};
    };
    const CFontFace face{"KerningTestFace", 400, false};
    const CKerningTable& table = getKerningTable(face, 0, pairs);
    EXPECT_EQ(&getKerningTable(face, 0, pairs), &table);
    EXPECT_EQ(reads, 1);
    ASSERT_EQ(table.size(), 2u); // codes beyond a byte never meet a byte pair
    // Amounts are stored as 1/256 fractions: -19 becomes about -0.074.
    EXPECT_FLOAT_EQ(table.at(kerningKey('A', 'V')), -19.0f / 256.0f);
    EXPECT_FLOAT_EQ(table.at(uint32_t('T') << 16 | 'o'), -38.0f / 256.0f);

    getKerningTable(face, 238, pairs);
    getKerningTable({"KerningTestFace", 700, false}, 0, pairs);
    // Another character set and another weight each make a new key, so each reads once more: 1 + 2
    // = 3.
    EXPECT_EQ(reads, 3);
    EXPECT_TRUE(kerningCache().count("KerningTestFace_400_0_238"));
}

TEST(Kerning, AFontWithoutPairsKeepsAnEmptyTable)
{
    int reads = 0;
    const CFontFace face{"KerningTestEmpty", 400, true};
    EXPECT_TRUE(getKerningTable(face, 0, [&] {
                    ++reads;
                    return std::vector<CKerningPair>{};
                }).empty());
    // This reader would supply a pair, but it must not run: an empty table counts as read.
    getKerningTable(face, 0, [&] {
        ++reads;
        return std::vector<CKerningPair>{{'A', 'V', -1}};
    });
    EXPECT_EQ(reads, 1);
}

} // namespace
} // namespace Tk3D
