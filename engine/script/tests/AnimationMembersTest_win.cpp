// The script members of alpha timers, position-rotation-scale transforms and 3D-to-2D transform
// conversions, called through IDispatch alone.
#include "engine/animation/Alpha.h"
#include "engine/animation/MatrixValues.h"
#include "engine/script/tests/MemberTestSupport_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

class AnimationMembers : public ScriptTest {};

} // namespace

// Names are looked up without regard to case, and the ids count from 1 in table order, so moving a
// table entry changes the ids expected here. A name that belongs to another class must give
// DISPID_UNKNOWN.
TEST_F(AnimationMembers, EachClassAnswersItsOwnNamesInTableOrder)
{
    JPtr<JAlpha> alpha(new JAlpha(0, 1000, 0));
    JPtr<JPRSTransform> prs(new JPRSTransform);
    JPtr<JConvertTransform3D2D> convert(new JConvertTransform3D2D(CMatrix::identity()));
    const struct {
        JDispatchClass* object;
        const wchar_t* name;
        DISPID id;
    } cases[] = {
        {alpha.get(), L"LoopCount", 1},
        {alpha.get(), L"increasingalphaduration", 2},
        {alpha.get(), L"TIME", 3},
        {alpha.get(), L"Extrapolate", 4},
        {alpha.get(), L"Invert", 5},
        {alpha.get(), L"duplicateOnClone", DISPID_UNKNOWN},
        {prs.get(), L"Position", 1},
        {prs.get(), L"rotation", 2},
        {prs.get(), L"Scale", 3},
        {prs.get(), L"SHEAR", 4},
        {prs.get(), L"Source", DISPID_UNKNOWN},
        {convert.get(), L"source", 1},
        {convert.get(), L"Position", DISPID_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idOf(face(c.object), c.name), c.id) << typeid(*c.object).name();
}

TEST_F(AnimationMembers, AlphaParametersPutAndGet)
{
    // The type column is what a get must return whatever type was put: the text 2500 and the float
    // 2.0 both come back as VT_I4, and the number 1 comes back as VT_BOOL.
    const struct {
        const wchar_t* name;
        Var put;
        VARTYPE type;
        int32_t expected; // the stored parameter (flags as 0 or 1)
    } cases[] = {
        {L"LoopCount", Var(3), VT_I4, 3},
        {L"LoopCount", Var(-1), VT_I4, -1},
        {L"IncreasingAlphaDuration", Var(L"2500"), VT_I4, 2500}, // converted to a number
        {L"Time", Var(2.0f), VT_I4, 2},
        {L"Time", Var(-40), VT_I4, -40},
        {L"Extrapolate", Var(1), VT_BOOL, 1},
        {L"Invert", Var(L"true"), VT_BOOL, 1},
        {L"Invert", Var(0), VT_BOOL, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        // A fresh timer for each row keeps the puts independent. It starts with a time of 7 and
        // inverted, so putting 0 into Invert has to switch something off rather than match the
        // default.
        JPtr<JAlpha> alpha(new JAlpha(0, 1000, 7));
        alpha->setInvert(true);
        EXPECT_EQ(putProperty(face(alpha), c.name, c.put), S_OK);
        Var got;
        EXPECT_EQ(getProperty(face(alpha), c.name, &got), S_OK);
        // Stops the row on a wrong type, because the next line picks the union member to read from
        // the expected type.
        ASSERT_EQ(got.vt, c.type);
        // VARIANT_TRUE is -1, so flags are mapped to 1 or 0 before they are compared with the
        // expected column.
        EXPECT_EQ(c.type == VT_BOOL ? (got.boolVal == VARIANT_TRUE ? 1 : 0) : got.lVal, c.expected);
    }
}

// The steps build on one another: each put leaves the other parameters as they were, so the
// expected numbers follow from the whole sequence so far and the order of the steps matters.
TEST_F(AnimationMembers, AlphaPutIsAStructuralChangeThatTellsDependants)
{
    JPtr<JAlpha> alpha(new JAlpha(0, 1000, 0));
    // Reads the alpha once before listening, so the put has to make an already computed value out
    // of date. The later reads then show that the new parameters were really used.
    alpha->getValue();
    Listener listener(alpha->dependency());
    EXPECT_EQ(putProperty(face(alpha), L"Time", Var(250)), S_OK);
    EXPECT_TRUE(listener.notified());
    EXPECT_TRUE(alpha->isChanged());
    // The accumulation restarts from the next read: in the same frame the alpha is the put time.
    EXPECT_FLOAT_EQ(alpha->getValue(), 0.25f);

    // Inverting keeps the time of 250, so the alpha becomes 1 - 0.25 = 0.75.
    EXPECT_EQ(putProperty(face(alpha), L"Invert", Var(1)), S_OK);
    EXPECT_FLOAT_EQ(alpha->getValue(), 0.75f);
    // With one loop of 1000, a time of 1500 lies past the end. Without extrapolation the alpha
    // stops at 1 instead of going on to 1.5.
    EXPECT_EQ(putProperty(face(alpha), L"LoopCount", Var(1)), S_OK);
    EXPECT_EQ(putProperty(face(alpha), L"Time", Var(1500)), S_OK);
    EXPECT_FLOAT_EQ(alpha->getValue(), 0.0f); // held at 1, inverted
    // Extrapolation lifts that limit and the inversion is taken off, so the same time now gives
    // 1500 / 1000 = 1.5.
    EXPECT_EQ(putProperty(face(alpha), L"Extrapolate", Var(1)), S_OK);
    EXPECT_EQ(putProperty(face(alpha), L"Invert", Var(0)), S_OK);
    EXPECT_FLOAT_EQ(alpha->getValue(), 1.5f);
    // A new duration rescales the alpha but keeps the time: 1500 / 3000 = 0.5.
    EXPECT_EQ(putProperty(face(alpha), L"IncreasingAlphaDuration", Var(3000)), S_OK);
    EXPECT_FLOAT_EQ(alpha->getValue(), 0.5f);
}

TEST_F(AnimationMembers, AlphaRefusesOtherCalls)
{
    JPtr<JAlpha> other(new JAlpha(0, 1000, 0));
    // The wrong number of arguments and the wrong kind of call have different codes, and a plain
    // method call is refused with or without an argument. A value that cannot be converted comes
    // back as a returned code; no exception reaches the caller.
    const Refusal refused[] = {
        {PUT, {}, DISP_E_BADPARAMCOUNT},       {PUT, {1, 2}, DISP_E_BADPARAMCOUNT},
        {GET, {1}, DISP_E_BADPARAMCOUNT},      {M, {}, DISP_E_MEMBERNOTFOUND},
        {M, {1}, DISP_E_MEMBERNOTFOUND},       {0, {}, DISP_E_MEMBERNOTFOUND},
        {PUT, {L"soon"}, DISP_E_TYPEMISMATCH}, {PUT, {objectArg(other)}, DISP_E_TYPEMISMATCH},
    };
    for (const wchar_t* name : {L"LoopCount", L"IncreasingAlphaDuration", L"Time", L"Extrapolate", L"Invert"}) {
        // One timer takes all the refusals for a name. The starting numbers differ from one
        // another and from zero, so the checks after the loop would show a parameter that a
        // refused put had overwritten.
        JPtr<JAlpha> alpha(new JAlpha(2, 1000, 500));
        for (const auto& c : refused)
            EXPECT_EQ(invokeName(face(alpha), name, c.flags, c.args), c.expected) << name << " flags " << c.flags;
        EXPECT_EQ(alpha->getLoopCount(), 2);
        EXPECT_EQ(alpha->getIncreasingAlphaDuration(), 1000);
        EXPECT_EQ(alpha->getTime(), 500);
        EXPECT_FALSE(alpha->getExtrapolate());
        EXPECT_FALSE(alpha->getInvert());
    }
}

// Each part is first put as a constant, which must be copied, and later as a computed value, which
// must be shared. The rows run on one transform, so the second half also shows that binding
// replaces the private constant left by the first.
TEST_F(AnimationMembers, PRSTransformPartsSetFromConstantsAndBoundToOtherValues)
{
    JPtr<JPRSTransform> prs(new JPRSTransform);
    EXPECT_TRUE(prs->getValue() == CMatrix::identity());

    JPtr<Computed<CVector3f>> computedVector(new Computed<CVector3f>(CVector3f(4, 5, 6)));
    JPtr<Computed<CQuaternionf>> computedRotation(new Computed<CQuaternionf>(CQuaternionf(0, 0, 1, 0)));
    const struct {
        const wchar_t* name;
        Var put;
        JSceneGraphObject* bound; // null: copied into a private constant
    } cases[] = {
        {L"Position", valueArg(CVector3f(1, 2, 3)), nullptr},
        {L"Scale", valueArg(CVector3f(2, 3, 4)), nullptr},
        {L"Shear", valueArg(CVector3f(5, 6, 7)), nullptr},
        {L"Rotation", valueArg(CQuaternionf(0, 1, 0, 0)), nullptr},
        {L"Position", objectArg(computedVector), computedVector.get()},
        {L"Scale", objectArg(computedVector), computedVector.get()},
        {L"Shear", objectArg(computedVector), computedVector.get()},
        {L"Rotation", objectArg(computedRotation), computedRotation.get()},
    };
    // Finds the object behind a part and whether it is shared. Rotation is the fallback for a name
    // that matches none of the three vector parts.
    const auto partOf = [&](const std::wstring& name) -> std::pair<JSceneGraphObject*, bool> {
        if (name == L"Position")
            return {prs->position().object(), prs->position().isShared()};
        if (name == L"Scale")
            return {prs->scale().object(), prs->scale().isShared()};
        if (name == L"Shear")
            return {prs->shear().object(), prs->shear().isShared()};
        return {prs->rotation().object(), prs->rotation().isShared()};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        // Brings the transform up to date before the listener is attached, so each row has its own
        // change to report and does not lean on the put of the row before.
        prs->getValue();
        Listener listener(prs->dependency());
        EXPECT_EQ(putProperty(face(prs), c.name, c.put), S_OK);
        EXPECT_TRUE(listener.notified());
        const auto [object, shared] = partOf(c.name);
        EXPECT_EQ(shared, c.bound != nullptr);
        // Only a bound part has a known object to compare with. For a copied constant the
        // transform keeps an object of its own, and the shared flag above is the check.
        if (c.bound) {
            EXPECT_EQ(object, c.bound);
        }

        Var got;
        EXPECT_EQ(getProperty(face(prs), c.name, &got), S_OK);
        // Rotation holds a quaternion and the other parts hold vectors, so the result has to be
        // unpacked with a different type.
        if (std::wstring(c.name) == L"Rotation") {
            const CQuaternionf expected = c.bound ? computedRotation->result : CQuaternionf(0, 1, 0, 0);
            EXPECT_TRUE(valueIn<CQuaternionf>(got) == expected);
        } else {
            const CVector3f expected = c.bound ? computedVector->result
                                               : objectIn<JValue<CVector3f>>(c.put)->getValue();
            EXPECT_TRUE(valueIn<CVector3f>(got) == expected);
        }
        // Holds for copied and bound parts alike: a get must not hand out the object the transform
        // itself uses, or a script could change the part through what it had merely read.
        EXPECT_NE(engineObjectOf(got.punkVal), static_cast<JClass*>(object)); // a new constant
    }
    // Every part now follows a computed value: scale and shear (4, 5, 6), a half turn about z,
    // then the move by (4, 5, 6).
    const CMatrix expected = JPRSTransform::scaleShear(CVector3f(4, 5, 6), CVector3f(4, 5, 6)) *
                             CMatrix::rotationQuaternion(CQuaternionf(0, 0, 1, 0)) * CMatrix::translation(4, 5, 6);
    // Compared with a tolerance, because the matrix is a product of several float matrices and
    // need not match to the last bit.
    EXPECT_TRUE(nearMatrix(prs->getValue(), expected));
}

TEST_F(AnimationMembers, PRSTransformThroughScriptValues)
{
    JPtr<JPRSTransform> prs(new JPRSTransform);
    EXPECT_EQ(putProperty(face(prs), L"Position", valueArg(CVector3f(1, 2, 3))), S_OK);
    EXPECT_TRUE(nearMatrix(prs->getValue(), CMatrix::translation(1, 2, 3)));
    // A second put of a constant assigns the private value in place and still tells the transform.
    EXPECT_EQ(putProperty(face(prs), L"Position", valueArg(CVector3f(0, 0, 0))), S_OK);
    EXPECT_EQ(putProperty(face(prs), L"Scale", valueArg(CVector3f(2, 3, 4))), S_OK);
    EXPECT_EQ(putProperty(face(prs), L"Shear", valueArg(CVector3f(5, 6, 7))), S_OK);
    // Scale fills the diagonal with 2, 3, 4. Shear (5, 6, 7) fills the rest symmetrically: x = 5
    // joins rows 1 and 2, y = 6 joins rows 0 and 2, and z = 7 joins rows 0 and 1. The last row
    // stays that of the identity because the position was put back to zero.
    CMatrix rows = CMatrix::identity();
    const float expected[3][3] = {{2, 7, 6}, {7, 3, 5}, {6, 5, 4}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rows.m[r][c] = expected[r][c];
    EXPECT_TRUE(nearMatrix(prs->getValue(), rows));
}

TEST_F(AnimationMembers, PRSTransformRefusesOtherCalls)
{
    JPtr<JPRSTransform> prs(new JPRSTransform);
    JPtr<JPRSTransform> notAVector(new JPRSTransform);
    // Vectors are not converted from numbers or text, unlike the parameters of an alpha timer. The
    // argument must be an engine object that is a vector value: a quaternion, a matrix, a whole
    // transform and a null pointer are refused with the same code as a plain number.
    const Refusal vectorRefusals[] = {
        {PUT, {2.0f}, DISP_E_BADVARTYPE},
        {PUT, {L"1 2 3"}, DISP_E_BADVARTYPE},
        {PUT, {valueArg(CQuaternionf())}, DISP_E_BADVARTYPE},
        {PUT, {valueArg(CMatrix())}, DISP_E_BADVARTYPE},
        {PUT, {objectArg(notAVector)}, DISP_E_BADVARTYPE},
        {PUT, {Var(static_cast<IUnknown*>(nullptr))}, DISP_E_BADVARTYPE},
        {PUT, {}, DISP_E_BADPARAMCOUNT},
        {PUT, {valueArg(CVector3f()), valueArg(CVector3f())}, DISP_E_BADPARAMCOUNT},
        {GET, {1}, DISP_E_BADPARAMCOUNT},
        {M, {}, DISP_E_MEMBERNOTFOUND},
    };
    for (const wchar_t* name : {L"Position", L"Scale", L"Shear"})
        for (const auto& c : vectorRefusals)
            EXPECT_EQ(invokeName(face(prs), name, c.flags, c.args), c.expected) << name << " flags " << c.flags;
    // The reverse of the vector case: a vector is no rotation, even though both types are made of
    // floats.
    const Refusal rotationRefusals[] = {
        {PUT, {valueArg(CVector3f(1, 2, 3))}, DISP_E_BADVARTYPE},
        {PUT, {1.0f}, DISP_E_BADVARTYPE},
        {PUT, {valueArg(CQuaternionf()), valueArg(CQuaternionf())}, DISP_E_BADPARAMCOUNT},
        {GET, {1}, DISP_E_BADPARAMCOUNT},
        {M, {}, DISP_E_MEMBERNOTFOUND},
    };
    for (const auto& c : rotationRefusals)
        EXPECT_EQ(invokeName(face(prs), L"Rotation", c.flags, c.args), c.expected) << "flags " << c.flags;
    // After all the refusals the transform still gives the identity and these parts still hold
    // private values, so no refused put was partly carried out.
    EXPECT_TRUE(prs->getValue() == CMatrix::identity());
    EXPECT_FALSE(prs->position().isShared());
    EXPECT_FALSE(prs->rotation().isShared());
}

TEST_F(AnimationMembers, ConvertTransformSourceGetsTheSourceNotTheConvertedMatrix)
{
    JPtr<JConvertTransform3D2D> convert(new JConvertTransform3D2D(CMatrix::identity()));
    convert->getValue();
    Listener listener(convert->dependency());
    EXPECT_EQ(putProperty(face(convert), L"Source", valueArg(CMatrix::translation(1, 2, 3))), S_OK);
    EXPECT_TRUE(listener.notified());
    EXPECT_FALSE(convert->source().isShared());
    // The conversion moves the translation from the fourth row to the third, where a 2D transform
    // keeps it. For a move by (1, 2, 3), the third row begins with 1 and 2, and the depth of 3 is
    // dropped.
    CMatrix converted = CMatrix::identity();
    converted.m[2][0] = 1;
    converted.m[2][1] = 2;
    EXPECT_TRUE(nearMatrix(convert->getValue(), converted));

    Var got;
    EXPECT_EQ(getProperty(face(convert), L"Source", &got), S_OK);
    // The source still has its full translation, including the 3 that the converted matrix has
    // lost, so a script can read back exactly what it put.
    EXPECT_TRUE(valueIn<CMatrix>(got) == CMatrix::translation(1, 2, 3));

    // A computed matrix is bound instead of copied, so it replaces the private constant made by
    // the first put, and a get then reads through it.
    JPtr<Computed<CMatrix>> computed(new Computed<CMatrix>(CMatrix::translation(4, 5, 6)));
    EXPECT_EQ(putProperty(face(convert), L"Source", objectArg(computed)), S_OK);
    EXPECT_EQ(convert->source().object(), computed.get());
    EXPECT_TRUE(convert->source().isShared());
    EXPECT_EQ(getProperty(face(convert), L"Source", &got), S_OK);
    EXPECT_TRUE(valueIn<CMatrix>(got) == CMatrix::translation(4, 5, 6));

    const Refusal refused[] = {
        {PUT, {valueArg(CVector3f())}, DISP_E_BADVARTYPE},
        {PUT, {1}, DISP_E_BADVARTYPE},
        {PUT, {}, DISP_E_BADPARAMCOUNT},
        {PUT, {valueArg(CMatrix()), valueArg(CMatrix())}, DISP_E_BADPARAMCOUNT},
        {GET, {1}, DISP_E_BADPARAMCOUNT},
        {M, {}, DISP_E_MEMBERNOTFOUND},
    };
    for (const auto& c : refused)
        EXPECT_EQ(invokeName(face(convert), L"Source", c.flags, c.args), c.expected) << "flags " << c.flags;
    // The earlier binding must survive the refusals; a put that dropped the old source before
    // checking its argument would fail here.
    EXPECT_EQ(convert->source().object(), computed.get());
}
