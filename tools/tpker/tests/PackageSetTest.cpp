// Package sets: later packages override earlier ones by name, times compare with the 5-second
// tolerance, names compare without case, unfinished packages hold nothing; which files an update
// packs.
#include <gtest/gtest.h>

#include "engine/resource/PackageWriter.h"
#include "tools/tpker/PackageSet.h"
#include "tools/tpker/PackingRules.h"

namespace TPKer {
namespace {

using Tk3D::JPtr;

// A package built in memory with the folder writer.
class JMemoryPackage : public JPackage {
public:
    // The base class is initialised before m_bytes, so indexOf reads the parameter while it still
    // holds the bytes; only then are they moved into the member.
    JMemoryPackage(std::string fileName, std::vector<uint8_t> bytes)
        : JPackage(std::move(fileName), indexOf(bytes)), m_bytes(std::move(bytes))
    {
    }
    // The returned pointer leads into m_bytes, so it is valid only as long as this package lives.
    CItemBytes openItem(int32_t id) const override
    {
        // Must come before the record is dereferenced: an item may have a name and no data.
        if (!hasData(id))
            throw std::out_of_range("no data");
        const Tk3D::CRecord& r = *record(id);
        return CItemBytes{nullptr, m_bytes.data() + r.offset, static_cast<std::size_t>(r.size)};
    }

private:
    // Static because it runs while the base class is being built, before m_bytes exists. The
    // callback ignores the requested length, as the whole package is already in memory.
    static Tk3D::PackageFormat::Index indexOf(const std::vector<uint8_t>& bytes)
    {
        return Tk3D::PackageFormat::readIndex(static_cast<uint32_t>(bytes.size()),
                                              [&](uint32_t offset, uint32_t) { return bytes.data() + offset; });
    }
    std::vector<uint8_t> m_bytes;
};

struct Item {
    std::string name, data;
    uint64_t time;
};

// Writes the items in the order the writer needs: name, time, then the data between begin and end.
// With finish false the closing step is left out, which imitates a package whose writing broke
// off. The inner block ends the writer's life before the bytes are taken.
JPtr<JPackage> package(const std::string& fileName, const std::vector<Item>& items, bool finish = true)
{
    Tk3D::CPackageMemoryOutput out;
    {
        Tk3D::CFolderPackageWriter writer(out);
        for (const Item& item : items) {
            const uint32_t id = writer.addPackageName(item.name);
            writer.setEntryTime(id, item.time);
            writer.beginEntryIO2(id);
            writer.write(item.data.data(), item.data.size());
            writer.endEntryIO2();
        }
        if (finish)
            writer.finishPackage();
    }
    return Tk3D::makeJ<JMemoryPackage>(fileName, out.bytes());
}

std::string bytesOf(const CPackageSet& set, const std::string& name)
{
    const CPackageSet::CItem* item = set.find(name);
    if (!item || !item->package->hasData(item->id))
        return "<none>";
    const CItemBytes bytes = item->package->openItem(item->id);
    return std::string(reinterpret_cast<const char*>(bytes.data), bytes.size);
}

constexpr uint64_t kTime = 133'000'000'000'000'000;

// The two packages spell one name with different case and slashes, and the set treats both as the
// same item: data, time, package and spelling all come from the one added last.
TEST(PackageSet, LaterPackageOverridesNamesAndTimes)
{
    CPackageSet set;
    set.add(package("data0001.tpk", {{"Textures/A.dds", "old a", kTime}, {"only1.txt", "one", kTime}}));
    set.add(package("data0002.tpk", {{"textures\\a.DDS", "new a", kTime + 100}, {"empty.txt", "", kTime}}));
    EXPECT_EQ(bytesOf(set, "TEXTURES/A.DDS"), "new a");
    EXPECT_EQ(set.find("textures/a.dds")->package->fileName(), "data0002.tpk");
    EXPECT_EQ(set.find("textures/a.dds")->time, kTime + 100);
    EXPECT_EQ(bytesOf(set, "only1.txt"), "one");
    EXPECT_EQ(bytesOf(set, "empty.txt"), "<none>");
    // The item was given kTime when written, but without any bytes it gets no record, and the time
    // is lost with it.
    EXPECT_EQ(set.find("empty.txt")->time, 0u) << "a name without a record has no time";
    // An overridden package stays in the set, since its other items, such as only1.txt, are still
    // served from it.
    EXPECT_EQ(set.packages().size(), 2u);

    std::vector<std::string> names;
    for (const auto& [name, item] : set.items())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"empty.txt", "only1.txt", "textures\\a.DDS"}))
        << "ascending without case, spelled as the newest package spells them";
}

// A package written by the copying writer stores names as given, forward slashes too: the set finds
// them by either separator and hands on the name byte for byte, for the next copy.
TEST(PackageSet, ItemsKeepTheNameAsTheirPackageStoresIt)
{
    Tk3D::CPackageMemoryOutput out;
    {
        Tk3D::CCopyPackageWriter writer(out);
        for (const char* name : {"fonts/main.fnt", "Textures\\Sky.dds"}) {
            ASSERT_TRUE(writer.beginEntry(name, kTime));
            writer.write("x", 1);
            writer.endEntry();
        }
        writer.finishPackage();
    }
    CPackageSet set;
    set.add(Tk3D::makeJ<JMemoryPackage>("src0001.tpk", out.bytes()));
    // The lookup uses a backslash although the name was stored with a forward slash. ASSERT also
    // protects the dereference below.
    ASSERT_TRUE(set.find("fonts\\main.fnt"));
    EXPECT_EQ(set.find("FONTS/MAIN.FNT")->storedName, "fonts/main.fnt");
    EXPECT_EQ(set.find("textures/sky.dds")->storedName, "Textures\\Sky.dds");
    EXPECT_EQ(bytesOf(set, "fonts/main.fnt"), "x");
}

// The result tells how the stored item's time relates to the given one: -1 older, 1 newer, 0
// within the tolerance. A missing name counts as older. As 50,000,000 units make the five seconds,
// one unit is 100 nanoseconds; exactly that difference is still equal and one unit more is not.
TEST(PackageSet, TimesCompareWithFiveSecondsOfTolerance)
{
    CPackageSet set;
    set.add(package("data0001.tpk", {{"a.txt", "a", kTime}}));
    EXPECT_EQ(set.compareTime("missing.txt", kTime), -1);
    EXPECT_EQ(set.compareTime("A.TXT", kTime), 0);
    EXPECT_EQ(set.compareTime("a.txt", kTime + 50'000'000), 0);
    EXPECT_EQ(set.compareTime("a.txt", kTime - 50'000'000), 0);
    EXPECT_EQ(set.compareTime("a.txt", kTime + 50'000'001), -1) << "the stored item is older";
    EXPECT_EQ(set.compareTime("a.txt", kTime - 50'000'001), 1) << "the stored item is newer";
}

// The second package is later and newer, yet it overrides nothing: without the finishing step its
// names are not found, so a.txt still gives "a" and not "half".
TEST(PackageSet, UnfinishedPackageHoldsNoNames)
{
    CPackageSet set;
    set.add(package("data0001.tpk", {{"a.txt", "a", kTime}}));
    set.add(package("data0002.tpk", {{"a.txt", "half", kTime + 1}, {"b.txt", "b", kTime}}, false));
    EXPECT_EQ(bytesOf(set, "a.txt"), "a");
    EXPECT_EQ(set.find("b.txt"), nullptr);
}

// The last argument says whether the file on disk is empty. New packs in each case tried here,
// whatever the set holds. Update packs when the name is unknown or the times differ by more than
// the tolerance.
TEST(PackageSet, UpdatesPackNewAndChangedFilesOnly)
{
    CPackageSet existing;
    existing.add(
        package("data0000.tpk", {{"same.txt", "s", kTime}, {"changed.txt", "c", kTime}, {"empty.txt", "", kTime}}));
    EXPECT_TRUE(shouldPack(Command::New, existing, "same.txt", kTime, false));
    EXPECT_FALSE(shouldPack(Command::Update, existing, "same.txt", kTime, false));
    EXPECT_FALSE(shouldPack(Command::Update, existing, "SAME.TXT", kTime + 50'000'000, false));
    EXPECT_TRUE(shouldPack(Command::Update, existing, "changed.txt", kTime + 60'000'000, false));
    // A file older than the stored item is packed as well: six seconds in either direction count
    // as a change.
    EXPECT_TRUE(shouldPack(Command::Update, existing, "changed.txt", kTime - 60'000'000, false));
    EXPECT_TRUE(shouldPack(Command::Update, existing, "new.txt", kTime, false));
    EXPECT_TRUE(shouldPack(Command::Update, existing, "new.txt", kTime, true));
    // An empty file stays empty whatever its time; one that gained data is packed.
    EXPECT_FALSE(shouldPack(Command::Update, existing, "empty.txt", kTime + 60'000'000, true));
    // The times can not decide here, because an item stored without data has none; having data
    // where the package has none is enough.
    EXPECT_TRUE(shouldPack(Command::Update, existing, "empty.txt", kTime, false));
    EXPECT_TRUE(shouldPack(Command::New, existing, "empty.txt", kTime, true));
}

// The extension is what follows the last dot, and it is empty when there is no dot or nothing
// behind it. Effect and package files are recognised in lower case only, so FILE.FX is packed as
// an ordinary name. A leading dot marks a hidden name, which covers ".." too.
TEST(PackingRules, ExtensionsAndHiddenNames)
{
    EXPECT_EQ(fileExtension("a.b.fx"), "fx");
    EXPECT_EQ(fileExtension("noext"), "");
    EXPECT_EQ(fileExtension("trailing."), "");
    EXPECT_TRUE(isEffectFile("water.fx"));
    for (const char* name : {"FILE.FX", "water.Fx", "water.fxo", "fx", "water.fx.txt"})
        EXPECT_FALSE(isEffectFile(name)) << name;
    EXPECT_TRUE(isPackageFile("old.tpk"));
    EXPECT_FALSE(isPackageFile("old.TPK"));
    EXPECT_TRUE(isHiddenName(".svn"));
    EXPECT_TRUE(isHiddenName(".."));
    EXPECT_FALSE(isHiddenName("a.txt"));
}

// Names are ordered without case first, with letters compared as lower case: that puts "_" before
// them, whereas upper case would put it after. Names equal in that order are settled by their
// exact characters, so A.txt comes before a.TXT and that before a.txt, and the result does not
// depend on the order of the input.
TEST(PackingRules, ListingsAreOrderedByNameWhateverTheFileSystemSays)
{
    std::vector<CListedEntry> entries;
    for (const char* name : {"b.txt", "A.txt", "_x", "a.txt", "Sub", "a.TXT"})
        entries.push_back(CListedEntry{name});
    orderListing(entries);
    std::vector<std::string> names;
    for (const CListedEntry& e : entries)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"_x", "A.txt", "a.TXT", "a.txt", "b.txt", "Sub"}));
}

} // namespace
} // namespace TPKer
