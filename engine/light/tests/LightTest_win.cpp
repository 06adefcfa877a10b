// Light nodes on a real device: values, lit nodes, the device light table and the Direct3D light
// each kind writes.
#include <cfloat>
#include <cmath>

#include "engine/light/tests/LightTestSupport_win.h"
#include "engine/scene/Group.h"
#include "engine/scene/tests/Probes.h"

using namespace Tk3D;
using Tk3D::Testing::LightDeviceTest;
using Tk3D::Testing::Watched;

namespace {

using LightNodes = LightDeviceTest;
using DeviceLightTable = LightDeviceTest;
using DeviceLightWrite = LightDeviceTest;

} // namespace

TEST_F(LightNodes, ValuesFromConstructorsAndSetters)
{
    // The arguments run ambient, diffuse, specular, position, attenuation, theta, phi, falloff.
    // The neighbouring ones differ, so two swapped in the constructor would show up below.
    JPtr<JSpotLight> spot = makeJ<JSpotLight>(CVector3f(0.1f, 0.2f, 0.3f), CVector3f(1, 0, 0), CVector3f(0, 1, 0),
                                              CVector3f(1, 2, 3), CVector3f(1, 0.5f, 0.25f), 0.3f, 0.6f, 1.5f);
    EXPECT_EQ(spot->getAmbient(), CVector3f(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(spot->getDiffuse(), CVector3f(1, 0, 0));
    EXPECT_EQ(spot->getSpecular(), CVector3f(0, 1, 0));
    EXPECT_EQ(spot->getPosition(), CVector3f(1, 2, 3));
    EXPECT_EQ(spot->getAttenuation(), CVector3f(1, 0.5f, 0.25f));
    EXPECT_FLOAT_EQ(spot->getTheta(), 0.3f);
    EXPECT_FLOAT_EQ(spot->getPhi(), 0.6f);
    EXPECT_FLOAT_EQ(spot->getFalloff(), 1.5f);
    EXPECT_EQ(spot->kind(), LightKind::Spot);

    // A bound value is shared; the copy-on-write setter then replaces it with a private one.
    JPtr<JValue<CVector3f>> shared = makeJ<JValue<CVector3f>>(CVector3f(5, 5, 5));
    spot->setDiffuseValue(shared.get());
    EXPECT_EQ(spot->getDiffuse(), CVector3f(5, 5, 5));
    spot->setDiffuse(CVector3f(2, 2, 2));
    EXPECT_EQ(shared->getValue(), CVector3f(5, 5, 5));
    EXPECT_EQ(spot->getDiffuse(), CVector3f(2, 2, 2));
}

TEST_F(LightNodes, LitNodesAreKeptOnBothSides)
{
    JPtr<JPointLight> light = pointLight();
    JPtr<JNode> node = makeJ<JNode>();
    light->addLitNode(node.get());
    // The second add is a no-op: the light still lists the node once and the node's set still
    // holds one light.
    light->addLitNode(node.get());
    EXPECT_EQ(light->litNodes(), std::vector<JNode*>{node.get()});
    EXPECT_EQ(node->lights().size(), 1u);
    EXPECT_TRUE(node->lights().contains(light.get()));

    JPtr<JNode> other = makeJ<JNode>();
    // The result is the number of entries removed, so a node that was never added gives 0 and
    // leaves the existing link alone.
    EXPECT_EQ(light->removeLitNode(other.get()), 0u);
    EXPECT_EQ(light->removeLitNode(node.get()), 1u);
    EXPECT_TRUE(node->lights().empty());
    EXPECT_TRUE(light->litNodes().empty());
}

TEST_F(LightNodes, NullLitNodeFromDataIsSkipped)
{
    JPtr<JPointLight> light = pointLight();
    // Null is ignored when adding and counts as not found when removing, so callers need no check
    // of their own.
    light->addLitNode(nullptr);
    EXPECT_TRUE(light->litNodes().empty());
    EXPECT_EQ(light->removeLitNode(nullptr), 0u);
}

TEST_F(LightNodes, DestroyedLitNodeLeavesEveryLight)
{
    JPtr<JPointLight> first = pointLight();
    JPtr<JDirectionalLight> second = directionalLight();
    JPtr<JNode> kept = makeJ<JNode>();
    JPtr<JNode> dropped = makeJ<JNode>();
    first->addLitNode(kept.get());
    first->addLitNode(dropped.get());
    second->addLitNode(dropped.get());
    // This drops the only counted reference. Lights list their nodes by plain pointer, so the
    // dying node has to take itself out of both lists or they would keep a dangling entry.
    dropped = nullptr;
    EXPECT_EQ(first->litNodes(), std::vector<JNode*>{kept.get()});
    EXPECT_TRUE(second->litNodes().empty());
    // The surviving entry must still be linked on both sides after its neighbour has gone.
    EXPECT_EQ(first->removeLitNode(kept.get()), 1u);
}

// Ownership runs one way, from node to light: the node counts a reference to the light, while the
// light only names the node. Counted references in both directions would form a cycle and neither
// object would be destroyed.
TEST_F(LightNodes, NodeHoldingTheLastReferenceGoesFirst)
{
    bool lightGone = false;
    bool nodeGone = false;
    JPtr<JNode> node = makeJ<Watched<JNode>>(&nodeGone);
    {
        // Watched raises its flag on destruction, which lets the test see the moment each object
        // goes.
        JPtr<JPointLight> light = makeJ<Watched<JPointLight>>(&lightGone, CVector3f(), CVector3f(1, 1, 1),
                                                              CVector3f(1, 1, 1), CVector3f(), CVector3f(1, 0, 0));
        light->addLitNode(node.get());
    }
    // The node's light set holds the light; destroying the node destroys the light with it.
    EXPECT_FALSE(lightGone);
    node = nullptr;
    EXPECT_TRUE(nodeGone);
    EXPECT_TRUE(lightGone);
}

TEST_F(LightNodes, CloneStartsWithoutLitNodesAndClonedNodesAddThemselves)
{
    JPtr<JPointLight> light = pointLight({1, 0.5f, 0});
    JPtr<JGroup> group = makeJ<JGroup>();
    JPtr<JNode> child = makeJ<JNode>();
    group->addChild(child.get());
    light->addLitNode(child.get());

    // Cloning the light by itself copies its values but not its links, since the nodes it lights
    // were not cloned with it.
    JPtr<JPointLight> alone = static_pointer_cast<JPointLight>(light->clone());
    EXPECT_TRUE(alone->litNodes().empty());
    EXPECT_EQ(alone->getAttenuation(), CVector3f(1, 0.5f, 0));
    alone->setAttenuation(CVector3f(2, 0, 0));
    EXPECT_EQ(light->getAttenuation(), CVector3f(1, 0.5f, 0)); // private values are copied

    CloneMap map;
    // Here the nodes are cloned, and the child's light set brings the light along. The map pairs
    // each original with its copy, which is how the test finds the new light.
    JPtr<JGroup> copy = static_pointer_cast<JGroup>(group->clone(&map));
    JNode* childCopy = copy->getChild(0);
    auto* lightCopy = static_cast<JPointLight*>(map.find(light.get()));
    ASSERT_NE(lightCopy, nullptr);
    EXPECT_NE(lightCopy, light.get());
    // The cloned child registers itself with the cloned light, so the copy names only the copied
    // child and the original light still names only the original child.
    EXPECT_EQ(lightCopy->litNodes(), std::vector<JNode*>{childCopy});
    EXPECT_TRUE(childCopy->lights().contains(lightCopy));
    EXPECT_EQ(light->litNodes(), std::vector<JNode*>{child.get()});
}

TEST_F(DeviceLightTable, ValidationTakesASlotAndInvalidationGivesItBack)
{
    JPtr<JPointLight> a = pointLight();
    JPtr<JPointLight> b = pointLight();
    EXPECT_FALSE(a->hasDeviceIndex());
    // A light gets its slot on validation, not on construction.
    a->validateIfChanged();
    b->validateIfChanged();
    ASSERT_TRUE(a->hasDeviceIndex());
    ASSERT_TRUE(b->hasDeviceIndex());
    EXPECT_NE(a->getDeviceIndex(), b->getDeviceIndex());
    EXPECT_EQ(deviceLightTable()[a->getDeviceIndex()], a.get());

    // Kept in a local, because after the invalidation below the light no longer has an index to
    // ask for.
    const unsigned freed = a->getDeviceIndex();
    a->setTransform(CMatrix::translation(1, 0, 0)); // re-binding invalidates: the slot goes back
    EXPECT_FALSE(a->hasDeviceIndex());
    EXPECT_EQ(deviceLightTable()[freed], nullptr);

    // With b still holding its own slot, the new light gets the one that a gave back rather than a
    // fresh one at the end of the table.
    JPtr<JDirectionalLight> c = directionalLight();
    c->validateIfChanged();
    EXPECT_EQ(c->getDeviceIndex(), freed); // the freed slot is reused
}

TEST_F(DeviceLightTable, SlotsFollowTheDevice)
{
    JPtr<JPointLight> light = pointLight();
    light->validateIfChanged();
    ASSERT_TRUE(light->hasDeviceIndex());
    const unsigned slot = light->getDeviceIndex();
    // Losing the device empties the light's table entry. Restoring it gives the light a slot again
    // without the test validating it, though not necessarily the same slot number.
    setDeviceRestored(false);
    EXPECT_FALSE(light->hasDeviceIndex());
    EXPECT_EQ(deviceLightTable()[slot], nullptr);
    setDeviceRestored(true);
    EXPECT_TRUE(light->hasDeviceIndex());

    // With no engine device, validation succeeds but takes no slot, so the update that follows has
    // nowhere to write.
    setDevice(nullptr);
    JPtr<JPointLight> without = pointLight();
    without->validateIfChanged();
    EXPECT_FALSE(without->hasDeviceIndex());
    without->updateDeviceLight(); // nothing to write into, no failure
}

TEST_F(DeviceLightTable, DestroyedLightLeavesTheTable)
{
    // Declared outside the block so that the table entry can be checked once the light is gone.
    // The table holds plain pointers, so a light that did not clear its entry would leave a
    // dangling one.
    unsigned slot = 0;
    {
        JPtr<JPointLight> light = pointLight();
        light->validateIfChanged();
        slot = light->getDeviceIndex();
    }
    EXPECT_EQ(deviceLightTable()[slot], nullptr);
}

TEST_F(DeviceLightWrite, PointLightAttenuationFollowsTheFrameScale)
{
    JPtr<JGroup> group = makeJ<JGroup>();
    // A distance in the light's frame is twice as long in the world. To give the same brightness
    // at the same local point, the linear term is divided by 2 (0.1 becomes 0.05) and the
    // quadratic term by 4 (0.01 becomes 0.0025). The constant term stays 1, and the position (1,
    // 2, 3) becomes (2, 4, 6).
    group->setTransform(CMatrix::scaling(2, 2, 2));
    JPtr<JPointLight> light = pointLight({1, 0.1f, 0.01f}, {0.5f, 0.6f, 0.7f});
    light->setPosition(CVector3f(1, 2, 3));
    group->addChild(light.get());
    light->updateDeviceLight();

    const D3DLIGHT9 l = deviceLight(*light);
    EXPECT_EQ(l.Type, D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(l.Attenuation0, 1.0f);
    EXPECT_NEAR(l.Attenuation1, 0.05f, 1e-6f);
    EXPECT_NEAR(l.Attenuation2, 0.0025f, 1e-7f);
    EXPECT_FLOAT_EQ(l.Position.x, 2);
    EXPECT_FLOAT_EQ(l.Position.y, 4);
    EXPECT_FLOAT_EQ(l.Position.z, 6);
    // The square root of FLT_MAX is the largest range Direct3D 9 accepts, so attenuation alone
    // limits the light's reach.
    EXPECT_FLOAT_EQ(l.Range, std::sqrt(FLT_MAX));
    EXPECT_FLOAT_EQ(l.Diffuse.g, 0.6f);
    EXPECT_FLOAT_EQ(l.Diffuse.a, 0.0f);
    EXPECT_FLOAT_EQ(l.Ambient.r, 0.1f);
}

TEST_F(DeviceLightWrite, DirectionalAndSpotLights)
{
    // Without a frame and without a camera the light's frame is the camera's own.
    JPtr<JDirectionalLight> sun = directionalLight();
    sun->updateDeviceLight();
    D3DLIGHT9 l = deviceLight(*sun);
    EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
    // A directional light shines along the +z axis of its own frame, which here is left unturned.
    EXPECT_FLOAT_EQ(l.Direction.x, 0);
    EXPECT_FLOAT_EQ(l.Direction.y, 0);
    EXPECT_FLOAT_EQ(l.Direction.z, 1);

    JPtr<JSpotLight> spot = spotLight();
    spot->setTransform(CMatrix::rotationY(1.5707964f)); // z axis turns to +x
    spot->updateDeviceLight();
    l = deviceLight(*spot);
    EXPECT_EQ(l.Type, D3DLIGHT_SPOT);
    // The angle is pi/2 rounded to a float, so its cosine is not exactly 0. The turned axis is
    // therefore compared with a tolerance.
    EXPECT_NEAR(l.Direction.x, 1, 1e-6f);
    EXPECT_NEAR(l.Direction.z, 0, 1e-6f);
    EXPECT_FLOAT_EQ(l.Theta, 0.3f);
    EXPECT_FLOAT_EQ(l.Phi, 0.6f);
    EXPECT_FLOAT_EQ(l.Falloff, 1.5f);
}

TEST_F(DeviceLightWrite, WrittenOncePerFrameAndCamera)
{
    JPtr<JPointLight> light = pointLight({1, 0, 0}, {1, 1, 1});
    light->updateDeviceLight();
    // This change comes after the light was already written in this frame. The next update is
    // skipped, so the device keeps the old red of 1 until advanceRenderFrame starts a new frame;
    // only then do red 0 and green 0.5 arrive.
    light->setDiffuse(CVector3f(0, 0.5f, 0));
    light->updateDeviceLight();
    EXPECT_FLOAT_EQ(deviceLight(*light).Diffuse.r, 1.0f);
    advanceRenderFrame();
    light->updateDeviceLight();
    EXPECT_FLOAT_EQ(deviceLight(*light).Diffuse.r, 0.0f);
    EXPECT_FLOAT_EQ(deviceLight(*light).Diffuse.g, 0.5f);
}
