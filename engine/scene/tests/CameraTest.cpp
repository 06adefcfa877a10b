/*
 * Checks how a camera derives its projection from field of view, planes and viewport, and how
 * activating it publishes the matrices, determinants, view volumes and listener velocity that node
 * queries use. The fixture resets device, active camera and viewport, since this state is global
 * and outlives a test. Several projection tests read, change and read again, because a dependency
 * flag can only be seen to clear once a read has set it. The activation tests place nodes,
 * activate a camera and then query through JNode, whose results are cached per frame number and
 * camera.
 */
#include "engine/scene/Camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/Group.h"
#include "engine/scene/ViewState.h"
#include "tests/support/MatrixNear.h"

using namespace Tk3D;

namespace {

using Testing::expectMatrixNear;


void expectFinite(const CMatrix& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(std::isfinite(m(r, c))) << "at " << r << "," << c;
}

// Every test runs with the in-memory device at 800 x 400 and no active camera.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device is chosen first, so that the projection reset and the viewport below act on
        // the in-memory one.
        setCameraDevice(nullptr);
        JCamera::applyViewProjection(nullptr);
        memoryCameraDevice().setViewport({0, 0, 800, 400, 0.0f, 1.0f});
    }
    void TearDown() override { JCamera::applyViewProjection(nullptr); }
};

} // namespace

TEST_F(CameraTest, ProjectionModes)
{
    const float fov = 0.8f, zn = 2.0f, zf = 100.0f;
    // Mode 0 takes the angle as vertical; the fixture's 800 x 400 viewport supplies the aspect of
    // 2.
    JPtr<JCamera> vertical = makeJ<JCamera>(fov, zn, zf, 0);
    expectMatrixNear(vertical->getProjectionMatrix(), CMatrix::perspectiveFovLH(fov, 2.0f, zn, zf));

    // Horizontal FOV with aspect 2: the width is 2 n tan(FOV/2), the height half of it.
    JPtr<JCamera> horizontal = makeJ<JCamera>(fov, zn, zf, 1);
    const CMatrix& p = horizontal->getProjectionMatrix();
    // With these numbers the width is 4 tan(0.4), about 1.69, so _11 is about 2.37 and _22 twice
    // that, 4.73.
    const float width = 2 * zn * std::tan(fov / 2);
    EXPECT_NEAR(p._11, 2 * zn / width, 1e-5f);
    EXPECT_NEAR(p._22, 2 * zn / (width / 2), 1e-5f);
    EXPECT_NEAR(p._33, zf / (zf - zn), 1e-5f);
    EXPECT_EQ(p._34, 1.0f);

    // A mode that is neither 0 nor 1 yields the identity instead of a perspective matrix.
    JPtr<JCamera> other = makeJ<JCamera>(fov, zn, zf, 7);
    EXPECT_TRUE(other->getProjectionMatrix().isIdentity());
}

TEST_F(CameraTest, ViewportResizeRecomputesTheProjection)
{
    JPtr<JCamera> camera = makeJ<JCamera>(0.8f, 1.0f, 50.0f, 0);
    expectMatrixNear(camera->getProjectionMatrix(), CMatrix::perspectiveFovLH(0.8f, 2.0f, 1.0f, 50.0f));
    memoryCameraDevice().setViewport({0, 0, 300, 300, 0.0f, 1.0f});
    // The flag is checked before the next read, which would set it again and hide whether the
    // resize cleared it.
    EXPECT_FALSE(camera->projectionDependency().isValid());
    expectMatrixNear(camera->getProjectionMatrix(), CMatrix::perspectiveFovLH(0.8f, 1.0f, 1.0f, 50.0f));
    // The read above made the projection valid again, so this second resize shows that recomputing
    // keeps the link to the viewport. The aspect goes from 1 to 400 / 100 = 4.
    memoryCameraDevice().setViewport({0, 0, 400, 100, 0.0f, 1.0f}); // and again
    expectMatrixNear(camera->getProjectionMatrix(), CMatrix::perspectiveFovLH(0.8f, 4.0f, 1.0f, 50.0f));
}

TEST_F(CameraTest, ViewportWithoutAreaGivesAFiniteProjection)
{
    // Width over height would be 0 / 0 here, and a NaN would spread through the matrix. Only
    // finiteness is required, not particular values.
    memoryCameraDevice().setViewport({0, 0, 0, 0, 0.0f, 1.0f});
    JPtr<JCamera> camera = makeJ<JCamera>();
    expectFinite(camera->getProjectionMatrix());
}

TEST_F(CameraTest, PlaneAndModeChangesRecomputeTheProjection)
{
    JPtr<JCamera> camera = makeJ<JCamera>(0.8f, 1.0f, 50.0f, 0);
    // Fills the cache. Without this read the matrix would be computed for the first time after the
    // change, and a setter that failed to invalidate would go unnoticed.
    camera->getProjectionMatrix();
    camera->setFarPlane(500.0f);
    expectMatrixNear(camera->getProjectionMatrix(), CMatrix::perspectiveFovLH(0.8f, 2.0f, 1.0f, 500.0f));
    camera->setFOVMode(5);
    EXPECT_TRUE(camera->getProjectionMatrix().isIdentity());
}

TEST_F(CameraTest, SetFOVOnAnAnimatedValueReplacesIt)
{
    JPtr<JValue<float>> animated = makeJ<JValue<float>>(0.5f);
    JPtr<JCamera> camera = makeJ<JCamera>();
    camera->setFOVValue(animated.get());
    // The default camera's planes enter here as near 3 and far 2000000; the tolerance is wider
    // than elsewhere.
    expectMatrixNear(camera->getProjectionMatrix(), CMatrix::perspectiveFovLH(0.5f, 2.0f, 3.0f, 2000000.0f), 1e-2f);
    animated->setValue(0.6f); // drives the projection while bound
    EXPECT_FALSE(camera->projectionDependency().isValid());
    // The bound value belongs to someone else, so the setter must replace it with a private
    // constant and leave the animated one at 0.6.
    camera->setFOV(1.0f);
    EXPECT_FALSE(camera->isFOVShared());
    EXPECT_EQ(animated->getValue(), 0.6f);
    // Makes the projection valid, so that the check below can tell whether the old value still
    // invalidates it.
    camera->getProjectionMatrix();
    animated->setValue(0.7f); // no longer drives it
    EXPECT_TRUE(camera->projectionDependency().isValid());
    EXPECT_EQ(camera->getFOV(), 1.0f);
}

TEST_F(CameraTest, ActivationPublishesTheViewAndCachesTheFrameChain)
{
    JPtr<JGroup> rig = makeJ<JGroup>();
    rig->setTransform(CMatrix::translation(0, 0, -10));
    JPtr<JCamera> camera = makeJ<JCamera>(0.8f, 1.0f, 100.0f, 0);
    camera->setTransform(CMatrix::rotationY(0.5f));
    rig->addChild(camera.get());
    JPtr<JNode> ball = makeJ<JNode>();
    ball->setTransform(CMatrix::translation(1, 2, 3));

    // Counted relative to this point because the fixture's own reset may already have sent
    // projections to the device.
    const int calls = memoryCameraDevice().projectionCalls();
    camera->activate();
    EXPECT_TRUE(camera->isActiveCamera());
    EXPECT_EQ(memoryCameraDevice().projectionCalls(), calls + 1);
    EXPECT_EQ(memoryCameraDevice().projection(), camera->getProjectionMatrix());

    // Vectors are rows, so the camera's own rotation comes first and the rig's translation second.
    const CMatrix cameraToWorld = CMatrix::rotationY(0.5f) * CMatrix::translation(0, 0, -10);
    expectMatrixNear(viewState().cameraToWorld, cameraToWorld);
    CMatrix view;
    ASSERT_TRUE(cameraToWorld.inverse(view));
    expectMatrixNear(viewState().view, view);
    EXPECT_NEAR(viewState().viewDeterminant, 1.0f, 1e-5f);

    // A null matrix stands for the identity: the camera's own frame needs no conversion. A null
    // node stands for world space.
    EXPECT_EQ(JNode::getToCameraMatrix(camera.get()), nullptr);
    EXPECT_EQ(JNode::getToCameraMatrix(nullptr), &viewState().view);
    expectMatrixNear(*JNode::getToCameraMatrix(rig.get()), CMatrix::translation(0, 0, -10) * view);
    // The rig is the camera's parent, so going from camera space to the rig takes just the
    // camera's local transform.
    expectMatrixNear(*JNode::getFromCameraMatrix(rig.get()), CMatrix::rotationY(0.5f));
    expectMatrixNear(*JNode::getToCameraMatrix(ball.get()), CMatrix::translation(1, 2, 3) * view);
    // Rotations and translations keep volume, hence a determinant of 1.
    EXPECT_NEAR(JNode::getToCameraDeterminant(ball.get()), 1.0f, 1e-5f);
    EXPECT_EQ(JNode::getToCameraDeterminant(camera.get()), 1.0f);

    // Activating the active camera again changes nothing.
    camera->activate();
    EXPECT_EQ(memoryCameraDevice().projectionCalls(), calls + 1);
}

TEST_F(CameraTest, ToCameraMatrixIsComputedOncePerFrameAndCamera)
{
    JPtr<JCamera> camera = makeJ<JCamera>();
    camera->setTransform(CMatrix::translation(0, 0, -5));
    camera->activate();
    JPtr<JNode> n = makeJ<JNode>();
    n->setTransform(CMatrix::translation(1, 0, 0));
    const CMatrix first = *JNode::getToCameraMatrix(n.get());
    // Changing the transform does not drop the cached matrix; it is stamped with the frame number,
    // so the old result holds until the number advances.
    n->setTransform(CMatrix::translation(2, 0, 0)); // in place: the cache stays for this frame
    EXPECT_EQ(*JNode::getToCameraMatrix(n.get()), first);
    advanceRenderFrame();
    // The node at x = 2, z = 0 seen from a camera at z = -5 lies at z = 0 + 5.
    expectMatrixNear(*JNode::getToCameraMatrix(n.get()), CMatrix::translation(2, 0, 5));

    JPtr<JCamera> other = makeJ<JCamera>();
    other->setTransform(CMatrix::translation(0, 0, -9));
    n->setTransform(CMatrix::translation(3, 0, 0));
    // The frame number has not advanced since the last query, so only the change of camera can
    // make the cache stale. The new distance is 0 + 9.
    other->activate(); // another camera: recomputed in the same frame
    expectMatrixNear(*JNode::getToCameraMatrix(n.get()), CMatrix::translation(3, 0, 9));
}

TEST_F(CameraTest, ZeroScaleGivesFiniteMatricesAndDeterminants)
{
    JPtr<JCamera> camera = makeJ<JCamera>();
    camera->setTransform(CMatrix::translation(0, 0, -5));
    camera->activate();
    JPtr<JNode> flat = makeJ<JNode>();
    flat->setTransform(CMatrix::scaling(0, 0, 0));
    // A matrix scaled to zero has no inverse, so the from-camera matrix below is checked only for
    // being finite.
    EXPECT_EQ(JNode::getToCameraDeterminant(flat.get()), 0.0f);
    expectFinite(*JNode::getFromCameraMatrix(flat.get()));

    // A camera under a node scaled to zero: its whole view collapses, but stays finite.
    JPtr<JGroup> squashed = makeJ<JGroup>();
    // One zero axis is enough: the camera-to-world determinant is 0 x 1 x 1 = 0. The published
    // view determinant must then be 0, not the infinity that 1 / 0 would give.
    squashed->setTransform(CMatrix::scaling(0, 1, 1));
    JPtr<JCamera> inside = makeJ<JCamera>();
    inside->setTransform(CMatrix());
    squashed->addChild(inside.get());
    inside->activate();
    EXPECT_EQ(viewState().viewDeterminant, 0.0f);
    expectFinite(viewState().view);
    expectFinite(*JNode::getToCameraMatrix(squashed.get()));
    EXPECT_TRUE(std::isfinite(JNode::getToCameraDeterminant(squashed.get())));
}

TEST_F(CameraTest, DeterminantsAreThoseOfTheToCameraMatrices)
{
    JPtr<JGroup> big = makeJ<JGroup>();
    // Scaling three axes by 2 multiplies volume by 8, which is where the 1/8 of the view comes
    // from. For big itself the two cancel: 8 x 1/8 = 1.
    big->setTransform(CMatrix::scaling(2, 2, 2));
    JPtr<JCamera> camera = makeJ<JCamera>();
    camera->setTransform(CMatrix::translation(0, 0, -5));
    big->addChild(camera.get());
    camera->activate();
    // Camera to world scales by 2: the view matrix (world to camera) by 1/2.
    EXPECT_NEAR(viewState().viewDeterminant, 1.0f / 8, 1e-6f);
    EXPECT_NEAR(JNode::getToCameraDeterminant(nullptr), 1.0f / 8, 1e-6f);
    EXPECT_NEAR(JNode::getToCameraDeterminant(big.get()), 1.0f, 1e-6f); // big's frame is scaled like the world
    JPtr<JNode> small = makeJ<JNode>();
    small->setTransform(CMatrix::scaling(4, 1, 1));
    // Only one axis is stretched, so the node contributes 4 and the view 1/8, together 0.5.
    EXPECT_NEAR(JNode::getToCameraDeterminant(small.get()), 4.0f / 8, 1e-6f);
    // Makes the cached entries stale, so the next query computes the determinant anew and must
    // agree with the earlier result.
    advanceRenderFrame();
    EXPECT_NEAR(JNode::getToCameraDeterminant(big.get()), 1.0f, 1e-6f); // recomputed the same way
}

TEST_F(CameraTest, ViewPolytopesFollowTheCamera)
{
    JPtr<JCamera> camera = makeJ<JCamera>(0.8f, 1.0f, 100.0f, 0);
    camera->setTransform(CMatrix::translation(0, 0, -10)); // looks along +z from z = -10
    camera->activate();
    JBoundingPolytope* world = JNode::getViewPolytope(nullptr);
    // Mask 0x3F selects all six planes. Seen from z = -10 the box lies 9 to 11 units ahead,
    // between the near plane at 1 and the far plane at 100.
    EXPECT_TRUE(world->testBox(CBoundingBoxf({-1, -1, -1}, {1, 1, 1}), 0x3F));
    EXPECT_FALSE(world->testBox(CBoundingBoxf({-1, -1, -30}, {1, 1, -20}), 0x3F)); // behind
    JBoundingPolytope* cameraSpace = JNode::getViewPolytope(camera.get());
    EXPECT_TRUE(cameraSpace->testBox(CBoundingBoxf({-1, -1, 9}, {1, 1, 11}), 0x3F));

    JPtr<JNode> moved = makeJ<JNode>();
    // In this node's space the camera sits at z = -10 - 50 = -60, so the box from -51 to -49 is
    // again 9 to 11 units ahead, while -75 to -65 lies behind.
    moved->setTransform(CMatrix::translation(0, 0, 50)); // the view volume seen from 60 units ahead
    JBoundingPolytope* local = JNode::getViewPolytope(moved.get());
    EXPECT_TRUE(local->testBox(CBoundingBoxf({-1, -1, -51}, {1, 1, -49}), 0x3F));
    EXPECT_FALSE(local->testBox(CBoundingBoxf({-1, -1, -75}, {1, 1, -65}), 0x3F)); // behind the camera
}

TEST_F(CameraTest, ApplyingNoCameraKeepsTheWorldPolytope)
{
    JPtr<JCamera> camera = makeJ<JCamera>();
    camera->setTransform(CMatrix::translation(0, 0, -10));
    camera->activate();
    // A copy, not a reference: comparing the polytope's planes with themselves later would prove
    // nothing.
    const auto planes = JNode::getViewPolytope(nullptr)->planes();
    JCamera::applyViewProjection(nullptr);
    EXPECT_EQ(activeCamera(), nullptr);
    EXPECT_TRUE(memoryCameraDevice().projection().isIdentity());
    EXPECT_EQ(viewState().worldSpacePolytope->planes(), planes);
    // Without a camera, world space is camera space: queries get the clip-space volume.
    EXPECT_EQ(JNode::getViewPolytope(nullptr), viewState().cameraSpacePolytope.get());
}

TEST_F(CameraTest, ListenerVelocityIsTheWorldSeenFromTheCamera)
{
    JPtr<JGroup> car = makeJ<JGroup>();
    car->setTransform(CMatrix());
    car->setVelocity({0, 0, 3});
    JPtr<JCamera> camera = makeJ<JCamera>();
    camera->setTransform(CMatrix());
    car->addChild(camera.get());
    camera->activate();
    // The camera rides on the car and inherits its velocity of +3 along z, so the world appears to
    // move at -3. The car is at rest relative to the camera, which gives zero below.
    EXPECT_EQ(viewState().listenerVelocity, CVector3f(0, 0, -3));
    EXPECT_EQ(car->getCameraSpaceVelocity(), CVector3f());
}

TEST_F(CameraTest, CloneSharesOrCopiesThePlanes)
{
    JPtr<JValue<float>> fov = makeJ<JValue<float>>(0.4f);
    JPtr<JCamera> camera = makeJ<JCamera>(0.8f, 1.0f, 10.0f, 1);
    camera->setFOVValue(fov.get());
    JPtr<JCamera> copy = static_pointer_cast<JCamera>(camera->clone());
    // The bound field of view is shared, so the copy refers to the very same object, while the
    // near plane is compared by value.
    EXPECT_EQ(copy->getFOVValue(), fov.get());
    EXPECT_EQ(copy->getNearPlane(), 1.0f);
    EXPECT_EQ(copy->getFOVMode(), 1u);
    // The copy starts without a valid projection and computes its own on the first read.
    EXPECT_FALSE(copy->projectionDependency().isValid());
}

TEST_F(CameraTest, DestroyedActiveCameraIsNoLongerActive)
{
    {
        // The handle in this scope is the camera's owner; the view state keeps only a raw pointer,
        // which would dangle if destruction did not clear it.
        JPtr<JCamera> camera = makeJ<JCamera>();
        camera->activate();
    }
    EXPECT_EQ(activeCamera(), nullptr);
    EXPECT_EQ(JNode::getToCameraMatrix(nullptr), nullptr); // no camera: world space is camera space
}
