// The real TPKer.exe packing a folder, updating, and copying packages; what the game's resource
// search and effect loading make of the result, down to pixels drawn on the real device.
#include <gtest/gtest.h>

#include <windows.h>

#include <d3d9.h>

#include <map>

#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/resource/FullPath_win.h"
#include "engine/resource/PackageWriter.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/TempTree_win.h"
#include "tools/tpker/CommandLine.h"
#include "tools/tpker/Files_win.h"
#include "tools/tpker/ToolPackage_win.h"
#include "tools/tpker/tests/ToolRun_win.h"

namespace TPKer {
namespace {

using Testing::consoleText;
using Testing::entriesOf;
using Testing::runTool;
using Tk3D::JPtr;
using Tk3D::Testing::readWholeFile;
using Tk3D::Testing::TempTree;

// One second in the 100-nanosecond ticks of Windows file times, so a shift of 6 * kSecond is
// 60,000,000 ticks.
constexpr int64_t kSecond = 10'000'000;

// The tint is the colour the device test looks for: 1, 0.5 and 0 become FF, 7F or 80, and 00,
// close to 0xFF8000. Change it and that test's expected pixel must change too.
const char* const kInclude = "// shared by the effects of the folder\nfloat4 tint = {1, 0.5, 0, 1};\n";
// The include names common.fxh without a folder although the file lies in shaders, so compiling
// this depends on a search by bare file name. Positions pass through untouched and the pixel
// shader only hands on the vertex colour, which makes the drawn pixel equal to tint.
const char* const kEffect = "#include <common.fxh>\n"
                            "struct VsOut { float4 pos : POSITION; float4 color : COLOR0; };\n"
                            "VsOut mainVs(float4 pos : POSITION) { VsOut o; o.pos = pos; o.color = tint; return o; }\n"
                            "technique Packed { pass P0 {\n"
                            "  ZEnable = FALSE; CullMode = None;\n"
                            "  VertexShader = compile vs_2_0 mainVs();\n"
                            "  PixelShader = asm { ps_1_1 mov r0, v0 };\n"
                            "} }\n";
// Needs no shaders or include: the colour reaches the pixel through the texture factor, giving
// pure green, 0x00FF00. It is written as FILE.FX, and the packing test expects its text back
// unchanged, unlike that of effect.fx.
const char* const kFixedFunctionEffect =
    "float4 color = {0, 1, 0, 1};\n"
    "technique T { pass P0 { Lighting = FALSE; TextureFactor = <color>; ColorOp[0] = SelectArg1; "
    "ColorArg1[0] = TFactor; } }\n";

// The size is passed along with the pointer, so zero bytes inside an item survive. Null data gives
// an empty string, but the memory pointer itself is dereferenced and must not be null.
std::string bytesOf(const JPtr<Tk3D::JMappedMemory>& memory)
{
    // Reading through a const reference makes sure that the const getData is the one called.
    const Tk3D::JMappedMemory& readOnly = *memory;
    const uint8_t* data = readOnly.getData();
    return data ? std::string(reinterpret_cast<const char*>(data), memory->getSize()) : std::string();
}

// Every name of a package with its bytes ("<none>" for a name without data).
std::map<std::string, std::string> contentsOf(const std::string& path)
{
    // Opens the file directly instead of through the mounted search, so a package can be examined
    // whatever is mounted. Items are opened only after hasData says yes; a bare name still gets an
    // entry, which lets comparisons notice it.
    const JPtr<JMappedPackage> package = Tk3D::makeJ<JMappedPackage>(path);
    std::map<std::string, std::string> contents;
    for (const auto& [name, id] : package->index().names)
        contents[name] = package->hasData(id) ? bytesOf(package->openItemWindow(id)) : "<none>";
    return contents;
}

// A name as the package's name table stores it, byte for byte.
std::string storedNameOf(const std::string& path, const std::string& name)
{
    // Two steps: the index turns the look-up name into an id, and the id leads to the spelling
    // that was stored. Asking for fonts\main.fnt can therefore return fonts/main.fnt.
    const JPtr<JMappedPackage> package = Tk3D::makeJ<JMappedPackage>(path);
    const auto id = package->index().names.find(name);
    if (id == package->index().names.end())
        return "<none>";
    return package->index().storedNames.at(id->second);
}

// The names come out in the map's byte order, so an expected list with several names has to be
// written in that order, upper case before lower case.
std::vector<std::string> namesOf(const std::map<std::string, std::string>& contents)
{
    std::vector<std::string> names;
    for (const auto& [name, bytes] : contents)
        names.push_back(name);
    return names;
}

// The files a data author keeps in a folder, written in the given order.
void writeSourceTree(const TempTree& tree, const std::string& folder, bool reversed = false)
{
    // Eleven files, of which seven are to be packed. The effect that does not compile, the hidden
    // file, the file in the hidden folder and the old package must be left out; empty.txt must
    // keep its name without data. Tests rely on these exact names and contents, so a new file here
    // changes their expected listings.
    std::vector<std::pair<std::string, std::string>> files = {
        {"shaders/common.fxh", kInclude},
        {"effect.fx", kEffect},
        {"bad.fx", "technique Broken { pass P0 { NoSuchState = 1; } }\n"},
        {"FILE.FX", kFixedFunctionEffect},
        {".hidden", "hidden file"},
        {".svn/entries", "hidden folder"},
        {"empty.txt", ""},
        {"old.tpk", "an old package"},
        {"textures/a.dds", std::string("DDS \0\x01\x02\x03 texture bytes", 24)},
        {"sub/deeper/data.bin", std::string(5000, '\xAB') + std::string(3, '\0')},
        {"Readme.TXT", "read me"},
    };
    if (reversed)
        std::reverse(files.begin(), files.end());
    for (const auto& [name, bytes] : files)
        tree.write(folder + "/" + name, bytes);
}

// Every test gets its own temporary tree. The resource search is shared by the whole process, so
// it is reset before and after each test; TearDown runs before the tree member is destroyed, so
// mounts are dropped while their files still exist.
class Packing : public testing::Test {
protected:
    void SetUp() override
    {
        Tk3D::resetResourceSearch();
        writeSourceTree(tree, "src");
        tree.makeFolder("out");
    }
    void TearDown() override { Tk3D::resetResourceSearch(); }
    // The tool is given relative paths but prints full ones; this prefix builds the expected text.
    std::string base() const { return tree.path() + "\\"; }
    std::string source(const std::string& name) const { return readWholeFile(tree / ("src\\" + name)); }

    Testing::CToolRun packNew()
    {
        // The question marks stand for the package number: in the empty folder the first run gives
        // data0000.tpk, and later runs take the next numbers. EXPECT is used because ASSERT cannot
        // stand in a function that returns a value.
        const Testing::CToolRun run = runTool("/n -s out\\data????.tpk src", tree.path());
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        return run;
    }

    TempTree tree;
};

TEST_F(Packing, NewPackageHoldsEveryFileWithEffectsCompiled)
{
    const Testing::CToolRun run = packNew();
    // The whole output is compared, so this also fixes the order, which ignores case: FILE.FX
    // comes after empty.txt, where byte order would put it first. Skipped files, bad.fx among
    // them, get no line at all.
    EXPECT_EQ(run.output, consoleText(Text::packingFrame(base() + "src", base() + "out\\data????.tpk") +
                                      "effect.fx...Ok\n"
                                      "empty.txt...Ok\n"
                                      "FILE.FX...Ok\n"
                                      "Readme.TXT...Ok\n"
                                      "shaders\\common.fxh...Ok\n"
                                      "sub\\deeper\\data.bin...Ok\n"
                                      "textures\\a.dds...Ok\n"
                                      "Done.\n"));
    EXPECT_EQ(entriesOf(tree / "out"), std::vector<std::string>{"data0000.tpk"});

    // The game's resource search reads every item back.
    ASSERT_EQ(Tk3D::mountResources((tree / "out\\data*.tpk").c_str()), 1);
    // effect.fx is missing from this list because its stored bytes are not its source; it is
    // checked by its first four bytes below.
    for (const char* name :
         {"FILE.FX", "Readme.TXT", "shaders\\common.fxh", "sub\\deeper\\data.bin", "textures\\a.dds"})
        EXPECT_EQ(bytesOf(Tk3D::openResource(name)), source(name)) << name;
    // Look-ups must accept either slash and any letter case.
    EXPECT_EQ(bytesOf(Tk3D::openResource("sub/deeper/DATA.BIN")), source("sub\\deeper\\data.bin"));
    EXPECT_EQ(bytesOf(Tk3D::openResource("effect.fx")).substr(0, 4), "TKFX");
    // empty.txt was packed, yet the search reports it as absent since it has no data; only the
    // package's index shows its name.
    for (const char* absent : {"bad.fx", ".hidden", ".svn\\entries", "old.tpk", "empty.txt"})
        EXPECT_FALSE(Tk3D::resourceExists(absent)) << absent;
    const JPtr<Tk3D::JPackage> package = Tk3D::getPackage(tree / "out\\data0000.tpk");
    EXPECT_EQ(package->index().names.count("empty.txt"), 1u) << "the empty file keeps its name";
    EXPECT_EQ(package->index().names.size(), 7u);
}

// The packed effect on the real device: the engine's device for each test.
class PackedEffect : public Tk3D::Testing::DeviceTest {
protected:
    void SetUp() override
    {
        // The base class comes first, as the device has to be there before a test draws.
        DeviceTest::SetUp();
        Tk3D::resetResourceSearch();
        writeSourceTree(tree, "src");
        tree.makeFolder("out");
    }
    void TearDown() override
    {
        DeviceTest::TearDown(); // the effects let go of the device before it goes
        Tk3D::clearEffectCache();
        Tk3D::resetResourceSearch();
    }

    // Loads an effect by name from a freshly mounted source and draws a quad covering the target
    // with its first technique; the pixel in the middle.
    uint32_t drawFrom(const std::string& source, const char* name)
    {
        // The same name is loaded from the folder and then from the package. Without dropping the
        // cache and the earlier mount, the second load could be served by the first source and the
        // comparison would prove nothing.
        Tk3D::clearEffectCache();
        Tk3D::resetResourceSearch();
        EXPECT_EQ(Tk3D::mountResources(source.c_str()), 1);
        JPtr<Tk3D::JMappedShader> value = Tk3D::loadEffectValue(name, nullptr);
        ID3DXEffect* effect = value->getInterface();
        EXPECT_NE(effect, nullptr) << source;
        // The value returned on failure matches neither expected colour, so a failed load cannot
        // pass as a drawn pixel.
        if (!effect)
            return 0xDEADBEEF;
        IDirect3DDevice9* d = dev.get();
        // Opaque black differs from both expected colours, so a draw that leaves the target
        // untouched is noticed.
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        struct Vertex {
            float x, y, z;
        };
        // Corners in clip space, as the vertex shader passes them on unchanged. The first triangle
        // runs bottom left, top left, bottom right, which is clockwise; FILE.FX sets no cull mode,
        // so under Direct3D's default culling this order keeps the quad visible.
        const Vertex quad[4] = {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, -1, 0.5f}, {1, 1, 0.5f}};
        if (FAILED(d->BeginScene()))
            return 0xDEADBEEF;
        UINT passes = 0;
        // With flags 0, D3DX saves the device state here and restores it in End, so one effect's
        // states do not leak into the next drawing.
        effect->Begin(&passes, 0);
        effect->BeginPass(0);
        d->SetFVF(D3DFVF_XYZ);
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        effect->EndPass();
        effect->End();
        d->EndScene();
        return dev.readBackBufferPixel(32, 32);
    }

    TempTree tree;
};

TEST_F(PackedEffect, LoadsUnderItsNameAndDrawsAsItsSource)
{
    const Testing::CToolRun run = runTool("/n -s out\\data????.tpk src", tree.path());
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    const uint32_t fromSource = drawFrom(tree / "src", "effect.fx");
    const uint32_t fromPackage = drawFrom(tree / "out\\data0000.tpk", "effect.fx");
    // Half intensity is 127.5 of 255 and may round either way, hence the tolerance. The two
    // drawings are then compared exactly, because both should go through the same rounding.
    EXPECT_TRUE(Tk3D::Testing::closeTo(fromSource, 0xFF8000)) << std::hex << fromSource;
    EXPECT_EQ(fromPackage, fromSource) << std::hex << fromPackage;
    // Stored as text, FILE.FX is compiled when it is loaded, and draws the same either way.
    EXPECT_EQ(drawFrom(tree / "out\\data0000.tpk", "FILE.FX"), 0x00FF00u);
}

TEST_F(Packing, UpdateHoldsOnlyWhatChangedByMoreThanFiveSeconds)
{
    packNew();
    // Six seconds lie beyond the limit and the three seconds below lie within it, so only the
    // texture may be packed.
    Testing::shiftFileTime(tree / "src\\textures\\a.dds", 6 * kSecond);
    Testing::shiftFileTime(tree / "src\\Readme.TXT", -3 * kSecond);
    Testing::CToolRun run = runTool("/u -s out\\data????.tpk src", tree.path());
    EXPECT_EQ(run.output, consoleText(Text::packingFrame(base() + "src", base() + "out\\data????.tpk") +
                                      "textures\\a.dds...Ok\nDone.\n"));
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(namesOf(contentsOf(tree / "out\\data0001.tpk")), std::vector<std::string>{"textures\\a.dds"});

    // Nothing changed since: the update is an empty, valid package.
    run = runTool("/u -s out\\data????.tpk src", tree.path());
    EXPECT_EQ(run.output, consoleText(Text::packingFrame(base() + "src", base() + "out\\data????.tpk") + "Done.\n"));
    EXPECT_TRUE(contentsOf(tree / "out\\data0002.tpk").empty());
    // The length is given because the literal contains zero bytes; without it the string would end
    // after the first byte.
    EXPECT_EQ(readWholeFile(tree / "out\\data0002.tpk").substr(0, 4), std::string("\x01\0\0\0", 4));

    // Without "-s" only the top folder counts.
    Testing::shiftFileTime(tree / "src\\Readme.TXT", -60 * kSecond);
    Testing::shiftFileTime(tree / "src\\sub\\deeper\\data.bin", 60 * kSecond);
    run = runTool("/u out\\data????.tpk src", tree.path());
    EXPECT_EQ(run.output, consoleText(Text::packingFrame(base() + "src", base() + "out\\data????.tpk") +
                                      "Readme.TXT...Ok\nDone.\n"));
}

TEST_F(Packing, NewPackageFromPackagesCopiesEveryItemWithAliasesResolved)
{
    packNew();
    // Ten seconds is enough for the update to hold Readme.TXT again, which puts one name into two
    // packages.
    Testing::shiftFileTime(tree / "src\\Readme.TXT", 10 * kSecond);
    runTool("/u -s out\\data????.tpk src", tree.path());
    {
        // A package with an alias, written by the folder writer.
        auto out = Tk3D::CPackageFileOutput::create(tree / "out\\data0007.tpk");
        Tk3D::CFolderPackageWriter writer(*out);
        // The name gets its id before any data is written; the entry and the alias then both refer
        // to that id.
        const uint32_t target = writer.addPackageName("textures/b.dds");
        writer.beginEntryIO2(target);
        writer.write("b texture", 9);
        writer.endEntryIO2();
        writer.makeAlias(writer.addPackageName("textures/alias.dds"), target);
        // No entry here has the id 99, so this alias leads nowhere. The copy is expected to keep
        // the name without data instead of failing.
        writer.makeAlias(writer.addPackageName("dangling.dds"), 99);
        // Finishing comes after the last name and alias. The scope then ends, so the writer and
        // its output are gone before the tool reads the file.
        writer.finishPackage();
    }
    {
        // A package written by another copy: its name keeps the forward slash it was given.
        auto out = Tk3D::CPackageFileOutput::create(tree / "out\\data0008.tpk");
        Tk3D::CCopyPackageWriter writer(*out);
        ASSERT_TRUE(writer.beginEntry("fonts/main.fnt", 0));
        writer.write("font", 4);
        writer.endEntry();
        writer.finishPackage();
    }
    tree.makeFolder("copy");
    const Testing::CToolRun run = runTool("/n copy\\pack????.tpk out\\data????.tpk", tree.path());
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    // Eleven lines for the names of four packages, in one sorted list and not package by package.
    // Readme.TXT is in two of them but is listed once, and the gap between numbers 0001 and 0007
    // does not end the search.
    EXPECT_EQ(run.output,
              consoleText(Text::packingFrame(base() + "out\\data????.tpk", base() + "copy\\pack????.tpk") +
                          "dangling.dds...Ok\neffect.fx...Ok\nempty.txt...Ok\nFILE.FX...Ok\n"
                          "fonts/main.fnt...Ok\nReadme.TXT...Ok\nshaders\\common.fxh...Ok\nsub\\deeper\\data.bin...Ok\n"
                          "textures\\a.dds...Ok\ntextures\\alias.dds...Ok\ntextures\\b.dds...Ok\n"
                          "Done.\n"));
    const std::map<std::string, std::string> copied = contentsOf(tree / "copy\\pack0000.tpk");
    std::map<std::string, std::string> expected = contentsOf(tree / "out\\data0000.tpk");
    // Lays the packages over each other in ascending number, a later one replacing equal names: 7
    // names from the first, none new from the update, 3 and 1 from the last two, 11 in all.
    for (const char* package : {"out\\data0001.tpk", "out\\data0007.tpk", "out\\data0008.tpk"})
        for (const auto& [name, bytes] : contentsOf(tree / package))
            expected[name] = bytes;
    EXPECT_EQ(copied, expected);
    EXPECT_EQ(copied.at("textures\\alias.dds"), "b texture");
    EXPECT_EQ(copied.at("dangling.dds"), "<none>");
    EXPECT_EQ(copied.at("Readme.TXT"), "read me");
    EXPECT_EQ(copied.at("effect.fx").substr(0, 4), "TKFX") << "copied as it is";
    EXPECT_EQ(storedNameOf(tree / "copy\\pack0000.tpk", "fonts\\main.fnt"), "fonts/main.fnt") << "byte for byte";

    // An update from the same packages against the copy holds nothing new.
    const Testing::CToolRun again = runTool("/u copy\\pack????.tpk out\\data????.tpk", tree.path());
    // Names without data, such as dangling.dds and empty.txt, must not be taken for new items on
    // each run.
    EXPECT_EQ(again.output,
              consoleText(Text::packingFrame(base() + "out\\data????.tpk", base() + "copy\\pack????.tpk") + "Done.\n"));
    EXPECT_TRUE(contentsOf(tree / "copy\\pack0001.tpk").empty());
}

// A tree whose paths grow past MAX_PATH characters (six nested folders of 61 characters) is packed
// whole; a file there that cannot be opened stops the command, naming its path and the system's
// error, with a failing status.
TEST_F(Packing, DeepTreesArePackedWholeAndWhatCannotBeReadStopsTheCommand)
{
    // Six folders of 61 characters and a backslash make 6 * 62 = 372 characters, above the 260 of
    // MAX_PATH, while each single name stays within the file system's limit.
    std::string deep;
    for (char c : std::string("abcdef"))
        deep += std::string(61, c) + "\\";
    const std::string leaf = tree.write("deep\\" + deep + "leaf.txt", "leaf");
    tree.write("deep\\top.txt", "top");
    // Guards the test itself: with a shorter path the checks below would pass without touching the
    // long-path case.
    ASSERT_GT(leaf.size(), std::size_t(MAX_PATH));
    tree.makeFolder("deepout");
    const Testing::CToolRun run = runTool("/n -s deepout\\data????.tpk deep", tree.path());
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(run.output, consoleText(Text::packingFrame(base() + "deep", base() + "deepout\\data????.tpk") + deep +
                                      "leaf.txt...Ok\ntop.txt...Ok\nDone.\n"));
    EXPECT_EQ(contentsOf(tree / "deepout\\data0000.tpk"),
              (std::map<std::string, std::string>{{deep + "leaf.txt", "leaf"}, {"top.txt", "top"}}));

    // Held open by another program without sharing, the deep file cannot be opened.
    HANDLE held = CreateFileW(Tk3D::extendedPathName(leaf).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // Share mode 0 makes every other open fail with error 32, a sharing violation, which the
    // message below must name. If this open failed, nothing would be locked and the run would
    // succeed. The extended path form is needed because of the path's length.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const Testing::CToolRun refused = runTool("/n -s deepout\\data????.tpk deep", tree.path());
    // Closed before the results are checked, so the file is free again when the tree is removed.
    CloseHandle(held);
    EXPECT_EQ(refused.exitCode, 1u) << refused.output;
    EXPECT_NE(refused.output.find(consoleText("Can not open \"" + leaf + "\" (error 32)\n")), std::string::npos)
        << refused.output;
    EXPECT_EQ(refused.output.find("Done."), std::string::npos) << refused.output;
}

TEST_F(Packing, DamagedOrMissingInputStopsTheCommandAndLeavesTheFoldersAsTheyWere)
{
    packNew();
    // The text is 8 bytes long, which is where the "8 of 32 bytes" in the messages comes from.
    tree.write("bad/data0000.tpk", "Damaged!");
    const std::vector<std::string> outBefore = entriesOf(tree / "out");

    // A damaged existing package of the output template.
    tree.write("out2/data0000.tpk", "Damaged!");
    Testing::CToolRun run = runTool("/n -s out2\\data????.tpk src", tree.path());
    // No packing frame precedes this message, as the existing output packages are examined before
    // the frame is printed. With a damaged input package the frame comes first.
    EXPECT_EQ(run.output, consoleText("The package \"" + base() +
                                      "out2\\data0000.tpk\" is damaged: the header is cut short (8 of 32 bytes)\n"));
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(entriesOf(tree / "out2"), std::vector<std::string>{"data0000.tpk"});

    // A damaged input package.
    run = runTool("/n out\\data????.tpk bad\\data????.tpk", tree.path());
    EXPECT_EQ(run.output, consoleText(Text::packingFrame(base() + "bad\\data????.tpk", base() + "out\\data????.tpk") +
                                      "The package \"" + base() +
                                      "bad\\data0000.tpk\" is damaged: the header is cut short (8 of 32 bytes)\n"));
    EXPECT_EQ(run.exitCode, 1u);

    // A missing input package.
    run = runTool("/n out\\data????.tpk missing\\data????.tpk", tree.path());
    EXPECT_EQ(run.output, consoleText(Text::error("Input directory of archive does not exists")));
    // Unlike damage, a missing input ends with status 0, so only the text tells a caller that
    // nothing was packed.
    EXPECT_EQ(run.exitCode, 0u);
    // Covers both failed runs into this folder: neither may leave a data0001.tpk behind, not even
    // a partial one.
    EXPECT_EQ(entriesOf(tree / "out"), outBefore);
}

TEST_F(Packing, SameTreeGivesTheSameBytesWhateverTheListingOrder)
{
    // The same files, created in the opposite order, so that a listing following creation order
    // would differ between the folders.
    writeSourceTree(tree, "again", true);
    std::vector<std::string> files;
    // One fixed time for each pair of files, so different times cannot account for a difference in
    // the bytes. The hidden files are left out, as they are not packed.
    for (const char* name : {"shaders\\common.fxh", "effect.fx", "bad.fx", "FILE.FX", "empty.txt", "old.tpk",
                             "textures\\a.dds", "sub\\deeper\\data.bin", "Readme.TXT"})
        for (const char* folder : {"src\\", "again\\"})
            Testing::setFileTime(tree / (folder + std::string(name)), 133'000'000'000'000'000ull);
    EXPECT_EQ(runTool("/n -s one????.tpk src", tree.path()).exitCode, 0u);
    EXPECT_EQ(runTool("/n -s two????.tpk again", tree.path()).exitCode, 0u);
    const std::string one = readWholeFile(tree / "one0000.tpk");
    // Keeps two unreadable or empty files from counting as equal; data.bin alone has 5003 bytes.
    EXPECT_GT(one.size(), 5000u);
    EXPECT_EQ(one, readWholeFile(tree / "two0000.tpk"));
}

TEST_F(Packing, ToolPackageReaderAndEngineLookups)
{
    packNew();
    runTool("/u -s out\\data????.tpk src", tree.path()); // an empty update
    const JPtr<JMappedPackage> package = Tk3D::makeJ<JMappedPackage>(tree / "out\\data0000.tpk");
    // The spelling differs from the stored Readme.TXT on purpose: names are found whatever their
    // case.
    const int32_t readme = package->findName("README.txt");
    ASSERT_GT(readme, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(package->openItem(readme).data), 7), "read me");
    // The name exists but has no data, and opening it throws just as an unknown id does.
    EXPECT_THROW(package->openItem(package->findName("empty.txt")), std::out_of_range);
    EXPECT_THROW(package->openItem(12345), std::out_of_range);

    // The package set of the template: both packages, names resolved to the one holding data.
    const CPackageSet set = openPackageSet(tree / "out\\data????.tpk");
    // The empty update counts as a member of the set, yet must not hide the names of the package
    // before it.
    EXPECT_EQ(set.packages().size(), 2u);
    EXPECT_EQ(set.find("readme.txt")->package->fileName(), tree / "out\\data0000.tpk");
    // A folder that does not exist gives an empty set here, not an exception.
    EXPECT_TRUE(openPackageSet(tree / "nothing\\data????.tpk").items().empty());

    // Among the engine's mounted packages, the one that has data for a name.
    ASSERT_EQ(Tk3D::mountResources((tree / "out\\data*.tpk").c_str()), 2);
    const JPtr<Tk3D::JPackage> found = findResourcePackage("textures/a.dds");
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->path().ends_with("data0000.tpk")) << found->path();
    EXPECT_TRUE(found->open("textures\\a.dds"));
    // Compares the pointers: another spelling has to lead to the same mounted package object, not
    // to a second one opened on the same file.
    EXPECT_EQ(findResourcePackage("TEXTURES\\A.DDS").get(), found.get());
    EXPECT_FALSE(findResourcePackage("missing.txt"));

    EXPECT_GT(fileCreationTime(tree / "src\\Readme.TXT"), 0u);
    try {
        // Called only for its exception; if it returns, the next line fails the test.
        fileCreationTime(tree / "src\\missing.txt");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "File not found");
    }
}

} // namespace
} // namespace TPKer
