// Device event groups: ordering between groups, late and early registration, and changes of the
// groups made from inside a device event.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"

using namespace Tk3D;

namespace {

std::vector<std::string> g_events;

struct Recorder : ID3DDeviceNotify {
    explicit Recorder(std::string name) : name(std::move(name)) {}
    void onCreateDevice() override { g_events.push_back(name + " create"); }
    void onDestroyDevice() override { g_events.push_back(name + " destroy"); }
    void onResetDevice() override { g_events.push_back(name + " reset"); }
    void onLostDevice() override { g_events.push_back(name + " lost"); }
    std::string name;
};

using Events = std::vector<std::string>;

class DeviceGroups : public Testing::DeviceTest {
protected:
    DeviceGroups() : DeviceTest(64, 64, Testing::DeviceUse::TestOnly) {}

    void SetUp() override
    {
        DeviceTest::SetUp();
        g_events.clear();
    }
    void TearDown() override
    {
        DeviceTest::TearDown();
        unregisterDeviceNotify(&effect, DeviceGroupEffects);
        unregisterDeviceNotify(&texture, DeviceGroupResources);
    }
    Recorder effect{"fx"};
    Recorder texture{"tex"};
};

} // namespace

TEST_F(DeviceGroups, EffectsComeUpFirstAndGoDownLast)
{
    registerDeviceNotify(&texture, DeviceGroupResources);
    registerDeviceNotify(&effect, DeviceGroupEffects);
    EXPECT_TRUE(g_events.empty()); // no device yet: nothing to create

    setDevice(dev.get());
    setDeviceRestored(true);
    EXPECT_EQ(g_events, (Events{"fx create", "tex create", "fx reset", "tex reset"}));

    g_events.clear();
    setDevice(nullptr);
    EXPECT_EQ(g_events, (Events{"tex lost", "fx lost", "tex destroy", "fx destroy"}));
    EXPECT_EQ(getDevice(), nullptr);
}

TEST_F(DeviceGroups, RepeatedChangesAreIgnored)
{
    registerDeviceNotify(&texture, DeviceGroupResources);
    setDevice(dev.get());
    setDeviceRestored(true);
    g_events.clear();
    setDevice(dev.get());
    setDeviceRestored(true);
    EXPECT_TRUE(g_events.empty());
}

TEST_F(DeviceGroups, LateRegistrationCatchesUpAndEarlyLeavingCleansUp)
{
    setDevice(dev.get());
    setDeviceRestored(true);
    registerDeviceNotify(&texture, DeviceGroupResources);
    EXPECT_EQ(g_events, (Events{"tex create", "tex reset"}));
    g_events.clear();
    unregisterDeviceNotify(&texture, DeviceGroupResources);
    EXPECT_EQ(g_events, (Events{"tex lost", "tex destroy"}));
}

TEST_F(DeviceGroups, LeavingWithoutDeviceIsSilent)
{
    registerDeviceNotify(&texture, DeviceGroupResources);
    unregisterDeviceNotify(&texture, DeviceGroupResources);
    unregisterDeviceNotify(&texture, DeviceGroupResources); // not a member: nothing at all
    EXPECT_TRUE(g_events.empty());
}

TEST_F(DeviceGroups, LostAndResetAroundDeviceReset)
{
    registerDeviceNotify(&texture, DeviceGroupResources);
    registerDeviceNotify(&effect, DeviceGroupEffects);
    setDevice(dev.get());
    setDeviceRestored(true);
    g_events.clear();
    setDeviceRestored(false);
    ASSERT_EQ(dev.reset(), D3D_OK);
    setDeviceRestored(true);
    EXPECT_EQ(g_events, (Events{"tex lost", "fx lost", "fx reset", "tex reset"}));
}

namespace {

// During its reset it removes one member and adds another.
struct Meddler : Recorder {
    Meddler(ID3DDeviceNotify* victim, ID3DDeviceNotify* newcomer)
        : Recorder("meddler"), victim(victim), newcomer(newcomer)
    {
    }
    void onResetDevice() override
    {
        Recorder::onResetDevice();
        unregisterDeviceNotify(victim, DeviceGroupResources);
        registerDeviceNotify(newcomer, DeviceGroupResources);
    }
    ID3DDeviceNotify* victim;
    ID3DDeviceNotify* newcomer;
};

} // namespace

TEST_F(DeviceGroups, ChangesDuringAWalkKeepTheWalkSound)
{
    // Members sit in address order; whichever side of the meddler they land on, the victim must
    // not be reset after it left and the newcomer must be reset exactly once.
    Recorder members[4] = {Recorder("a"), Recorder("b"), Recorder("c"), Recorder("d")};
    Recorder newcomer("new");
    Meddler meddler(&members[0], &newcomer);
    for (auto& m : members)
        registerDeviceNotify(&m, DeviceGroupResources);
    registerDeviceNotify(&meddler, DeviceGroupResources);
    setDevice(dev.get());
    g_events.clear();
    setDeviceRestored(true);

    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "new reset"), 1);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "new create"), 1);
    // The victim is reset at most once, and only before it was removed (then lost, destroyed).
    const auto lost = std::find(g_events.begin(), g_events.end(), "a lost");
    ASSERT_NE(lost, g_events.end());
    EXPECT_EQ(std::find(lost, g_events.end(), "a reset"), g_events.end());

    setDevice(nullptr);
    for (auto& m : members)
        unregisterDeviceNotify(&m, DeviceGroupResources);
    unregisterDeviceNotify(&meddler, DeviceGroupResources);
    unregisterDeviceNotify(&newcomer, DeviceGroupResources);
}
