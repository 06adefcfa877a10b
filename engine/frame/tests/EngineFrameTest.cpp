/*
 * Tests how the root is set, updated and replaced during a frame move, and how the clock and the
 * render frame number advance. Root, clock and frame number outlive a single test, so the tests
 * compare with values read at their start and the fixture takes the root away at the end. Probe
 * nodes report back through callbacks run in their update.
 */
#include "engine/frame/EngineFrame.h"

#include <gtest/gtest.h>

#include "engine/core/Clock.h"
#include "engine/scene/Group.h"
#include "engine/scene/tests/Probes.h"

using namespace Tk3D;
using Tk3D::Testing::ProbeNode;

namespace {

class EngineFrameTest : public ::testing::Test {
protected:
    // The callbacks capture locals of a test by reference; a root left in place could run them
    // after those locals are gone.
    void TearDown() override { setRootScene(nullptr); }
};

// Counts its destruction so that tests can see when a replaced root goes.
class CountedRoot : public ProbeNode {
public:
    explicit CountedRoot(int* destroyed) : destroyed(destroyed) {}
    ~CountedRoot() override { ++*destroyed; }
    int* destroyed;
};

} // namespace

TEST_F(EngineFrameTest, SettingTheSameRootChangesNothing)
{
    JPtr<ProbeNode> root = makeJ<ProbeNode>();
    setRootScene(root.get());
    engineFrameMove(16); // clears root changed
    EXPECT_FALSE(isRootChanged());
    setRootScene(root.get());
    EXPECT_FALSE(isRootChanged());
    EXPECT_EQ(getRootScene().get(), root.get());
}

TEST_F(EngineFrameTest, FrameMoveAdvancesTheClockWithOrWithoutRoot)
{
    const uint32_t time = frameClock().time, frames = frameClock().frameCount;
    CDependentObject timer(true);
    CDependentObject::addDependant(frameClock(), &timer);
    // A step of 0 still counts as a frame and invalidates the timer; just the time stands still.
    engineFrameMove(0);
    EXPECT_EQ(frameClock().frameCount, frames + 1);
    EXPECT_EQ(frameClock().time, time);
    EXPECT_FALSE(timer.isValid());
    EXPECT_TRUE(frameClock().isValid());
    // Without this the timer would still be invalid from the first move, and the next check would
    // prove nothing.
    timer.setValid(true);
    engineFrameMove(40);
    EXPECT_FALSE(timer.isValid());
    EXPECT_EQ(frameClock().time, time + 40);
    EXPECT_EQ(currentFrameStep(), -1);
    CDependentObject::removeDependant(frameClock(), &timer);
}

TEST_F(EngineFrameTest, FrameStepIsVisibleDuringTheUpdateOnly)
{
    JPtr<ProbeNode> root = makeJ<ProbeNode>();
    int32_t seen = 0;
    root->onUpdate = [&] { seen = currentFrameStep(); };
    setRootScene(root.get());
    engineFrameMove(25);
    EXPECT_EQ(seen, 25);
    EXPECT_EQ(currentFrameStep(), -1);
    EXPECT_EQ(root->updates, 1);
}

TEST_F(EngineFrameTest, ARootReplacedDuringItsUpdateStaysAliveUntilTheUpdateReturns)
{
    int destroyed = 0;
    JPtr<CountedRoot> first = makeJ<CountedRoot>(&destroyed);
    JPtr<ProbeNode> second = makeJ<ProbeNode>();
    JPtr<ProbeNode> third = makeJ<ProbeNode>();
    CountedRoot* raw = first.get();
    raw->onUpdate = [&] {
        setRootScene(second.get()); // releases the engine's reference to the running root
        raw->label = "still here";  // the running root must still be alive
    };
    second->onUpdate = [&] {
        if (second->updates == 1)
            setRootScene(third.get());
    };
    setRootScene(first.get());
    // From here the engine holds the sole reference, so the root's end depends on engineFrameMove
    // alone.
    first.reset();
    // The update loop runs three times: first installs second, second installs third, and third
    // leaves the root unchanged, which ends the loop.
    engineFrameMove(10);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(second->updates, 1); // the replacements were updated in the same frame
    EXPECT_EQ(third->updates, 1);
    EXPECT_EQ(getRootScene().get(), third.get());
    engineFrameMove(10);
    EXPECT_EQ(third->updates, 2);
    EXPECT_EQ(second->updates, 1);
}

TEST_F(EngineFrameTest, RenderFrameNumberAndWorldTransformOwner)
{
    const uint32_t frame = renderFrameNumber();
    JPtr<JNode> n = makeJ<JNode>();
    setWorldTransformOwner(n.get());
    advanceRenderFrame();
    EXPECT_EQ(renderFrameNumber(), frame + 1);
    EXPECT_EQ(getWorldTransformOwner(), kNoWorldTransformOwner);
}
