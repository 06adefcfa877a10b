// Buttons: made from a scene's hit areas and layers, their looks, the mouse capture and clicks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/tests/Probes.h"
#include "engine/ui/tests/UITestKit.h"

namespace Tk3D::UI {
namespace {

using namespace Testing;

// Screen places (x, y) of the test menu.
struct CPlace {
    float x, y;
};
// The points depend on the hit areas built in SetUp: kOff lies in none of them, kFront in both
// "back" and "front", kBack only in "back". Whoever moves an area has to check these places too.
constexpr CPlace kPlay{-0.5f, 0}, kQuit{0.5f, 0}, kOff{0, -0.8f}, kFront{0, 0.7f}, kBack{0.7f, 0.7f};

// "play" has all four pictures, "quit" an over picture that replaces the normal one and no press
// picture; "front" lies over "back".
class ButtonTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        page = addPage(root.get(), "menu");
        scene = testScene({{"play", -0.8f, -0.2f, -0.2f, 0.2f},
                           {"quit", 0.2f, -0.2f, 0.8f, 0.2f},
                           {"back", -0.9f, 0.5f, 0.9f, 0.9f},
                           {"front", -0.3f, 0.6f, 0.3f, 0.8f}},
                          {"play", "play_over", "play_press", "play_disabled", "quit", "quit_over_r", "back", "front"});
        addSceneToPage(page.get(), scene.get());
        // getNamedControl throws on a missing name, so a button that was not built ends SetUp here
        // instead of turning up as a null in a test.
        for (const char* name : {"play", "quit", "back", "front"}) {
            JPtr<JButton> b;
            page->getNamedControl(name, b);
            buttons[name] = b;
            // The hook is given the recorder's address, which stays valid because a std::map does
            // not move its elements when later names are inserted.
            b->onClick.hook(&clicks[name], &CEventRecorder::handle);
        }
    }

    // The pictures shown: normal, over, press, disabled ('-' hidden or absent).
    std::string pictures(const std::string& name)
    {
        const JButton& b = *buttons[name];
        std::string shown;
        const JNode* layers[] = {b.getNormalLayer().get(), b.getOverLayer().get(), b.getPressLayer().get(),
                                 b.getDisabledLayer().get()};
        // An absent layer is null, as the press picture of "quit" is, so the pointer is tested
        // before isVisible. Normal and press showing together give "N-P-".
        for (int i = 0; i < 4; ++i)
            shown += layers[i] && layers[i]->isVisible() ? "NOPD"[i] : '-';
        return shown;
    }
    void frameAt(CPlace p, bool left) { frame(p.x, p.y, left); }

    JPtr<JUIObject> page;
    JPtr<JScene> scene;
    std::map<std::string, JPtr<JButton>> buttons;
    std::map<std::string, CEventRecorder> clicks;
};

TEST_F(ButtonTest, BuildingKeepsThePictureOrderOfTheScene)
{
    // Each source gave way to a proxy at its place; the buttons came last, in area order.
    const std::vector<std::string> order = {"proxy play",       "play",        "proxy quit",          "quit",
                                            "proxy back",       "back",        "proxy front",         "front",
                                            "proxy play",       "play",        "proxy play_over",     "play_over",
                                            "proxy play_press", "play_press",  "proxy play_disabled", "play_disabled",
                                            "proxy quit",       "quit",        "proxy quit_over_r",   "quit_over_r",
                                            "proxy back",       "back",        "proxy front",         "front",
                                            "button play",      "button quit", "button back",         "button front"};
    // 28 entries: a proxy and its source for each of the 4 areas and 8 layers make 24, and the 4
    // buttons follow. Asserting the size first keeps order[i] inside the list in the loop below.
    ASSERT_EQ(scene->getNumChildren(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        JNode* child = scene->getChild(i);
        // Children are told apart by class. What is neither proxy nor button must be a source area
        // or picture, which stays in the scene but hidden, inactive and unpickable.
        if (auto* proxy = dynamic_cast<JOwnerVis*>(child)) {
            ASSERT_EQ(proxy->getNumChildren(), 1u);
            JNode* clone = proxy->getChild(0);
            EXPECT_EQ("proxy " + clone->name(), order[i]) << i;
            // The proxy lists the clone as its child, yet the clone's parent is the button: the
            // proxy only lends it a place in the scene's drawing order.
            EXPECT_EQ(clone->getParent(), proxy->owner.get()) << i << ": the clone belongs to its button";
            EXPECT_EQ(proxy->getMask(2), 0ul);
        } else if (auto* button = dynamic_cast<JButton*>(child)) {
            EXPECT_EQ("button " + button->name(), order[i]) << i;
        } else {
            EXPECT_EQ(child->name(), order[i]) << i;
            EXPECT_FALSE(child->isVisible()) << i;
            EXPECT_FALSE(child->isActive()) << i;
            EXPECT_EQ(child->getMask(2), 0ul) << i;
        }
    }
    const JButton& play = *buttons["play"];
    EXPECT_EQ(play.getRegion()->getParent(), &play);
    // The button holds its own region node; the area found by name in the scene is a different
    // object.
    EXPECT_NE(play.getRegion().get(), scene->getNamedNode("Pathes\\play"));
    EXPECT_EQ(play.getPressLayer()->name(), "play_press");
    EXPECT_FALSE(play.overReplacesNormal());
    const JButton& quit = *buttons["quit"];
    EXPECT_TRUE(quit.overReplacesNormal());
    EXPECT_EQ(quit.getPressLayer(), nullptr);
    EXPECT_EQ(quit.getDisabledLayer(), nullptr);
    // The page's controls: the buttons by their names, the other named nodes of the scene.
    JPtr<JNode> control;
    // The page knows this node with its group as a prefix, "Layers\\quit_over_r", while the scene
    // finds the same node by the bare name.
    page->getNamedControl("Layers\\quit_over_r", control);
    EXPECT_EQ(control.get(), scene->getNamedNode("quit_over_r"));
    EXPECT_THROW(page->getNamedControl("Layers\\absent", control), JUIObject::exception);
}

TEST_F(ButtonTest, ShowLayerChildrenAndOwnerVisibility)
{
    std::vector<std::string> log;
    JPtr<JGroup> group = makeJ<JGroup>();
    JPtr<JNode> picture = makeJ<Tk3D::Testing::ProbeNode>("picture", &log);
    // Hidden beforehand, so that the visible state checked below can only come from
    // showLayerChildren.
    picture->setVisible(false);
    group->addChild(picture.get());
    EXPECT_EQ(showLayerChildren(group.get()), group.get());
    EXPECT_TRUE(picture->isVisible());
    EXPECT_EQ(attachLayer(buttons["play"].get(), nullptr), nullptr);

    // A picture drawn through its proxy only while its button is visible.
    JPtr<JGroup> holder = makeJ<JGroup>();
    holder->addChild(picture.get());
    JPtr<JNode> clone = attachLayer(buttons["play"].get(), picture.get());
    // Two children: the new proxy at index 0 and the source picture after it.
    ASSERT_EQ(holder->getNumChildren(), 2u);
    JNode* proxy = holder->getChild(0);
    log.clear();
    proxy->render(false, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"picture:render"}));
    // The clone writes to the same log as the picture it was made from, so a second entry would
    // show that it was drawn although its button is hidden.
    buttons["play"]->setVisible(false);
    proxy->render(false, nullptr);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(clone->getParent(), buttons["play"].get());
}

// Mouse sequences over the test menu: per frame the place, the left button and the pictures of
// the watched button; then the clicks of every button.
TEST_F(ButtonTest, MouseSequences)
{
    struct CFrame {
        CPlace at;
        bool left;
        const char* pictures;
        // Runs ahead of the frame, so a change it makes, such as disabling the button, already
        // shows in the pictures expected of that same frame.
        std::function<void()> before = nullptr;
    };
    struct CCase {
        const char* what;
        const char* watched;
        std::vector<CFrame> frames;
        // A button not named here must have no click at all.
        std::map<std::string, int> clicks;
    };
    // Capture needs the mouse button to go down over the area. In the third case the hold survives
    // the way off and back ("N-P-", "N---", "N-P-"), and the release over the area clicks. In the
    // fourth the mouse button is already down on arrival, so only the over picture shows and the
    // release raises nothing.
    const std::vector<CCase> cases = {
        {"hover, press, release: one click",
         "play",
         {{kOff, false, "N---"}, {kPlay, false, "NO--"}, {kPlay, true, "N-P-"}, {kPlay, false, "NO--"}},
         {{"play", 1}}},
        {"press, move off, release: no click",
         "play",
         {{kPlay, false, "NO--"}, {kPlay, true, "N-P-"}, {kOff, true, "N---"}, {kOff, false, "N---"}},
         {}},
        {"off and back on while held: a click",
         "play",
         {{kPlay, true, "N-P-"}, {kOff, true, "N---"}, {kPlay, true, "N-P-"}, {kPlay, false, "NO--"}},
         {{"play", 1}}},
        {"pressed elsewhere and moved on: no capture",
         "play",
         {{kOff, true, "N---"}, {kPlay, true, "NO--"}, {kPlay, false, "NO--"}},
         {}},
        {"held, the button captures the mouse from the others",
         "play",
         {{kPlay, true, "N-P-"}, {kQuit, true, "N---"}, {kQuit, false, "N---"}, {kQuit, false, "N---"}},
         {}},
        {"the _over_r picture replaces the normal one", "quit", {{kOff, false, "N---"}, {kQuit, false, "-O--"}}, {}},
        {"no press picture: over while pressed",
         "quit",
         {{kQuit, false, "-O--"}, {kQuit, true, "-O--"}, {kQuit, false, "-O--"}},
         {{"quit", 1}}},
        {"disabled while held: the capture ends, no click, others take input",
         "play",
         {{kPlay, true, "N-P-"},
          {kPlay, true, "N--D", [this] { buttons["play"]->setEnabled(false); }},
          {kQuit, false, "N--D"},
          {kQuit, true, "N--D"},
          {kQuit, false, "N--D"}},
         {{"quit", 1}}},
        {"of overlapping areas only the frontmost reacts",
         "back",
         {{kFront, false, "N---"}, {kFront, true, "N---"}, {kFront, false, "N---"}, {kBack, false, "N---"}},
         {{"front", 1}}},
    };
    for (const CCase& c : cases) {
        // The cases share one set of buttons, so each needs the same start. The case that disables
        // "play" leaves it disabled, hence the enabling; the frame at kOff brings the mouse button
        // up away from every area; the recorders are cleared last, so that this frame cannot add
        // to the counts.
        for (auto& [name, button] : buttons)
            button->setEnabled(true);
        frameAt(kOff, false);
        for (auto& [name, recorder] : clicks)
            recorder.args.clear();
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            const CFrame& f = c.frames[i];
            if (f.before)
                f.before();
            frameAt(f.at, f.left);
            EXPECT_EQ(pictures(c.watched), f.pictures) << c.what << ", frame " << i;
        }
        for (auto& [name, recorder] : clicks) {
            auto expected = c.clicks.find(name);
            EXPECT_EQ(recorder.count(), expected == c.clicks.end() ? 0 : expected->second) << c.what << ": " << name;
        }
        // A held button stands on the modal stack; an entry left behind would keep the input from
        // the other buttons in the next case.
        EXPECT_TRUE(uiState().modalStack.empty()) << c.what;
    }
    // "quit" took the input after "play" was disabled while held.
    EXPECT_FALSE(buttons["play"]->captured);
}

TEST_F(ButtonTest, TheClickIsRaisedInTheReleaseFrameAfterTheLooks)
{
    JButton* play = buttons["play"].get();
    CEventRecorder& recorder = clicks["play"];
    std::string seen;
    // Runs inside the raise, so the checks see the middle of the release frame: the capture is
    // gone, the frame is stamped and the pictures are already back to hovering.
    recorder.then = [&](JNode* arg) {
        EXPECT_EQ(arg, play);
        EXPECT_EQ(play->clickFrame, uiFrameNumber());
        EXPECT_FALSE(play->captured);
        seen = pictures("play");
    };
    frameAt(kPlay, true);
    EXPECT_TRUE(play->captured);
    EXPECT_TRUE(play->pressedNow);
    EXPECT_TRUE(isModalTop(play));
    // Read before the frame runs: the number does not move on until the update is over, so it
    // equals the one that the click stamps.
    const int32_t releaseFrame = uiFrameNumber();
    frameAt(kPlay, false);
    EXPECT_EQ(recorder.count(), 1);
    EXPECT_EQ(seen, "NO--");
    EXPECT_EQ(play->clickFrame, releaseFrame);
    // The mouse button stays up, so there is no second release to click on.
    frameAt(kPlay, false);
    EXPECT_EQ(recorder.count(), 1);
}

TEST_F(ButtonTest, AModalPageBlocksTheButtonsBehindIt)
{
    JPtr<JUIObject> dialog = addHiddenPage(root.get(), "dialog");
    JUIObject::showModal("dialog");
    frameAt(kPlay, false);
    frameAt(kPlay, true);
    frameAt(kPlay, false);
    // Not even the over picture appears: the root's update leaves inputFree false while the modal
    // stack has an entry, and the dialog opens it only for its own update.
    EXPECT_EQ(pictures("play"), "N---");
    EXPECT_EQ(clicks["play"].count(), 0);
    JUIObject::modalReturn();
    frameAt(kPlay, true);
    frameAt(kPlay, false);
    EXPECT_EQ(clicks["play"].count(), 1);
}

// A modal page shown and returned while a button holds the mouse: the return takes the page, not
// the button, and the release takes the button's own entry, not the page above it.
TEST_F(ButtonTest, ModalPagesAndAHeldButton)
{
    JPtr<JUIObject> dialog = addHiddenPage(root.get(), "dialog");
    JButton* play = buttons["play"].get();
    auto& stack = uiState().modalStack;

    frameAt(kPlay, true);
    JUIObject::showModal("dialog");
    EXPECT_EQ(stack, (std::deque<JNode*>{play, dialog.get()}));
    JUIObject::modalReturn();
    EXPECT_EQ(stack, (std::deque<JNode*>{play}));
    EXPECT_FALSE(dialog->isVisible());
    // modalReturn found a page on the stack, so it did not post the quit message.
    EXPECT_TRUE(quits().empty());
    frameAt(kPlay, true);
    EXPECT_TRUE(play->captured);
    frameAt(kPlay, false);
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(clicks["play"].count(), 1);

    // Shown while held, still open after the release; the dialog takes the input from then on.
    frameAt(kPlay, true);
    JUIObject::showModal("dialog");
    frameAt(kPlay, false);
    // The button's entry leaves from underneath the dialog's: {play, dialog} becomes {dialog}.
    EXPECT_EQ(stack, (std::deque<JNode*>{dialog.get()}));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(play->captured);
    frameAt(kPlay, true);
    frameAt(kPlay, false);
    EXPECT_EQ(clicks["play"].count(), 2) << "only the release that was under way clicked";
    EXPECT_EQ(pictures("play"), "N---");

    // Disabled or moved (validated) while held under an open dialog: only its own entry goes.
    JUIObject::modalReturn();
    frameAt(kPlay, true);
    JUIObject::showModal("dialog");
    play->setEnabled(false);
    frameAt(kPlay, true);
    EXPECT_EQ(stack, (std::deque<JNode*>{dialog.get()}));
    JUIObject::modalReturn();
    play->setEnabled(true);
    // The mouse button is still down from the last frame. It has to come up first, or the next
    // frame would be no new press and would capture nothing.
    frameAt(kPlay, false);
    frameAt(kPlay, true);
    JUIObject::showModal("dialog");
    // A translation by zero leaves the button where it is; setting the transform is enough to end
    // the hold at the next frame.
    play->setTransform(CMatrix::translation(0, 0, 0));
    frameAt(kPlay, true);
    EXPECT_EQ(stack, (std::deque<JNode*>{dialog.get()}));
    EXPECT_FALSE(play->captured);
}

TEST_F(ButtonTest, HandlersThatUnhookThemselvesOrResetTheUI)
{
    JButton* play = buttons["play"].get();
    CEventRecorder once, resetter;
    // Unhooks itself in the middle of its own raise. The second click then reaches only the
    // recorder hooked in SetUp, hence 1 call against 2.
    once.then = [&](JNode*) { buttons["play"]->onClick.unhook(&once, &CEventRecorder::handle); };
    play->onClick.hook(&once, &CEventRecorder::handle);
    frameAt(kPlay, true);
    frameAt(kPlay, false);
    frameAt(kPlay, true);
    frameAt(kPlay, false);
    EXPECT_EQ(once.count(), 1);
    EXPECT_EQ(clicks["play"].count(), 2);

    // A click handler replaces the UI: the button and its page stay alive through the raise.
    resetter.then = [](JNode*) { JUIRoot::reset(true); };
    play->onClick.hook(&resetter, &CEventRecorder::handle);
    // With the test's own references gone, they cannot keep the button or its page alive while the
    // handler resets the UI. The root survives because its running update holds it until it
    // returns.
    buttons.clear();
    page = nullptr;
    scene = nullptr;
    root = nullptr;
    frameAt(kPlay, true);
    frameAt(kPlay, false);
    EXPECT_EQ(resetter.count(), 1);
    EXPECT_EQ(clicks["play"].count(), 3); // hooked before: it ran after the reset
    EXPECT_EQ(JUIRoot::getRoot(), nullptr);
    EXPECT_TRUE(uiState().modalStack.empty());
}

TEST_F(ButtonTest, EnabledValuesAndClones)
{
    JPtr<JButton> button = buttons["play"];
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(button->isEnabledShared());
    JPtr<JValue<bool>> shared = makeJ<JValue<bool>>(false);
    button->setEnabledValue(shared.get());
    EXPECT_FALSE(button->isEnabled());
    // clone() returns a temporary; the new JPtr takes its own hold before that temporary ends with
    // the statement.
    JPtr<JButton> copy(static_cast<JButton*>(button->clone().get()));
    EXPECT_TRUE(copy->isEnabledShared());
    shared->setValue(true);
    EXPECT_TRUE(copy->isEnabled()) << "a shared value stays shared";
    // The clone takes over the enabled value but not what ties the button to its scene and page:
    // no region, no normal picture, no handlers, and a clickFrame of -2 instead of a real frame's
    // stamp.
    EXPECT_EQ(copy->getRegion(), nullptr);
    EXPECT_EQ(copy->getNormalLayer(), nullptr);
    EXPECT_EQ(copy->clickFrame, -2);
    EXPECT_TRUE(copy->onClick.empty());
    EXPECT_EQ(copy->getMask(2), ~0ul);

    // The shared value went from false to true above. Disabling the button gives it a private
    // false and leaves the shared one at true, so other holders of that value are unaffected.
    button->setEnabled(false); // copy on write: the shared value stays as it was
    EXPECT_FALSE(button->isEnabledShared());
    EXPECT_TRUE(shared->getValue());
    JPtr<JButton> quit = buttons["quit"];
    quit->setEnabled(false);
    // This value is private, so the clone gets its own false, and enabling "quit" afterwards does
    // not reach it.
    JPtr<JButton> quitCopy(static_cast<JButton*>(quit->clone().get()));
    EXPECT_FALSE(quitCopy->isEnabledShared());
    EXPECT_FALSE(quitCopy->isEnabled());
    EXPECT_TRUE(quitCopy->overReplacesNormal());
    quit->setEnabled(true);
    EXPECT_FALSE(quitCopy->isEnabled()) << "a private value is copied";
}

} // namespace
} // namespace Tk3D::UI
