// UI descriptions read into pages: the entries, their edge cases and their errors, with images
// and localisation files served from memory.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/text/StructuredDataText.h"
#include "engine/ui/Actions.h"
#include "engine/ui/RadioGroup.h"
#include "engine/ui/ScrollBar.h"
#include "engine/ui/UIDescription.h"
#include "engine/ui/tests/UITestKit.h"
#include "tests/support/ErrorText.h"

namespace Tk3D::UI {
namespace {

using namespace Testing;
using Tk3D::Testing::errorOf;

// The files a description may name, by resolved name, and what was done with them.
struct CMemoryFiles {
    // Lookups by CNameLess ignore case, so a description that names MAIN.PSD finds the image
    // stored as menus/main.psd.
    std::map<std::string, std::string, CNameLess> localizations; // file texts
    std::map<std::string, JPtr<JScene>, CNameLess> images;
    // Names are recorded as they were asked for, with their case kept, and also when the image
    // then turns out to be absent.
    std::vector<std::string> opened;                 // images, in order
    // One element per call, so the size also tells how many images were localised.
    std::vector<JTextTable::Entries> localizedTexts; // the tables handed to localizeTexts

    // The reader's hooks are static functions without an object, so what they serve and record has
    // to sit in one shared instance. The fixture empties it before and after each test.
    static CMemoryFiles& current()
    {
        static CMemoryFiles files;
        return files;
    }
    // False stands for a file that does not exist and reads nothing. Bad text inside an existing
    // file is reported by an exception from the section reader instead.
    static bool readLocalization(const std::string& resolved)
    {
        auto it = current().localizations.find(resolved);
        if (it == current().localizations.end())
            return false;
        CStructuredDataText in;
        in.open(it->second.data(), it->second.size());
        // The empty prefix is the path of the outermost level: a pair there lands in the table "",
        // while pairs inside menus { main.psd { } } land in "menus/main.psd".
        readLocalizationSection(in, "");
        return true;
    }
    static JPtr<JScene> openImage(const std::string& resolved)
    {
        // This comes before the lookup, so a failed open is on record too.
        current().opened.push_back(resolved);
        auto it = current().images.find(resolved);
        if (it == current().images.end())
            throw std::runtime_error("Can not open resource file \"" + resolved + "\"");
        // Every open gives a fresh copy, since a page attaches the image it gets; the stored one
        // must stay without a parent for the next page. The temporary returned by clone lives to
        // the end of the expression, long enough for the new pointer to take hold of the copy.
        return JPtr<JScene>(static_cast<JScene*>(it->second->clone().get()));
    }
    // The image is left as it is; the tests only compare which texts were handed over, and how
    // often.
    static void localize(JNode*, const JTextTable::Entries& texts) { current().localizedTexts.push_back(texts); }
};

// The image of the menu: the button "play" and the layer "title".
JPtr<JScene> menuImage()
{
    // The second button "vol" and the layer "vol_light" serve the scroll bar cases, which need a
    // base button and a light of these names.
    return testScene({{"play", -0.5f, -0.5f, 0.f, 0.f}, {"vol", 0.1f, 0.1f, 0.2f, 0.2f}},
                     {"play", "title", "vol_light"});
}

// Runs descriptions given as strings against files held in memory. SetUp puts the hooks of
// CMemoryFiles in place of the real file functions, load builds a root from a text, and the tests
// then look at the root, the global page map and the recorded calls. The hooks and the
// localisation table are global, so TearDown has to put them back.
class UIDescriptionTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        CMemoryFiles::current() = {};
        CMemoryFiles::current().images["menus/main.psd"] = menuImage();
        CUIDescriptionState& state = uiDescriptionState();
        // The hooks must be saved before the next three lines replace them, or TearDown would
        // leave the memory files in use for other tests.
        m_savedFiles = state.files;
        state.files.readLocalization = &CMemoryFiles::readLocalization;
        state.files.openImage = &CMemoryFiles::openImage;
        state.files.localizeTexts = &CMemoryFiles::localize;
        // The table outlives a load by design, so texts left by an earlier test would otherwise
        // reach the images of this one.
        state.localizationTable.clear();
    }
    void TearDown() override
    {
        uiDescriptionState().files = m_savedFiles;
        uiDescriptionState().localizationTable.clear();
        CMemoryFiles::current() = {};
        UITest::TearDown();
    }

    // Reads `text` as the description "menus/all.ui" into a new root.
    void load(const std::string& text)
    {
        // The text is kept in a member because callers pass temporaries, and it then outlives the
        // reader opened on it.
        m_text = text;
        CStructuredDataText in;
        openText(in, m_text);
        // The old root is let go before the new one is built. If create throws, root stays null,
        // so a test must not use it after a failed load.
        root = nullptr;
        // The name given here sets the folder for relative names: "psd main.psd" resolves to
        // "menus/main.psd".
        root = JUIRoot::create(in, "menus/all.ui");
    }
    // Gives the text of the exception, or "no error" if the load succeeds.
    std::string loadError(const std::string& text)
    {
        return errorOf([&] { load(text); });
    }
    // Looks in the global map of named pages, not in the controls of one page; null if the name is
    // not registered.
    JUIObject* page(const std::string& name) const
    {
        auto it = getControlMap().find(name);
        return it == getControlMap().end() ? nullptr : it->second;
    }
    JButton* button(JUIObject& owner, const std::string& name) const
    {
        // An unknown name or a control of another type throws here. The returned pointer does not
        // own the button, so it is good only while the page keeps it.
        JPtr<JButton> b;
        owner.getNamedControl(name, b);
        return b.get();
    }

    std::string m_text;
    CUIDescriptionFiles m_savedFiles;
};

TEST_F(UIDescriptionTest, EdgeCases)
{
    struct CCase {
        const char* what;
        std::string text;
        // Runs after the load of its text and reads root through the captured fixture, so it sees
        // the root of its own case.
        std::function<void()> check;
    };
    const std::vector<CCase> cases = {
        {"an empty file", "",
         [this] {
             EXPECT_EQ(root->getNumChildren(), 0u);
             // The one entry is the root itself, registered under the empty name.
             EXPECT_EQ(getControlMap().size(), 1u);
             EXPECT_EQ(page(""), root.get());
             EXPECT_EQ(JUIRoot::getRoot(), root);
         }},
        {"an unnamed page", "uiobject",
         [this] {
             ASSERT_EQ(root->getNumChildren(), 1u);
             auto* p = dynamic_cast<JUIObject*>(root->getChild(0));
             ASSERT_TRUE(p);
             EXPECT_EQ(p->getNumChildren(), 0u);
             // Still only the root: a page without a name is attached to the tree but cannot be
             // looked up.
             EXPECT_EQ(getControlMap().size(), 1u);
         }},
        {"a named page", "uiobject page1",
         [this] {
             ASSERT_EQ(root->getNumChildren(), 1u);
             EXPECT_EQ(page("PAGE1"), root->getChild(0));
             // Pages go into the global map; this list is for the controls of a page.
             EXPECT_TRUE(root->controls.empty());
         }},
        {"an unnamed page lends its image's controls to its parent", "uiobject { psd main.psd } onClick play goMenu x",
         [this] {
             // The action is held by the root, because "play" became the root's control when the
             // unnamed page passed its image on.
             EXPECT_EQ(root->actions.size(), 1u);
             EXPECT_NE(root->controls.find("title"), root->controls.end());
             // A layer is registered twice, under its short name and under its path in the image.
             EXPECT_NE(root->controls.find("Layers\\title"), root->controls.end());
         }},
        {"a submenu of two pages and a later page of the same name",
         "submenu menu { uiobject a uiobject b { hidden } } uiobject A",
         [this] {
             auto* menu = dynamic_cast<JSubMenu*>(page("menu"));
             ASSERT_TRUE(menu);
             ASSERT_EQ(menu->getNumChildren(), 2u);
             EXPECT_EQ(page("b"), menu->getChild(1));
             EXPECT_FALSE(page("b")->isVisible());
             EXPECT_FALSE(page("b")->isActive());
             EXPECT_EQ(page("b")->getMask(2), 0u);
             // The first "a" is reached through the menu, because its name now leads to the later
             // page. It lost only its entry in the map, not its place in the tree.
             EXPECT_TRUE(menu->getChild(0)->isVisible());
             EXPECT_EQ(page("a"), root->getChild(1)); // the later "A" replaced the entry
         }},
        {"visLink: one name, then a section of names", "visLink a visLink { b \"c d\" }",
         [this] {
             EXPECT_EQ(root->linkNames, (std::vector<std::string>{"a", "b", "c d"}));
         }},
        {"switchModal on a show is dropped and its operand read as an action",
         "onShow { switchModal goMenu x switchModal modalReturn showModal y }",
         [this] {
             // Both switchModal words vanish and reading goes on at the next word: goMenu x,
             // modalReturn and showModal y remain, in file order.
             ASSERT_EQ(root->actions.size(), 3u);
             EXPECT_EQ(dynamic_cast<JUIObjectAction*>(root->actions[0].get())->target, "x");
             EXPECT_TRUE(dynamic_cast<JSimpleAction*>(root->actions[1].get()));
             EXPECT_EQ(dynamic_cast<JUIObjectAction*>(root->actions[2].get())->target, "y");
         }},
        {"one action without section, unknown action keys dropped",
         "psd main.psd onClick play modalReturn onClick play jump onShow goMenu z",
         [this] { EXPECT_EQ(root->actions.size(), 2u); }},
        {"shortcuts by first character and by code, the low eight bits, the later binding wins",
         "psd main.psd shortcut play char Enter shortcut play charcode 13 shortcut PLAY CharCode 289 "
         "shortcut play CHAR \"\" shortcut vol char E",
         [this] {
             JButton* play = button(*root, "play");
             // Five bindings leave four keys: "Enter" gives 'E' to play, and the last binding
             // hands the same key to vol. Code 289 is 256 + 33, so its low eight bits are 33.
             EXPECT_EQ(root->shortcuts.size(), 4u);
             EXPECT_EQ(root->shortcuts.at('E'), button(*root, "vol"));
             EXPECT_EQ(root->shortcuts.at(13), play);
             EXPECT_EQ(root->shortcuts.at(33), play);
             EXPECT_EQ(root->shortcuts.at(0), play);
         }},
        {"other keys skipped with their sections",
         "colours { a { b c } d } font Arial { size 3 } \"quoted key\" { } uiobject after",
         [this] {
             // A single child shows that each skip ended at the right closing brace, nested
             // sections included, and that reading went on with the page after them.
             ASSERT_EQ(root->getNumChildren(), 1u);
             EXPECT_TRUE(page("after"));
         }},
        {"controls read their bodies in the page they belong to",
         "psd main.psd scrollbar vol { barStep 0.1 0 valueSize 3 } radioGroup choice { play }",
         [this] {
             JPtr<JScrollBar> bar;
             root->getNamedControl("vol", bar);
             EXPECT_EQ(bar->getParent(), root.get());
             // A valueSize of 3 gives the indices 0 to 2.
             EXPECT_EQ(bar->lastIndex, 2);
             ASSERT_TRUE(bar->baseButton); // the image's button; the bar took its name in the page
             EXPECT_EQ(bar->baseButton->name(), "vol");
             JPtr<JRadioGroup> group;
             root->getNamedControl("choice", group);
             ASSERT_EQ(group->items.size(), 1u);
             EXPECT_EQ(group->items[0].button.get(), button(*root, "play"));
         }},
        {"an unnamed control is attached, not registered", "radioGroup",
         [this] {
             ASSERT_EQ(root->getNumChildren(), 1u);
             EXPECT_TRUE(dynamic_cast<JRadioGroup*>(root->getChild(0)));
             EXPECT_TRUE(root->controls.empty());
         }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the previous case's root and its registrations, which the counts in the checks
        // depend on.
        JUIRoot::reset(true);
        // A failed load ends the whole test here, whereas an ASSERT inside a check leaves only
        // that lambda and the loop goes on with the next case.
        ASSERT_EQ(errorOf([&] { load(c.text); }), "no error");
        c.check();
    }
}

TEST_F(UIDescriptionTest, TheActionsOfOneEntryRunLastFirst)
{
    load("uiobject dlg { hidden } psd main.psd onClick play { showModal dlg modalReturn }");
    JButton* play = button(*root, "play");
    // File order would open the dialog and close it again. Last first: the return, with no
    // modal page open, posts the quit message; then the dialog opens.
    play->fireOnClick(play);
    EXPECT_EQ(quits(), std::vector<int>{0});
    ASSERT_EQ(uiState().modalStack.size(), 1u);
    EXPECT_EQ(uiState().modalStack.back(), page("dlg"));
    EXPECT_TRUE(page("dlg")->isVisible());
}

TEST_F(UIDescriptionTest, OnShowActionsRunWhenThePageShows)
{
    // The actions of p name pages that are described after it, so their targets are kept as names
    // and looked up when the actions run, in the first frame.
    load("uiobject p { onShow { goMenu b showModal d } } submenu m { uiobject a uiobject b } uiobject d { hidden }");
    frame(0, 0);
    EXPECT_EQ(dynamic_cast<JSubMenu*>(page("m"))->currentPage, 1);
    EXPECT_EQ(uiState().modalStack.size(), 1u);
}

TEST_F(UIDescriptionTest, NamedPagesKeepTheirControls)
{
    // A named page does not lend its controls to the parent, so the root has no "play". The same
    // line inside the section of p works.
    EXPECT_EQ(loadError("uiobject p { psd main.psd } onClick play goMenu x"), "No such control - \"play\"");
    EXPECT_EQ(errorOf([&] { load("uiobject p { psd main.psd onClick play goMenu x }"); }), "no error");
    EXPECT_EQ(page("p")->actions.size(), 1u);
}

TEST_F(UIDescriptionTest, ImagesAreFoundFromTheDescriptionsFolder)
{
    CMemoryFiles& files = CMemoryFiles::current();
    files.images["menus/sub/a.psd"] = menuImage();
    files.images["top.psd"] = menuImage();
    load("uiobject { psd \"sub\\\\a.psd\" } uiobject { psd /top.psd } uiobject { psd MAIN.PSD }");
    // Both backslashes of the quoted name end up as one slash, a leading slash starts from the
    // root instead of the description's folder, and the case is kept as written.
    EXPECT_EQ(files.opened, (std::vector<std::string>{"menus/sub/a.psd", "top.psd", "menus/MAIN.PSD"}));
    // Each page holds its own copy: the cached image is not attached anywhere.
    EXPECT_EQ(files.images["menus/main.psd"]->getParent(), nullptr);
    EXPECT_EQ(loadError("psd absent.psd"), "Can not open resource file \"menus/absent.psd\"");
    // Outside a load, names are taken from the root.
    EXPECT_FALSE(uiDescriptionState().descriptionSource);
    EXPECT_EQ(descriptionFilePath("a\\b.psd"), "a/b.psd");
}

TEST_F(UIDescriptionTest, LocalisationFiles)
{
    CMemoryFiles& files = CMemoryFiles::current();
    // Tests merging: "play" occurs twice and the later text wins, and the second section, spelled
    // Menus and Main.psd, adds "quit" to the table of the first.
    files.localizations["menus/de.txt"] =
        "title Titel\nmenus { main.psd { play Spielen \"two words\" \"zwei Worte\" play SPIELEN } other.psd { a b } }\n"
        "Menus { Main.psd { quit Ende } }";
    load("loadLocalize de.txt uiobject { psd MAIN.PSD } uiobject { psd main.psd }");
    const CLocalizationTable& table = localizationTable();
    // The three tables are the one for the outermost level, menus/main.psd and menus/other.psd.
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.at("").at("title"), "Titel");
    EXPECT_EQ(table.at("menus/other.psd").at("a"), "b");
    const JTextTable::Entries expected = {{"play", "SPIELEN"}, {"two words", "zwei Worte"}, {"quit", "Ende"}};
    // Two pages use the same image, and each copy is localised on its own.
    ASSERT_EQ(files.localizedTexts.size(), 2u);
    EXPECT_EQ(files.localizedTexts[0], expected);
    EXPECT_EQ(files.localizedTexts[1], expected);

    // A second file that is missing empties the table: later images keep their texts. The table
    // stays for the next description.
    files.localizedTexts.clear();
    load("loadLocalize de.txt loadLocalize missing.txt psd main.psd");
    // With no table for the image, the hook is not called at all, rather than called with empty
    // entries.
    EXPECT_TRUE(files.localizedTexts.empty());
    EXPECT_TRUE(localizationTable().empty());
    // This load opens no image, so the one call counted below comes from the next load, which
    // names no localisation file itself.
    load("loadLocalize de.txt");
    load("psd main.psd");
    EXPECT_EQ(files.localizedTexts.size(), 1u);
}

TEST_F(UIDescriptionTest, BadInputStopsTheLoadWithItsPosition)
{
    CMemoryFiles::current().localizations["menus/bad.txt"] = "menus {\n  main.psd { { } }\n}";
    CMemoryFiles::current().localizations["menus/lonely.txt"] = "a b c";
    std::string deep;
    // None of the sections is closed, yet the expected error is the one about depth: the limit has
    // to stop the reader before it gets to the end of the text.
    for (int i = 0; i < 200; ++i)
        deep += "uiobject { ";
    struct CCase {
        std::string text, message;
    };
    // Columns count from 1 and point just past what was read: in "{ }" the brace is at column 1
    // and the error says 2. In the second case the only closing brace ends the section of "extra",
    // so p is still open at the end of the text.
    const std::vector<CCase> cases = {
        {"{ }", "line 1, column 2 - Opening section while data is expected"},
        {"uiobject p {\n  hidden extra {\n}", "line 3, column 2 - Unmatched {"},
        {"psd main.psd\nscrollbar vol { barStep 1 0 light vol_light valueSize 2 extra }",
         "line 2, column 62 - Attempt to leave section before all data is read"},
        {"psd main.psd\nscrollbar vol", "line 2, column 14 - Expected \"barStep\", got \"\""},
        {"font Arial\nuiobject p", "line 2, column 9 - Section is expected"},
        {"font", "line 1, column 5 - Section is expected"},
        {"visLink { a { b } }", "line 1, column 14 - Opening section while data is expected"},
        {"onShow { goMenu { x } }", "line 1, column 18 - Opening section while data is expected"},
        {"onShow", "Attempt to read element past the end of text"},
        {"psd main.psd shortcut play charcode thirteen", "Integer expected"},
        {"loadLocalize bad.txt", "line 2, column 15 - Opening section while data is expected"},
        {"loadLocalize lonely.txt", "Text is expected after a key"},
        {deep, "Sections are nested too deeply"},
    };
    for (const CCase& c : cases) {
        const std::string error = errorOf<CStructuredDataText::exception>([&] { load(c.text); });
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\ngave: " << error;
        // A result of 0 from rfind with start 0 means that the message begins with this text, so
        // each error names its file first.
        EXPECT_EQ(error.rfind("File \"", 0), 0u) << error;
    }
    // A load that throws must also clear the source, or names resolved later would still be taken
    // from its folder.
    EXPECT_FALSE(uiDescriptionState().descriptionSource);

    // Errors about controls and codes are of another type and carry no file or position, so the
    // whole message can be compared.
    EXPECT_EQ(errorOf<JUIObject::exception>([&] { load("psd main.psd shortcut play key 13"); }),
              "Invalid shortcut code \"key\" for button \"play\"");
    EXPECT_EQ(errorOf<JUIObject::exception>([&] { load("shortcut play char p"); }), "No such control - \"play\"");
    // "title" exists but is a layer, and onClick needs a button.
    EXPECT_EQ(errorOf<JUIObject::exception>([&] { load("psd main.psd onClick title goMenu x"); }),
              "Can't cast control \"title\" to \"Tk3D::UI::JButton\"");
}

} // namespace
} // namespace Tk3D::UI
