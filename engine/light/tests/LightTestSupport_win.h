// A real device for the light tests, and helpers to read back what the lights gave it.
#pragma once

#include <gtest/gtest.h>

#include <d3d9.h>

#include "engine/core/Math.h"
#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/light/LightScopes.h"
#include "engine/light/Light_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ViewState.h"

namespace Tk3D::Testing {

// Gives a light test a live device whose light slots can be read back, so that checks look at what
// Direct3D holds and not at the light's own fields. The view matrix and the applied camera are
// state shared between tests. They are reset before each test and the camera is dropped again
// afterwards, because a light's device values depend on both.
class LightDeviceTest : public DeviceTest {
protected:
    LightDeviceTest() : DeviceTest(64, 48, DeviceUse::TestOnly) {}

    void SetUp() override
    {
        DeviceTest::SetUp();
        JCamera::applyViewProjection(nullptr);
        viewState().view = CMatrix();
        useAsEngineDevice();
    }
    void TearDown() override
    {
        DeviceTest::TearDown();
        JCamera::applyViewProjection(nullptr);
    }

    D3DLIGHT9 deviceLight(const JLight& light)
    {
        // Zeroed first, because a failed expectation does not stop the helper: the caller then
        // compares against zeros.
        D3DLIGHT9 l{};
        EXPECT_TRUE(light.hasDeviceIndex());
        EXPECT_EQ(dev.get()->GetLight(light.getDeviceIndex(), &l), D3D_OK);
        return l;
    }
    bool isOnInDevice(const JLight& light)
    {
        BOOL on = FALSE;
        // Without a slot there is no index to ask about, so the light counts as off.
        if (!light.hasDeviceIndex())
            return false;
        dev.get()->GetLightEnable(light.getDeviceIndex(), &on);
        return on != FALSE;
    }

    // The default attenuation (1, 0, 0) has only the constant term, so the light does not weaken
    // with distance.
    static JPtr<JPointLight> pointLight(const CVector3f& attenuation = {1, 0, 0}, const CVector3f& diffuse = {1, 1, 1})
    {
        return makeJ<JPointLight>(CVector3f(0.1f, 0.1f, 0.1f), diffuse, CVector3f(1, 1, 1), CVector3f(0, 0, 0),
                                  attenuation);
    }
    static JPtr<JDirectionalLight> directionalLight()
    {
        return makeJ<JDirectionalLight>(CVector3f(0.2f, 0.2f, 0.2f), CVector3f(1, 1, 1), CVector3f(1, 1, 1));
    }
    static JPtr<JSpotLight> spotLight()
    {
        return makeJ<JSpotLight>(CVector3f(), CVector3f(1, 1, 1), CVector3f(1, 1, 1), CVector3f(0, 0, 0),
                                 CVector3f(1, 0, 0), 0.3f, 0.6f, 1.5f);
    }
};

} // namespace Tk3D::Testing
