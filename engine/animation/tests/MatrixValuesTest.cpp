/*
 * Checks the values that compute a matrix from other values: a transform built from scale, shear,
 * rotation and position, a product of two operands, and the conversion of a 3D transform for 2D
 * coordinates. Each input is a property that is either private to its owner or a bound, shared
 * value. A read brings the inputs up to date, combines them and caches the matrix until a linked
 * input changes. Matrices act on row vectors, so the left factor applies first and the translation
 * sits in row 3. The order in which inputs are read is part of the tested behaviour and is
 * recorded in a log.
 */
#include "engine/animation/MatrixValues.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/animation/tests/TestKit.h"

using namespace Tk3D;
using Tk3D::Testing::expectNear;
using Tk3D::Testing::holds;
using Tk3D::Testing::JLoggedValue;

namespace {

const float kHalfPi = 1.57079633f;

// Counts how often the product is really computed, since a cached matrix and a recomputed one
// compare equal.
class JCountingPRS : public JPRSTransform {
public:
    void evaluate() override
    {
        ++evaluations;
        JPRSTransform::evaluate();
    }
    int evaluations = 0;
};

} // namespace

// ---- JPRSTransform ------------------------------------------------------------------------------

TEST(PRSTransform, DefaultIsTheIdentity)
{
    JPtr<JPRSTransform> prs = makeJ<JPRSTransform>();
    EXPECT_FALSE(prs->isValid());
    EXPECT_EQ(prs->getValue(), CMatrix::identity());
    // The object must lie on a 16-byte boundary, so makeJ has to respect that for this type. The
    // clone test checks the same for an object made by clone.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(prs.get()) % 16, 0u);
}

TEST(PRSTransform, PositionIsTheTranslationRow)
{
    JPtr<JPRSTransform> prs = makeJ<JPRSTransform>();
    prs->setPosition({1, 2, 3});
    EXPECT_EQ(prs->getValue(), CMatrix::translation(1, 2, 3));
}

// Scale fills the diagonal and each shear component fills a mirrored pair off it: x = 5 goes to
// rows 1 and 2, y = 6 to rows 0 and 2, z = 7 to rows 0 and 1. Distinct numbers make any mixed-up
// pair visible.
TEST(PRSTransform, ScaleAndShearFormASymmetricMatrix)
{
    JPtr<JPRSTransform> prs = makeJ<JPRSTransform>();
    prs->setScale({2, 3, 4});
    prs->setShear({5, 6, 7});
    const CMatrix expected(2, 7, 6, 0, //
                           7, 3, 5, 0, //
                           6, 5, 4, 0, //
                           0, 0, 0, 1);
    EXPECT_EQ(prs->getValue(), expected);
}

TEST(PRSTransform, ScaleThenRotateThenMove)
{
    JPtr<JPRSTransform> prs = makeJ<JPRSTransform>();
    prs->setRotation(CQuaternionf::rotationAxis({0, 0, 1}, kHalfPi));
    prs->setPosition({10, 0, 0});
    // The point on the x axis turns onto the y axis; the translation is not rotated.
    expectNear(prs->getValue().transformCoord({1, 0, 0}), CVector3f(10, 1, 0));

    // The scale must act before the turn: (1, 0, 0) becomes (2, 0, 0), turns to (0, 2, 0) and
    // moves to (10, 2, 0). Scaling x after the turn would leave y at 1.
    prs->setScale({2, 1, 1});
    expectNear(prs->getValue().transformCoord({1, 0, 0}), CVector3f(10, 2, 0));
    expectNear(prs->getValue(), JPRSTransform::scaleShear({2, 1, 1}, {0, 0, 0}) * CMatrix::rotationZ(kHalfPi) *
                                    CMatrix::translation(10, 0, 0));
}

// The inputs are bound in the reverse of the expected order, so the log reflects the order of
// evaluation and not that of binding. Each logged value is held only by its property once the
// statement ends.
TEST(PRSTransform, ReadsItsInputsInTheOrderRotationPositionShearScale)
{
    std::vector<std::string> log;
    JPtr<JPRSTransform> prs = makeJ<JPRSTransform>();
    prs->setScaleValue(makeJ<JLoggedValue<CVector3f>>("scale", log, CVector3f(1, 1, 1)).get());
    prs->setShearValue(makeJ<JLoggedValue<CVector3f>>("shear", log, CVector3f(0, 0, 0)).get());
    prs->setPositionValue(makeJ<JLoggedValue<CVector3f>>("position", log, CVector3f(0, 0, 0)).get());
    prs->setRotationValue(makeJ<JLoggedValue<CQuaternionf>>("rotation", log, CQuaternionf::identity()).get());
    prs->getValue();
    EXPECT_EQ(log, (std::vector<std::string>{"rotation", "position", "shear", "scale"}));
}

// One evaluation comes from the first read and one from the read after the change. The third read
// finds the matrix valid and adds none, which makes two.
TEST(PRSTransform, AChangedBoundPositionRecomputesTheProductOnce)
{
    JPtr<JValue<CVector3f>> position = makeJ<JValue<CVector3f>>(CVector3f(1, 0, 0));
    JPtr<JCountingPRS> prs = makeJ<JCountingPRS>();
    prs->setPositionValue(position.get());
    EXPECT_EQ(prs->getValue(), CMatrix::translation(1, 0, 0));
    EXPECT_TRUE(holds(position->dependency(), prs.get()));

    position->setValue({0, 5, 0});
    EXPECT_FALSE(prs->isValid());
    EXPECT_EQ(prs->getValue(), CMatrix::translation(0, 5, 0));
    prs->getValue();
    EXPECT_EQ(prs->evaluations, 2);
}

TEST(PRSTransform, SettersAreCopyOnWriteAndBindingsShared)
{
    JPtr<JValue<CVector3f>> shared = makeJ<JValue<CVector3f>>(CVector3f(1, 1, 1));
    JPtr<JPRSTransform> prs = makeJ<JPRSTransform>();
    // A raw pointer used to recognise the object again. If setScale replaced the private value
    // instead of assigning to it, this would differ below.
    JAbstractValue<CVector3f>* ownScale = prs->scale().object();
    prs->setScale({2, 2, 2});
    EXPECT_EQ(prs->scale().object(), ownScale); // private: assigned in place

    prs->setScaleValue(shared.get());
    EXPECT_TRUE(prs->scale().isShared());
    // This read links the transform to the shared scale. Without it the later check that the link
    // is gone would pass without proving anything.
    prs->getValue();
    prs->setScale({3, 3, 3});
    EXPECT_EQ(shared->getValue(), CVector3f(1, 1, 1)); // never written through the property
    EXPECT_FALSE(prs->scale().isShared());
    EXPECT_FALSE(holds(shared->dependency(), prs.get()));
    EXPECT_EQ(prs->getValue(), CMatrix::scaling(3, 3, 3));
}

// The bound rotation is the same object in both transforms, while the private position is copied.
// Resetting the source's position afterwards leaves 4 in the clone's translation row.
TEST(PRSTransform, CloneCopiesPrivatePropertiesAndSharesBoundOnes)
{
    JPtr<JValue<CQuaternionf>> rotation = makeJ<JValue<CQuaternionf>>(CQuaternionf::rotationAxis({0, 1, 0}, 1.0f));
    JPtr<JPRSTransform> prs = makeJ<JPRSTransform>();
    prs->setPosition({4, 5, 6});
    prs->setRotationValue(rotation.get());

    JPtr<JSceneGraphObject> copy = prs->clone();
    auto* clone = static_cast<JPRSTransform*>(copy.get());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(clone) % 16, 0u);
    EXPECT_EQ(clone->rotation().object(), rotation.get());
    EXPECT_NE(clone->position().object(), prs->position().object());
    expectNear(clone->getValue(), prs->getValue());

    prs->setPosition({0, 0, 0}); // the clone's private position is its own
    // Row 3 holds the translation, so this element is the x of the position (4, 5, 6) copied at
    // the time of the clone.
    EXPECT_EQ(clone->getValue().m[3][0], 4.0f);
}

// ---- JMulValue ----------------------------------------------------------------------------------

TEST(MulValue, LeftIsAppliedFirst)
{
    using JMatrixProduct = JMulValue<CMatrix, CMatrix, CMatrix>;
    // Moving by 1 and then scaling by 2 puts the origin at x = 2. With the operands the other way
    // round the translation would remain 1, so this element decides the order.
    JPtr<JMatrixProduct> product = makeJ<JMatrixProduct>(CMatrix::translation(1, 0, 0), CMatrix::scaling(2, 2, 2));
    const CMatrix& m = product->getValue();
    EXPECT_EQ(m.m[3][0], 2.0f);
    EXPECT_EQ(m.m[3][1], 0.0f);
    EXPECT_EQ(m.m[3][2], 0.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
    EXPECT_EQ(m.m[0][0], 2.0f);
}

// The order of reading is the reverse of the order of application: the right operand is evaluated
// first, yet the product is still left * right.
TEST(MulValue, BringsTheRightOperandUpToDateFirst)
{
    std::vector<std::string> log;
    using JMatrixProduct = JMulValue<CMatrix, CMatrix, CMatrix>;
    JPtr<JMatrixProduct> product = makeJ<JMatrixProduct>(CMatrix(), CMatrix());
    JPtr<JLoggedValue<CMatrix>> left = makeJ<JLoggedValue<CMatrix>>("left", log, CMatrix::translation(0, 1, 0));
    JPtr<JLoggedValue<CMatrix>> right = makeJ<JLoggedValue<CMatrix>>("right", log, CMatrix::rotationZ(kHalfPi));
    product->setLeftValue(left.get());
    product->setRightValue(right.get());
    expectNear(product->getValue(), CMatrix::translation(0, 1, 0) * CMatrix::rotationZ(kHalfPi));
    EXPECT_EQ(log, (std::vector<std::string>{"right", "left"}));

    // The new left operand moves the origin to (0, 2, 0), and the quarter turn on the right takes
    // that to (-2, 0, 0).
    left->setResult(CMatrix::translation(0, 2, 0));
    EXPECT_FALSE(product->isValid());
    expectNear(product->getValue().transformCoord({0, 0, 0}), CVector3f(-2, 0, 0));
}

TEST(MulValue, RebindingLeavesTheOldOperand)
{
    using JMatrixProduct = JMulValue<CMatrix, CMatrix, CMatrix>;
    JPtr<JValue<CMatrix>> a = makeJ<JValue<CMatrix>>(CMatrix::scaling(2, 2, 2));
    JPtr<JValue<CMatrix>> b = makeJ<JValue<CMatrix>>(CMatrix::scaling(3, 3, 3));
    JPtr<JMatrixProduct> product = makeJ<JMatrixProduct>(CMatrix(), CMatrix());
    product->setRightValue(a.get());
    // Links the product to the first operand, so that there is a link for the rebinding to remove.
    product->getValue();
    product->setRightValue(b.get());
    EXPECT_EQ(product->getValue(), CMatrix::scaling(3, 3, 3));
    EXPECT_FALSE(holds(a->dependency(), product.get()));
    a->setValue(CMatrix());
    EXPECT_TRUE(product->isValid());

    // The left operand is still private and is assigned directly, while the right one stays bound
    // to b: 0.5 * 3 = 1.5 on the diagonal.
    product->setLeft(CMatrix::scaling(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(product->getValue(), CMatrix::scaling(1.5f, 1.5f, 1.5f));
}

// ---- JConvertTransform3D2D ----------------------------------------------------------------------

TEST(ConvertTransform3D2D, TranslationMovesToTheThirdRow)
{
    // A 2D coordinate is extended to (u, v, 1), so the offset has to stand in the row that the 1
    // multiplies, which is row 2. The z translation of 9 has no place in the result and is
    // dropped.
    JPtr<JConvertTransform3D2D> convert = makeJ<JConvertTransform3D2D>(CMatrix::translation(3, -4, 9));
    const CMatrix expected(1, 0, 0, 0,  //
                           0, 1, 0, 0,  //
                           3, -4, 1, 0, //
                           0, 0, 0, 1);
    EXPECT_EQ(convert->getValue(), expected);
    // (u, v, 1) goes to (u + tx, v + ty, 1).
    const CMatrix& m = convert->getValue();
    const float u = 2, v = 5;
    EXPECT_EQ(u * m.m[0][0] + v * m.m[1][0] + m.m[2][0], u + 3);
    EXPECT_EQ(u * m.m[0][1] + v * m.m[1][1] + m.m[2][1], v - 4);
    EXPECT_EQ(u * m.m[0][2] + v * m.m[1][2] + m.m[2][2], 1.0f);
}

// Rows 0 and 1 pass through whole, including their last two columns. Row 2 is built from row 3 of
// the source as (13, 14, 16, 0), skipping the 15, and row 3 becomes (0, 0, 0, 1). Sixteen
// different numbers show where each element comes from.
TEST(ConvertTransform3D2D, KeepsTheFirstTwoRowsAndTheHomogeneousScale)
{
    const CMatrix source(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const CMatrix expected(1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 16, 0, 0, 0, 0, 1);
    EXPECT_EQ(JConvertTransform3D2D::convert(source), expected);

    JPtr<JValue<CMatrix>> bound = makeJ<JValue<CMatrix>>(source);
    JPtr<JConvertTransform3D2D> convert = makeJ<JConvertTransform3D2D>(CMatrix());
    convert->setSourceValue(bound.get());
    EXPECT_EQ(convert->getValue(), expected);
    bound->setValue(CMatrix::translation(1, 1, 1));
    EXPECT_FALSE(convert->isValid());
    EXPECT_EQ(convert->getValue().m[2][0], 1.0f);

    // Writing the source replaces the bound value with a private one and leaves the bound matrix
    // as it was. The z scale disappears in the conversion, because the third diagonal element is
    // taken from the source's last element, which is 1.
    convert->setSource(CMatrix::scaling(2, 2, 2));
    EXPECT_FALSE(convert->source().isShared());
    EXPECT_EQ(bound->getValue(), CMatrix::translation(1, 1, 1));
    EXPECT_EQ(convert->getValue(), CMatrix::scaling(2, 2, 1));
}

// The private source is copied when cloning, so the identity set afterwards does not reach the
// clone, which still gives the y offset of 2.
TEST(ConvertTransform3D2D, CloneKeepsASnapshotOfAPrivateSource)
{
    JPtr<JConvertTransform3D2D> convert = makeJ<JConvertTransform3D2D>(CMatrix::translation(1, 2, 3));
    JPtr<JSceneGraphObject> copy = convert->clone();
    convert->setSource(CMatrix());
    auto* clone = static_cast<JConvertTransform3D2D*>(copy.get());
    EXPECT_EQ(clone->getValue().m[2][1], 2.0f);
}
