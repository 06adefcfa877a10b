// Light scopes on a real device: which lights are switched on where, the switches between scopes,
// the effect light arrays and the light totals.
#include <cmath>
#include <vector>

#include "engine/core/RenderStats.h"
#include "engine/light/tests/LightTestSupport_win.h"
#include "engine/render/OrderSorter.h"
#include "engine/scene/Group.h"

using namespace Tk3D;
using Tk3D::Testing::LightDeviceTest;

namespace {

// A drawable that records which lights reach it, through the effect path when rendered with a
// render context and through the fixed-function path otherwise.
class CProbe : public JNode {
public:
    TK3D_SCENE_CLONE(CProbe)
    CProbe() = default;
    // The list of seen lights is not copied, so a clone starts with an empty one.
    CProbe(const CProbe& source, CloneMap* map) : JNode(source, map) {}
    void render(bool, IRenderContext* context) override
    {
        if (context) {
            // The push comes first because it builds the node's effective light set, which the
            // next call then switches on in the device. The pop closes the scope but leaves the
            // device lights as they are.
            pushLightScope(this);
            applyDeviceLightScope(this);
            seen = enabledDeviceLights();
            popLightScope(this);
        } else {
            // This path undoes its own switching: the lights must be read before the disable call,
            // which returns the device to the state before the enable call.
            enableDeviceLights(this);
            prepareDeviceLights(this);
            seen = enabledDeviceLights();
            disableDeviceLights(this);
        }
    }
    std::vector<JLight*> seen;
};

class LightScopes : public LightDeviceTest {
protected:
    void TearDown() override
    {
        // Leave no scope behind for the next test.
        JPtr<JNode> outside = makeJ<JNode>();
        // The device scope outlives a single test. Applying a node without lights switches off
        // whatever is still on, and this happens before the base class tears down its part.
        applyDeviceLightScope(outside.get());
        LightDeviceTest::TearDown();
    }

    // Adds the lights in list order, which the expected vectors below depend on. The returned
    // pointer is the node's only owner, as lights do not keep their lit nodes alive.
    JPtr<JNode> litNode(std::initializer_list<JLight*> lights)
    {
        JPtr<JNode> node = makeJ<JNode>();
        for (JLight* light : lights)
            light->addLitNode(node.get());
        return node;
    }
};

using EffectLightArrays = LightScopes;
using LightTotals = LightScopes;

// Lets a braced list be used inside the test macros, where the preprocessor would otherwise split
// it at its commas.
std::vector<JLight*> lights(std::initializer_list<JLight*> list)
{
    return list;
}

} // namespace

TEST_F(LightScopes, SwitchingScopesTogglesOnlyTheLightsThatDiffer)
{
    JPtr<JPointLight> a = pointLight(), b = pointLight(), c = pointLight();
    JPtr<JNode> first = litNode({a.get(), b.get()});
    JPtr<JNode> second = litNode({b.get(), c.get()});

    pushLightScope(first.get());
    applyDeviceLightScope(first.get());
    // The scope is closed before the checks, which shows that the device keeps its lights after
    // the pop until another scope is applied.
    popLightScope(first.get());
    EXPECT_EQ(enabledDeviceLights(), lights({a.get(), b.get()}));
    EXPECT_TRUE(isOnInDevice(*a));
    EXPECT_TRUE(isOnInDevice(*b));
    EXPECT_FALSE(isOnInDevice(*c));
    EXPECT_EQ(currentDeviceScope(), first.get());

    // Switch B off behind the engine's back: a switch that leaves B alone leaves it off.
    dev.get()->LightEnable(b->getDeviceIndex(), FALSE);
    // Going from {a, b} to {b, c} must switch a off and c on and make no device call for b.
    pushLightScope(second.get());
    applyDeviceLightScope(second.get());
    popLightScope(second.get());
    EXPECT_FALSE(isOnInDevice(*a));
    EXPECT_FALSE(isOnInDevice(*b));
    EXPECT_TRUE(isOnInDevice(*c));
    EXPECT_FALSE(a->isDeviceEnabled());
    // The engine's own flag for b still says on, although the device was switched off directly.
    // The flag and the device agree only while all switching goes through the engine.
    EXPECT_TRUE(b->isDeviceEnabled());
    EXPECT_TRUE(c->isDeviceEnabled());
    EXPECT_EQ(enabledDeviceLights(), lights({b.get(), c.get()}));
    EXPECT_EQ(currentDeviceScope(), second.get());
}

TEST_F(LightScopes, LightOnAGroupAndItsChildIsOffInTheChild)
{
    // group (L, M) > { probeInGroup, child (L) > probeInChild }, on both render paths.
    JPtr<JPointLight> l = pointLight(), m = pointLight();
    JPtr<JGroup> group = makeJ<JGroup>();
    JPtr<JGroup> child = makeJ<JGroup>();
    JPtr<CProbe> inGroup = makeJ<CProbe>(), inChild = makeJ<CProbe>();
    group->addChild(inGroup.get());
    group->addChild(child.get());
    child->addChild(inChild.get());
    l->addLitNode(group.get());
    m->addLitNode(group.get());
    l->addLitNode(child.get());

    // A light that is set on a node and also on its enclosing scope cancels out: {l, m} combined
    // with the child's {l} leaves {m}.
    COrderSorter context;
    group->render(false, &context);
    EXPECT_EQ(inGroup->seen, lights({l.get(), m.get()}));
    EXPECT_EQ(inChild->seen, lights({m.get()}));
    // The group and its child have closed their scopes again, so pushes and pops balanced during
    // the render.
    EXPECT_EQ(currentLightScope(), nullptr);

    // Fixed-function path: the child's entry switches L off again, the exits restore everything.
    applyDeviceLightScope(makeJ<JNode>().get());
    // The fixed-function path toggles lights relative to what is already on, so the expected sets
    // hold only when it starts with none.
    ASSERT_TRUE(enabledDeviceLights().empty());
    group->render(false, nullptr);
    EXPECT_EQ(inGroup->seen, lights({l.get(), m.get()}));
    EXPECT_EQ(inChild->seen, lights({m.get()}));
    EXPECT_TRUE(enabledDeviceLights().empty());
    EXPECT_FALSE(isOnInDevice(*l));
    EXPECT_FALSE(isOnInDevice(*m));
}

TEST_F(LightScopes, NestedEntryBuildsTheSetOnce)
{
    JPtr<JPointLight> a = pointLight(), b = pointLight();
    JPtr<JNode> outer = litNode({a.get()});
    JPtr<JNode> node = litNode({b.get()});
    pushLightScope(outer.get());
    pushLightScope(node.get());
    // The node's own lights come first, then those inherited from the enclosing scope.
    EXPECT_EQ(node->lightScope().effectiveLights, (std::vector<JNode*>{b.get(), a.get()}));
    // The node now holds a as well. If the next push rebuilt the set, a would cancel against the
    // outer scope's a and only b would remain.
    a->addLitNode(node.get());
    pushLightScope(node.get()); // already open: only the nesting grows
    EXPECT_EQ(node->lightScope().nesting, 2u);
    EXPECT_EQ(node->lightScope().effectiveLights, (std::vector<JNode*>{b.get(), a.get()}));
    // Nesting drops from 2 to 1, so the node stays the current scope until the second pop.
    popLightScope(node.get());
    EXPECT_EQ(currentLightScope(), node.get());
    popLightScope(node.get());
    EXPECT_EQ(currentLightScope(), outer.get());
    popLightScope(outer.get());
    EXPECT_EQ(currentLightScope(), nullptr);
    popLightScope(outer.get()); // an unmatched exit changes nothing
    EXPECT_EQ(outer->lightScope().nesting, 0u);
}

TEST_F(LightScopes, NodeWithoutLightsUsesTheEnclosingScope)
{
    JPtr<JPointLight> a = pointLight();
    JPtr<JNode> outer = litNode({a.get()});
    JPtr<JNode> plain = makeJ<JNode>();
    pushLightScope(outer.get());
    pushLightScope(plain.get());
    // A node without lights of its own builds no set but refers to the enclosing scope's node, so
    // applying it puts the outer node's lights in the device.
    EXPECT_EQ(plain->lightScope().scopeNode, outer.get());
    applyDeviceLightScope(plain.get());
    EXPECT_EQ(enabledDeviceLights(), lights({a.get()}));
    popLightScope(plain.get());
    popLightScope(outer.get());
}

TEST_F(LightScopes, PrepareWritesTheLightsAndKeepsTheLargestCount)
{
    // The statistics are shared, so a count left by an earlier test would hide the one measured
    // here.
    renderStats().reset();
    // This helper takes the attenuation first and the diffuse colour second, as the blue value of
    // 0.75 below confirms. The helper of the same name in the light arithmetic tests has them the
    // other way round.
    JPtr<JPointLight> a = pointLight({1, 0, 0}, {0.25f, 0.5f, 0.75f}), b = pointLight();
    JPtr<JNode> node = litNode({a.get(), b.get()});
    enableDeviceLights(node.get());
    prepareDeviceLights(node.get());
    EXPECT_EQ(renderStats().deviceLights, 2);
    EXPECT_FLOAT_EQ(deviceLight(*a).Diffuse.b, 0.75f);
    EXPECT_TRUE(isOnInDevice(*a));
    disableDeviceLights(node.get());
    EXPECT_TRUE(enabledDeviceLights().empty());
    EXPECT_FALSE(isOnInDevice(*a));
    // The count stays at 2 after both lights went off: it records a peak, not the number of lights
    // that are on now.
    EXPECT_EQ(renderStats().deviceLights, 2);
}

TEST_F(LightScopes, LostDeviceSwitchesLightsOffAndTheScopeStaysConsistent)
{
    JPtr<JPointLight> a = pointLight(), b = pointLight();
    JPtr<JNode> node = litNode({a.get(), b.get()});
    JPtr<JNode> outside = makeJ<JNode>();
    // The scope stays open across the loss and the restore, so the later re-entry works on the
    // same light set.
    pushLightScope(node.get());
    applyDeviceLightScope(node.get());
    ASSERT_EQ(enabledDeviceLights().size(), 2u);

    // Losing the device takes away each light's slot as well as its on state, so a slot number
    // read before the loss must not be used afterwards.
    setDeviceRestored(false);
    EXPECT_TRUE(enabledDeviceLights().empty());
    EXPECT_FALSE(a->isDeviceEnabled());
    EXPECT_FALSE(a->hasDeviceIndex());
    setDeviceRestored(true);

    // Leaving the scope switches nothing back on.
    applyDeviceLightScope(outside.get());
    EXPECT_TRUE(enabledDeviceLights().empty());
    EXPECT_FALSE(isOnInDevice(*a));
    // Entering it again switches both on in their new slots.
    applyDeviceLightScope(node.get());
    EXPECT_EQ(enabledDeviceLights(), lights({a.get(), b.get()}));
    EXPECT_TRUE(isOnInDevice(*a));
    EXPECT_TRUE(isOnInDevice(*b));
    popLightScope(node.get());
}

TEST_F(LightScopes, LightLostInsideAFixedFunctionScopeStaysOffAfterIt)
{
    // An effect scope {A} is in the device, then a fixed-function scope switches L on as well.
    JPtr<JPointLight> a = pointLight(), l = pointLight();
    JPtr<JNode> scope = litNode({a.get()});
    JPtr<JNode> fixed = litNode({l.get()});
    pushLightScope(scope.get());
    applyDeviceLightScope(scope.get());
    // Closing the scope leaves a on in the device, so the fixed-function scope below adds l to a
    // lit device without being nested in an open scope.
    popLightScope(scope.get());
    enableDeviceLights(fixed.get());
    ASSERT_EQ(enabledDeviceLights(), lights({a.get(), l.get()}));

    // L is moved: it leaves the device and goes off.
    l->setTransform(CMatrix::translation(0, 1, 0));
    EXPECT_FALSE(l->isDeviceEnabled());

    // Leaving the fixed-function scope toggles the device scope's lights and then the node's own:
    // L is switched twice and stays off.
    disableDeviceLights(fixed.get());
    EXPECT_TRUE(enabledDeviceLights().empty());
    EXPECT_FALSE(l->isDeviceEnabled());
    EXPECT_FALSE(isOnInDevice(*l));
    EXPECT_FALSE(isOnInDevice(*a));
    EXPECT_EQ(currentDeviceScope(), nullptr);
}

TEST_F(LightScopes, DestroyedDeviceScopeNodeIsNotMistakenForANewOne)
{
    JPtr<JPointLight> a = pointLight(), b = pointLight();
    JPtr<JNode> node = litNode({a.get()});
    pushLightScope(node.get());
    applyDeviceLightScope(node.get());
    popLightScope(node.get());
    // Drops the last reference. Were the old address kept as the device scope, a new node
    // allocated at the same place could pass for the current scope and its lights would not be
    // switched.
    node = nullptr;
    EXPECT_EQ(currentDeviceScope(), nullptr);
    // Only the scope is forgotten. The light lives on and stays on in the device until another
    // scope is applied.
    EXPECT_EQ(enabledDeviceLights(), lights({a.get()}));

    JPtr<JNode> next = litNode({b.get()});
    pushLightScope(next.get());
    // The switch has no old scope node to compare with, yet it must still turn a off as well as b
    // on.
    applyDeviceLightScope(next.get());
    popLightScope(next.get());
    EXPECT_EQ(enabledDeviceLights(), lights({b.get()}));
    EXPECT_FALSE(isOnInDevice(*a));
}

TEST_F(EffectLightArrays, CountThenFillFromStartPositions)
{
    JPtr<JDirectionalLight> sun = directionalLight();
    JPtr<JPointLight> p1 = pointLight({1, 0.1f, 0}), p2 = pointLight(), p3 = pointLight();
    JPtr<JSpotLight> spot = spotLight();
    p1->setPosition(CVector3f(1, 2, 3));
    // The point lights are deliberately mixed with the other kinds, so the grouped result below
    // cannot come from the order of adding.
    JPtr<JNode> node = litNode({p1.get(), sun.get(), p2.get(), spot.get(), p3.get()});
    pushLightScope(node.get());

    // First pass: no arrays, limit 0: counts per kind, the total left in the limit.
    LightSetKey key;
    EffectLightRecord count;
    ASSERT_TRUE(fillEffectLightArrays(node.get(), key, count));
    EXPECT_EQ(count.directional, 1);
    EXPECT_EQ(count.point, 3);
    EXPECT_EQ(count.spot, 1);
    // The limit is also an output: 1 + 3 + 1 = 5, the size the caller needs for its arrays.
    EXPECT_EQ(count.limit, 5);
    // The same light set again: the caller's arrays are current.
    EffectLightRecord again;
    EXPECT_FALSE(fillEffectLightArrays(node.get(), key, again));

    // Second pass with an effect capacity of 4: the spot light, starting at 4, is dropped.
    std::vector<CVector4f> position(4, CVector4f(0, 0, 0, 1)), attenuation(4), cone(4), diffuse(4);
    // The w of 1 is preset because the fill writes only x, y and z.
    std::vector<JLight*> taken(4, nullptr);
    EffectLightRecord fill;
    fill.position = position.data();
    fill.attenuation = attenuation.data();
    fill.cone = cone.data();
    fill.diffuse = diffuse.data();
    fill.lights = taken.data();
    // Directional lights start at 0, point lights at 1 and spot lights at 1 + 3 = 4.
    fill.point = count.directional;
    fill.spot = count.directional + count.point;
    fill.limit = 4;
    // The node and key are those of the refused call, yet this one fills: the record now brings
    // arrays, start positions and a limit.
    EXPECT_TRUE(fillEffectLightArrays(node.get(), key, fill));
    EXPECT_EQ(taken, lights({sun.get(), p1.get(), p2.get(), p3.get()}));
    EXPECT_EQ(position[0], CVector4f(0, 0, -1e9f, 1)); // far against (0, 0, 1); w untouched
    EXPECT_EQ(position[1], CVector4f(1, 2, 3, 1));
    EXPECT_EQ(attenuation[0], CVector4f(1, 0, 0, 0));
    EXPECT_NEAR(attenuation[1].y, 0.1f, 1e-7f);
    EXPECT_FLOAT_EQ(cone[1].x, 6.2831855f);
    // Position 4 is not below the limit of 4, so the spot light is neither written nor counted.
    // The arrays hold four elements, so writing it would run past their end.
    EXPECT_EQ(fill.spot, 4);
    popLightScope(node.get());
}

TEST_F(EffectLightArrays, LimitOfTwoTakesTheFirstTwoPointLights)
{
    JPtr<JPointLight> p1 = pointLight(), p2 = pointLight(), p3 = pointLight();
    JPtr<JNode> node = litNode({p1.get(), p2.get(), p3.get()});
    pushLightScope(node.get());
    std::vector<JLight*> taken(2, nullptr);
    EffectLightRecord record;
    record.lights = taken.data();
    // Only the light array is given; the other arrays are skipped. The limit matches its size of
    // two.
    record.limit = 2;
    LightSetKey key;
    // The result says that the arrays were filled, not that all lights fitted: it is true although
    // p3 is dropped.
    EXPECT_TRUE(fillEffectLightArrays(node.get(), key, record));
    EXPECT_EQ(taken, lights({p1.get(), p2.get()}));
    EXPECT_EQ(record.point, 2);
    popLightScope(node.get());
}

TEST_F(EffectLightArrays, AnotherScopeRefillsTheArrays)
{
    JPtr<JPointLight> a = pointLight(), b = pointLight();
    JPtr<JNode> first = litNode({a.get()});
    JPtr<JNode> second = litNode({b.get()});
    LightSetKey key;
    struct Step {
        JNode* node;
        bool filled;
    };
    // The key remembers only the last light set. The second node is skipped when it repeats, even
    // though its scope was closed and opened again in between, but the first node must be filled
    // anew once the second has replaced it.
    const Step steps[] = {{first.get(), true}, {second.get(), true}, {second.get(), false}, {first.get(), true}};
    for (const Step& step : steps) {
        pushLightScope(step.node);
        // A fresh record per step is needed because a fill changes the positions and the limit.
        EffectLightRecord record;
        EXPECT_EQ(fillEffectLightArrays(step.node, key, record), step.filled);
        popLightScope(step.node);
    }
}

TEST_F(LightTotals, AmbientAndDiffuseSums)
{
    JPtr<JPointLight> halved = pointLight({2, 0, 0}, {1, 1, 1});
    JPtr<JPointLight> distant = pointLight({1, 0.1f, 0}, {1, 1, 1});
    JPtr<JDirectionalLight> sun = directionalLight();
    JPtr<JNode> node = litNode({halved.get(), distant.get(), sun.get()});
    pushLightScope(node.get());
    const CVector3f diffuse = getTotalDiffuse(node.get());
    // The constant term of 2 halves the first light to 0.5, the linear term removes the second,
    // and the sun adds 1: together 1.5.
    EXPECT_FLOAT_EQ(diffuse.x, 1.5f);
    EXPECT_FLOAT_EQ(diffuse.z, 1.5f);
    const CVector3f ambient = getTotalAmbient(node.get());
    // Attenuation does not touch the ambient sum, so the point light that gave no diffuse still
    // adds its 0.1.
    EXPECT_FLOAT_EQ(ambient.x, 0.1f + 0.1f + 0.2f);
    popLightScope(node.get());
}

TEST_F(LightTotals, NoConstantAttenuationGivesAFiniteTotal)
{
    // Dividing by a constant term of 0 would give infinity. Such a light must add nothing, on the
    // point and the spot path alike, so the total is exactly zero.
    JPtr<JPointLight> unattenuated = pointLight({0, 0, 0}, {1, 1, 1});
    JPtr<JSpotLight> spot = spotLight();
    spot->setAttenuation(CVector3f(0, 0, 0));
    JPtr<JNode> node = litNode({unattenuated.get(), spot.get()});
    pushLightScope(node.get());
    const CVector3f diffuse = getTotalDiffuse(node.get());
    EXPECT_TRUE(std::isfinite(diffuse.x) && std::isfinite(diffuse.y) && std::isfinite(diffuse.z));
    EXPECT_EQ(diffuse, CVector3f(0, 0, 0));
    popLightScope(node.get());
}
