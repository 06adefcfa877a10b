// The game's own weather file on a real device: set before any preset was read it is read first,
// its presets inherit, and their textures load from the "sky" folder.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/scene/Node.h"
#include "engine/scenefile/SceneKindsTexture_win.h"
#include "engine/sky/SkyWeather_win.h"
#include "engine/texture/TextureValue_win.h"

using namespace Tk3D;

namespace {

// Each test gets a device, the texture scene kinds and a resource search holding just the two
// media directories, so nothing mounted by an earlier test can answer a lookup.
class GameWeather : public Testing::DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        installTextureSceneKinds();
        resetResourceSearch();
        // A failed mount ends SetUp with a fatal failure. GoogleTest then skips the test body but
        // still runs TearDown.
        ASSERT_EQ(mountResources(Testing::hostPathForWine(TK_MEDIA_DIR).c_str()), 1);
        ASSERT_EQ(mountResources(Testing::hostPathForWine(TK_GENERATED_MEDIA_DIR).c_str()), 1);
    }
    void TearDown() override
    {
        // Cached resources go before the base class tears the device down, because they may hold
        // textures made on it.
        clearResourceCaches();
        resetResourceSearch();
        DeviceTest::TearDown();
    }
};

// Null means that there is no texture object, that it is of another type, or that it has no device
// texture.
IDirect3DBaseTexture9* textureOf(const CWeatherTexture& t)
{
    auto* value = dynamic_cast<JTextureValue*>(t.get());
    return value ? value->getInterface() : nullptr;
}

} // namespace

TEST_F(GameWeather, SetWeatherReadsTheGameFileWithItsInheritanceAndTextures)
{
    CSkyWeather weather;
    auto sky = makeJ<JNode>();
    // Clears the flag first, so that a set flag afterwards can come only from setWeather.
    sky->setChanged(false);
    weather.setWeather("OVERCAST", sky.get());
    EXPECT_TRUE(sky->isChanged()) << "the sky is told to make its materials again";

    const CWeatherPresets& presets = weather.presets();
    // Clear, overcast, rain and night are all used below.
    EXPECT_GE(presets.size(), 4u);
    const CWeather& clear = *presets.find("clear");
    const CWeather& overcast = weather.current();
    EXPECT_EQ(overcast.starFactor, 2.0f);
    EXPECT_FLOAT_EQ(overcast.fogDensity, 0.0015f);
    EXPECT_EQ(overcast.sky.night, clear.sky.night) << "night colours come from the base";
    EXPECT_NE(overcast.sky.day, clear.sky.day);
    // Compares object addresses, so an equal texture loaded a second time would fail.
    EXPECT_EQ(overcast.metaballTexture.get(), clear.metaballTexture.get()) << "textures are shared";
    EXPECT_EQ(overcast.densityExponent, 0);
    EXPECT_EQ(overcast.rainBlurTime, 50);
    EXPECT_EQ(overcast.textureVariants[0], 2);

    // The textures are real textures of the device.
    for (const CWeatherTexture* t : {&clear.flatTexture, &clear.flatTextureAbove, &clear.metaballTexture})
        EXPECT_NE(textureOf(*t), nullptr);

    weather.setWeather("rain");
    const CWeather& rain = weather.current();
    EXPECT_EQ(rain.rainBlurTime, 40);
    EXPECT_NE(textureOf(rain.rainTexture), nullptr);
    EXPECT_EQ(rain.sky.day, overcast.sky.day);
    EXPECT_EQ(presets.find("night")->densityExponent, 2);

    try {
        weather.setWeather("stormy");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No such weather - \"stormy\" to set");
    }
    // 40 is the blur time of rain, set before the failed call.
    EXPECT_EQ(weather.current().rainBlurTime, 40) << "the current weather is unchanged";
}
