/*
 * Checks a blender that computes first + weight × (second − first) for vectors and a spherical mix
 * for quaternions. Each test builds three input values, hands them to a blender and compares what
 * getValue() returns, either within the shared tolerance or exactly. The later tests change inputs
 * after a first evaluation, which shows that the change reaches the blender, and clone one to see
 * which inputs the copy shares with its source.
 */
#include "engine/animation/ValueBlender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/animation/tests/TestKit.h"

using namespace Tk3D;
using Tk3D::Testing::expectNear;
using Tk3D::Testing::holds;

namespace {

// Keeps the inputs referenced for the length of a test, so that the test can change them after the
// blender has been built from their raw pointers.
template <class T>
struct Inputs {
    JPtr<JValue<T>> first;
    JPtr<JValue<T>> second;
    JPtr<JValue<float>> weight;
};

// A null pointer in the struct is passed on as null, which is how a test leaves out the second
// input.
template <class T>
JPtr<JValueBlender<T>> blenderOf(const Inputs<T>& in)
{
    return makeJ<JValueBlender<T>>(in.first.get(), in.second.get(), in.weight.get());
}

CQuaternionf aboutY(float angle)
{
    return CQuaternionf::rotationAxis({0, 1, 0}, angle);
}

} // namespace

TEST(ValueBlender, VectorsMixLinearlyAndWeightOneGivesTheSecondExactly)
{
    struct Case {
        float weight;
        CVector3f expected;
    };
    const CVector3f a(1, 2, 3), b(3, -2, 4.1f);
    // At weight 0.5 the z component is 3 + 0.5 × 1.1 = 3.55. At weight 2 the result lies as far
    // beyond b as b is from a: 1 + 2 × 2 = 5, 2 + 2 × (−4) = −6, 3 + 2 × 1.1 = 5.2.
    const Case cases[] = {
        {0.0f, a}, {0.5f, {2, 0, 3.55f}}, {1.0f, b}, {2.0f, {5, -6, 5.2f}}, // extrapolated, not clamped
    };
    for (const Case& c : cases) {
        const Inputs<CVector3f> in{makeJ<JValue<CVector3f>>(a), makeJ<JValue<CVector3f>>(b),
                                   makeJ<JValue<float>>(c.weight)};
        SCOPED_TRACE(c.weight);
        expectNear(blenderOf(in)->getValue(), c.expected);
    }
    // Weight 1 takes the second value as it is, without the rounding of first + 1 × (second − first).
    const CVector3f big(1e8f, 0, 0), small(0.1f, 0, 0);
    // In float, 0.1 − 1e8 rounds to −1e8, so the plain formula would give 0 here instead of 0.1.
    const Inputs<CVector3f> in{makeJ<JValue<CVector3f>>(big), makeJ<JValue<CVector3f>>(small), makeJ<JValue<float>>(1)};
    EXPECT_EQ(blenderOf(in)->getValue(), small);
}

TEST(ValueBlender, QuaternionsMixBySphericalInterpolation)
{
    struct Case {
        float weight;
        CQuaternionf expected;
    };
    const float pi = std::numbers::pi_v<float>;
    // The middle angle is halfway between 0.2 and pi / 2: 0.2 + (pi / 2 − 0.2) / 2, written out as
    // 0.2 + pi / 4 − 0.1. Both rotations share an axis, so the spherical mix is simply the mix of
    // their angles.
    const Case cases[] = {{0.0f, aboutY(0.2f)}, {0.5f, aboutY(0.2f + pi / 4 - 0.1f)}, {1.0f, aboutY(pi / 2)}};
    for (const Case& c : cases) {
        const Inputs<CQuaternionf> in{makeJ<JValue<CQuaternionf>>(aboutY(0.2f)),
                                      makeJ<JValue<CQuaternionf>>(aboutY(pi / 2)), makeJ<JValue<float>>(c.weight)};
        SCOPED_TRACE(c.weight);
        expectNear(blenderOf(in)->getValue(), c.expected);
    }
}

TEST(ValueBlender, WithoutSecondInputGivesTheFirstWhateverTheWeight)
{
    const Inputs<CVector3f> in{makeJ<JValue<CVector3f>>(CVector3f(1, 2, 3)), nullptr, makeJ<JValue<float>>(0.5f)};
    const JPtr<JValueBlender<CVector3f>> blender = blenderOf(in);
    EXPECT_EQ(blender->getValue(), CVector3f(1, 2, 3));
    EXPECT_EQ(blender->getSecondValue(), nullptr);
    // Weight 1 would pick the second value if there were one; without it the first must still come
    // back.
    in.weight->setValue(1);
    EXPECT_EQ(blender->getValue(), CVector3f(1, 2, 3));
}

TEST(ValueBlender, AChangeOfAnyInputMakesItRecompute)
{
    const Inputs<CVector3f> in{makeJ<JValue<CVector3f>>(CVector3f(0, 0, 0)),
                               makeJ<JValue<CVector3f>>(CVector3f(2, 0, 0)), makeJ<JValue<float>>(0.5f)};
    const JPtr<JValueBlender<CVector3f>> blender = blenderOf(in);
    EXPECT_EQ(blender->getValue(), CVector3f(1, 0, 0));
    EXPECT_TRUE(holds(in.first->dependency(), blender.get()));
    EXPECT_TRUE(holds(in.second->dependency(), blender.get()));
    EXPECT_TRUE(holds(in.weight->dependency(), blender.get()));
    in.weight->setValue(0.25f);
    // The blender is already invalid before anyone asks for its value, so the change is pushed to
    // it and not discovered by the next getValue().
    EXPECT_FALSE(blender->isValid());
    EXPECT_EQ(blender->getValue(), CVector3f(0.5f, 0, 0));
    in.second->setValue(CVector3f(4, 0, 0));
    // The weight is still 0.25, so x is 0.25 × 4 = 1. After the next change x is 4 on both sides
    // and y is 4 + 0.25 × (0 − 4) = 3.
    EXPECT_EQ(blender->getValue(), CVector3f(1, 0, 0));
    in.first->setValue(CVector3f(4, 4, 0));
    EXPECT_EQ(blender->getValue(), CVector3f(4, 3, 0));
}

TEST(ValueBlender, CloneSharesSharedInputsAndCopiesPrivateOnes)
{
    const Inputs<CVector3f> in{makeJ<JValue<CVector3f>>(CVector3f(0, 0, 0)),
                               makeJ<JValue<CVector3f>>(CVector3f(2, 0, 0)), makeJ<JValue<float>>(0.5f)};
    const JPtr<JValueBlender<CVector3f>> blender = blenderOf(in);
    blender->setWeight(0.75f); // the shared weight is replaced by a private one
    blender->setTag(7);
    EXPECT_FALSE(blender->isWeightShared());
    EXPECT_EQ(in.weight->getValue(), 0.5f);

    // The pointer is taken over within the same expression, while the temporary returned by
    // clone() still keeps the copy alive.
    const JPtr<JValueBlender<CVector3f>> copy(static_cast<JValueBlender<CVector3f>*>(blender->clone().get()));
    EXPECT_EQ(copy->getFirstValue(), in.first.get());
    EXPECT_EQ(copy->getSecondValue(), in.second.get());
    EXPECT_TRUE(copy->isFirstShared());
    EXPECT_FALSE(copy->isWeightShared());
    EXPECT_NE(copy->getWeightValue(), blender->getWeightValue());
    EXPECT_EQ(copy->getWeight(), 0.75f);
    EXPECT_EQ(copy->getTag(), 7);
    // Tells the two private weights apart: the copy still mixes with 0.75 and gives 0.75 × 2 =
    // 1.5, where a weight common to both would give 0.
    blender->setWeight(0);
    EXPECT_EQ(copy->getValue(), CVector3f(1.5f, 0, 0));
}
