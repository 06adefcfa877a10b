// Cameras on a real Direct3D 9 device: the projection reaches the device and follows the device's
// viewport record; the world transform is set through the record of the frame it holds; COM values
// hold real device objects.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/WorldTransform.h"
#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ComValue.h"
#include "engine/scene/DeviceCamera_win.h"
#include "engine/scene/DeviceWorldTransform_win.h"
#include "engine/scene/Group.h"
#include "tests/support/MatrixNear.h"

using namespace Tk3D;

namespace {

using Testing::expectMatrixNear;

// Each test runs with a device made from the numbers 128 and 64, the size that setViewportSize
// also uses for the wide viewport. The tests read transforms back from the device, so they see
// what was really set and not what the engine has recorded.
class DeviceCamera : public Testing::DeviceTest {
protected:
    DeviceCamera() : DeviceTest(128, 64) {}

    void SetUp() override
    {
        DeviceTest::SetUp();
        installDeviceCameraLink();
        // With the link installed, dropping the camera also writes to the device, so this call
        // comes after installDeviceCameraLink and gives the test a known start.
        JCamera::applyViewProjection(nullptr);
    }
    void TearDown() override
    {
        // The camera is dropped while the device still exists, because this resets the projection
        // on it. Then the link's device is cleared, and after that the base class tears the device
        // down.
        JCamera::applyViewProjection(nullptr);
        setCameraDevice(nullptr);
        DeviceTest::TearDown();
    }
    CMatrix deviceTransform(D3DTRANSFORMSTATETYPE which)
    {
        D3DMATRIX m{};
        dev.get()->GetTransform(which, &m);
        CMatrix result;
        // The bytes are copied as they are, so the two matrix types must have the same size; a
        // change to CMatrix that breaks this stops the build here.
        static_assert(sizeof m == sizeof result);
        std::memcpy(static_cast<void*>(&result), &m, sizeof m);
        return result;
    }
    CMatrix deviceProjection() { return deviceTransform(D3DTS_PROJECTION); }
    // An active camera placed by `placement`.
    JPtr<JCamera> cameraAt(const CMatrix& placement)
    {
        JPtr<JCamera> camera = makeJ<JCamera>();
        camera->setTransform(placement);
        camera->activate();
        return camera;
    }
    CMatrix deviceWorld() { return deviceTransform(D3DTS_WORLD); }
    // Writes straight to the device, past the owner record. If a later read still gives the
    // scaling by 7, the call in between set nothing.
    void scribbleOnTheWorld()
    {
        const CMatrix junk = CMatrix::scaling(7, 7, 7);
        dev.get()->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&junk));
    }
    void setViewportSize(DWORD width, DWORD height)
    {
        // setViewport takes no arguments and works from the record, so the record is filled first.
        // The values are x, y, width, height and the depth range.
        viewportRecord().viewport = {0, 0, width, height, 0.0f, 1.0f};
        setViewport();
    }
};


} // namespace

TEST_F(DeviceCamera, ActivationSetsTheDeviceProjection)
{
    setViewportSize(128, 64);
    JPtr<JCamera> camera = makeJ<JCamera>(0.8f, 1.0f, 100.0f, 0);
    camera->setTransform(CMatrix::translation(0, 0, -10));
    camera->activate();
    // The aspect ratio of 2 comes from the viewport, 128 / 64, and not from the camera's
    // arguments.
    expectMatrixNear(deviceProjection(), CMatrix::perspectiveFovLH(0.8f, 2.0f, 1.0f, 100.0f));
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
    // Changing the viewport record is enough to make the camera's projection stale, before the
    // camera is activated again.
    EXPECT_FALSE(camera->projectionDependency().isValid());
    camera->activate();
    const CMatrix square = deviceProjection();
    // With a horizontal angle of 0.8, _11 is cot(0.4), about 2.365, and _22 is that times width /
    // height: about 4.73 at 128 x 64 and 2.365 at 64 x 64.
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
        // Release returns the count that remains: creation gives 1, the value adds 1, and the
        // extra AddRef is the one taken back here.
        EXPECT_EQ(texture->Release(), 2u); // ours and the value's
    }
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(DeviceCamera, AWorldMatrixOfNoFrameIsSetAndRecordedAsNone)
{
    JPtr<JCamera> camera = cameraAt(CMatrix::translation(0, 0, -5));
    // A null owner stands for world space and differs from kNoWorldTransformOwner, so the check
    // below shows that the record really changed.
    setWorldTransformOwner(nullptr);
    const CMatrix m = CMatrix::translation(1, 2, 3);
    setWorldMatrix(&m);
    EXPECT_EQ(deviceWorld(), m);
    EXPECT_EQ(getWorldTransformOwner(), kNoWorldTransformOwner);
}

TEST_F(DeviceCamera, NoWorldMatrixIsTheIdentityOfTheCamerasOwnFrame)
{
    JPtr<JCamera> camera = cameraAt(CMatrix::translation(0, 0, -5));
    scribbleOnTheWorld();
    setWorldMatrix(nullptr);
    EXPECT_EQ(deviceWorld(), CMatrix());
    EXPECT_EQ(getWorldTransformOwner(), camera->getFrameNode());
    // The camera's own frame is recorded: a node it places needs no new transform.
    scribbleOnTheWorld();
    setWorldTransformOfNode(camera.get());
    EXPECT_EQ(deviceWorld(), CMatrix::scaling(7, 7, 7));
}

TEST_F(DeviceCamera, ANodeGetsTheToCameraMatrixOfItsFrameOnceInARow)
{
    JPtr<JCamera> camera = cameraAt(CMatrix::translation(0, 0, -5));
    JPtr<JGroup> frame = makeJ<JGroup>();
    frame->setTransform(CMatrix::translation(4, 0, 0));
    JPtr<JNode> child = makeJ<JNode>(); // placed by its parent
    frame->addChild(child.get());
    // Forgets the recorded frame, so that the next call has to set the matrix.
    setWorldTransformOwner(kNoWorldTransformOwner);

    setWorldTransformOfNode(child.get());
    EXPECT_EQ(getWorldTransformOwner(), frame.get());
    // The camera stands at z = -5, so its view matrix moves by +5 in z; together with the frame's
    // x = 4 this gives (4, 0, 5).
    expectMatrixNear(deviceWorld(), CMatrix::translation(4, 0, 5)); // world x view

    scribbleOnTheWorld();
    setWorldTransformOfNode(frame.get()); // the same frame: nothing is set
    EXPECT_EQ(deviceWorld(), CMatrix::scaling(7, 7, 7));

    setWorldTransformOfNode(nullptr); // world space: the view matrix
    EXPECT_EQ(getWorldTransformOwner(), nullptr);
    EXPECT_EQ(deviceWorld(), CMatrix::translation(0, 0, 5));
}
