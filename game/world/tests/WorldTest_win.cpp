// The world's teardown: what release does, in order, on a world that never drew (the device
// members are absent, so every step that needs one is skipped).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/EngineFrame.h"
#include "engine/resource/ResourceSearch_win.h"
#include "game/input/ActionMap_win.h"
#include "game/pool/Game.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D {
namespace {

std::vector<std::string>& releaseLog()
{
    static std::vector<std::string> log;
    return log;
}

// A world that notes, when it is destroyed, whether it was still the engine's root.
class CLoggingWorld : public JWorld {
public:
    ~CLoggingWorld() override
    {
        releaseLog().push_back(getRootScene() ? "destroyed as root" : "destroyed after leaving the root");
    }
};

TEST(WorldReleaseTest, LeavesEngineThenEmptiesCachesWithoutWorld)
{
    releaseLog().clear();
    setResourceCacheDropper(ResourceCache::Scenes, [] { releaseLog().push_back("caches emptied"); });
    JPtr<CLoggingWorld> world = makeJ<CLoggingWorld>(); // registers itself
    ASSERT_EQ(&JWorld::instance(), world.get());
    gameTypes().push_back(nullptr);
    setRootScene(world.get());
    CLoggingWorld* raw = world.get();
    world.reset(); // the singleton and the root hold it now

    raw->tearDown();

    setResourceCacheDropper(ResourceCache::Scenes, nullptr);
    EXPECT_EQ(releaseLog(), (std::vector<std::string>{"destroyed after leaving the root", "caches emptied"}));
    EXPECT_FALSE(getRootScene());
    EXPECT_TRUE(gameTypes().empty());
    EXPECT_FALSE(isInputCaptured()) << "the input is released";
    EXPECT_EQ(getCurrentGame(), nullptr);
}

TEST(WorldReleaseTest, WorldHeldByParentLeavesIt)
{
    JPtr<JGroup> parent = makeJ<JGroup>();
    JPtr<JWorld> world = makeJ<JWorld>();
    parent->addChild(world.get());
    world->tearDown();
    EXPECT_EQ(parent->getNumChildren(), 0u);
    EXPECT_EQ(world->addRef(), 2u) << "only this test held it";
    world->release();
}

TEST(WorldReleaseTest, DeviceMembersBeforeInitialiseAreAnError)
{
    JPtr<JWorld> world = makeJ<JWorld>();
    EXPECT_THROW(worldDevice(*world), std::logic_error);
    JWorld::releaseInstance();
}

} // namespace
} // namespace Tk3D
