// The options page in the real application frame: "apply" resets the device for a vertical-sync
// change, creates it anew for a texture-detail change, leaves it for a sensitivity change, and
// restarts the sound output when the music is turned on. One application frame per process.
#include <windows.h>

#include <gtest/gtest.h>

#include "engine/app/Application_win.h"
#include "engine/device/DeviceNotify.h"
#include "engine/device/Device_win.h"
#include "engine/psd/PSDScene_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/sound/SoundSystem_win.h"
#include "engine/ui/PrevNextLine_win.h"
#include "game/menus/MenuLookups_win.h"
#include "game/menus/tests/OptionsTestPages_win.h"
#include "game/pool/World.h"
#include "game/pool/tests/EffectsRecorder.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D::UI::Testing {
namespace {

struct CSoundEvents : IDirectSoundNotify {
    void onSoundDeviceCreated() override { ++created; }
    void onSoundDeviceLost() override { ++lost; }
    int created = 0, lost = 0;
};

struct CDeviceEvents : ID3DDeviceNotify {
    void onCreateDevice() override { ++created; }
    void onDestroyDevice() override { ++destroyed; }
    void onResetDevice() override { ++restored; }
    void onLostDevice() override { ++lost; }
    int created = 0, destroyed = 0, restored = 0, lost = 0;
};

TEST(OptionsApplication, ApplyResetsOrRecreatesTheDeviceAndRestartsTheSound)
{
    CoInitialize(nullptr);
    CApplication& app = application();
    app.setWindowTitle("options test");
    app.settings.windowed = 1;
    app.settings.width = 320;
    app.settings.height = 240;
    ASSERT_EQ(app.create(nullptr), 0);
    ASSERT_NE(getDevice(), nullptr);

    TempTree files;
    writeOptionsPages(files);
    ASSERT_EQ(mountResources(files.path().c_str()), 1);
    ASSERT_EQ(mountResources(hostPathForWine(TK_MEDIA_DIR).c_str()), 1); // the sheets' effect
    installPSDSceneLoader();
    JUIRoot::load("options.ui", "ui");
    JPtr<JWorld> world = makeJ<JWorld>();
    world->device = {new CWorldDevice, {[](CWorldDevice* d) { delete d; }}};
    world->bindOptionsPages();
    Testing::CEffectsRecorder effects;
    world->setEffects(&effects);
    CWorldDevice& d = *world->device;
    JUIObject* page = lookupPage("page_options_set").get();

    // The current full-screen mode is one the adapter lists (another would be applied).
    page->fireOnShow(page);
    ASSERT_FALSE(world->displayModes.empty());
    app.settings.width = world->displayModes.back().width;
    app.settings.height = world->displayModes.back().height;
    app.settings.bitsPerPixel = world->displayModes.back().bits;

    CDeviceEvents events;
    registerDeviceNotify(&events, DeviceGroupResources);
    const CDeviceEvents start = events;
    auto apply = [&](auto change) {
        page->fireOnShow(page);
        change();
        d.applyButton->onClick.raise(d.applyButton.get());
    };

    // Only the sensitivity: neither reset nor re-creation.
    IDirect3DDevice9* device = getDevice();
    apply([&] { d.sensitivitySelector->selected = 3; });
    EXPECT_FLOAT_EQ(world->sensitivity, 3.0f / 19.0f);
    EXPECT_EQ(events.lost, start.lost);
    EXPECT_EQ(events.destroyed, start.destroyed);

    // Only the vertical sync: the device is reset and kept.
    apply([&] { d.vsyncSelector->selected = (d.vsyncSelector->selected + 1) % 3; });
    EXPECT_EQ(getDevice(), device);
    EXPECT_EQ(events.lost, start.lost + 1);
    EXPECT_EQ(events.restored, start.restored + 1);
    EXPECT_EQ(events.destroyed, start.destroyed);
    EXPECT_TRUE(isDeviceRestored());

    // Only the texture detail: the device is created anew.
    apply([&] { d.detailSelector->selected = d.detailSelector->selected == 2 ? 1 : 2; });
    EXPECT_EQ(events.destroyed, start.destroyed + 1);
    EXPECT_EQ(events.created, start.created + 1);
    EXPECT_NE(getDevice(), nullptr);
    EXPECT_TRUE(isDeviceRestored());

    // The music from 0 to a step: the sound output is made again.
    world->musicVolume = 0;
    app.applyAudioSettings();
    ASSERT_NE(getPrimarySoundBuffer(), nullptr);
    CSoundEvents sound;
    soundNotifySet().insert(&sound);
    const int32_t lostBefore = events.lost;
    apply([&] {
        EXPECT_EQ(d.musicVolumeSelector->selected, 0);
        d.musicVolumeSelector->selected = 4;
    });
    EXPECT_FLOAT_EQ(world->musicVolume, 0.2f);
    EXPECT_NE(getPrimarySoundBuffer(), nullptr);
    EXPECT_EQ(sound.lost, 1);
    EXPECT_EQ(sound.created, 1);
    EXPECT_EQ(events.lost, lostBefore); // the video is left alone
    // With a sound output, the sample of the pocket sound plays at the origin, loud.
    ASSERT_FALSE(effects.sounds.empty());
    EXPECT_EQ(effects.sounds.back().name, "Ball_Pit");
    EXPECT_EQ(effects.sounds.back().volume, 10000.0f);
    soundNotifySet().erase(&sound);

    unregisterDeviceNotify(&events, DeviceGroupResources);
    world->setEffects(nullptr);
    JUIRoot::reset(true);
    world->device.reset();
    world = nullptr;
    JWorld::releaseInstance();
    clearResourceCaches();
    PostMessageA(app.mainWindow(), WM_CLOSE, 0, 0);
    EXPECT_EQ(app.run(), 0);
}

} // namespace
} // namespace Tk3D::UI::Testing
