// The set rules of light scopes on plain pointers.
#include <gtest/gtest.h>

#include <vector>

#include "engine/light/LightSets.h"

using namespace Tk3D;

namespace {

struct Light {
    char name;
};

Light A{'A'}, B{'B'}, C{'C'}, D{'D'};

std::vector<Light*> list(std::initializer_list<Light*> items)
{
    return items;
}

} // namespace

TEST(LightSets, ScopeInsideAScopeKeepsTheLightsOfExactlyOneSet)
{
    struct Case {
        std::vector<Light*> inherited, own, expected;
    };
    const Case cases[] = {
        {{}, {&A, &B}, {&A, &B}},
        {{&A}, {&B}, {&B, &A}},
        // A light attached to a group and to its child is off in the child.
        {{&A, &B}, {&B, &C}, {&C, &A}},
        {{&A}, {&A}, {}},
        // A light listed twice or a null entry counts once / not at all.
        {{}, {&A, nullptr, &A}, {&A}},
    };
    for (const Case& c : cases) {
        std::vector<Light*> result{&D};
        symmetricDifference<Light>(c.inherited, c.own, result);
        EXPECT_EQ(result, c.expected);
    }
}

TEST(LightSets, SwitchTouchesOnlyTheLightsThatDiffer)
{
    EXPECT_EQ(setDifference<Light>(list({&A, &B}), list({&B, &C})), list({&A, &C}));
    EXPECT_EQ(setDifference<Light>(list({&A, &B}), list({&B, &A})), list({}));
    EXPECT_EQ(setDifference<Light>(list({}), list({&C})), list({&C}));
    EXPECT_EQ(setDifference<Light>(list({&A, &D}), list({})), list({&A, &D}));
}

TEST(LightSets, WorksOnCountedPointers)
{
    struct Counted : JClass {};
    JPtr<Counted> a = makeJ<Counted>(), b = makeJ<Counted>();
    std::vector<JPtr<Counted>> own{a, b};
    std::vector<Counted*> inherited{b.get()};
    std::vector<Counted*> result;
    symmetricDifference<Counted>(inherited, own, result);
    EXPECT_EQ(result, std::vector<Counted*>{a.get()});
}
