// The math factories, reached from the engine object through IDispatch alone.
#include <d3dx9math.h>

#include <functional>

#include "engine/script/D3DXMath_win.h"
#include "engine/script/tests/ScriptTestSupport_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

// One factory call: its arguments, result code and (on success) the value made.
template <class T>
struct FactoryCase {
    const wchar_t* member;
    std::vector<Var> args;
    HRESULT expected;
    // Matters only in rows that expect S_OK; rows that expect an error leave it out.
    T made{};
};

// Gets a factory from the engine object and runs a list of calls against it, so that the tests
// below are mostly tables of arguments and expected values.
class Factories : public ScriptTest {
protected:
    // A new factory from the engine object; the test holds the only reference.
    Var factory(const wchar_t* creator)
    {
        Var made;
        EXPECT_EQ(callMethod(engineObject().comInterface(), creator, {}, &made), S_OK);
        return made;
    }

    // Runs the cases in order on a single factory, so a failed call must not spoil the ones after
    // it. The comparison is passed in because each value type has its own tolerance check.
    template <class T, class Same>
    void runCases(const wchar_t* creator, const std::vector<FactoryCase<T>>& cases, Same same)
    {
        // Has to outlive f: dispatchIn adds no reference, so this Var is what keeps the factory
        // alive during the loop.
        const Var made = factory(creator);
        IDispatch* f = dispatchIn(made);
        ASSERT_NE(f, nullptr);
        for (const FactoryCase<T>& c : cases) {
            // Names the row in failures reported below. The member is shown as an address because
            // a narrow stream does not print wide text.
            SCOPED_TRACE(testing::Message() << "member " << static_cast<const void*>(c.member) << " with "
                                            << c.args.size() << " arguments");
            // New for each row, so a value left by an earlier call can't pass for this one's, and
            // the object made is released at the end of the pass.
            Var result;
            EXPECT_EQ(callMethod(f, c.member, c.args, &result), c.expected);
            if (c.expected != S_OK)
                continue;
            EXPECT_TRUE(same(valueIn<T>(result), c.made)) << "value made";
            JValue<T>* value = objectIn<JValue<T>>(result);
            ASSERT_NE(value, nullptr);
            EXPECT_TRUE(value->isValid());
            // The result is the only owner; the factory keeps no reference to what it makes.
            EXPECT_EQ(value->refCount(), 1u);
            // A matrix has to lie on a 16-byte boundary even inside an object made on the heap.
            // The other value types are not held to this.
            if constexpr (std::is_same_v<T, CMatrix>) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(&value->getValue()) % 16, 0u);
            }
        }
    }
};

// Takes the D3DX function as a parameter because the perspective, field-of-view and orthographic
// functions share the signature of four floats. The expected matrix thus comes straight from D3DX.
CMatrix fromD3DX(D3DXMATRIX*(WINAPI* make)(D3DXMATRIX*, FLOAT, FLOAT, FLOAT, FLOAT), float a, float b, float c, float d)
{
    CMatrix m;
    make(dx(m), a, b, c, d);
    return m;
}

// A true left-handed view matrix, which moves the world into camera space. It is not the camera
// placement that the engine's createViewMatrix returns.
CMatrix lookAt(CVector3f eye, CVector3f at, CVector3f up)
{
    CMatrix m;
    D3DXMatrixLookAtLH(dx(m), dx(eye), dx(at), dx(up));
    return m;
}

// Yaw turns about y, pitch about x and roll about z, so the arguments are not in x, y, z order.
CMatrix yawPitchRoll(float y, float p, float r)
{
    CMatrix m;
    D3DXMatrixRotationYawPitchRoll(dx(m), y, p, r);
    return m;
}

} // namespace

TEST_F(Factories, Matrix)
{
    std::vector<Var> oneToSixteen;
    for (int i = 1; i <= 16; ++i)
        oneToSixteen.push_back(Var(static_cast<float>(i)));
    // One number more than createInit takes, to show that extra arguments are refused and not
    // ignored.
    std::vector<Var> seventeen = oneToSixteen;
    seventeen.push_back(Var(17.0f));
    const CVector3f eye(0, 2, -10), at(0, 0, 0), up(0, 1, 0);
    // In createScalingAndShear the second vector fills the off-diagonal pairs: x goes to _23 and
    // _32, y to _13 and _31, z to _12 and _21. Scale (1, 1, 1) with shear (5, 6, 7) therefore
    // gives the rows 1 7 6, 7 1 5 and 6 5 1, and a zero shear leaves a plain scaling. Vector
    // arguments must be vector objects: a number or a matrix in their place gives
    // DISP_E_BADVARTYPE.
    runCases<CMatrix>(
        L"createMatrixFactory",
        {
            {L"create", {}, S_OK, CMatrix::identity()},
            {L"create", {1.0f}, DISP_E_BADPARAMCOUNT},
            {L"createInit", oneToSixteen, S_OK, CMatrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)},
            {L"createInit", seventeen, DISP_E_BADPARAMCOUNT},
            {L"createPerspectiveFOV",
             {0.8f, 1.5f, 1.0f, 100.0f},
             S_OK,
             fromD3DX(&D3DXMatrixPerspectiveFovLH, 0.8f, 1.5f, 1.0f, 100.0f)},
            {L"createPerspective",
             {4.0f, 3.0f, 1.0f, 100.0f},
             S_OK,
             fromD3DX(&D3DXMatrixPerspectiveLH, 4.0f, 3.0f, 1.0f, 100.0f)},
            {L"createOrtho", {4.0f, 3.0f, 1.0f, 100.0f}, S_OK, fromD3DX(&D3DXMatrixOrthoLH, 4.0f, 3.0f, 1.0f, 100.0f)},
            {L"createOrtho", {4.0f, 3.0f, 1.0f}, DISP_E_BADPARAMCOUNT},
            {L"createLookAt", {valueArg(eye), valueArg(at), valueArg(up)}, S_OK, lookAt(eye, at, up)},
            {L"createLookAt", {valueArg(eye), 1.0f, valueArg(up)}, DISP_E_BADVARTYPE},
            {L"createTranslation", {valueArg(CVector3f(1, 2, 3))}, S_OK, CMatrix::translation(1, 2, 3)},
            {L"createTranslation", {valueArg(CMatrix())}, DISP_E_BADVARTYPE},
            {L"createRotation", {0.3f, 0.2f, 0.1f}, S_OK, yawPitchRoll(0.3f, 0.2f, 0.1f)},
            {L"createRotationX", {0.5f}, S_OK, CMatrix::rotationX(0.5f)},
            {L"createRotationY", {0.5f}, S_OK, CMatrix::rotationY(0.5f)},
            {L"createRotationZ", {0.5f}, S_OK, CMatrix::rotationZ(0.5f)},
            {L"createScaling", {valueArg(CVector3f(2, 3, 4))}, S_OK, CMatrix::scaling(2, 3, 4)},
            {L"createScalingAndShear",
             {valueArg(CVector3f(2, 3, 4)), valueArg(CVector3f(0, 0, 0))},
             S_OK,
             CMatrix::scaling(2, 3, 4)},
            {L"createScalingAndShear",
             {valueArg(CVector3f(1, 1, 1)), valueArg(CVector3f(5, 6, 7))},
             S_OK,
             CMatrix(1, 7, 6, 0, 7, 1, 5, 0, 6, 5, 1, 0, 0, 0, 0, 1)},
            {L"createScalingAndShear", {valueArg(CVector3f(1, 1, 1))}, DISP_E_BADPARAMCOUNT},
        },
        [](const CMatrix& a, const CMatrix& b) { return nearMatrix(a, b); });
}

TEST_F(Factories, Vector3)
{
    // createUnit divides by the length: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). The zero
    // vector has no direction and stays zero.
    runCases<CVector3f>(L"createVector3fFactory",
                        {
                            {L"create", {}, S_OK, CVector3f(0, 0, 0)},
                            {L"createInit", {1.0f, 2.0f, 3.0f}, S_OK, CVector3f(1, 2, 3)},
                            {L"createInit", {1.0f, 2.0f}, DISP_E_BADPARAMCOUNT},
                            {L"createInit", {1.0f, 2.0f, L"x"}, DISP_E_TYPEMISMATCH},
                            {L"createUnit", {3.0f, 0.0f, 4.0f}, S_OK, CVector3f(0.6f, 0, 0.8f)},
                            {L"createUnit", {0.0f, 0.0f, 0.0f}, S_OK, CVector3f(0, 0, 0)},
                            {L"createZero", {}, S_OK, CVector3f(0, 0, 0)},
                            {L"createZero", {0}, DISP_E_BADPARAMCOUNT},
                        },
                        [](const CVector3f& a, const CVector3f& b) { return nearVector(a, b); });
}

TEST_F(Factories, Quaternion)
{
    CQuaternionf ypr, fromMatrix;
    // The expected rotations are computed by D3DX from the same angles and the same matrix that
    // the script calls receive.
    D3DXQuaternionRotationYawPitchRoll(dx(ypr), 0.3f, 0.2f, 0.1f);
    const CMatrix turn = CMatrix::rotationY(0.7f);
    D3DXQuaternionRotationMatrix(dx(fromMatrix), dx(turn));
    // createInit stores its numbers as given, so (1, 2, 3, 4) is not normalised.
    // createRotationAxis does normalise its axis: (0, 0, 2) turned by pi gives z = sin(pi / 2) = 1
    // and w = cos(pi / 2) = 0, while an axis used as given would make z = 2.
    runCases<CQuaternionf>(
        L"createQuaternionfFactory",
        {
            {L"create", {}, S_OK, CQuaternionf(0, 0, 0, 1)},
            {L"createInit", {0.0f, 0.0f, 0.0f, 1.0f}, S_OK, CQuaternionf(0, 0, 0, 1)},
            {L"createInit", {1.0f, 2.0f, 3.0f, 4.0f}, S_OK, CQuaternionf(1, 2, 3, 4)},
            {L"createRotationAxis", {valueArg(CVector3f(0, 1, 0)), 0.0f}, S_OK, CQuaternionf(0, 0, 0, 1)},
            {L"createRotationAxis", {valueArg(CVector3f(0, 0, 2)), 3.1415927f}, S_OK, CQuaternionf(0, 0, 1, 0)},
            {L"createRotationAxis", {0.0f, 0.0f}, DISP_E_BADVARTYPE},
            {L"createRotationYawPitchRoll", {0.3f, 0.2f, 0.1f}, S_OK, ypr},
            {L"createRotationMatrix", {valueArg(turn)}, S_OK, fromMatrix},
            {L"createRotationMatrix", {valueArg(CVector3f())}, DISP_E_BADVARTYPE},
            {L"createRotationMatrix", {valueArg(turn), 1.0f}, DISP_E_BADPARAMCOUNT},
        },
        [](const CQuaternionf& a, const CQuaternionf& b) { return nearQuaternion(a, b); });
}

TEST_F(Factories, MembersAreMethodsOnly)
{
    const Var made = factory(L"createVector3fFactory");
    Var result;
    EXPECT_EQ(invokeName(dispatchIn(made), L"createZero", DISPATCH_PROPERTYGET, {}, &result), DISP_E_MEMBERNOTFOUND);
    // Third in the table after create and createInit. A name known only to the matrix factory
    // stays unknown here, as each factory has its own table.
    EXPECT_EQ(idOf(dispatchIn(made), L"CREATEUNIT"), 3);
    EXPECT_EQ(idOf(dispatchIn(made), L"createRotationX"), DISPID_UNKNOWN);
}

TEST_F(Factories, WithoutAResultPointerTheValueIsMadeAndReleased)
{
    const Var made = factory(L"createMatrixFactory");
    IDispatch* f = dispatchIn(made);
    // A script may call a factory and drop what it makes, so a missing result pointer is no error
    // for these two.
    EXPECT_EQ(callMethod(f, L"createRotationX", {1.0f}), S_OK);
    EXPECT_EQ(callMethod(f, L"create", {}), S_OK);
    // createInit copies its result into the caller's VARIANT; without one the copy fails.
    std::vector<Var> sixteen(16, Var(1.0f));
    // The arguments are all valid; only the missing result causes the error. The engine's own
    // createMatrix returns S_OK in the same situation.
    EXPECT_EQ(callMethod(f, L"createInit", sixteen), E_INVALIDARG);
}
