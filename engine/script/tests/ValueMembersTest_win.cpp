// The script members of the constant math and record values, called through IDispatch alone.
#include <functional>
#include <limits>

#include "engine/material/Material.h"
#include "engine/script/ScriptTables_win.h"
#include "engine/script/tests/ScriptTestSupport_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

constexpr WORD M = DISPATCH_METHOD;
constexpr WORD GET = DISPATCH_PROPERTYGET;
constexpr WORD PUT = DISPATCH_PROPERTYPUT;
// NaN is unequal even to itself, so values holding it can only be matched by their bytes.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using ResultCheck = std::function<void(const VARIANT&)>;

// One call on a fresh value holding `start`: its result code, the value afterwards, whether the
// value's dependants were told, and (when given) the result.
template <class T>
struct MemberCase {
    // Shown in the failure trace, as the cases of a table share the same check lines.
    const char* what;
    T start;
    const wchar_t* member;
    WORD flags;
    // In the order a script writes them: {3, 0, 5.0f} for setItem is row 3, column 0, value 5.
    std::vector<Var> args;
    HRESULT expected;
    // Equal to start when the call fails or only reads.
    T after;
    ResultCheck result = nullptr; // null: the call asks for no result
};

// Runs each case on a value of its own, so no case sees the changes of another. The same predicate
// decides how strictly the value is compared afterwards: within a tolerance for the math types, by
// bytes for the records.
template <class T, class Same>
void runCases(const std::vector<MemberCase<T>>& cases, Same same)
{
    for (const MemberCase<T>& c : cases) {
        SCOPED_TRACE(c.what);
        Held<T> value(c.start);
        // Declared after the value so that it is destroyed first and can still remove itself from
        // the value's dependants.
        Watcher watcher(*value.object);
        Var result;
        // Whether a result is asked for is part of the case: members that change the value, such
        // as setItem, answer DISP_E_MEMBERNOTFOUND when given a result pointer.
        EXPECT_EQ(invokeName(value.face(), c.member, c.flags, c.args, c.result ? &result : nullptr), c.expected);
        EXPECT_TRUE(same(value.value(), c.after));
        // A successful method or put without a result check is taken to be a change. A reading
        // method listed as S_OK therefore needs a check, or the case would expect a notification.
        // Calls that leave the same contents still count: normalizing the zero vector must notify.
        const bool changes = c.expected == S_OK && !c.result && (c.flags & (M | PUT));
        EXPECT_EQ(watcher.notified(), changes) << "dependants told of a change";
        // In a failing case the check is never run; an entry such as isFloat(0) is there only to
        // make the call ask for a result.
        if (c.result && c.expected == S_OK)
            c.result(result);
        // Only the reference of Held may remain, so a call that kept or leaked one is caught.
        EXPECT_EQ(value.object->refCount(), 1u);
    }
}

// The expected number is captured by value, since the check runs after this function has returned.
// The variant type must match exactly; the number may differ by 1e-5.
ResultCheck isFloat(float expected)
{
    return [expected](const VARIANT& v) {
        EXPECT_EQ(v.vt, VT_R4);
        EXPECT_TRUE(closeTo(v.fltVal, expected)) << v.fltVal << " vs " << expected;
    };
}

// VARIANT_TRUE is -1, so the field is compared with the two Automation constants and not with a
// C++ bool.
ResultCheck isBool(bool expected)
{
    return [expected](const VARIANT& v) {
        EXPECT_EQ(v.vt, VT_BOOL);
        EXPECT_EQ(v.boolVal, expected ? VARIANT_TRUE : VARIANT_FALSE);
    };
}

// lVal is read for VT_I4, VT_UI4 and VT_UINT alike, as these share the same four bytes of the
// VARIANT; the type check is what tells them apart.
ResultCheck isInt(int32_t expected, VARTYPE type = VT_I4)
{
    return [expected, type](const VARIANT& v) {
        EXPECT_EQ(v.vt, type);
        EXPECT_EQ(v.lVal, expected);
    };
}

// Checks an object result: it must hold a T, match under the given predicate, and be owned by the
// result alone.
template <class T, class Same>
ResultCheck isValue(const T& expected, Same same)
{
    return [expected, same](const VARIANT& v) {
        EXPECT_TRUE(same(valueIn<T>(v), expected));
        EXPECT_EQ(objectIn<JValue<T>>(v)->refCount(), 1u); // the result holds the only reference
    };
}

CMatrix translation(float x, float y, float z)
{
    return CMatrix::translation(x, y, z);
}
CMatrix scaling(float x, float y, float z)
{
    return CMatrix::scaling(x, y, z);
}
// Has determinant 0, so it also serves as the matrix without an inverse.
CMatrix zeros()
{
    return CMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// Stricter than == on floats in one way and looser in another: -0 and 0 differ, while a NaN
// matches the same NaN.
bool sameBytes(const CMatrix& a, const CMatrix& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
// The byte comparison is needed for matrices holding a NaN, because the difference of two NaNs is
// never within the tolerance. The near comparison comes first and absorbs rounding.
bool sameMatrix(const CMatrix& a, const CMatrix& b)
{
    return nearMatrix(a, b) || sameBytes(a, b);
}
bool sameVector(const CVector3f& a, const CVector3f& b)
{
    return nearVector(a, b);
}
// Compares components, so q and -q count as different although they describe the same rotation.
bool sameQuaternion(const CQuaternionf& a, const CQuaternionf& b)
{
    return nearQuaternion(a, b);
}

class ValueMembers : public ScriptTest {};

} // namespace

TEST_F(ValueMembers, Matrix)
{
    const CMatrix I = CMatrix::identity();
    // One NaN among identity elements: equal must still find it equal to its own copy, while
    // isIdentity must answer 0.
    CMatrix withNaN = I;
    withNaN._22 = kNaN;
    // Equal to zeros() as numbers but not as bytes, which is how the script member equal is
    // expected to compare.
    CMatrix negativeZero = zeros();
    negativeZero._11 = -0.0f;
    // _41 counts from one, the script's indices from zero, so this is what setItem(3, 0, 5) must
    // produce.
    CMatrix itemSet = I;
    itemSet._41 = 5;
    // Not symmetric, so swapped indices show: row 0 column 1 is 2, while row 1 column 0 is 3. The
    // same property makes transpose visible.
    const CMatrix shear(1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const CMatrix shearT(1, 3, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const auto same = sameMatrix;
    // The product applies its left factor first: translating by (1, 2, 3) and then scaling by (2,
    // 3, 4) gives the bottom row 1*2, 2*3, 3*4 = 2, 6, 12. Inverting a singular matrix succeeds
    // and leaves it as it was. Indices run from 0 to 3, and 4 is refused for row and column alike.
    // The answer of isIdentity is an integer, that of equal a boolean.
    runCases<CMatrix>(
        {
            {"getCopy", shear, L"getCopy", M, {}, S_OK, shear, isValue(shear, same)},
            {"getItem row 3 column 0",
             translation(5, 6, 7),
             L"getItem",
             M,
             {3, 0},
             S_OK,
             translation(5, 6, 7),
             isFloat(5)},
            {"getItem row 0 column 1", shear, L"getItem", M, {0, 1}, S_OK, shear, isFloat(2)},
            {"getItem column 4", I, L"getItem", M, {0, 4}, DISP_E_BADINDEX, I, isFloat(0)},
            {"getItem row 4", I, L"getItem", M, {4, 0}, DISP_E_BADINDEX, I, isFloat(0)},
            {"getItem one argument", I, L"getItem", M, {1}, DISP_E_BADPARAMCOUNT, I, isFloat(0)},
            {"getItem as a property", I, L"getItem", GET, {0, 0}, DISP_E_MEMBERNOTFOUND, I, isFloat(0)},
            {"setItem", I, L"setItem", M, {3, 0, 5.0f}, S_OK, itemSet},
            {"setItem row 4", I, L"setItem", M, {4, 0, 5.0f}, DISP_E_BADINDEX, I},
            {"setItem with a result", I, L"setItem", M, {3, 0, 5.0f}, DISP_E_MEMBERNOTFOUND, I, isFloat(0)},
            {"mul translation by scale",
             I,
             L"mul",
             M,
             {valueArg(translation(1, 2, 3)), valueArg(scaling(2, 3, 4))},
             S_OK,
             CMatrix(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 6, 12, 1)},
            {"mul with a number", I, L"mul", M, {valueArg(I), 2.0f}, DISP_E_BADVARTYPE, I},
            {"mul with a vector", I, L"mul", M, {valueArg(CVector3f(1, 2, 3)), valueArg(I)}, DISP_E_BADVARTYPE, I},
            {"equal to itself", shear, L"equal", M, {valueArg(shear)}, S_OK, shear, isBool(true)},
            {"equal to another", shear, L"equal", M, {valueArg(shearT)}, S_OK, shear, isBool(false)},
            {"-0 is not 0", negativeZero, L"equal", M, {valueArg(zeros())}, S_OK, negativeZero, isBool(false)},
            {"same NaN bytes are equal", withNaN, L"equal", M, {valueArg(withNaN)}, S_OK, withNaN, isBool(true)},
            {"identity", shear, L"identity", M, {}, S_OK, I},
            {"identity asked for a result", shear, L"identity", M, {}, DISP_E_MEMBERNOTFOUND, shear, isFloat(0)},
            {"identity with an argument", shear, L"identity", M, {1}, DISP_E_BADPARAMCOUNT, shear},
            {"transpose", shear, L"transpose", M, {}, S_OK, shearT},
            {"inverse", scaling(2, 4, 8), L"inverse", M, {}, S_OK, scaling(0.5f, 0.25f, 0.125f)},
            {"inverse of a singular matrix", zeros(), L"inverse", M, {}, S_OK, zeros()},
            {"translate",
             translation(1, 2, 3),
             L"translate",
             M,
             {valueArg(CVector3f(1, 0, -1))},
             S_OK,
             translation(2, 2, 2)},
            {"translate by a matrix", I, L"translate", M, {valueArg(I)}, DISP_E_BADVARTYPE, I},
            {"isIdentity of the identity", I, L"isIdentity", M, {}, S_OK, I, isInt(1)},
            {"isIdentity of a translation",
             translation(1, 0, 0),
             L"isIdentity",
             M,
             {},
             S_OK,
             translation(1, 0, 0),
             isInt(0)},
            {"isIdentity with a NaN", withNaN, L"isIdentity", M, {}, S_OK, withNaN, isInt(0)},
            {"determinant of the identity", I, L"getDeterminant", M, {}, S_OK, I, isFloat(1)},
            {"determinant of a scale by 2",
             scaling(2, 2, 2),
             L"getDeterminant",
             M,
             {},
             S_OK,
             scaling(2, 2, 2),
             isFloat(8)},
        },
        same);
}

TEST_F(ValueMembers, Vector3)
{
    const CVector3f V(1, 2, 3);
    // The squared length of V is 1 + 4 + 9 = 14.
    const float inverseLength = 1.0f / std::sqrt(14.0f);
    const CVector3f zero(0, 0, 0);
    const auto same = sameVector;
    // A translation by (1, 1, 1) tells mul from rotate: mul moves V to (2, 3, 4), rotate leaves it
    // alone. The quarter turn takes x, y = 1, 2 to -2, 1. The cross product with z is (2*1 - 3*0,
    // 3*0 - 1*1, 0) = (2, -1, 0). The Hermite end point is the second argument, between the two
    // tangents; with zero tangents its weight at t = 0.5 is 3*0.25 - 2*0.125 = 0.5, so (2, 4, 6)
    // gives (1, 2, 3).
    runCases<CVector3f>(
        {
            {"getCopy", V, L"getCopy", M, {}, S_OK, V, isValue(V, same)},
            {"x", V, L"x", GET, {}, S_OK, V, isFloat(1)},
            {"z", V, L"Z", GET, {}, S_OK, V, isFloat(3)},
            {"put y", V, L"y", PUT, {7.5f}, S_OK, CVector3f(1, 7.5f, 3)},
            {"put y from text", V, L"y", PUT, {L"4"}, S_OK, CVector3f(1, 4, 3)},
            {"put y two arguments", V, L"y", PUT, {1.0f, 2.0f}, DISP_E_BADPARAMCOUNT, V},
            {"x as a method", V, L"x", M, {}, DISP_E_MEMBERNOTFOUND, V},
            {"mul as a point", V, L"mul", M, {valueArg(CMatrix::translation(1, 1, 1))}, S_OK, CVector3f(2, 3, 4)},
            {"rotate as a direction", V, L"rotate", M, {valueArg(CMatrix::translation(1, 1, 1))}, S_OK, V},
            {"rotate by a quarter turn",
             V,
             L"rotate",
             M,
             {valueArg(CMatrix::rotationZ(1.5707964f))},
             S_OK,
             CVector3f(-2, 1, 3)},
            {"scale", V, L"scale", M, {2.0f}, S_OK, CVector3f(2, 4, 6)},
            {"dot with itself", V, L"dot", M, {valueArg(V)}, S_OK, V, isFloat(14)},
            {"dot with a matrix", V, L"dot", M, {valueArg(CMatrix())}, DISP_E_BADVARTYPE, V, isFloat(0)},
            {"cross with z", V, L"cross", M, {valueArg(CVector3f(0, 0, 1))}, S_OK, CVector3f(2, -1, 0)},
            {"add", V, L"add", M, {valueArg(CVector3f(1, 1, 1))}, S_OK, CVector3f(2, 3, 4)},
            {"minus", V, L"minus", M, {valueArg(CVector3f(1, 1, 1))}, S_OK, CVector3f(0, 1, 2)},
            {"add a number", V, L"add", M, {1.0f}, DISP_E_BADVARTYPE, V},
            {"addVal", V, L"addVal", M, {1.0f}, S_OK, CVector3f(2, 3, 4)},
            {"minusVal", V, L"minusVal", M, {1.0f}, S_OK, CVector3f(0, 1, 2)},
            {"negative", V, L"negative", M, {}, S_OK, CVector3f(-1, -2, -3)},
            {"normalize", V, L"normalize", M, {}, S_OK, V * inverseLength},
            {"normalize the zero vector", zero, L"normalize", M, {}, S_OK, zero},
            {"interpolate half way",
             V,
             L"interpolate",
             M,
             {valueArg(CVector3f(3, 2, 1)), 0.5f},
             S_OK,
             CVector3f(2, 2, 2)},
            {"interpolate one argument", V, L"interpolate", M, {valueArg(V)}, DISP_E_BADPARAMCOUNT, V},
            {"hermite at the end",
             V,
             L"interpolateHermite",
             M,
             {valueArg(zero), valueArg(CVector3f(3, 2, 1)), valueArg(zero), 1.0f},
             S_OK,
             CVector3f(3, 2, 1)},
            {"hermite at the start",
             V,
             L"interpolateHermite",
             M,
             {valueArg(zero), valueArg(CVector3f(3, 2, 1)), valueArg(zero), 0.0f},
             S_OK,
             V},
            {"hermite half way",
             zero,
             L"interpolateHermite",
             M,
             {valueArg(zero), valueArg(CVector3f(2, 4, 6)), valueArg(zero), 0.5f},
             S_OK,
             CVector3f(1, 2, 3)},
        },
        same);
}

TEST_F(ValueMembers, Quaternion)
{
    const CQuaternionf I(0, 0, 0, 1);
    const CQuaternionf zero(0, 0, 0, 0);
    // A turn by 90 degrees about z: the sine and cosine of the half angle, 45 degrees, are both
    // 0.70710677.
    const CQuaternionf quarterZ(0, 0, 0.70710677f, 0.70710677f);
    const auto same = sameQuaternion;
    // Multiplying the quarter turn by itself gives z = 2*0.5 = 1 and w = 0.5 - 0.5 = 0, a half
    // turn. The squared length of (1, 2, 3, 4) is 1 + 4 + 9 + 16 = 30. Normalizing the zero
    // quaternion succeeds and leaves it zero. Asking mul for a result fails before the value is
    // touched.
    runCases<CQuaternionf>(
        {
            {"getCopy", quarterZ, L"getCopy", M, {}, S_OK, quarterZ, isValue(quarterZ, same)},
            {"w", I, L"w", GET, {}, S_OK, I, isFloat(1)},
            {"put x", I, L"X", PUT, {0.5f}, S_OK, CQuaternionf(0.5f, 0, 0, 1)},
            {"asMatrix of the identity", I, L"asMatrix", M, {}, S_OK, I, isValue(CMatrix::identity(), sameMatrix)},
            {"asMatrix of a quarter turn",
             quarterZ,
             L"asMatrix",
             M,
             {},
             S_OK,
             quarterZ,
             isValue(CMatrix::rotationZ(1.5707964f), sameMatrix)},
            {"length squared",
             CQuaternionf(1, 2, 3, 4),
             L"getLengthSquared",
             M,
             {},
             S_OK,
             CQuaternionf(1, 2, 3, 4),
             isFloat(30)},
            {"length of the identity", I, L"getLength", M, {}, S_OK, I, isFloat(1)},
            {"length after doubling",
             CQuaternionf(0, 0, 0, 2),
             L"getLength",
             M,
             {},
             S_OK,
             CQuaternionf(0, 0, 0, 2),
             isFloat(2)},
            {"mulVal", I, L"mulVal", M, {2.0f}, S_OK, CQuaternionf(0, 0, 0, 2)},
            {"normalize", CQuaternionf(0, 0, 0, 2), L"normalize", M, {}, S_OK, I},
            {"normalize zero", zero, L"normalize", M, {}, S_OK, zero},
            {"interpolate at 0", I, L"interpolate", M, {valueArg(quarterZ), 0.0f}, S_OK, I},
            {"interpolate at 1", I, L"interpolate", M, {valueArg(quarterZ), 1.0f}, S_OK, quarterZ},
            {"interpolate with a vector", I, L"interpolate", M, {valueArg(CVector3f()), 1.0f}, DISP_E_BADVARTYPE, I},
            {"mul", quarterZ, L"mul", M, {valueArg(quarterZ)}, S_OK, CQuaternionf(0, 0, 1, 0)},
            {"mul with a result",
             quarterZ,
             L"mul",
             M,
             {valueArg(quarterZ)},
             DISP_E_MEMBERNOTFOUND,
             quarterZ,
             isFloat(0)},
        },
        same);
}

TEST_F(ValueMembers, Colour)
{
    const D3DCOLORVALUE C{0.25f, 0.5f, 0.75f, 1.0f};
    // Bytes can be compared because a put stores its number without arithmetic and the other three
    // channels must stay exactly as they were.
    const auto same = [](const D3DCOLORVALUE& a, const D3DCOLORVALUE& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // The four channels have different values, so a getter reading the wrong one fails. Text that
    // is no number is refused and leaves the channel alone. A colour has no getCopy, unlike the
    // math values.
    runCases<D3DCOLORVALUE>(
        {
            {"r", C, L"r", GET, {}, S_OK, C, isFloat(0.25f)},
            {"g", C, L"G", GET, {}, S_OK, C, isFloat(0.5f)},
            {"b", C, L"b", GET, {}, S_OK, C, isFloat(0.75f)},
            {"a", C, L"a", GET, {}, S_OK, C, isFloat(1.0f)},
            {"put b", C, L"b", PUT, {0.0f}, S_OK, D3DCOLORVALUE{0.25f, 0.5f, 0.0f, 1.0f}},
            {"put a text", C, L"a", PUT, {L"none"}, DISP_E_TYPEMISMATCH, C},
            {"no getCopy", C, L"getCopy", M, {}, DISP_E_MEMBERNOTFOUND, C, isFloat(0)},
        },
        same);
}

TEST_F(ValueMembers, Material)
{
    D3DMATERIAL9 m{};
    // Each colour is different, so a getter returning another member's colour is caught.
    m.Diffuse = {1, 0, 0, 1};
    m.Ambient = {0, 1, 0, 1};
    m.Specular = {0, 0, 1, 1};
    m.Emissive = {0.5f, 0.5f, 0.5f, 1};
    m.Power = 20;
    // Differs from m in one member only, so the byte comparison also proves that the put left the
    // others alone.
    D3DMATERIAL9 newSpecular = m;
    newSpecular.Specular = {0.1f, 0.2f, 0.3f, 0.4f};
    D3DMATERIAL9 newPower = m;
    newPower.Power = 5;
    const auto same = [](const D3DMATERIAL9& a, const D3DMATERIAL9& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const auto sameColour = [](const D3DCOLORVALUE& a, const D3DCOLORVALUE& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    // Colours go in and out as value objects. A vector is refused for Specular even though it
    // holds three floats, and so is a plain number. Power accepts the integer 5 and stores it as a
    // float.
    runCases<D3DMATERIAL9>(
        {
            {"Diffuse", m, L"Diffuse", GET, {}, S_OK, m, isValue(m.Diffuse, sameColour)},
            {"Ambient", m, L"ambient", GET, {}, S_OK, m, isValue(m.Ambient, sameColour)},
            {"Specular", m, L"Specular", GET, {}, S_OK, m, isValue(m.Specular, sameColour)},
            {"Emissive", m, L"EMISSIVE", GET, {}, S_OK, m, isValue(m.Emissive, sameColour)},
            {"Power", m, L"Power", GET, {}, S_OK, m, isFloat(20)},
            {"put Specular", m, L"Specular", PUT, {valueArg(newSpecular.Specular)}, S_OK, newSpecular},
            {"put Specular a vector", m, L"Specular", PUT, {valueArg(CVector3f(1, 1, 1))}, DISP_E_BADVARTYPE, m},
            {"put Specular a number", m, L"Specular", PUT, {1.0f}, DISP_E_BADVARTYPE, m},
            {"put Power", m, L"Power", PUT, {5}, S_OK, newPower},
            {"Diffuse as a method", m, L"Diffuse", M, {}, DISP_E_MEMBERNOTFOUND, m},
        },
        same);
}

TEST_F(ValueMembers, VertexBufferDescription)
{
    // Zeroed first, so that no byte the later comparisons look at is left unset.
    D3DVERTEXBUFFER_DESC d{};
    d.Format = D3DFMT_VERTEXDATA;
    d.Type = D3DRTYPE_VERTEXBUFFER;
    d.Usage = 0x208;
    d.Pool = D3DPOOL_MANAGED;
    d.Size = 4096;
    d.FVF = 0x112;
    // Changes a copy and returns it, so d stays the common start of the cases.
    const auto with = [&](auto change) {
        D3DVERTEXBUFFER_DESC changed = d;
        change(changed);
        return changed;
    };
    const auto same = [](const D3DVERTEXBUFFER_DESC& a, const D3DVERTEXBUFFER_DESC& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    // The result type follows the field: the enumerations read as VT_I4, the DWORDs Usage and FVF
    // as VT_UI4, and the UINT Size as VT_UINT. Puts are more lenient: plain integers are accepted
    // for the enumerations and DWORDs, and the text "64" for Size.
    runCases<D3DVERTEXBUFFER_DESC>(
        {
            {"Format", d, L"Format", GET, {}, S_OK, d, isInt(D3DFMT_VERTEXDATA)},
            {"Type", d, L"type", GET, {}, S_OK, d, isInt(D3DRTYPE_VERTEXBUFFER)},
            {"Usage", d, L"Usage", GET, {}, S_OK, d, isInt(0x208, VT_UI4)},
            {"Pool", d, L"Pool", GET, {}, S_OK, d, isInt(D3DPOOL_MANAGED)},
            {"Size", d, L"Size", GET, {}, S_OK, d, isInt(4096, VT_UINT)},
            {"FVF", d, L"fvf", GET, {}, S_OK, d, isInt(0x112, VT_UI4)},
            {"put Pool", d, L"Pool", PUT, {2}, S_OK, with([](auto& x) { x.Pool = D3DPOOL_SYSTEMMEM; })},
            {"put Size", d, L"Size", PUT, {L"64"}, S_OK, with([](auto& x) { x.Size = 64; })},
            {"put FVF", d, L"FVF", PUT, {0x42}, S_OK, with([](auto& x) { x.FVF = 0x42; })},
            {"put Usage", d, L"Usage", PUT, {8}, S_OK, with([](auto& x) { x.Usage = 8; })},
            {"put Format", d, L"Format", PUT, {21}, S_OK, with([](auto& x) { x.Format = D3DFMT_A8R8G8B8; })},
            {"put Type", d, L"Type", PUT, {3}, S_OK, with([](auto& x) { x.Type = D3DRTYPE_TEXTURE; })},
            {"put Size two arguments", d, L"Size", PUT, {1, 2}, DISP_E_BADPARAMCOUNT, d},
        },
        same);
}

TEST_F(ValueMembers, DispidZeroIsTheCopyOfAMathValue)
{
    Held<CMatrix> m(CMatrix::translation(1, 2, 3));
    Var copy;
    // Both flags are passed together, as Automation callers do when they cannot tell a method call
    // from a property read.
    EXPECT_EQ(invokeId(m.face(), DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, &copy), S_OK);
    EXPECT_TRUE(sameMatrix(valueIn<CMatrix>(copy), CMatrix::translation(1, 2, 3)));
    // The copy must be a new object, so that changing it cannot alter the original.
    EXPECT_NE(objectIn<JValue<CMatrix>>(copy), m.object.get());

    Held<D3DCOLORVALUE> colour(D3DCOLORVALUE{1, 1, 1, 1});
    // Without a getCopy there is no member behind id 0.
    EXPECT_EQ(invokeId(colour.face(), DISPID_VALUE, DISPATCH_METHOD, {}, &copy), DISP_E_MEMBERNOTFOUND);
}

// Pins the numeric ids, which shift when a member is inserted or moved. The Vector3 cases use
// seventeen members, numbered 0 to 16 from getCopy to interpolateHermite.
TEST_F(ValueMembers, IdsFollowTheTableOrder)
{
    Held<CVector3f> v(CVector3f{});
    EXPECT_EQ(idOf(v.face(), L"getCopy"), 0);
    EXPECT_EQ(idOf(v.face(), L"x"), 1);
    EXPECT_EQ(idOf(v.face(), L"interpolateHermite"), 16);
    Held<CMatrix> m(CMatrix{});
    EXPECT_EQ(idOf(m.face(), L"getDeterminant"), 10);
    Held<D3DMATERIAL9> material(D3DMATERIAL9{});
    // The fifth of the material's properties has id 5 and not 4: a value without getCopy does not
    // hand id 0 to its first member.
    EXPECT_EQ(idOf(material.face(), L"Power"), 5);
    EXPECT_EQ(idOf(material.face(), L"getCopy"), DISPID_UNKNOWN);
}

TEST_F(ValueMembers, TranslateTwiceAddsTwice)
{
    Held<CMatrix> m(CMatrix::identity());
    // One argument object serves both calls, so the first must leave it intact. _41 goes from 0 to
    // 1 to 2.
    const Var step = valueArg(CVector3f(1, 0, 0));
    EXPECT_EQ(callMethod(m.face(), L"translate", {step}), S_OK);
    EXPECT_EQ(callMethod(m.face(), L"translate", {step}), S_OK);
    EXPECT_EQ(m.value()._41, 2.0f);
    Var isIdentity;
    EXPECT_EQ(callMethod(m.face(), L"isIdentity", {}, &isIdentity), S_OK);
    EXPECT_EQ(isIdentity.lVal, 0);
}

// The get wraps the colour in a new value, so writing r = 1 through it changes that value and
// leaves the material at 0.5. To change the material, a script has to put a whole colour back, as
// the "put Specular" case does.
TEST_F(ValueMembers, AColourReadFromAMaterialIsACopy)
{
    D3DMATERIAL9 material{};
    material.Diffuse = {0.5f, 0.5f, 0.5f, 1};
    Held<D3DMATERIAL9> m(material);
    Var diffuse;
    ASSERT_EQ(getProperty(m.face(), L"Diffuse", &diffuse), S_OK);
    EXPECT_EQ(putProperty(dispatchIn(diffuse), L"r", 1.0f), S_OK);
    EXPECT_EQ(valueIn<D3DCOLORVALUE>(diffuse).r, 1.0f);
    EXPECT_EQ(m.value().Diffuse.r, 0.5f);
}

// Reading members must succeed when the caller discards the result. The method calls cannot be
// listed in the tables, since runCases would take a method without a result check for a change.
TEST_F(ValueMembers, GetsWithoutAResultPointerWriteNothing)
{
    Held<CVector3f> v(CVector3f(1, 2, 3));
    EXPECT_EQ(invokeName(v.face(), L"x", GET, {}), S_OK);
    EXPECT_EQ(invokeName(v.face(), L"getCopy", M, {}), S_OK);
    EXPECT_EQ(invokeName(v.face(), L"dot", M, {valueArg(CVector3f(1, 1, 1))}), S_OK);
    Held<CQuaternionf> q(CQuaternionf{});
    EXPECT_EQ(invokeName(q.face(), L"asMatrix", M, {}), S_OK);
}

TEST_F(ValueMembers, FailedConversionsComeBackAsExceptionInformation)
{
    Held<CMatrix> m(CMatrix::identity());
    // Zeroed, so that freeing the strings is harmless even if the call fills in none;
    // SysFreeString accepts null.
    EXCEPINFO info{};
    // Starts at a value no argument index here can have, so the 0 checked below must have been
    // written by a call.
    UINT argErr = 99;
    // With an EXCEPINFO passed, the failed conversion of "abc" is reported as DISP_E_EXCEPTION and
    // the real code moves to scode.
    EXPECT_EQ(invokeName(m.face(), L"setItem", M, {0, 0, L"abc"}, nullptr, &info, &argErr), DISP_E_EXCEPTION);
    EXPECT_EQ(info.scode, DISP_E_TYPEMISMATCH);
    // The caller owns the strings of a filled EXCEPINFO and has to free them.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    // 1e10 does not fit a 32-bit index. No EXCEPINFO is passed here, and the conversion's own code
    // is returned.
    EXPECT_EQ(invokeName(m.face(), L"getItem", M, {1e10, 0}, nullptr, nullptr, &argErr), DISP_E_OVERFLOW);
    EXPECT_EQ(invokeName(m.face(), L"getItem", M, {0, 4}, nullptr, nullptr, &argErr), DISP_E_BADINDEX);
    EXPECT_EQ(argErr, 0u); // the column, last in rgvarg order
    // None of the three failed calls may have written to the matrix.
    EXPECT_TRUE(m.value().isIdentity());
}

// A material bound to a vector value reads it again after a script changes the value: the change
// went through the value's setter, which told the material.
TEST_F(ValueMembers, AChangeReachesAMaterialBoundToTheValue)
{
    Held<CVector3f> diffuse(CVector3f(0.5f, 0.5f, 0.5f));
    const JPtr<JMaterial> material(new JMaterial);
    material->setDiffuseValue(diffuse.object);
    // Read once before the change, so that the later reads show the material does not keep an
    // outdated result.
    EXPECT_EQ(material->getValue().Diffuse.r, 0.5f);

    EXPECT_EQ(putProperty(diffuse.face(), L"x", 1.0f), S_OK);
    EXPECT_EQ(material->getValue().Diffuse.r, 1.0f);
    // Scaling (1, 0.5, 0.5) by 0.5 brings r back to its first value, 0.5, so it is g = 0.25 that
    // proves this second change arrived.
    EXPECT_EQ(callMethod(diffuse.face(), L"scale", {0.5f}), S_OK);
    EXPECT_EQ(material->getValue().Diffuse.r, 0.5f);
    EXPECT_EQ(material->getValue().Diffuse.g, 0.25f);
}
