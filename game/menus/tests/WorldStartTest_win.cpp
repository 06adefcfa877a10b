// The world started on the device with a small data set: its tree after initialise (attached and
// listed children told apart), the one-shot sound group, and its release.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "engine/core/ClassName.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/frame/EngineFrame.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/scene/Camera.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/sound/Sound3D_win.h"
#include "engine/sound/tests/SoundTestSupport_win.h"
#include "engine/texture/tests/ImageFiles.h"
#include "game/menus/tests/WorldStartFixture_win.h"
#include "game/pool/tests/EnginePoolFixture_win.h"
#include "game/pool/tests/TestScenes.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D::Testing {
namespace {

namespace fs = std::filesystem;

// Returns the name of the child that currentPage indexes. The menu must exist and have a current
// page, since pointer and index are used unchecked.
std::string currentPageOf(const std::string& menu)
{
    JPtr<UI::JSubMenu> sub;
    UI::getUIObject(menu, sub);
    return sub->getChild(size_t(sub->currentPage))->name();
}

// Adds a text printer of the scene tree to the fixture, so one string comparison covers the order,
// depth and parents of the nodes.
class WorldStartTest : public CWorldStartFixture {
protected:
    // The subtree of `node`, one line per node indented by depth: its label (or class name), and
    // "(listed)" when it is a child whose parent is not the group listing it. A node met before is
    // named again but not entered.
    std::string dump(JNode* node, const std::map<JNode*, std::string>& labels)
    {
        std::string out;
        std::set<JNode*> seen;
        dumpNode(node, nullptr, 0, labels, seen, out);
        return out;
    }

private:
    void dumpNode(JNode* node, JGroup* lister, int depth, const std::map<JNode*, std::string>& labels,
                  std::set<JNode*>& seen, std::string& out)
    {
        auto label = labels.find(node);
        // A label from the test wins; an unlabelled node shows its class, with the six characters
        // of the namespace cut, so Tk3D::JViewport prints as JViewport.
        std::string name = label != labels.end() ? label->second : classNameOf(*node);
        if (name.starts_with("Tk3D::"))
            name.erase(0, 6);
        out += std::string(size_t(depth) * 2, ' ') + name;
        // The first node has no lister and is never marked. For the others the mark shows that a
        // group holds the node while its parent pointer says something else.
        if (lister && node->getParent() != lister)
            out += " (listed)";
        out += "\n";
        // The line is already written here, so a repeated node still shows up, without its
        // children, and groups that list each other cannot recurse forever. A label starting with
        // = also stops the descent; labels must not be empty, because front() reads the first
        // character.
        if (!seen.insert(node).second || (label != labels.end() && label->second.front() == '='))
            return;
        if (auto* group = dynamic_cast<JGroup*>(node))
            for (size_t i = 0; i < group->getNumChildren(); ++i)
                dumpNode(group->getChild(i), group, depth + 1, labels, seen, out);
    }
};

TEST_F(WorldStartTest, StartMakesWorldTheRootWithItsSceneInOrder)
{
    startWorld();
    JWorld& w = world();
    ASSERT_EQ(getRootScene().get(), &w);
    EXPECT_EQ(w.state, kStateStartMenus);
    EXPECT_FALSE(w.isChanged());
    EXPECT_EQ(gameTypes().size(), 2u);
    CWorldDevice& d = worldDevice(w);
    EXPECT_EQ(getOneShotSoundGroup(), d.oneShotSounds.get());
    EXPECT_FALSE(w.cue->isVisible()) << "the start menus hide the cue";
    EXPECT_FALSE(w.goalArrow->isVisible());
    EXPECT_NE(w.goalArrow.get(), w.goalArrow2.get());
    EXPECT_TRUE(d.sun->isLitNode(d.horizon.get()));
    EXPECT_EQ(w.camera->getFarPlane(), 2000.0f);

    // A leading = keeps the contents of the cue, pointer, arrows, ball mover and menus out of the
    // expected text, so a change inside them does not break it.
    const std::map<JNode*, std::string> labels = {
        {&w, "world"},
        {d.envMapGen.get(), "envMapGen"},
        {d.ballRoomMapGen.get(), "ballRoomMapGen"},
        {d.horizon.get(), "horizon"},
        {d.sun.get(), "sun"},
        {d.viewport.get(), "viewport"},
        {d.sceneGroup.get(), "sceneGroup"},
        {w.aidsGroup.get(), "aidsGroup"},
        {w.ballGroup.get(), "ballGroup"},
        {w.cameraGroup.get(), "cameraGroup"},
        {w.camera.get(), "camera"},
        {w.ballGroup.get(), "ballGroup"},
        {d.oneShotSounds.get(), "oneShotSounds"},
        {w.cue.get(), "=cue"},
        {w.centerPointer.get(), "=centerPointer"},
        {w.goalArrow.get(), "=goalArrow"},
        {w.goalArrow2.get(), "=goalArrow2"},
        {w.ballMover.get(), "=ballMover"},
        {UI::JUIRoot::getRoot().get(), "=uiRoot"},
    };
    // sceneGroup is entered under envMapGen, which is walked first, and so appears without
    // children under the second JViewport, its real parent. horizon appears four times but only
    // once unmarked, below the JModelGroup that also holds sun.
    EXPECT_EQ(dump(&w, labels), "world\n"
                                "  envMapGen\n"
                                "    horizon (listed)\n"
                                "    JModelGroup (listed)\n"
                                "      horizon (listed)\n"
                                "    sceneGroup (listed)\n"
                                "      aidsGroup\n"
                                "        cameraGroup\n"
                                "          camera\n"
                                "          JCamera\n"
                                "        =cue\n"
                                "        =centerPointer\n"
                                "        =goalArrow\n"
                                "        =goalArrow2\n"
                                "        =ballMover\n"
                                "      ballGroup\n"
                                "      JTableOverlays\n"
                                "      oneShotSounds\n"
                                "  ballRoomMapGen\n"
                                "  viewport\n"
                                "    JViewport\n"
                                "      JGroup\n"
                                "        horizon (listed)\n"
                                "        JModelGroup\n"
                                "          horizon\n"
                                "          sun\n"
                                "    JViewport\n"
                                "      sceneGroup\n"
                                "  =uiRoot\n");
    EXPECT_EQ(currentPageOf("startmenu"), "page_startmenu_empty");
    ASSERT_TRUE(w.pendingGame);
    EXPECT_EQ(w.pendingGame->getName(), "9ball");
    EXPECT_FALSE(w.waitNode->isVisible());

    // This counted reference keeps the group alive past shutdownWorld, so its parent can still be
    // asked for.
    const JPtr<JGroup> balls = w.ballGroup;
    shutdownWorld();
    EXPECT_FALSE(getRootScene());
    EXPECT_EQ(balls->getParent(), nullptr) << "the balls' group leaves the released scene";
    EXPECT_EQ(getOneShotSoundGroup(), nullptr);
    EXPECT_TRUE(gameTypes().empty());
}

TEST_F(WorldStartTest, TearDownPutsOutputVolumeBack)
{
    ComPtr<IDirectSound8> sound = createTestDevice();
    ASSERT_TRUE(sound) << "no sound output";
    initSoundSystem(sound.get(), testWindow(), 0, 2, 22050, 16);
    ComPtr<IDirectSoundBuffer> output = ComPtr<IDirectSoundBuffer>::attach(getPrimarySoundBuffer());
    ASSERT_TRUE(output);
    startWorld();
    // DirectSound counts volume in hundredths of a decibel: the saved value is -12 dB, and the
    // output is then set to -3 dB. Reading -1200 after the shutdown thus shows that the saved
    // value was written back.
    world().savedOutputVolume = -1200;
    output->SetVolume(-300);
    shutdownWorld();
    LONG volume = 0;
    EXPECT_EQ(output->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, -1200);
    initSoundSystem(nullptr, testWindow(), 0, 2, 22050, 16);
}

TEST_F(WorldStartTest, CueTipSpotOnTheCueBallMaterialWhileAiming)
{
    startWorld();
    startGame("9ball");
    JBall& cueBall = placeBall(0, 0, -0.5f);
    JBall& other = placeBall(1, 0, 0.5f);
    world().balls = {JPtr<JBall>(&cueBall), JPtr<JBall>(&other)};
    world().shot.cueBall = &cueBall;
    // The cast is to a reference, so a ball whose material is not a JMaterial2 throws
    // std::bad_cast instead of passing as one without a spot.
    auto tipMap = [](JBall& ball) { return dynamic_cast<JMaterial2&>(*ball.getMaterial()).getTextureMap("cueTipMap"); };
    world().state = kStateAiming;
    world().setCueTipTexture();
    EXPECT_EQ(tipMap(cueBall), worldDevice(world()).cueTipAimMap.get());
    EXPECT_EQ(tipMap(other), nullptr);
    // No setCueTipTexture call follows: setCueBall itself has to take the spot off the old ball
    // and put it on the new one.
    world().setCueBall(&other);
    EXPECT_EQ(tipMap(cueBall), nullptr);
    EXPECT_EQ(tipMap(other), worldDevice(world()).cueTipAimMap.get());
    world().setState(kStateShotRunning);
    // Outside the aiming state the same call has to take the spot away.
    world().setCueTipTexture();
    EXPECT_EQ(tipMap(other), nullptr);
    shutdownWorld();
}

TEST_F(WorldStartTest, EachGoalArrowHasItsOwnMaterial)
{
    startWorld();
    auto material = [](JNode* arrow) {
        return dynamic_cast<JScene&>(*arrow).getNamedMaterial<JSceneGraphObject>("Mtl");
    };
    JSceneGraphObject* first = material(world().goalArrow.get());
    JSceneGraphObject* second = material(world().goalArrow2.get());
    // Needed before the comparison: a null first material would count as different from a found
    // second one, and the test would pass without proving anything.
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    // Opening the same file again must give a scene with another material than the first arrow's,
    // so changing the arrow's material does not reach that scene.
    EXPECT_NE(first, openScene("goal_arrow.scn", "models")->getNamedMaterial<JSceneGraphObject>("Mtl"));
    shutdownWorld();
}

TEST_F(WorldStartTest, MissingResourceRaisesResourceError)
{
    fs::remove(fs::path(mediaRoot) / "shaders" / "traces.fx");
    // Comes after the removal, so an already loaded traces.fx cannot stand in for the deleted
    // file.
    clearResourceCaches();
    try {
        // Called directly, so the exception reaches the handler below. The test does not call
        // shutdownWorld afterwards; TearDown releases the instance.
        world().initialise();
        FAIL() << "initialise went on without traces.fx";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("traces.fx"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace Tk3D::Testing
