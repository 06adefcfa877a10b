/*
 * Tests of readPSDDocument. Most tests build a CPSDTestFile in memory, write it to bytes and read
 * those back under the name t.psd, which the expected error texts contain. Good files are checked
 * for paths, layer fields, texts and channel data offsets; faulty ones go through error(), which
 * turns the thrown CPSDFormatError into its text. The tests of length fields patch the written
 * bytes at fixed offsets instead, so they depend on the order and sizes in which CPSDTestFile
 * writes its parts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "engine/psd/PSDFile.h"
#include "engine/psd/tests/PSDWriter.h"
#include "tests/support/CaseName.h"

namespace Tk3D {
namespace {

using namespace Testing;

// Gives the layers one common colour, alpha 255, red 200, green 100, blue 50, which the pixel
// checks of the first test rely on. Format and blend rules depend on alpha.
CPSDTestLayer solidLayer(const std::string& name, int32_t left, int32_t top, int32_t w, int32_t h, bool alpha = true)
{
    return Testing::solidLayer(name, left, top, w, h, {255, 200, 100, 50}, alpha);
}

CPSDDocument read(const CPSDTestFile& file)
{
    const std::vector<uint8_t> bytes = file.write();
    return readPSDDocument(bytes, "t.psd");
}

// Exceptions of another type are not caught here and fail the test. A file that is read without
// complaint gives "no error", which matches none of the expected messages.
std::string error(const std::vector<uint8_t>& bytes)
{
    try {
        readPSDDocument(bytes, "t.psd");
    } catch (const CPSDFormatError& e) {
        return e.what();
    }
    return "no error";
}

std::string error(const CPSDTestFile& file)
{
    return error(file.write());
}

TEST(PSDFile, ReadsPathsLayersAndChannelWindows)
{
    CPSDTestFile file{100, 50};
    file.paths.push_back({"hit", polygonPath({{10, 10}, {20, 10}, {20, 20}}, 100, 50)});
    // The leading underscore makes the path not pickable and is cut from its name, so "_frame" is
    // read as "frame".
    file.paths.push_back({"_frame", polygonPath({{0, 0}, {100, 0}, {100, 50}}, 100, 50)});
    file.paths.push_back({"line", polygonPath({{0, 0}, {10, 10}}, 100, 50, true)});
    file.layers.push_back(solidLayer("back", 0, 0, 100, 50));
    CPSDTestLayer hidden = solidLayer("ghost", 5, 6, 7, 8);
    hidden.hidden = true;
    hidden.opacity = 128;
    file.layers.push_back(hidden);
    const std::vector<uint8_t> bytes = file.write();
    const CPSDDocument doc = readPSDDocument(bytes, "t.psd");

    EXPECT_EQ(doc.width, 100u);
    EXPECT_EQ(doc.height, 50u);
    ASSERT_EQ(doc.paths.size(), 3u);
    EXPECT_EQ(doc.paths[0].name, "hit");
    EXPECT_TRUE(doc.paths[0].pickable);
    ASSERT_EQ(doc.paths[0].shape.subpaths.size(), 1u);
    EXPECT_EQ(doc.paths[0].shape.subpaths[0].knots.size(), 3u);
    // Inside the triangle (10, 10), (20, 10), (20, 20) x is greater than y, so (18, 12) lies in it
    // and (12, 18) would not.
    EXPECT_TRUE(doc.paths[0].shape.contains(18, 12));
    EXPECT_EQ(doc.paths[1].name, "frame");
    EXPECT_FALSE(doc.paths[1].pickable);
    EXPECT_FALSE(doc.paths[2].pickable); // open subpaths only

    ASSERT_EQ(doc.layers.size(), 2u);
    const CPSDLayerData& ghost = doc.layers[1];
    EXPECT_EQ(ghost.layer.name, "ghost");
    EXPECT_TRUE(ghost.hidden);
    EXPECT_FALSE(doc.layers[0].hidden);
    EXPECT_EQ(ghost.layer.opacity, 128);
    EXPECT_EQ(ghost.layer.left, 5);
    EXPECT_EQ(ghost.layer.top, 6);
    EXPECT_EQ(ghost.layer.width(), 7);
    EXPECT_EQ(ghost.layer.height(), 8);
    EXPECT_EQ(ghost.layer.channelCount, 4u);
    EXPECT_EQ(ghost.layer.format, TexelFormat::A8R8G8B8);
    // The channel windows follow each other and decode to the layer's colour.
    EXPECT_EQ(ghost.channelDataOffset, doc.layers[0].channelDataOffset + doc.layers[0].layer.channelDataSize());
    std::vector<uint8_t> pixels(7 * 8 * 4);
    CPixelTarget target{pixels.data(), 7 * 4, 7, 8};
    decodeLayerChannels({bytes.data() + ghost.channelDataOffset, size_t(ghost.layer.channelDataSize())}, ghost.layer,
                        target, "t.psd");
    EXPECT_EQ(pixels[0], 50);  // blue
    EXPECT_EQ(pixels[1], 100); // green
    EXPECT_EQ(pixels[2], 200); // red
    EXPECT_EQ(pixels[3], 128); // 255 at opacity 128
}

struct CNameCase {
    const char* written;
    bool alpha;
    const char* name;
    TexelFormat format;
};

class PSDLayerNames : public testing::TestWithParam<CNameCase> {};

TEST_P(PSDLayerNames, SuffixAndPrefixRules)
{
    CPSDTestFile file{10, 10};
    file.layers.push_back(solidLayer(GetParam().written, 0, 0, 2, 2, GetParam().alpha));
    const CPSDDocument doc = read(file);
    ASSERT_EQ(doc.layers.size(), 1u);
    EXPECT_EQ(doc.layers[0].layer.name, GetParam().name);
    EXPECT_EQ(doc.layers[0].layer.format, GetParam().format);
}

// A final "*" gives X8R8G8B8 even with alpha, a final "." gives A8R8G8B8 even without. Marks are
// not cut repeatedly: ".#x*" loses its "." and "*" but keeps "#", and "$$" keeps one "$". A name
// that is a lone "#" becomes empty.
INSTANTIATE_TEST_SUITE_P(Rules, PSDLayerNames,
                         testing::Values(CNameCase{"shadow*", true, "shadow", TexelFormat::X8R8G8B8},
                                         CNameCase{"glow.", false, "glow", TexelFormat::A8R8G8B8},
                                         CNameCase{"#title", true, "title", TexelFormat::A8R8G8B8},
                                         CNameCase{"a$", false, "a", TexelFormat::X8R8G8B8},
                                         CNameCase{".#x*", true, "#x", TexelFormat::X8R8G8B8},
                                         CNameCase{"$$", true, "$", TexelFormat::A8R8G8B8},
                                         CNameCase{"#", true, "", TexelFormat::A8R8G8B8}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The multiply key leads to the format without alpha although the layer has an alpha channel.
// Screen is accepted here on a layer without alpha; the ScreenWithAlpha case below has the same
// key refused.
TEST(PSDFile, BlendKeys)
{
    CPSDTestFile file{10, 10};
    CPSDTestLayer multiply = solidLayer("m", 0, 0, 2, 2);
    multiply.blendKey = "mul ";
    CPSDTestLayer screen = solidLayer("s", 0, 0, 2, 2, false);
    screen.blendKey = "scrn";
    file.layers = {multiply, screen};
    const CPSDDocument doc = read(file);
    EXPECT_TRUE(doc.layers[0].layer.multiply);
    EXPECT_EQ(doc.layers[0].layer.format, TexelFormat::X8R8G8B8);
    EXPECT_FALSE(doc.layers[1].layer.multiply);
}

// A layer of width 0 has no pixels, but its channel bytes still lie in the file. The reader must
// step over them, or the layers after it would point at the wrong data.
TEST(PSDFile, EmptyRectangleStillConsumesItsChannelData)
{
    CPSDTestFile file{10, 10};
    CPSDTestLayer empty = solidLayer("empty", 3, 3, 0, 2);
    empty.channels = {{0, rawChannel({1, 2, 3, 4})}};
    file.layers = {empty, solidLayer("after", 0, 0, 2, 2)};
    const CPSDDocument doc = read(file);
    ASSERT_EQ(doc.layers.size(), 2u);
    // rawChannel puts a 2-byte compression code before the 4 values, which makes 6 bytes.
    EXPECT_EQ(doc.layers[1].channelDataOffset, doc.layers[0].channelDataOffset + 6);
}

TEST(PSDFile, FileWithoutLayersGivesOnlyPaths)
{
    CPSDTestFile file{10, 10};
    file.paths.push_back({"p", polygonPath({{1, 1}, {5, 1}, {5, 5}}, 10, 10)});
    const CPSDDocument doc = read(file);
    EXPECT_EQ(doc.paths.size(), 1u);
    EXPECT_TRUE(doc.layers.empty());
}

TEST(PSDFile, PathResourceReadsWholeRecordsOnly)
{
    CPSDTestFile file{10, 10};
    std::vector<uint8_t> records = polygonPath({{1, 1}, {5, 1}, {5, 5}}, 10, 10);
    // The path takes 130 bytes, five records of 26, and 13 more make 143. The reader must drop the
    // partial record yet step over the whole resource, odd size included, to find q.
    records.resize(records.size() + 13, 0); // half a record
    file.paths.push_back({"p", records});
    file.paths.push_back({"q", polygonPath({{1, 1}, {5, 1}, {5, 5}}, 10, 10)});
    const CPSDDocument doc = read(file);
    ASSERT_EQ(doc.paths.size(), 2u);
    EXPECT_EQ(doc.paths[0].shape.subpaths[0].knots.size(), 3u);
    EXPECT_EQ(doc.paths[1].name, "q");
}

TEST(PSDFile, BlocksWithoutLayerIdEndAtTheExtraData)
{
    CPSDTestFile file{10, 10};
    CPSDTestLayer layer = solidLayer("x", 0, 0, 2, 2);
    // Without a layer id the reader has to stop where the extra data end. Going on would eat into
    // the record of y, whose name is checked below.
    layer.layerId = false;
    layer.blocks = {{"luni", {0, 0, 0, 0}}};
    file.layers = {layer, solidLayer("y", 0, 0, 2, 2)};
    const CPSDDocument doc = read(file);
    ASSERT_EQ(doc.layers.size(), 2u);
    EXPECT_EQ(doc.layers[1].layer.name, "y");
}

TEST(PSDFile, TextLayers)
{
    CPSDTestFile file{10, 10};
    CPSDTestLayer old = solidLayer("old", 0, 0, 2, 2);
    CTySTestText oldText;
    // The old block parts its lines by "\r" alone; the reader gives them back parted by "\r\n".
    oldText.lines = textLines("a\rb");
    old.blocks = {{"tySh", oldTextBlock(oldText)}};
    CPSDTestLayer engine = solidLayer("new", 0, 0, 2, 2);
    CEngineTestText text;
    text.text = u"Hi";
    text.styleRuns = {{2, 0}};
    // The offsets 3.4 and 5.6 are rounded to whole pixels, 3 and 6, as the transform checks below
    // show.
    engine.blocks = {{"TySh", textBlock({1, 0, 0, 1, 3.4, 5.6}, engineData(text))}};
    CPSDTestLayer raster = solidLayer("raster", 0, 0, 2, 2);
    // The block of the layer "new" is built already, so this change reaches the raster layer
    // alone.
    text.styleRun = false;
    raster.blocks = {{"TySh", textBlock({1, 0, 0, 1, 0, 0}, engineData(text))}};
    file.layers = {old, engine, raster};
    const CPSDDocument doc = read(file);
    ASSERT_TRUE(doc.layers[0].text);
    EXPECT_EQ(doc.layers[0].text->content.text, "a\r\nb");
    ASSERT_TRUE(doc.layers[1].text);
    EXPECT_EQ(doc.layers[1].text->content.text, "Hi");
    EXPECT_EQ(doc.layers[1].text->transform(3, 0), 3);
    EXPECT_EQ(doc.layers[1].text->transform(3, 1), 6);
    EXPECT_FALSE(doc.layers[2].text); // no "StyleRun": the raster picture stays
}

// Layer rectangles: a width or height that fits 32 bits is read as it is, a negative one too (the
// layer is then left out of the scene); one that does not is refused, naming the layer.
struct CRectangleCase {
    const char* name;
    int32_t left, top, right, bottom;
    int64_t width, height; // when read
    const char* message;   // when refused
};

class PSDLayerRectangles : public testing::TestWithParam<CRectangleCase> {};

TEST_P(PSDLayerRectangles, SidesFitThirtyTwoBits)
{
    const CRectangleCase& c = GetParam();
    CPSDTestFile file{10, 10};
    // The edges are set one by one because solidLayer takes width and height as int32_t and could
    // not express the sides that must be refused.
    CPSDTestLayer layer;
    layer.name = "r";
    layer.left = c.left;
    layer.top = c.top;
    layer.right = c.right;
    layer.bottom = c.bottom;
    file.layers.push_back(layer);
    if (c.message) {
        EXPECT_EQ(error(file), c.message);
        return;
    }
    const CPSDDocument doc = read(file);
    ASSERT_EQ(doc.layers.size(), 1u);
    EXPECT_EQ(doc.layers[0].layer.width(), c.width);
    EXPECT_EQ(doc.layers[0].layer.height(), c.height);
}

constexpr int32_t kIntMin = INT32_MIN, kIntMax = INT32_MAX;

// The cases sit at the ends of the range. 1073741823 - (-1073741824) is 2147483647, the largest
// side; -2 - 2147483647 is -2147483649, one below the smallest int32_t. TooWide has a side of
// 4294967295, which would wrap to -1 in 32 bits and look like a backwards layer, so the check
// cannot rest on a plain 32-bit difference.
INSTANTIATE_TEST_SUITE_P(
    Table, PSDLayerRectangles,
    testing::Values(
        CRectangleCase{"Small", 1, 2, 11, 22, 10, 20, nullptr},
        CRectangleCase{"Backwards", 10, 20, 5, 0, -5, -20, nullptr},
        CRectangleCase{"WidestThatFits", -1073741824, 0, 1073741823, 1, kIntMax, 1, nullptr},
        CRectangleCase{"MostNegativeThatFits", 0, 0, kIntMin, 1, kIntMin, 1, nullptr},
        CRectangleCase{"TooWide", kIntMin, 0, kIntMax, 1, 0, 0,
                       "File t.psd, layer r: layer rectangle (-2147483648, 0)-(2147483647, 1) has a side longer "
                       "than 2147483647 pixels"},
        CRectangleCase{"TooHigh", 0, -2, 1, kIntMax, 0, 0,
                       "File t.psd, layer r: layer rectangle (0, -2)-(1, 2147483647) has a side longer than "
                       "2147483647 pixels"},
        CRectangleCase{"TooFarBackwards", kIntMax, 0, -2, 1, 0, 0,
                       "File t.psd, layer r: layer rectangle (2147483647, 0)-(-2, 1) has a side longer than "
                       "2147483647 pixels"}),
    Testing::CaseName());

// The reader's errors, with the exact texts.

struct CErrorCase {
    const char* name;
    std::function<void(CPSDTestFile&)> change;
    const char* message;
};

class PSDFileErrors : public testing::TestWithParam<CErrorCase> {};

// The path gives ResourceSignature a resource block to spoil, and the layer gives other cases
// their f.layers[0]. The change is made before the file is written, so the cases need no byte
// offsets.
TEST_P(PSDFileErrors, NameTheFile)
{
    CPSDTestFile file{10, 10};
    file.paths.push_back({"p", polygonPath({{1, 1}, {5, 1}, {5, 5}}, 10, 10)});
    file.layers.push_back(solidLayer("layer", 0, 0, 2, 2));
    GetParam().change(file);
    EXPECT_EQ(error(file), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PSDFileErrors,
    testing::Values(
        CErrorCase{"Version", [](CPSDTestFile& f) { f.version = 2; }, "File t.psd: invalid PSD version 2 (not 1)"},
        CErrorCase{"Depth", [](CPSDTestFile& f) { f.depth = 16; }, "File t.psd: invalid PSD depth 16 (not 8-bit)"},
        CErrorCase{"Cmyk", [](CPSDTestFile& f) { f.mode = 4; }, "File t.psd: invalid PSD mode 4 (not RGB)"},
        CErrorCase{"ResourceSignature", [](CPSDTestFile& f) { f.resourceSignature = "8BIX"; },
                   "File t.psd: invalid OSType signature 8BIX (not 8BIM)"},
        CErrorCase{"FiveChannels",
                   [](CPSDTestFile& f) {
                       f.layers[0].channels.push_back({-2, rawChannel({0, 0, 0, 0})});
                   },
                   "File t.psd: don't supports more then 4 layer channels"},
        CErrorCase{"BlendSignature", [](CPSDTestFile& f) { f.layers[0].blendSignature = "MIB8"; },
                   "File t.psd: invalid BlendMode signature MIB8 (not 8BIM)"},
        CErrorCase{"LayerMask", [](CPSDTestFile& f) { f.layers[0].maskLength = 20; },
                   "File t.psd: don't supports layer masks"},
        CErrorCase{"ScreenWithAlpha", [](CPSDTestFile& f) { f.layers[0].blendKey = "scrn"; },
                   "File t.psd, layer layer: invalid BlendMode key scrn"},
        CErrorCase{"BlockSignature",
                   [](CPSDTestFile& f) {
                       f.layers[0].blocks = {{"luni", {0, 0, 0, 0}, "8B64"}};
                   },
                   "File t.psd: invalid additional data tag signature 8B64 (not 8BIM)"},
        CErrorCase{"TyShWithoutMarker",
                   [](CPSDTestFile& f) {
                       f.layers[0].blocks = {{"TySh", textBlock({1, 0, 0, 1, 0, 0}, "<< >>", false)}};
                   },
                   "File t.psd, layer layer: can not find the TySh data start signature"},
        CErrorCase{"EngineDataLength",
                   [](CPSDTestFile& f) {
                       // The text "<< >>" is 5 characters long, the length that the message names.
                       std::vector<uint8_t> block = textBlock({1, 0, 0, 1, 0, 0}, "<< >>");
                       block.resize(block.size() - 12); // the length now counts past the block
                       f.layers[0].blocks = {{"TySh", block}};
                   },
                   "File t.psd, layer layer: TySh engine data of 5 bytes run past the block"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PSDFile, ChannelDataPastTheLayerInformation)
{
    CPSDTestFile file{10, 10};
    file.layers.push_back(solidLayer("layer", 0, 0, 2, 2));
    std::vector<uint8_t> bytes = file.write();
    // The first channel's length in the record: after the count (2), rectangle (16), channel count (2), id (2).
    const size_t header = 26 + 4 + 4 + 4 + 4;
    // The 42 bytes before the layer count hold only for a file without paths, whose image
    // resources are empty. The offset comes to 64.
    const size_t lengthAt = header + 2 + 16 + 2 + 2;
    // This is the high byte of a big-endian length. The message gives the sum over the layer's
    // four channels: 0x10000000, or 268435456, plus the 40 bytes they had together.
    bytes[lengthAt] = 0x10;
    EXPECT_EQ(error(bytes), "File t.psd, layer layer: channel data of 268435496 bytes run past the layer information");
}

// Length fields of the file that reach past what is there, each patched into a good file.
struct CLengthCase {
    const char* name;
    size_t offset; // of the 32-bit length in a file of one layer and no paths
    const char* message;
};

class PSDFileLengths : public testing::TestWithParam<CLengthCase> {};

TEST_P(PSDFileLengths, AreCheckedBeforeUse)
{
    CPSDTestFile file{10, 10};
    CPSDTestLayer layer = solidLayer("layer", 0, 0, 2, 2);
    layer.name = "ab";
    file.layers.push_back(layer);
    std::vector<uint8_t> bytes = file.write();
    // Lengths are stored high byte first, so a 32-bit one grows by 0x7F000000, or 2130706432, and
    // the message shows that plus the old value: the section's 140 becomes 2130706572.
    const size_t at = GetParam().offset;
    bytes[at] = 0x7F; // a length of about 2 GB
    EXPECT_EQ(error(bytes), GetParam().message);
}

// Four 4-byte lengths follow the 26-byte header. They lie back to back because the colour mode
// data and, without paths, the image resources are empty; the content of the layer information
// starts at 42.
constexpr size_t kColourMode = 26, kResources = 30, kSection = 34, kInfo = 38;
// The record: count (2), rectangle (16), channel count (2), 4 x 6 channel table, blend (8), 4 bytes.
constexpr size_t kExtra = 42 + 2 + 16 + 2 + 24 + 8 + 4;
// kExtra is 98, kRanges 106 and kName 114, the last lying past 4 bytes of blending ranges. The
// name's length is a single byte, so there 0x7F gives the 127 of the message.
constexpr size_t kRanges = kExtra + 8, kName = kExtra + 4 + 4 + 4 + 4;

// The texts name the part each length is held against: the file, the section, the layer
// information or the extra data. A check against the file size alone would not satisfy them.
INSTANTIATE_TEST_SUITE_P(
    Fields, PSDFileLengths,
    testing::Values(
        CLengthCase{"ColourMode", kColourMode,
                    "File t.psd: colour mode data of 2130706432 bytes run past the end of the file"},
        CLengthCase{"Resources", kResources,
                    "File t.psd: image resources of 2130706432 bytes run past the end of the file"},
        CLengthCase{"Section", kSection,
                    "File t.psd: layer and mask information of 2130706572 bytes runs past the end of the file"},
        CLengthCase{"Info", kInfo, "File t.psd: layer information of 2130706564 bytes runs past its section"},
        CLengthCase{"Extra", kExtra,
                    "File t.psd: extra data of 2130706464 bytes of a layer run past the layer information"},
        CLengthCase{"Ranges", kRanges,
                    "File t.psd: blending ranges of 2130706436 bytes run past the layer's extra data"},
        CLengthCase{"Name", kName, "File t.psd: layer name of 127 bytes runs past the layer's extra data"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PSDFile, ResourceBlockPastItsSection)
{
    CPSDTestFile file{10, 10};
    file.paths.push_back({"p", polygonPath({{1, 1}, {5, 1}, {5, 5}}, 10, 10)});
    std::vector<uint8_t> bytes = file.write();
    // Resource block: 8BIM, id (2), name "p" padded to 2, then the size.
    bytes[34 + 4 + 2 + 2] = 0x01;
    // The size was 130, five path records of 26 bytes; 0x01 in its high byte adds 16777216.
    EXPECT_EQ(error(bytes), "File t.psd: image resource 2000 of 16777346 bytes runs past the image resources");
}

// Tries the lengths from 0 up to three bytes short of the whole file. Each must fail, since "no
// error" does not match the expected start either.
TEST(PSDFile, TruncatedFilesFailWithTheirOwnError)
{
    CPSDTestFile file{10, 10};
    file.paths.push_back({"p", polygonPath({{1, 1}, {5, 1}, {5, 5}}, 10, 10)});
    file.layers.push_back(solidLayer("layer", 0, 0, 2, 2));
    const std::vector<uint8_t> bytes = file.write();
    // The last two bytes begin the merged image, which the reader does not read.
    for (size_t cut = 0; cut + 2 < bytes.size(); ++cut) {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        // The 11 characters include the colon, so an error that names a layer, "File t.psd, layer
        // ...", would not match. The cut has to be noticed by a check that speaks for the file.
        EXPECT_EQ(error(part).substr(0, 11), "File t.psd:") << cut;
    }
    // A file that ends right after its image resources lacks its layer and mask information.
    const size_t resourcesEnd = kResources + 4 +
                                (size_t(bytes[kResources]) << 24 | size_t(bytes[kResources + 1]) << 16 |
                                 size_t(bytes[kResources + 2]) << 8 | size_t(bytes[kResources + 3]));
    // The one path makes a resource block of 142 bytes, 12 for signature, id, name and size and
    // 130 of data. The cut is therefore at 30 + 4 + 142 = 176, where the next 4-byte length should
    // start.
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(resourcesEnd));
    EXPECT_EQ(error(part), "File t.psd: 4 bytes needed, 0 bytes left at byte " + std::to_string(resourcesEnd));
}

} // namespace
} // namespace Tk3D
