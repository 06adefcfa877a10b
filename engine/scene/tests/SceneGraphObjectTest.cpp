#include "engine/scene/SceneGraphObject.h"

#include <gtest/gtest.h>

using namespace Tk3D;

namespace {

// A component that counts its protocol calls.
class CountingComponent : public JNodeComponent {
public:
    CountingComponent() = default;
    CountingComponent(const CountingComponent& source, CloneMap* map) : JNodeComponent(source, map) {}
    void validate() override { ++validates; }
    void onInvalidate() override
    {
        ++invalidations;
        JNodeComponent::onInvalidate();
    }
    TK3D_SCENE_CLONE(CountingComponent)

    int validates = 0;
    int invalidations = 0;
};

JPtr<CountingComponent> makeValidated()
{
    JPtr<CountingComponent> c = makeJ<CountingComponent>();
    c->setChanged(false);
    return c;
}

} // namespace

TEST(SceneGraphObject, StartsChangedAndValidatesOnce)
{
    JPtr<CountingComponent> c = makeJ<CountingComponent>();
    EXPECT_TRUE(c->isChanged());
    c->setChanged(false);
    c->setChanged(false);
    EXPECT_FALSE(c->isChanged());
    EXPECT_EQ(c->validates, 1);
}

TEST(SceneGraphObject, InvalidateTwiceSpreadsOnce)
{
    JPtr<CountingComponent> c = makeValidated();
    c->invalidate();
    c->invalidate();
    c->setChanged(true);
    EXPECT_EQ(c->invalidations, 1);
}
