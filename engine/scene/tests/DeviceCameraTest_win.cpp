// Cameras on a real Direct3D 9 device: the projection reaches the device and follows the device's
// viewport record; COM values hold real device objects.
#include <gtest/gtest.h>

#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ComValue.h"
#include "engine/scene/DeviceCamera_win.h"

using namespace Tk3D;

namespace {

class DeviceCamera : public Testing::DeviceTest {
protected:
    DeviceCamera() : DeviceTest(128, 64) {}

    void SetUp() override
    {
        DeviceTest::SetUp();
        installDeviceCameraLink();
        JCamera::applyViewProjection(nullptr);
    }
    void TearDown() override
    {
        JCamera::applyViewProjection(nullptr);
        setCameraDevice(nullptr);
        DeviceTest::TearDown();
    }
    CMatrix deviceProjection()
    {
        D3DMATRIX m{};
        dev.get()->GetTransform(D3DTS_PROJECTION, &m);
        CMatrix result;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                result(r, c) = m.m[r][c];
        return result;
    }
    void setViewportSize(DWORD width, DWORD height)
    {
        viewportRecord().viewport = {0, 0, width, height, 0.0f, 1.0f};
        setViewport();
    }
};

void expectNear(const CMatrix& a, const CMatrix& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), 1e-4f) << "at " << r << "," << c;
}

} // namespace

TEST_F(DeviceCamera, ActivationSetsTheDeviceProjection)
{
    setViewportSize(128, 64);
    JPtr<JCamera> camera = makeJ<JCamera>(0.8f, 1.0f, 100.0f, 0);
    camera->setTransform(CMatrix::translation(0, 0, -10));
    camera->activate();
    expectNear(deviceProjection(), CMatrix::perspectiveFovLH(0.8f, 2.0f, 1.0f, 100.0f));
    JCamera::applyViewProjection(nullptr);
    EXPECT_TRUE(deviceProjection().isIdentity());
}

TEST_F(DeviceCamera, ViewportResizeReachesTheNextActivation)
{
    setViewportSize(128, 64);
    JPtr<JCamera> camera = makeJ<JCamera>(0.8f, 1.0f, 100.0f, 1);
    camera->activate();
    const CMatrix wide = deviceProjection();
    JCamera::applyViewProjection(nullptr);
    setViewportSize(64, 64);
    EXPECT_FALSE(camera->projectionDependency().isValid());
    camera->activate();
    const CMatrix square = deviceProjection();
    EXPECT_NEAR(square._22, wide._22 / 2, 1e-5f); // the height doubled relative to the width
    EXPECT_NEAR(square._11, wide._11, 1e-5f);     // horizontal FOV: the width stays
}

TEST_F(DeviceCamera, ComValueHoldsADeviceObject)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(dev.get()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    {
        JPtr<JComValue<IDirect3DTexture9>> value = makeJ<JComValue<IDirect3DTexture9>>(texture);
        EXPECT_EQ(value->getInterface(), texture);
        texture->AddRef();
        EXPECT_EQ(texture->Release(), 2u); // ours and the value's
    }
    EXPECT_EQ(texture->Release(), 0u);
}
