// Pages: the registry and its lookups, OnShow and OnHide, submenus, the modal stack, shortcuts,
// and a UI replaced by its own handlers.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/ClassName.h"
#include "engine/ui/Actions.h"
#include "engine/ui/tests/UITestKit.h"
#include "tests/support/ErrorText.h"

namespace Tk3D::UI {
namespace {

using namespace Testing;

// Builds small trees of pages under the fixture's root and checks how they are found, shown,
// hidden and clicked. A test usually registers pages by name, calls a navigation function such as
// goMenu or showModal, runs a frame so that the updates act on it, and then looks at visibility,
// masks and the events its recorders collected. The registry of pages, the modal stack and the
// list of quits are shared by the whole UI, so the order of steps within a test matters.
class NavigationTest : public UITest {};

TEST_F(NavigationTest, TheEightLookupErrors)
{
    JPtr<JUIObject> page = addPage(root.get(), "main");
    JPtr<JNode> plain = makeJ<JNode>();
    plain->setName("label");
    page->addChild(plain.get());
    registerControl(page.get(), plain.get());
    // A name that is present but holds null is a case of its own: getNamedControl throws "is NULL"
    // for it, while findNamedControl returns false as for an absent name. The registry of pages
    // gets such an entry on the next line.
    page->controls["empty"] = nullptr;
    getControlMap()["nothing"] = nullptr;
    JPtr<JScene> scene = makeJ<JScene>();
    scene->namedNodes["Layers\\label"] = plain;

    // The class names in the messages come from className, so the expected texts are built with it
    // too. The check on "Tk3D::UI::JButton" pins its form, as otherwise a wrong name could appear
    // on both sides and still match.
    const std::string button = className(typeid(JButton));
    const std::string submenu = className(typeid(JSubMenu));
    EXPECT_EQ(button, "Tk3D::UI::JButton");
    struct CCase {
        // The lookup runs when the loop below calls this, not when the table is built. Several
        // entries capture page and scene by reference, so both must outlive the table.
        std::function<std::string()> error;
        std::string message;
    };
    const std::vector<CCase> cases = {
        {[] {
             return Tk3D::Testing::errorOf<UI::exception>([] {
                 JPtr<JUIObject> p;
                 getUIObject("absent", p);
             });
         },
         "No such uiobject - \"absent\""},
        {[] {
             return Tk3D::Testing::errorOf<UI::exception>([] {
                 JPtr<JUIObject> p;
                 getUIObject("nothing", p);
             });
         },
         "UIObject \"nothing\" is NULL"},
        {[] {
             return Tk3D::Testing::errorOf<UI::exception>([] {
                 JPtr<JSubMenu> p;
                 getUIObject("MAIN", p);
             });
         },
         "Can't cast object \"MAIN\" to \"" + submenu + "\""},
        {[&] {
             return Tk3D::Testing::errorOf<JUIObject::exception>([&] {
                 JPtr<JNode> n;
                 page->getNamedControl("absent", n);
             });
         },
         "No such control - \"absent\""},
        {[&] {
             return Tk3D::Testing::errorOf<JUIObject::exception>([&] {
                 JPtr<JNode> n;
                 page->getNamedControl("empty", n);
             });
         },
         "Control \"empty\" is NULL"},
        {[&] {
             return Tk3D::Testing::errorOf<JUIObject::exception>([&] {
                 JPtr<JButton> b;
                 page->getNamedControl("Label", b);
             });
         },
         "Can't cast control \"Label\" to \"" + button + "\""},
        {[&] {
             return Tk3D::Testing::errorOf<JUIObject::exception>([&] {
                 JPtr<JButton> b;
                 // A wrong type throws even from the find function, which returns false only when
                 // there is nothing to give. Its message says "object" where getNamedControl says
                 // "control".
                 page->findNamedControl("label", b);
             });
         },
         "Can't cast object \"label\" to \"" + button + "\""},
        {[&] {
             return Tk3D::Testing::errorOf<JScene::exception>([&] {
                 JPtr<JButton> b;
                 // The message repeats the name as the caller wrote it, not as it is stored: the
                 // node is kept under "Layers\label" and is still found, because case is ignored.
                 scene->getNamedNodeAs("layers\\LABEL", b);
             });
         },
         "Can't cast object \"layers\\LABEL\" to \"" + button + "\""},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(c.error(), c.message);

    // What the lookups find, in any case of the name; optional parts may be absent.
    JPtr<JUIObject> found;
    getUIObject("", found);
    EXPECT_EQ(found.get(), root.get());
    getUIObject("Main", found);
    EXPECT_EQ(found.get(), page.get());
    JPtr<JNode> node;
    page->getNamedControl("LABEL", node);
    EXPECT_EQ(node.get(), plain.get());
    JPtr<JButton> none;
    EXPECT_FALSE(page->findNamedControl("absent", none));
    EXPECT_FALSE(page->findNamedControl("empty", none));
    EXPECT_TRUE(page->findNamedControl("label", node));
    // The page exceptions are UI exceptions.
    EXPECT_THROW(page->getNamedControl("absent", node), UI::exception);
}

TEST_F(NavigationTest, DuplicateNamesTheLaterWinsAndDetachingTheEarlierKeepsIt)
{
    JPtr<JUIObject> page = addPage(root.get(), "main");
    JPtr<JNode> first = makeJ<JNode>(), second = makeJ<JNode>();
    first->setName("label");
    second->setName("Label");
    // "label" and "Label" are one key, since case is ignored, so registering the second node takes
    // the entry over from the first.
    for (JNode* n : {first.get(), second.get()}) {
        page->addChild(n);
        registerControl(page.get(), n);
    }
    JPtr<JNode> found;
    page->getNamedControl("label", found);
    EXPECT_EQ(found.get(), second.get());
    // Detaching a node may remove the entry only if it still points to that node. Removing by name
    // alone would lose the second node here, though it is still on the page.
    page->removeChild(first.get());
    page->getNamedControl("label", found);
    EXPECT_EQ(found.get(), second.get());
    page->removeChild(second.get());
    // The first node does not come back once the second is gone: an entry that was taken over is
    // not remembered.
    EXPECT_FALSE(page->findNamedControl("label", found));

    // Pages: the same in the registry; a page detached from its parent leaves it.
    JPtr<JUIObject> older = addPage(root.get(), "options");
    JPtr<JUIObject> newer = addPage(root.get(), "OPTIONS");
    JPtr<JUIObject> page2;
    getUIObject("options", page2);
    EXPECT_EQ(page2.get(), newer.get());
    root->removeChild(older.get());
    getUIObject("options", page2);
    EXPECT_EQ(page2.get(), newer.get());
    root->removeChild(newer.get());
    EXPECT_THROW(getUIObject("options", page2), UI::exception);
    // A page that goes away leaves the registry even when nobody detached it.
    {
        // Registered without a page and never added to a parent, so this pointer alone keeps it
        // alive. At the end of the block the page is destroyed, and that must clear its entry; the
        // registry itself does not keep a page alive.
        JPtr<JUIObject> loose = makeJ<JUIObject>();
        loose->setName("loose");
        registerControl(nullptr, loose.get());
        EXPECT_EQ(getControlMap().count("loose"), 1u);
    }
    EXPECT_EQ(getControlMap().count("loose"), 0u);
}

// Navigation as one sequence of steps on a fresh UI.
TEST_F(NavigationTest, ModalReturnsSwitchesAndTheQuitMessage)
{
    JPtr<JUIObject> main = addPage(root.get(), "main");
    JPtr<JUIObject> options = addHiddenPage(root.get(), "options");
    JPtr<JUIObject> help = addHiddenPage(root.get(), "help");
    CEventRecorder hidden;
    // Hooked before the first step, so the count at the end covers the whole sequence.
    options->onHide.hook(&hidden, &CEventRecorder::handle);
    auto depth = [] { return uiState().modalStack.size(); };

    struct CStep {
        const char* what;
        std::function<void()> act;
        std::size_t depth;
        // A running total since the start of the test, not the quits of this step alone.
        std::size_t quits;
        bool optionsShown;
        bool helpShown;
    };
    // The steps share one modal stack and must run in this order. switchModal acts as a return
    // followed by a show: on the empty stack the return asks to quit (1 to 2) and the show then
    // leaves a depth of 1. The same page may be on the stack twice, and then the first return
    // already hides it although one entry remains.
    const std::vector<CStep> steps = {
        {"modalReturn on an empty stack quits", [] { JUIObject::modalReturn(); }, 0, 1, false, false},
        {"switchModal on an empty stack quits and shows", [] { JUIObject::switchModal("options"); }, 1, 2, true, false},
        {"the same page again", [] { JUIObject::showModal("Options"); }, 2, 2, true, false},
        {"first return", [] { JUIObject::modalReturn(); }, 1, 2, false, false},
        {"second return", [] { JUIObject::modalReturn(); }, 0, 2, false, false},
        {"shown, then switched",
         [] {
             JUIObject::showModal("options");
             JUIObject::switchModal("help");
         },
         1, 2, false, true},
        {"back from help", [] { JUIObject::modalReturn(); }, 0, 2, false, false},
        {"and out", [] { JUIObject::modalReturn(); }, 0, 3, false, false},
    };
    for (const CStep& s : steps) {
        s.act();
        frame(0, 0);
        EXPECT_EQ(depth(), s.depth) << s.what;
        EXPECT_EQ(quits().size(), s.quits) << s.what;
        // Shown means all three at once: visible, active, and with a mask 2 that is not zero,
        // without which the page cannot be picked.
        EXPECT_EQ(options->isVisible() && options->isActive() && options->getMask(2) != 0, s.optionsShown) << s.what;
        EXPECT_EQ(help->isVisible() && help->isActive() && help->getMask(2) != 0, s.helpShown) << s.what;
    }
    EXPECT_EQ(quits(), (std::vector<int>{0, 0, 0}));
    // One event comes from "first return" and one from the switch to "help", which hides "options"
    // as a return would.
    EXPECT_EQ(hidden.count(), 2); // each return of a visible "options"; the second found it hidden
    EXPECT_THROW(JUIObject::showModal("absent"), UI::exception);
}

TEST_F(NavigationTest, OnShowOncePerVisibleRunAndOnHideWhenHidden)
{
    JPtr<JUIObject> page = addPage(root.get(), "main");
    CEventRecorder shown, hidden;
    page->onShow.hook(&shown, &CEventRecorder::handle);
    page->onHide.hook(&hidden, &CEventRecorder::handle);
    frame(0, 0);
    frame(0, 0);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.args[0], page.get());
    // An inactive page is not updated, and the missed frame ends its visible run. The next update
    // therefore begins a new run and raises OnShow a second time.
    page->setActive(false); // a frame without update
    frame(0, 0);
    page->setActive(true);
    frame(0, 0);
    frame(0, 0);
    EXPECT_EQ(shown.count(), 2);
    // Clears the mask in the middle of a visible run. The frame after it must leave the 0 alone,
    // because only the start of a run restores the mask.
    page->setMask(2, 0, 0, 1);
    frame(0, 0);
    EXPECT_EQ(page->getMask(2), 0ul) << "OnShow makes the page pickable again, only after a pause";

    // Updated twice in its first frame (the engine runs a replaced root again): one run.
    JPtr<JUIObject> twice = addPage(root.get(), "twice");
    CEventRecorder twiceShown;
    twice->onShow.hook(&twiceShown, &CEventRecorder::handle);
    // Two updates with no frame advance between them. A run is broken by a frame without an
    // update, so the second call must not count as a new showing.
    twice->update();
    twice->update();
    EXPECT_EQ(twiceShown.count(), 1);
    JUIObject::hideTree(page.get());
    EXPECT_EQ(hidden.count(), 1);
    // OnShow passes the page to its handlers, but OnHide passes null, so a handler for both cannot
    // rely on the argument.
    EXPECT_EQ(hidden.args[0], nullptr);
    EXPECT_EQ(page->getMask(2), 0ul);
    // hideTree goes by the page's visibility, so clearing it here is what makes the second call
    // raise nothing.
    page->setVisible(false);
    JUIObject::hideTree(page.get()); // hidden already: nothing
    EXPECT_EQ(hidden.count(), 1);
}

TEST_F(NavigationTest, GoMenuSwitchesEveryEnclosingSubmenuAndLinkedPagesFollow)
{
    // root: outer submenu [a, inner submenu [b, c]], and "extra", a page linked from c.
    JPtr<JSubMenu> outer = addPage<JSubMenu>(root.get(), "outer");
    JPtr<JUIObject> a = addPage(outer.get(), "a");
    JPtr<JSubMenu> inner = addPage<JSubMenu>(outer.get(), "inner");
    JPtr<JUIObject> b = addPage(inner.get(), "b");
    JPtr<JUIObject> c = addPage(inner.get(), "c");
    JPtr<JUIObject> extra = addPage(root.get(), "extra");
    // Links are given by name and looked up later, so a page may name one that is registered after
    // it.
    c->linkNames = {"extra"};
    CEventRecorder aHidden, aShown, cShown;
    a->onHide.hook(&aHidden, &CEventRecorder::handle);
    a->onShow.hook(&aShown, &CEventRecorder::handle);
    c->onShow.hook(&cShown, &CEventRecorder::handle);
    frame(0, 0);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(inner->isVisible());
    EXPECT_EQ(aShown.count(), 1);

    // The call climbs from c and sets each submenu on the way to the child that leads down to it:
    // c is child 1 of inner, and inner is child 1 of outer. Only the numbers change now; the
    // submenus show and hide their pages in their next update.
    JUIObject::goMenu("C");
    EXPECT_EQ(outer->currentPage, 1);
    EXPECT_EQ(inner->currentPage, 1);
    EXPECT_TRUE(a->isVisible()) << "nothing changes before the submenus' update";
    frame(0, 0);
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(a->isActive());
    EXPECT_EQ(a->getMask(2), 0ul);
    EXPECT_EQ(aHidden.count(), 1);
    EXPECT_TRUE(c->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(cShown.count(), 1);
    // The link was resolved when c was first hidden (at the first frame), so "extra" follows c.
    EXPECT_TRUE(extra->isVisible());
    // Only inner changes, from 1 to 0, as outer already points at it. Hiding c then takes the
    // linked "extra" along.
    JUIObject::goMenu("b");
    frame(0, 0);
    EXPECT_FALSE(extra->isVisible());
    EXPECT_FALSE(extra->isActive());

    // A page with no submenu above it: nothing visible changes.
    JUIObject::goMenu("extra");
    EXPECT_EQ(outer->currentPage, 1);
    // Still 0 from the step to b: being linked from c does not make "extra" a page of c's
    // submenus.
    EXPECT_EQ(inner->currentPage, 0);
    EXPECT_THROW(JUIObject::goMenu("absent"), UI::exception);
}

TEST_F(NavigationTest, LinkedPagesHidingEachOtherAndUnknownLinks)
{
    JPtr<JUIObject> a = addPage(root.get(), "a");
    JPtr<JUIObject> b = addPage(root.get(), "b");
    // The two links form a ring. The walk must stop at a page it has already hidden, or it would
    // go round without end.
    a->linkNames = {"b"};
    b->linkNames = {"a"};
    CEventRecorder aHidden, bHidden;
    a->onHide.hook(&aHidden, &CEventRecorder::handle);
    b->onHide.hook(&bHidden, &CEventRecorder::handle);
    JUIObject::hideTree(a.get()); // each hides the other once, and the walk ends
    EXPECT_EQ(aHidden.count(), 1);
    EXPECT_EQ(bHidden.count(), 1);
    EXPECT_FALSE(b->isVisible());
    // The first hide turns the names into pages and empties the list of names, so a later hide has
    // nothing left to look up.
    EXPECT_TRUE(a->linkNames.empty());
    ASSERT_EQ(a->getLinkedPages().size(), 1u);

    JPtr<JUIObject> c = addPage(root.get(), "c");
    // Setting an unknown name raises no error by itself. It surfaces when the page is hidden and
    // its links are looked up, with the same message as a direct lookup.
    c->linkNames = {"nowhere"};
    EXPECT_EQ(Tk3D::Testing::errorOf<UI::exception>([&] { JUIObject::hideTree(c.get()); }),
              "No such uiobject - \"nowhere\"");
}

TEST_F(NavigationTest, ShortcutsClickEnabledButtonsOfPagesThatTakeInput)
{
    JPtr<JUIObject> first = addPage(root.get(), "first");
    JPtr<JUIObject> second = addPage(root.get(), "second");
    JPtr<JUIObject> dialog = addHiddenPage(root.get(), "dialog");
    JPtr<JButton> play = makeJ<JButton>(), stop = makeJ<JButton>(), off = makeJ<JButton>(), ok = makeJ<JButton>();
    first->addChild(play.get());
    second->addChild(stop.get());
    first->addChild(off.get());
    dialog->addChild(ok.get());
    off->setEnabled(false);
    // The key is the typed byte as an int8_t, compared exactly: unlike page and control names,
    // shortcuts do not ignore case.
    first->shortcuts[int8_t('E')] = play.get();
    second->shortcuts[int8_t('E')] = stop.get();
    first->shortcuts[int8_t('x')] = off.get();
    dialog->shortcuts[int8_t('\r')] = ok.get();
    CEventRecorder playClicks, stopClicks, offClicks, okClicks;
    play->onClick.hook(&playClicks, &CEventRecorder::handle);
    stop->onClick.hook(&stopClicks, &CEventRecorder::handle);
    off->onClick.hook(&offClicks, &CEventRecorder::handle);
    ok->onClick.hook(&okClicks, &CEventRecorder::handle);

    struct CCase {
        const char* what;
        std::string typed;
        bool modal;
        int play, stop, off, ok;
    };
    // The columns hold the clicks in one frame, in the order play, stop, off, ok. "EE" gives 2 and
    // 2 because each typed character is handled, not just the last. In the modal case "E" reaches
    // neither page behind the dialog, while "\r" clicks its button.
    const std::vector<CCase> cases = {
        {"one character, two pages", "E", false, 1, 1, 0, 0},
        {"exact bytes: e is not E", "e", false, 0, 0, 0, 0},
        {"typed twice, clicked twice", "EE", false, 2, 2, 0, 0},
        {"a disabled button", "x", false, 0, 0, 0, 0},
        {"a page that takes no input", "\r", false, 0, 0, 0, 0},
        {"a modal page blocks those behind it", "E\r", true, 0, 0, 0, 1},
    };
    for (const CCase& c : cases) {
        for (CEventRecorder* r : {&playClicks, &stopClicks, &offClicks, &okClicks})
            r->args.clear();
        // Opened before the frame, so the dialog already takes the input of this frame. Closing it
        // at the end of the pass keeps the stack from growing into the next case.
        if (c.modal)
            JUIObject::showModal("dialog");
        frame(0, 0, false, c.typed);
        EXPECT_EQ(playClicks.count(), c.play) << c.what;
        EXPECT_EQ(stopClicks.count(), c.stop) << c.what;
        EXPECT_EQ(offClicks.count(), c.off) << c.what;
        EXPECT_EQ(okClicks.count(), c.ok) << c.what;
        if (c.modal)
            JUIObject::modalReturn();
    }
    // With the dialog closed, the pages behind it take input again. The count is 1 because the
    // last case cleared the recorders and its "E" was blocked.
    frame(0, 0, false, "E");
    ASSERT_EQ(playClicks.count(), 1);
    EXPECT_EQ(playClicks.args[0], first.get()) << "a shortcut's click names the page";
}

TEST_F(NavigationTest, ActionsNavigateByTheirTarget)
{
    JPtr<JSubMenu> menu = addPage<JSubMenu>(root.get(), "menu");
    JPtr<JUIObject> a = addPage(menu.get(), "a");
    JPtr<JUIObject> b = addPage(menu.get(), "b");
    JPtr<JUIObject> dialog = addPage(root.get(), "dialog");
    JPtr<JUIObject> other = addPage(root.get(), "other");
    JPtr<JButton> button = makeJ<JButton>();
    a->addChild(button.get());
    auto toB = makeJ<JUIObjectAction>("b");
    auto toDialog = makeJ<JUIObjectAction>("dialog");
    auto toOther = makeJ<JUIObjectAction>("other");
    auto back = makeJ<JSimpleAction>();
    a->actions = {toB, toDialog, toOther, back};

    button->onClick.hook(toB.get(), &JUIObjectAction::goMenu);
    // The target comes from the name given to the action, not from the click's argument: this call
    // passes the button, the later ones pass null. No frame runs in this test, as the current page
    // and the modal stack change within the call.
    button->fireOnClick(button.get());
    EXPECT_EQ(menu->currentPage, 1);
    // Handlers add up, so without this the next click would also run goMenu.
    button->onClick.clear();
    button->onClick.hook(toDialog.get(), &JUIObjectAction::showModal);
    button->fireOnClick(nullptr);
    EXPECT_TRUE(isModalTop(dialog.get()));
    button->onClick.clear();
    button->onClick.hook(toOther.get(), &JUIObjectAction::switchModal);
    button->fireOnClick(nullptr);
    EXPECT_TRUE(isModalTop(other.get()));
    // switchModal replaced "dialog" with "other" instead of stacking on it. With an entry to
    // return from, neither this nor the modalReturn below asks to quit.
    EXPECT_EQ(uiState().modalStack.size(), 1u);
    button->onClick.clear();
    button->onClick.hook(back.get(), &JSimpleAction::modalReturn);
    button->fireOnClick(nullptr);
    EXPECT_TRUE(uiState().modalStack.empty());
    EXPECT_TRUE(quits().empty());
}

// A layer that counts its validations (a picture makes its textures there).
class CCountedLayer : public JNode {
public:
    // Counts calls instead of setting a flag, so the test can tell a layer validated again from
    // one that kept what it had.
    void validate() override
    {
        ++validations;
        JNode::validate();
    }
    int validations = 0;
};

// The children of a page that is not shown wait for its first update or draw: the other pages of
// a submenu and the pages shown modally make nothing while hidden, and are never hovered.
TEST_F(NavigationTest, HiddenPagesValidateTheirChildrenWhenFirstShown)
{
    // root: submenu [a, b (a hit area over the whole screen)], and "popup", hidden.
    JPtr<JSubMenu> pages = addPage<JSubMenu>(root.get(), "pages");
    JPtr<JUIObject> a = addPage(pages.get(), "a");
    JPtr<JUIObject> b = addPage(pages.get(), "b");
    JPtr<JUIObject> popup = addHiddenPage(root.get(), "popup");
    std::map<JUIObject*, JPtr<CCountedLayer>> layer;
    // The counted layer sits two levels below its page, inside a group, so the wait has to hold
    // for the whole subtree and not just for direct children.
    for (JUIObject* page : {a.get(), b.get(), popup.get()}) {
        JPtr<JGroup> scene = makeJ<JGroup>();
        layer[page] = makeJ<CCountedLayer>();
        scene->addChild(layer[page].get());
        page->addChild(scene.get());
    }
    JPtr<CHitArea> everywhere = makeJ<CHitArea>(-1, -1, 1, 1);
    b->addChild(everywhere.get());

    frame(0, 0); // b is still visible in the hit search that opens the first frame
    EXPECT_EQ(layer[a]->validations, 1);
    EXPECT_EQ(layer[b]->validations, 0);
    EXPECT_EQ(layer[popup]->validations, 0);
    EXPECT_TRUE(b->childrenWaitForShow());
    EXPECT_FALSE(b->isChanged()) << "the page itself is validated";
    EXPECT_EQ(uiState().hoveredNode, nullptr) << "a page never drawn is never under the mouse";

    JUIObject::goMenu("b");
    frame(0, 0);
    EXPECT_EQ(layer[b]->validations, 1) << "at b's first update";
    EXPECT_FALSE(b->childrenWaitForShow());
    // A frame begins with its hit search, before the update that switches pages. In the frame
    // above b was not yet shown when the search ran, so the area is hovered one frame later.
    frame(0, 0);
    EXPECT_EQ(uiState().hoveredNode, everywhere.get());
    JUIObject::goMenu("a");
    frame(0, 0);
    EXPECT_EQ(layer[a]->validations, 1) << "a page shown again keeps what it made";

    // Shown between frames: its first frame's hit search validates it and finds what lies on it.
    JPtr<CHitArea> onPopup = makeJ<CHitArea>(-1, -1, 1, 1);
    popup->addChild(onPopup.get());
    JUIObject::showModal("popup");
    // showModal alone validates nothing. The work falls to the next frame, whose hit search needs
    // the children in place to find the area on them.
    EXPECT_EQ(layer[popup]->validations, 0);
    frame(0, 0);
    EXPECT_EQ(layer[popup]->validations, 1);
    EXPECT_EQ(uiState().hoveredNode, onPopup.get());
    JUIObject::modalReturn();

    // The whole UI changed (a new device, say): the shown pages validate at once, hidden ones wait
    // again; drawing a waiting page validates its children as its update does.
    root->setChanged(true);
    // Page a is the submenu's current page, so its count rises to 2 at once. Page b and the closed
    // popup stay at 1, although both were validated before.
    root->validateIfChanged();
    EXPECT_EQ(layer[a]->validations, 2);
    EXPECT_EQ(layer[b]->validations, 1);
    EXPECT_EQ(layer[popup]->validations, 1);
    EXPECT_TRUE(b->childrenWaitForShow());
    // Draws b directly, with no update before it, so the count going from 1 to 2 can only come
    // from the drawing path.
    b->render(false, nullptr);
    EXPECT_EQ(layer[b]->validations, 2);
    EXPECT_FALSE(b->isChanged() || layer[b]->isChanged());
}

// A handler that replaces the whole UI while pages and buttons of the old one are updating and
// raising: everything on the stack stays alive until its update returns (ASan checks).
TEST_F(NavigationTest, HandlersThatResetTheUIDuringARaise)
{
    struct CCase {
        const char* what;
        bool shortcut; // else OnShow of a page
    };
    for (const CCase& c : {CCase{"a shortcut's click", true}, CCase{"a page's OnShow", false}}) {
        JPtr<JUIObject> page = addPage(root.get(), "page");
        JPtr<JButton> button = makeJ<JButton>();
        page->addChild(button.get());
        // Set in both passes and typed in both. In the OnShow pass the button has no handlers, so
        // the shortcut cannot disturb the counts.
        page->shortcuts[int8_t('r')] = button.get();
        CEventRecorder resetter, later;
        resetter.then = [](JNode*) { JUIRoot::reset(true); };
        // `later` was hooked first, so it runs after the reset.
        later.then = [&](JNode* arg) { EXPECT_EQ(static_cast<JGroup*>(arg)->getNumChildren(), 1u) << c.what; };
        if (c.shortcut) {
            // Handlers run newest first, so hooking the resetter last makes it run first. `later`
            // is then called after the UI is gone, and reading the page's child count shows that
            // the page is still alive.
            button->onClick.hook(&later, &CEventRecorder::handle);
            button->onClick.hook(&resetter, &CEventRecorder::handle);
        } else {
            page->onShow.hook(&later, &CEventRecorder::handle);
            page->onShow.hook(&resetter, &CEventRecorder::handle);
        }
        // Only the current root holds the UI now.
        page = nullptr;
        button = nullptr;
        root = nullptr;
        // A plain pointer that owns nothing. With the test's own pointers dropped, the root and
        // its pages must be kept alive by the running update itself once the handler resets the
        // UI.
        JUIRoot* running = uiState().root.get();
        PointerInput& p = pointerInput();
        p.current = {};
        typedCharacters() = "r";
        running->update(); // the first update raises OnShow; the shortcut clicks
        // The rest of the frame is done by hand: the typed "r" is removed so that the next pass
        // does not see it, and the frame count moves on.
        typedCharacters().clear();
        advanceRenderFrame();
        EXPECT_EQ(resetter.count(), 1) << c.what;
        // The reset does not cut the raise short: the page and the button survive until the update
        // returns, so their remaining handler still runs, once.
        EXPECT_EQ(later.count(), 1) << c.what;
        EXPECT_EQ(JUIRoot::getRoot(), nullptr) << c.what;
        EXPECT_TRUE(getControlMap().empty()) << c.what;

        CStructuredDataText empty;
        empty.open("", 0);
        // The reset left no root, and the next pass adds its page under this one.
        root = JUIRoot::create(empty);
    }
}

} // namespace
} // namespace Tk3D::UI
