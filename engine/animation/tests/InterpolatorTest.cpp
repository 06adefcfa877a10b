/*
 * Checks values that are computed from another value: a path sampled at an input, and a straight
 * line between two ends driven by an alpha. Both follow one cycle: reading brings the input up to
 * date, computes, caches the result and links the interpolator to its input, and a later change of
 * the input makes the cache stale. Rebinding the input or replacing the path unlinks the
 * interpolator until its next read. The tests look at this through isValid, isChanged and the
 * input's list of dependants, and also cover sharing, cloning and release.
 */
#include "engine/animation/Interpolator.h"
#include "engine/animation/Alpha.h"
#include "engine/animation/PathInterpolator.h"

#include <gtest/gtest.h>

#include "engine/animation/tests/TestKit.h"
#include "engine/core/Clock.h"

using namespace Tk3D;
using Tk3D::Testing::expectNear;
using Tk3D::Testing::holds;

namespace {

// Counts the evaluations, which tells a cached read from a recomputed one where both return the
// same number. The base class still does the work, so the override does not alter the result.
class JCountingInterpolator : public JPathInterpolator<float> {
public:
    void evaluate() override
    {
        ++evaluations;
        JPathInterpolator<float>::evaluate();
    }
    int evaluations = 0;
};

// Callers often write setPath(ramp().get()), where the returned pointer dies at the end of the
// statement. The path then lives on only through the reference that the interpolator holds.
JPtr<JPath<float>> ramp()
{
    // 0 at t = 0 up to 100 at t = 1.
    JPtr<JPath<float>> path = makeJ<JPath<float>>();
    path->setKeys({{0, 0}, {1, 100}});
    return path;
}

} // namespace

// The input exists from the start and is private, so setInput works without binding anything
// first. The last check gives 0 for a different reason than the one before it: the ramp is now
// sampled at input 0.
TEST(PathInterpolator, StartsWithInputZeroAndNoPath)
{
    JPtr<JPathInterpolator<float>> interpolator = makeJ<JPathInterpolator<float>>();
    EXPECT_FALSE(interpolator->isValid());
    EXPECT_EQ(interpolator->getPath(), nullptr);
    ASSERT_NE(interpolator->getInputValue(), nullptr);
    EXPECT_FALSE(interpolator->isInputShared());
    EXPECT_EQ(interpolator->getValue(), 0.0f); // no path: the type's default
    interpolator->setPath(ramp().get());
    EXPECT_EQ(interpolator->getValue(), 0.0f);
}

TEST(PathInterpolator, SamplesThePathAtTheInput)
{
    JPtr<JPathInterpolator<float>> interpolator = makeJ<JPathInterpolator<float>>();
    interpolator->setPath(ramp().get());
    interpolator->setInput(0.25f);
    EXPECT_NEAR(interpolator->getValue(), 25.0f, 1e-4f);
    // An input past the last key holds that key's value; the ramp does not run on to 200.
    interpolator->setInput(2.0f);
    EXPECT_NEAR(interpolator->getValue(), 100.0f, 1e-4f);
}

// The first read evaluates once and links to the input, and the second read is served from the
// cache. Only the change to 0.75 causes evaluation number two, at the next read and not inside
// setValue.
TEST(PathInterpolator, AChangedInputMakesItStaleAndNothingElseDoes)
{
    JPtr<JValue<float>> time = makeJ<JValue<float>>(0.5f);
    JPtr<JCountingInterpolator> interpolator = makeJ<JCountingInterpolator>();
    interpolator->setPath(ramp().get());
    interpolator->setInputValue(time.get());
    EXPECT_TRUE(interpolator->isInputShared());
    EXPECT_NEAR(interpolator->getValue(), 50.0f, 1e-4f);
    EXPECT_TRUE(holds(time->dependency(), interpolator.get()));

    interpolator->getValue();
    EXPECT_EQ(interpolator->evaluations, 1); // the cached value stays in place

    time->setValue(0.75f);
    EXPECT_FALSE(interpolator->isValid());
    EXPECT_NEAR(interpolator->getValue(), 75.0f, 1e-4f);
    EXPECT_EQ(interpolator->evaluations, 2);
}

TEST(PathInterpolator, RebindingTheInputLeavesTheOldOne)
{
    JPtr<JValue<float>> first = makeJ<JValue<float>>(0.1f);
    JPtr<JValue<float>> second = makeJ<JValue<float>>(0.9f);
    JPtr<JPathInterpolator<float>> interpolator = makeJ<JPathInterpolator<float>>();
    interpolator->setPath(ramp().get());
    interpolator->setInputValue(first.get());
    interpolator->getValue();
    // Rebinding has to take the interpolator off the first value's list at once. Otherwise the
    // later change of that value would make a result stale that no longer depends on it.
    interpolator->setInputValue(second.get());
    EXPECT_FALSE(holds(first->dependency(), interpolator.get()));
    EXPECT_NEAR(interpolator->getValue(), 90.0f, 1e-4f);
    first->setValue(0.2f);
    EXPECT_TRUE(interpolator->isValid());
}

// A bound value may have other readers, so setInput must not write into it. The first call
// replaces the shared 0.5 with a private value of 0.3, and the second finds the input private and
// reuses the same object, which the equal pointers show.
TEST(PathInterpolator, SetInputIsCopyOnWrite)
{
    JPtr<JValue<float>> shared = makeJ<JValue<float>>(0.5f);
    JPtr<JPathInterpolator<float>> interpolator = makeJ<JPathInterpolator<float>>();
    interpolator->setPath(ramp().get());
    interpolator->setInputValue(shared.get());
    interpolator->getValue();

    interpolator->setInput(0.3f); // shared: a new private value replaces it
    EXPECT_EQ(shared->getValue(), 0.5f);
    JAbstractValue<float>* priv = interpolator->getInputValue();
    EXPECT_NE(priv, shared.get());
    EXPECT_FALSE(interpolator->isInputShared());
    EXPECT_NEAR(interpolator->getValue(), 30.0f, 1e-4f);

    interpolator->setInput(0.6f); // private: assigned in place
    EXPECT_EQ(interpolator->getInputValue(), priv);
    EXPECT_NEAR(interpolator->getValue(), 60.0f, 1e-4f);
}

TEST(PathInterpolator, SetPathIsAStructuralChange)
{
    JPtr<JValue<float>> time = makeJ<JValue<float>>(0.5f);
    JPtr<JPathInterpolator<float>> interpolator = makeJ<JPathInterpolator<float>>();
    interpolator->setPath(ramp().get());
    interpolator->setInputValue(time.get());
    interpolator->getValue();

    // A single key at time 0 holds for the input of 0.5 as well, so the 7 can only come from the
    // new path.
    JPtr<JPath<float>> flat = makeJ<JPath<float>>();
    flat->setKeys({{0, 7}});
    interpolator->setPath(flat.get());
    EXPECT_TRUE(interpolator->isChanged());
    // The change of path also drops the link to the unchanged input. The read below evaluates
    // again and restores it, so a caller that sets a path and does not read gets no further notice
    // from the input.
    EXPECT_FALSE(holds(time->dependency(), interpolator.get()));
    EXPECT_EQ(interpolator->getValue(), 7.0f);
    EXPECT_TRUE(holds(time->dependency(), interpolator.get()));
}

// Whether the path is copied is decided by a flag on the path at the time of the clone, not by the
// interpolator. The first clone therefore keeps the shared path even after the flag is set, while
// the second one gets a copy that samples the same.
TEST(PathInterpolator, CloneSharesThePathUnlessItAsksToBeDuplicated)
{
    JPtr<JPath<float>> path = ramp();
    JPtr<JValue<float>> time = makeJ<JValue<float>>(0.5f);
    JPtr<JPathInterpolator<float>> interpolator = makeJ<JPathInterpolator<float>>();
    interpolator->setPath(path.get());
    interpolator->setInputValue(time.get());

    JPtr<JSceneGraphObject> copy = interpolator->clone();
    auto* clone = static_cast<JPathInterpolator<float>*>(copy.get());
    EXPECT_EQ(clone->getPath(), path.get());
    EXPECT_EQ(clone->getInputValue(), time.get()); // shared input stays shared
    EXPECT_TRUE(clone->isInputShared());
    EXPECT_FALSE(clone->isValid());
    EXPECT_NEAR(clone->getValue(), 50.0f, 1e-4f);

    path->setDuplicateOnClone(true);
    JPtr<JSceneGraphObject> copy2 = interpolator->clone();
    auto* clone2 = static_cast<JPathInterpolator<float>*>(copy2.get());
    EXPECT_NE(clone2->getPath(), path.get());
    EXPECT_NEAR(clone2->getValue(), 50.0f, 1e-4f);
}

TEST(PathInterpolator, ClonedPrivateInputIsASnapshot)
{
    JPtr<JPathInterpolator<float>> interpolator = makeJ<JPathInterpolator<float>>();
    interpolator->setPath(ramp().get());
    interpolator->setInput(0.4f);
    JPtr<JSceneGraphObject> copy = interpolator->clone();
    auto* clone = static_cast<JPathInterpolator<float>*>(copy.get());
    EXPECT_NE(clone->getInputValue(), interpolator->getInputValue());
    EXPECT_FALSE(clone->isInputShared());
    interpolator->setInput(0.9f);
    EXPECT_NEAR(clone->getValue(), 40.0f, 1e-4f);
}

// Vectors are blended by component, so halfway to (1, 0.5, 0) is (0.5, 0.25, 0), and a bool
// switches exactly on its key. The types without a path return their default, which for a
// quaternion is the identity rotation and not four zeros.
TEST(PathInterpolator, EveryKeyTypeSamplesItsPath)
{
    JPtr<JPath<CVector3f>> colours = makeJ<JPath<CVector3f>>();
    colours->setKeys({{0, {0, 0, 0}}, {1, {1, 0.5f, 0}}});
    JPtr<JPathInterpolator<CVector3f>> colour = makeJ<JPathInterpolator<CVector3f>>();
    colour->setPath(colours.get());
    colour->setInput(0.5f);
    expectNear(colour->getValue(), CVector3f(0.5f, 0.25f, 0));

    JPtr<JPath<bool>> flags = makeJ<JPath<bool>>();
    flags->setKeys({{0, false}, {1, true}});
    JPtr<JPathInterpolator<bool>> flag = makeJ<JPathInterpolator<bool>>();
    flag->setPath(flags.get());
    flag->setInput(1);
    EXPECT_TRUE(flag->getValue());

    JPtr<JPathInterpolator<CQuaternionf>> rotation = makeJ<JPathInterpolator<CQuaternionf>>();
    EXPECT_EQ(rotation->getValue(), CQuaternionf::identity());
    JPtr<JPathInterpolator<unsigned long>> mask = makeJ<JPathInterpolator<unsigned long>>();
    EXPECT_EQ(mask->getValue(), 0ul);
    JPtr<JPathInterpolator<CVector4f>> four = makeJ<JPathInterpolator<CVector4f>>();
    EXPECT_EQ(four->getValue(), CVector4f(0, 0, 0, 0));
}

// The input outlives its reader here. The interpolator must remove itself from the dependants when
// it is released, or the setValue at the end would notify freed memory.
TEST(PathInterpolator, ReleasingALinkedInterpolatorLeavesItsInput)
{
    JPtr<JValue<float>> time = makeJ<JValue<float>>(0.5f);
    {
        JPtr<JPathInterpolator<float>> interpolator = makeJ<JPathInterpolator<float>>();
        interpolator->setInputValue(time.get());
        interpolator->getValue();
        EXPECT_EQ(time->dependants().size(), 1u);
    }
    EXPECT_TRUE(time->dependants().empty());
    time->setValue(1); // must not reach the freed interpolator
}

// ---- The linear interpolator -----------------------------------------------------------------------

TEST(LinearInterpolator, RunsFromStartToEndWithItsAlpha)
{
    // The line is start + alpha * delta with delta = end - start. At 0.25 that is (1, 2, 3) + 0.25
    // * (4, 0, -4) = (2, 2, 2). Unlike a path it does not hold at the end: 1.5 runs on to (7, 2,
    // -3).
    JPtr<JValue<float>> alpha = makeJ<JValue<float>>(0.0f);
    JPtr<JInterpolator<CVector3f>> line = makeJ<JInterpolator<CVector3f>>(alpha.get(), CVector3f(1, 2, 3),
                                                                          CVector3f(5, 2, -1));
    EXPECT_EQ(line->delta(), CVector3f(4, 0, -4));
    expectNear(line->getValue(), CVector3f(1, 2, 3));
    alpha->setValue(0.25f);
    EXPECT_FALSE(line->isValid());
    expectNear(line->getValue(), CVector3f(2, 2, 2));
    alpha->setValue(1);
    expectNear(line->getValue(), CVector3f(5, 2, -1));
    alpha->setValue(1.5f);
    expectNear(line->getValue(), CVector3f(7, 2, -3));
}

// Start and delta are copied, but a bound alpha stays shared. One setValue(0) therefore moves the
// clone too, back to its start.
TEST(LinearInterpolator, CloneSharesTheAlphaAndKeepsTheLine)
{
    JPtr<JValue<float>> alpha = makeJ<JValue<float>>(0.5f);
    JPtr<JInterpolator<CVector3f>> line = makeJ<JInterpolator<CVector3f>>(alpha.get(), CVector3f(0, 0, 0),
                                                                          CVector3f(2, 2, 2));
    JPtr<JSceneGraphObject> copy = line->clone();
    auto* clone = static_cast<JInterpolator<CVector3f>*>(copy.get());
    EXPECT_EQ(clone->getAlphaValue(), alpha.get());
    EXPECT_EQ(clone->start(), line->start());
    expectNear(clone->getValue(), CVector3f(1, 1, 1));
    alpha->setValue(0);
    expectNear(clone->getValue(), CVector3f(0, 0, 0));
}

// Staleness travels along the whole chain from clock to alpha to interpolator, before anything is
// read. After 400 ms the alpha is 0.4 and the ramp gives 40; after 1100 ms the loop has restarted
// at 0.1 and gives 10. The tolerance is wider because the ramp multiplies the alpha's rounding
// error by 100.
TEST(PathInterpolator, AnAlphaDrivesItFrameByFrame)
{
    JPtr<JAlpha> alpha = makeJ<JAlpha>(0, 1000, 0);
    JPtr<JPathInterpolator<float>> interpolator = makeJ<JPathInterpolator<float>>();
    interpolator->setPath(ramp().get());
    interpolator->setInputValue(alpha.get());
    EXPECT_NEAR(interpolator->getValue(), 0.0f, 1e-4f);
    frameClock().advance(400);
    EXPECT_FALSE(interpolator->isValid());
    EXPECT_NEAR(interpolator->getValue(), 40.0f, 1e-3f);
    frameClock().advance(700); // the sawtooth starts again
    EXPECT_NEAR(interpolator->getValue(), 10.0f, 1e-3f);
}
