// The sun light and its values on a real device: the direction and colours at the zenith and on
// the horizon, the specular colour fixed at construction, the values going stale with a new sun
// angle, and clones.
#include "engine/sky/SunLight_win.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "engine/light/tests/LightTestSupport_win.h"
#include "engine/scene/ViewState.h"

using namespace Tk3D;

namespace {

constexpr float kHorizon = 1.57079637f;
const CVector3f kDaySun{1.0f, 0.9f, 0.8f}, kSunsetSun{0.9f, 0.4f, 0.1f};
const CVector3f kDaySky{0.3f, 0.35f, 0.4f}, kSunsetSky{0.2f, 0.1f, 0.1f};

// A sky whose colours go linearly from Day at the zenith to Sunset on the horizon, and that counts
// how often its state is brought up to date.
class CTestSky : public JNode, public ISunLightSky {
public:
    void setAngle(float angle)
    {
        m_angle = angle;
        m_state.invalidate();
    }

    JNode& sunLightSkyNode() override { return *this; }
    CDependentObject& sunLightDependency() override { return m_state; }
    float currentSunAngle() override { return m_angle; }
    CSunLighting currentSunLighting() override
    {
        if (!m_state.isValid())
            ++updates;
        m_state.setValid(true);
        const float t = m_angle / kHorizon;
        return {CMatrix::rotationX(kHorizon) * CMatrix::rotationZ(m_angle), kDaySun + (kSunsetSun - kDaySun) * t,
                kDaySky + (kSunsetSky - kDaySky) * t};
    }

    int updates = 0;

private:
    CDependentObject m_state{false};
    float m_angle = 0.0f;
};

using SunLight = Testing::LightDeviceTest;

void expectColour(const D3DCOLORVALUE& c, const CVector3f& expected, const char* what)
{
    EXPECT_NEAR(c.r, expected.x, 1e-5f) << what;
    EXPECT_NEAR(c.g, expected.y, 1e-5f) << what;
    EXPECT_NEAR(c.b, expected.z, 1e-5f) << what;
}

} // namespace

// The device light at the zenith and on the horizon: straight down with the Day colours, then
// along +x with the Sunset colours.
TEST_F(SunLight, FollowsTheSunAngleOnTheDevice)
{
    JPtr<CTestSky> sky = makeJ<CTestSky>();
    JPtr<JSunLight> sun = makeJ<JSunLight>(*sky);
    struct Case {
        float angle;
        CVector3f direction, sunColour, skyColour;
    };
    const Case cases[] = {{0.0f, {0, -1, 0}, kDaySun, kDaySky}, {kHorizon, {1, 0, 0}, kSunsetSun, kSunsetSky}};
    for (const Case& c : cases) {
        sky->setAngle(c.angle);
        advanceRenderFrame();
        sun->updateDeviceLight();
        const D3DLIGHT9 l = deviceLight(*sun);
        EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
        EXPECT_NEAR(l.Direction.x, c.direction.x, 1e-5f) << c.angle;
        EXPECT_NEAR(l.Direction.y, c.direction.y, 1e-5f) << c.angle;
        EXPECT_NEAR(l.Direction.z, c.direction.z, 1e-5f) << c.angle;
        expectColour(l.Diffuse, c.sunColour, "diffuse");
        expectColour(l.Specular, c.sunColour, "specular");
        expectColour(l.Ambient, c.skyColour, "ambient");
    }
}

// The specular colour is chosen once, by the angle at construction.
TEST_F(SunLight, SpecularIsSetOnceByTheAngleAtConstruction)
{
    JPtr<CTestSky> sky = makeJ<CTestSky>();
    sky->setAngle(1.5f);
    JPtr<JSunLight> late = makeJ<JSunLight>(*sky);
    sky->setAngle(-1.5f);
    JPtr<JSunLight> mirrored = makeJ<JSunLight>(*sky); // compared with its sign: still day
    sky->setAngle(0.0f);
    JPtr<JSunLight> noon = makeJ<JSunLight>(*sky);
    EXPECT_NE(late->getSpecularValue(), late->getDiffuseValue());
    EXPECT_EQ(late->getSpecular(), CVector3f(0, 0, 0));
    EXPECT_EQ(mirrored->getSpecularValue(), mirrored->getDiffuseValue());
    EXPECT_EQ(noon->getSpecularValue(), noon->getDiffuseValue());

    sky->setAngle(1.5f);
    advanceRenderFrame();
    late->updateDeviceLight();
    noon->updateDeviceLight();
    expectColour(deviceLight(*late).Specular, {0, 0, 0}, "built at 1.5");
    const CVector3f at15 = kDaySun + (kSunsetSun - kDaySun) * (1.5f / kHorizon);
    expectColour(deviceLight(*noon).Specular, at15, "built at 0");
    expectColour(deviceLight(*late).Diffuse, at15, "diffuse built at 1.5");
}

// Reading validates a value, which then follows the sky's state: a new angle makes it stale until
// it is read again; a value gone from the scene is no longer the sky's dependant.
TEST_F(SunLight, ValuesGoStaleWithANewAngle)
{
    JPtr<CTestSky> sky = makeJ<CTestSky>();
    JPtr<JSunLightDirection> direction = makeJ<JSunLightDirection>(*sky);
    JPtr<JSunLightColor> sunColour = makeJ<JSunLightColor>(*sky);
    JPtr<JSkyLightColor> skyColour = makeJ<JSkyLightColor>(*sky);
    EXPECT_FALSE(direction->isValid());
    EXPECT_NEAR(direction->getValue()(2, 1), -1.0f, 1e-6f);
    EXPECT_EQ(sunColour->getValue(), kDaySun);
    EXPECT_EQ(skyColour->getValue(), kDaySky);
    EXPECT_EQ(sky->sunLightDependency().dependants().size(), 3u);

    sky->setAngle(kHorizon);
    EXPECT_FALSE(direction->isValid());
    EXPECT_FALSE(sunColour->isValid());
    EXPECT_FALSE(skyColour->isValid());
    EXPECT_NEAR(direction->getValue()(2, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(sunColour->getValue().y, kSunsetSun.y, 1e-6f);
    EXPECT_TRUE(direction->isValid());

    skyColour = nullptr;
    EXPECT_EQ(sky->sunLightDependency().dependants().size(), 2u);
    sky->setAngle(0.0f); // walks only the living values
    EXPECT_FALSE(sunColour->isValid());
}

TEST_F(SunLight, ClonesShareTheSky)
{
    JPtr<CTestSky> sky = makeJ<CTestSky>();
    JPtr<JSunLight> sun = makeJ<JSunLight>(*sky);
    JPtr<JSceneGraphObject> copy = sun->clone();
    EXPECT_EQ(typeid(*copy), typeid(JDirectionalLight));

    JPtr<JSunLightColor> colour = makeJ<JSunLightColor>(*sky);
    JPtr<JSceneGraphObject> colourCopy = colour->clone();
    auto* typed = dynamic_cast<JSunLightColor*>(colourCopy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(&typed->sky(), static_cast<ISunLightSky*>(sky.get()));
    sky->setAngle(kHorizon);
    EXPECT_NEAR(typed->getValue().z, kSunsetSun.z, 1e-6f);
}
