// Writing lights into an effect light record: positions per kind, skipped arrays, the limit.
#include <gtest/gtest.h>

#include <vector>

#include "engine/light/EffectLightRecord.h"

using namespace Tk3D;

namespace {

// Makes distinct non-null pointers, such as 0x1020 for n = 2, that point at no light. They may be
// stored and compared but must not be dereferenced.
JLight* fakeLight(int n)
{
    return reinterpret_cast<JLight*>(static_cast<std::uintptr_t>(0x1000 + 16 * n));
}

// Puts the tag into a different component of each colour, so a swapped array shows up: diffuse in
// x, ambient in y, specular in z.
EffectLightEntry entry(float tag)
{
    EffectLightEntry e;
    e.diffuse = {tag, 0, 0};
    e.ambient = {0, tag, 0};
    e.specular = {0, 0, tag};
    e.direction = {tag, tag, 0};
    e.position = {tag, 1, 1};
    e.attenuation = {1, tag, 0};
    e.cone = {tag, tag, tag};
    return e;
}

} // namespace

TEST(EffectLightRecord, CountsWithoutArraysThenFillsFromStartPositions)
{
    const LightKind kinds[] = {LightKind::Point, LightKind::Directional, LightKind::Spot, LightKind::Point};

    // With no arrays and the default limit, a call only advances the position of its kind, so
    // positions that start at 0 end up as counts.
    EffectLightRecord count;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(writeEffectLight(count, kinds[i], entry(float(i)), fakeLight(i)));
    EXPECT_EQ(count.directional, 1);
    EXPECT_EQ(count.point, 2);
    EXPECT_EQ(count.spot, 1);

    // The 9s reveal an entry that was never written, the 7 a w that was overwritten.
    std::vector<CVector4f> diffuse(4, CVector4f(9, 9, 9, 7)), direction(4, CVector4f(9, 9, 9, 7));
    std::vector<JLight*> lights(4, nullptr);
    EffectLightRecord fill;
    fill.diffuse = diffuse.data();
    fill.direction = direction.data();
    fill.lights = lights.data();
    fill.directional = 0;
    // The kinds lie in consecutive blocks: directional from 0, point from 1, spot from 1 + 2 = 3.
    fill.point = count.directional;
    fill.spot = count.directional + count.point;
    fill.limit = 4;
    for (int i = 0; i < 4; ++i)
        writeEffectLight(fill, kinds[i], entry(float(i)), fakeLight(i));

    // Directional at 0, points at 1 and 2 in visiting order, spot at 3.
    EXPECT_EQ(lights, (std::vector<JLight*>{fakeLight(1), fakeLight(0), fakeLight(3), fakeLight(2)}));
    EXPECT_EQ(diffuse[0], CVector4f(1, 0, 0, 7)); // only x, y, z are written
    EXPECT_EQ(diffuse[1], CVector4f(0, 0, 0, 7));
    EXPECT_EQ(diffuse[2], CVector4f(3, 0, 0, 7));
    EXPECT_EQ(diffuse[3], CVector4f(2, 0, 0, 7));
    // Point lights have no direction: their entries stay untouched.
    EXPECT_EQ(direction[1], CVector4f(9, 9, 9, 7));
    EXPECT_EQ(direction[3], CVector4f(2, 2, 0, 7));
    // Each position ends one past its block, at start plus count.
    EXPECT_EQ(fill.directional, 1);
    EXPECT_EQ(fill.point, 3);
    EXPECT_EQ(fill.spot, 4);
}

TEST(EffectLightRecord, LimitDropsFurtherLightsOfAKind)
{
    std::vector<CVector4f> position(2);
    EffectLightRecord record;
    record.position = position.data();
    record.limit = 2;
    EXPECT_TRUE(writeEffectLight(record, LightKind::Point, entry(1), nullptr));
    EXPECT_TRUE(writeEffectLight(record, LightKind::Point, entry(2), nullptr));
    // Positions 0 and 1 fit. The third light would go to position 2, which equals the limit, so it
    // is refused and the position stays at 2.
    EXPECT_FALSE(writeEffectLight(record, LightKind::Point, entry(3), nullptr));
    EXPECT_EQ(record.point, 2);
    EXPECT_EQ(position[0].x, 1);
    EXPECT_EQ(position[1].x, 2);
}
