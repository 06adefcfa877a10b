/*
 * Samples keyed paths of every key type against tables of times and expected values, then tries
 * awkward key lists, extreme times and the decoding of raw key records. A path finds the key at or
 * before the time and blends towards the next one; before the first key it extends the first
 * segment, and from the last key on it holds. Integers are rounded, bools step and quaternions
 * turn along the arc. Keys come either from pathOf or from readKeyRecords, which replaces the
 * whole list or throws and leaves it alone. Sampling also marks a changed path as up to date.
 */
#include "engine/animation/Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/animation/tests/TestKit.h"

using namespace Tk3D;
using Tk3D::Testing::expectNear;
using Tk3D::Testing::pathOf;

namespace {

template <class T>
struct Sample {
    float t;
    T expected;
};

// Runs a table on one path, with expectNear chosen by the key type. The trace names the time of a
// failing row, which the loop would otherwise hide.
template <class T>
void checkSamples(JPath<T>& path, const std::vector<Sample<T>>& samples)
{
    for (const Sample<T>& s : samples) {
        SCOPED_TRACE(::testing::Message() << "t = " << s.t);
        expectNear(path.interpolate(s.t), s.expected);
    }
}

// The sine and cosine of 45 degrees, which are the z and w of a quaternion for a turn of 90
// degrees, since a quaternion stores half the angle.
const float kRoot2 = std::sqrt(0.5f);

CQuaternionf aboutZ(float degrees)
{
    return CQuaternionf::rotationAxis({0, 0, 1}, degrees * 3.14159265f / 180.0f);
}

} // namespace

// ---- One table per key type -----------------------------------------------------------------------

TEST(PathSampling, Float)
{
    // Before the first key the first slope of 10 per unit runs on backwards: 10 - 10 = 0 at time
    // -1. In the longer segment time 2 is halfway from 1 to 3, so the value is 20 + 0.5 * (0 - 20)
    // = 10.
    JPtr<JPath<float>> path = pathOf<float>({{0, 10}, {1, 20}, {3, 0}});
    checkSamples<float>(*path, {
                                   {-1, 0}, // extrapolated along the first two keys
                                   {0, 10}, // on a key
                                   {0.5f, 15},
                                   {1, 20},
                                   {2, 10},
                                   {3, 0},  // the last key
                                   {10, 0}, // past the last key: held
                               });
}

TEST(PathSampling, UnsignedLongRoundsToNearestEven)
{
    // The blend is computed as a fraction and then rounded. Ties go to the even neighbour, so 10.5
    // gives 10 and 7.5 gives 8; rounding halves up would turn the first into 11.
    JPtr<JPath<unsigned long>> path = pathOf<unsigned long>({{0, 10}, {1, 11}});
    checkSamples<unsigned long>(*path, {
                                           {0, 10},
                                           {0.25f, 10},
                                           {0.5f, 10}, // tie to even
                                           {0.75f, 11},
                                           {1, 11},
                                           {7, 11},
                                           {-1, 9},
                                           {-2.5f, 8}, // 7.5: tie to even
                                       });
}

// Values this close to 2^32 differ by less than a float can resolve, so the blend needs double
// precision. Results outside the range wrap modulo 2^32, also where unsigned long has 64 bits.
TEST(PathSampling, UnsignedLongCoversTheWholeRangeModulo32Bits)
{
    JPtr<JPath<unsigned long>> top = pathOf<unsigned long>({{0, 4294967294ul}, {1, 4294967295ul}});
    checkSamples<unsigned long>(*top, {
                                          {0, 4294967294ul},
                                          {1, 4294967295ul},
                                          {-0.5f, 4294967294ul}, // 4294967293.5, tie to even
                                      });
    JPtr<JPath<unsigned long>> wrap = pathOf<unsigned long>({{0, 0}, {1, 1}});
    checkSamples<unsigned long>(*wrap, {
                                           {-1, 4294967295ul}, // -1 modulo 2^32
                                           {-3, 4294967293ul},
                                       });
    // The values fall by 1 per unit of time, so going back before the first key climbs above the
    // largest 32-bit number and wraps to 0 and 1. At 0.5 the tie between 4294967294 and 4294967295
    // goes to the even one.
    JPtr<JPath<unsigned long>> over = pathOf<unsigned long>({{0, 4294967295ul}, {1, 4294967294ul}});
    checkSamples<unsigned long>(*over, {
                                           {-1, 0}, // 2^32 modulo 2^32
                                           {-2, 1}, // 2^32 + 1
                                           {0.5f, 4294967294ul},
                                       });
}

// A bool cannot be blended, so the key at or before the time decides and the switch falls exactly
// on the next key's time. Before the first key nothing is extrapolated, which the second path
// shows with a first value of true.
TEST(PathSampling, BoolHoldsUntilTheNextKey)
{
    JPtr<JPath<bool>> path = pathOf<bool>({{0, false}, {1, true}, {2, false}});
    checkSamples<bool>(*path, {
                                  {-5, false}, // before the first key: the first key's value
                                  {0, false},
                                  {0.5f, false},
                                  {0.999f, false},
                                  {1, true},
                                  {1.5f, true},
                                  {2, false},
                                  {9, false},
                              });
    JPtr<JPath<bool>> startsTrue = pathOf<bool>({{0, true}, {1, false}});
    checkSamples<bool>(*startsTrue, {{-1, true}, {0.5f, true}, {1, false}});
}

TEST(PathSampling, Vector3)
{
    // At time -2 the fraction is -2 / 2 = -1, which mirrors the second key through the first. In
    // the last segment x and y are equal at both ends and stay constant while z goes from -2 to 6.
    JPtr<JPath<CVector3f>> path = pathOf<CVector3f>({{0, {0, 0, 0}}, {2, {2, 4, -2}}, {4, {2, 4, 6}}});
    checkSamples<CVector3f>(*path, {
                                       {-2, {-2, -4, 2}},
                                       {0, {0, 0, 0}},
                                       {1, {1, 2, -1}},
                                       {2, {2, 4, -2}},
                                       {3, {2, 4, 2}},
                                       {4, {2, 4, 6}},
                                       {5, {2, 4, 6}},
                                   });
}

TEST(PathSampling, Vector4)
{
    // The first key is at time 1, so the fraction must be measured from there: time 0 gives (0 -
    // 1) / (3 - 1) = -0.5, and x = 1 - 0.5 * (0 - 1) = 1.5.
    JPtr<JPath<CVector4f>> path = pathOf<CVector4f>({{1, {1, 0, 0, 1}}, {3, {0, 1, 0, 0}}});
    checkSamples<CVector4f>(*path, {
                                       {0, {1.5f, -0.5f, 0, 1.5f}},
                                       {1, {1, 0, 0, 1}},
                                       {2, {0.5f, 0.5f, 0, 0.5f}},
                                       {3, {0, 1, 0, 0}},
                                       {4, {0, 1, 0, 0}},
                                   });
}

TEST(PathSampling, QuaternionIsSphericallyInterpolated)
{
    // The angle grows in proportion to time, so half the time gives 45 degrees and -0.5 gives a
    // turn of 45 degrees the other way. Past the last key the turn stops at 90 degrees.
    JPtr<JPath<CQuaternionf>> path = pathOf<CQuaternionf>({{0, CQuaternionf::identity()}, {1, aboutZ(90)}});
    checkSamples<CQuaternionf>(*path, {
                                          {0, CQuaternionf::identity()},
                                          {0.5f, aboutZ(45)},
                                          {1, {0, 0, kRoot2, kRoot2}},
                                          {2, aboutZ(90)},
                                          {-0.5f, aboutZ(-45)},
                                      });
}

// ---- Edge cases of the key list -------------------------------------------------------------------

TEST(PathSampling, OneKeyHoldsForEveryTime)
{
    // There is no second key to give a slope, so times before the key hold its value instead of
    // extrapolating.
    JPtr<JPath<float>> path = pathOf<float>({{2, 7}});
    for (float t : {-100.0f, 0.0f, 2.0f, 3.0f, 1e9f})
        EXPECT_EQ(path->interpolate(t), 7.0f) << t;
}

// An empty path can still be sampled, but findKey returns a null pointer, so its callers have to
// check before using the key.
TEST(PathSampling, NoKeysGiveTheTypesDefault)
{
    EXPECT_EQ(makeJ<JPath<float>>()->interpolate(1), 0.0f);
    EXPECT_EQ(makeJ<JPath<unsigned long>>()->interpolate(1), 0ul);
    EXPECT_FALSE(makeJ<JPath<bool>>()->interpolate(1));
    EXPECT_EQ(makeJ<JPath<CVector3f>>()->interpolate(1), CVector3f(0, 0, 0));
    EXPECT_EQ(makeJ<JPath<CVector4f>>()->interpolate(1), CVector4f(0, 0, 0, 0));
    EXPECT_EQ(makeJ<JPath<CQuaternionf>>()->interpolate(1), CQuaternionf::identity());
    EXPECT_EQ(makeJ<JPath<float>>()->findKey(0), nullptr);
}

// The sample on the shared time may return either key, and the test deliberately accepts both. On
// each side the result is fixed: 5 and 25 are the midpoints of the segments before and after the
// step.
TEST(PathSampling, EqualAdjacentTimesHoldOneOfTheKeys)
{
    // A step at t = 1: from 10 straight to 20.
    JPtr<JPath<float>> step = pathOf<float>({{0, 0}, {1, 10}, {1, 20}, {2, 30}});
    checkSamples<float>(*step, {{0.5f, 5}, {1.5f, 25}, {2, 30}});
    const float atStep = step->interpolate(1);
    EXPECT_TRUE(atStep == 10 || atStep == 20) << atStep;

    // Only two keys, both at one time: never 0/0, whatever the sample time.
    JPtr<JPath<unsigned long>> same = pathOf<unsigned long>({{0, 5}, {0, 7}});
    const unsigned long atZero = same->interpolate(0);
    EXPECT_TRUE(atZero == 5 || atZero == 7) << atZero;
    // Extrapolating over a segment of zero length would divide by zero, so the first key is held
    // before the pair and the last one after it.
    EXPECT_EQ(same->interpolate(-1), 5ul);
    EXPECT_EQ(same->interpolate(1), 7ul);

    JPtr<JPath<CQuaternionf>> spin = pathOf<CQuaternionf>({{0, aboutZ(0)}, {0, aboutZ(90)}});
    // Only finiteness is checked, since either rotation is acceptable. A NaN fraction would spread
    // into the components.
    const CQuaternionf q = spin->interpolate(0);
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.z) && std::isfinite(q.w));
}

// Unsorted keys are accepted, and which key is found is left open; the result only has to stay
// within the smallest and largest key value, 0 and 40. The step of 0.125 is exact in binary, so
// the loop lands on the key times themselves.
TEST(PathSampling, KeysOutOfOrderGiveKeyValuesOrValuesBetweenThem)
{
    JPtr<JPath<float>> path = pathOf<float>({{2, 20}, {0, 0}, {1, 10}, {1, 40}, {-3, 5}});
    for (float t = -5; t <= 5; t += 0.125f) {
        const float v = path->interpolate(t);
        EXPECT_TRUE(std::isfinite(v)) << t;
        EXPECT_GE(v, 0.0f) << t;
        EXPECT_LE(v, 40.0f) << t;
    }
    // Before every key the first key holds: its successor is not later.
    EXPECT_EQ(path->interpolate(-10), 20.0f);
}

TEST(PathSampling, SamplesAtEveryFloatExtremeStayDefined)
{
    // Keys 1e-30 apart make the fraction enormous: a time of -1e30 gives about -1e60, which
    // overflows a float and lies far outside any integer type. Converting such a number directly
    // to an integer would be undefined behaviour.
    JPtr<JPath<unsigned long>> path = pathOf<unsigned long>({{0, 1}, {1e-30f, 3000000000ul}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float t : {nan, inf, -inf, -1e30f, 1e30f, -std::numeric_limits<float>::max()})
        path->interpolate(t); // defined: no undefined conversion of a huge or NaN double
    // Infinity counts as past the last key, and a NaN time, which compares false with everything,
    // ends up at the first key's value.
    EXPECT_EQ(path->interpolate(inf), 3000000000ul);
    EXPECT_EQ(path->interpolate(nan), 1ul);
}

// A time exactly on a key finds that key and not the one before it. Times before the first key
// give the first key, so the result is not null as long as there are keys.
TEST(PathSampling, FindKeyReturnsTheKeyAtOrBeforeTheTime)
{
    JPtr<JPath<float>> path = pathOf<float>({{0, 1}, {1, 2}, {2, 3}, {3, 4}});
    EXPECT_EQ(path->findKey(-1)->time, 0.0f);
    EXPECT_EQ(path->findKey(0)->time, 0.0f);
    EXPECT_EQ(path->findKey(1.5f)->time, 1.0f);
    EXPECT_EQ(path->findKey(2)->time, 2.0f);
    EXPECT_EQ(path->findKey(99)->time, 3.0f);
}

// Setting keys marks the path as changed, and sampling clears the mark as a side effect.
TEST(PathSampling, SamplingValidatesAChangedPath)
{
    JPtr<JPath<float>> path = pathOf<float>({{0, 1}});
    EXPECT_TRUE(path->isChanged());
    path->interpolate(0);
    EXPECT_FALSE(path->isChanged());
}

// ---- Key records ---------------------------------------------------------------------------------

namespace {

// Writes the low byte first by shifting, so the bytes are the same on every machine: 0x11223344
// becomes 44 33 22 11.
void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Copies the bit pattern through memcpy, because reading a float through an integer pointer would
// break the aliasing rules.
void putF32(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    putU32(out, bits);
}

} // namespace

// A record is a 4-byte time followed by the value: 4 + 12 = 16 for three floats, 4 + 16 = 20 for
// four. An unsigned long takes 4 bytes in the record whatever its size in memory, and a bool is
// padded to 4.
TEST(PathRecords, RecordSizesOfTheSceneFile)
{
    EXPECT_EQ(JPath<float>::kRecordSize, 8u);
    EXPECT_EQ(JPath<unsigned long>::kRecordSize, 8u);
    EXPECT_EQ(JPath<bool>::kRecordSize, 8u);
    EXPECT_EQ(JPath<CVector3f>::kRecordSize, 16u);
    EXPECT_EQ(JPath<CQuaternionf>::kRecordSize, 20u);
    EXPECT_EQ(JPath<CVector4f>::kRecordSize, 20u);
}

// The two vector records have different times and signs, so a wrong record size or a shifted field
// shows at once.
TEST(PathRecords, DecodesLittleEndianRecords)
{
    std::vector<uint8_t> bytes;
    putF32(bytes, 0.5f);
    putF32(bytes, 1);
    putF32(bytes, 2);
    putF32(bytes, 3);
    putF32(bytes, 1.5f);
    putF32(bytes, -1);
    putF32(bytes, 0);
    putF32(bytes, 4);
    JPtr<JPath<CVector3f>> path = makeJ<JPath<CVector3f>>();
    path->readKeyRecords(bytes.data(), bytes.size(), 2);
    ASSERT_EQ(path->keys().size(), 2u);
    EXPECT_EQ(path->keys()[0].time, 0.5f);
    EXPECT_EQ(path->keys()[0].value, CVector3f(1, 2, 3));
    EXPECT_EQ(path->keys()[1].time, 1.5f);
    EXPECT_EQ(path->keys()[1].value, CVector3f(-1, 0, 4));

    // The padding holds non-zero bytes on purpose. Reading the value as a 32-bit number would make
    // the second key true, so only the first byte may count.
    std::vector<uint8_t> flags;
    putF32(flags, 0);
    flags.insert(flags.end(), {1, 0xAA, 0xBB, 0xCC}); // the bool, then padding
    putF32(flags, 1);
    flags.insert(flags.end(), {0, 0xFF, 0xFF, 0xFF});
    JPtr<JPath<bool>> toggle = makeJ<JPath<bool>>();
    toggle->readKeyRecords(flags.data(), flags.size(), 2);
    EXPECT_TRUE(toggle->keys()[0].value);
    EXPECT_FALSE(toggle->keys()[1].value);

    // All 32 bits are set to catch a sign extension, which would give a larger number where
    // unsigned long has 64 bits.
    std::vector<uint8_t> masks;
    putF32(masks, 0);
    putU32(masks, 0xFFFFFFFFu);
    JPtr<JPath<unsigned long>> mask = makeJ<JPath<unsigned long>>();
    mask->readKeyRecords(masks.data(), masks.size(), 1);
    EXPECT_EQ(mask->keys()[0].value, 0xFFFFFFFFul);
}

TEST(PathRecords, ACountBeyondTheBytesIsRefusedAndKeepsTheKeys)
{
    // One byte short of three records: 23 bytes hold two whole ones, and the call must refuse all
    // of them instead of reading those that fit.
    std::vector<uint8_t> bytes(8 * 3 - 1, 0);
    JPtr<JPath<float>> path = pathOf<float>({{0, 42}});
    EXPECT_THROW(path->readKeyRecords(bytes.data(), bytes.size(), 3), std::length_error);
    // Multiplying this count by the record size overflows size_t, and the call must still refuse
    // it.
    EXPECT_THROW(path->readKeyRecords(bytes.data(), bytes.size(), SIZE_MAX), std::length_error);
    EXPECT_THROW(path->readKeyRecords(nullptr, 0, 1), std::length_error);
    ASSERT_EQ(path->keys().size(), 1u);
    EXPECT_EQ(path->keys()[0].value, 42.0f);
    path->readKeyRecords(nullptr, 0, 0); // a count of 0 is a path without keys
    EXPECT_TRUE(path->keys().empty());
}

// Different data pointers prove that the key array itself was copied, so changing the keys of one
// path cannot alter the other.
TEST(PathClone, TheCopyHasItsOwnKeys)
{
    JPtr<JPath<float>> path = pathOf<float>({{0, 1}, {1, 2}});
    JPtr<JSceneGraphObject> copy = path->clone();
    auto* clone = static_cast<JPath<float>*>(copy.get());
    ASSERT_NE(clone, path.get());
    EXPECT_EQ(clone->keys().size(), 2u);
    EXPECT_NE(clone->keys().data(), path->keys().data());
    EXPECT_EQ(clone->interpolate(0.5f), 1.5f);
}
