/*
 * Implements the script factories for matrices, 3-vectors and quaternions. A member checks the
 * argument count, reads plain numbers or unwraps constant value objects, computes with the
 * engine's math types or with D3DX through the dx() casts, and returns the outcome as a new
 * constant value. The factories hold no state that these members use, so calls do not depend on
 * one another. Members that differ only in the D3DX function they call share one template. Angles
 * are in radians, and the view and projection matrices are left-handed.
 */
#include "engine/script/MathFactories_win.h"

#include <comdef.h>

#include "engine/script/D3DXMath_win.h"
#include "engine/script/ValueMemberKit_win.h"

namespace Tk3D {

namespace {

// Hands out a new constant value; without a result pointer it is made and released at once.
template <class T>
HRESULT handOut(const DispatchCall& call, const T& value)
{
    // The temporary value is released at the end of this statement; what keeps it alive for the
    // script is the reference resultObject adds.
    resultObject(call, makeValue(value).get());
    return S_OK;
}

// Reads N float arguments starting at `first`.
template <std::size_t N>
void readFloats(const DispatchCall& call, float (&out)[N], UINT first = 0)
{
    // N is taken from the array, so the array's size decides how many arguments are read. It must
    // agree with the count the member gave to checkMethod.
    for (std::size_t i = 0; i < N; ++i)
        out[i] = argFloat(call, first + static_cast<UINT>(i));
}

// ---- matrices ----

HRESULT matrixCreate(JMatrixFactory&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0}, true); FAILED(hr))
        return hr;
    return handOut(call, CMatrix::identity());
}

HRESULT matrixCreateInit(JMatrixFactory&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {16}, true); FAILED(hr))
        return hr;
    CMatrix m;
    // Row by row, four numbers to a row: argument 9 lands in m[2][1].
    for (UINT i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = argFloat(call, i);
    const JPtr<JValue<CMatrix>> value = makeValue(m);
    // This member copies its result into the caller's VARIANT; with none to copy into, the copy
    // fails as VariantCopy does for a null destination.
    if (!call.result)
        throw _com_error(E_INVALIDARG);
    resultObject(call, value.get());
    return S_OK;
}

// Make is fixed at compile time, and the four numbers reach it in script order. For
// createPerspectiveFOV they are the vertical field of view, aspect ratio, near and far plane; for
// createPerspective and createOrtho they are width, height, near and far plane.
template <D3DXMATRIX*(WINAPI* Make)(D3DXMATRIX*, FLOAT, FLOAT, FLOAT, FLOAT)>
HRESULT matrixFromFour(JMatrixFactory&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {4}, true); FAILED(hr))
        return hr;
    float a[4];
    readFloats(call, a);
    CMatrix m;
    Make(dx(m), a[0], a[1], a[2], a[3]);
    return handOut(call, m);
}

// Returns the view matrix itself, from world to camera space. The engine object's createViewMatrix
// takes the same three vectors but returns the inverse, so the two are not interchangeable.
HRESULT matrixCreateLookAt(JMatrixFactory&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {3}, true); FAILED(hr))
        return hr;
    const JPtr<JValue<CVector3f>> eye = argObject<JValue<CVector3f>>(call, 0);
    const JPtr<JValue<CVector3f>> target = argObject<JValue<CVector3f>>(call, 1);
    const JPtr<JValue<CVector3f>> up = argObject<JValue<CVector3f>>(call, 2);
    if (!eye || !target || !up)
        return DISP_E_BADVARTYPE;
    CMatrix m;
    D3DXMatrixLookAtLH(dx(m), dx(eye->getValue()), dx(target->getValue()), dx(up->getValue()));
    return handOut(call, m);
}

// Takes one vector object, not three numbers. For (2, 3, 4) the translation has 2, 3, 4 in its
// last row, while the scaling has them on its diagonal.
template <D3DXMATRIX*(WINAPI* Make)(D3DXMATRIX*, FLOAT, FLOAT, FLOAT)>
HRESULT matrixFromVector(JMatrixFactory&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {1}, true); FAILED(hr))
        return hr;
    const JPtr<JValue<CVector3f>> v = argObject<JValue<CVector3f>>(call, 0);
    if (!v)
        return DISP_E_BADVARTYPE;
    const CVector3f x = v->getValue();
    CMatrix m;
    Make(dx(m), x.x, x.y, x.z);
    return handOut(call, m);
}

HRESULT matrixCreateRotation(JMatrixFactory&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {3}, true); FAILED(hr))
        return hr;
    float a[3];
    readFloats(call, a);
    CMatrix m;
    // The order is yaw, pitch, roll, which means the angles about y, x and z; passing them as x,
    // y, z would swap the first two.
    D3DXMatrixRotationYawPitchRoll(dx(m), a[0], a[1], a[2]);
    return handOut(call, m);
}

// Shared by the rotations about a single axis.
template <D3DXMATRIX*(WINAPI* Make)(D3DXMATRIX*, FLOAT)>
HRESULT matrixFromAngle(JMatrixFactory&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {1}, true); FAILED(hr))
        return hr;
    const float angle = argFloat(call, 0);
    CMatrix m;
    Make(dx(m), angle);
    return handOut(call, m);
}

HRESULT matrixCreateScalingAndShear(JMatrixFactory&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {2}, true); FAILED(hr))
        return hr;
    const JPtr<JValue<CVector3f>> scale = argObject<JValue<CVector3f>>(call, 0);
    const JPtr<JValue<CVector3f>> shear = argObject<JValue<CVector3f>>(call, 1);
    if (!scale || !shear)
        return DISP_E_BADVARTYPE;
    const CVector3f s = scale->getValue(), h = shear->getValue();
    // Scale fills the diagonal, and each shear component fills a mirrored pair, so the matrix is
    // symmetric. Scale (2, 3, 4) with shear (5, 6, 7) gives the rows (2, 7, 6, 0), (7, 3, 5, 0),
    // (6, 5, 4, 0) and (0, 0, 0, 1).
    return handOut(call, CMatrix(s.x, h.z, h.y, 0, h.z, s.y, h.x, 0, h.y, h.x, s.z, 0, 0, 0, 0, 1));
}

// ---- vectors ----

HRESULT vectorCreate(JVector3fFactory&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0}, true); FAILED(hr))
        return hr;
    return handOut(call, CVector3f()); // made as (0, 0, 0)
}

HRESULT vectorCreateInit(JVector3fFactory&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {3}, true); FAILED(hr))
        return hr;
    float a[3];
    readFloats(call, a);
    return handOut(call, CVector3f(a[0], a[1], a[2]));
}

// Scales the vector to length 1: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
HRESULT vectorCreateUnit(JVector3fFactory&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {3}, true); FAILED(hr))
        return hr;
    float a[3];
    readFloats(call, a);
    return handOut(call, CVector3f(a[0], a[1], a[2]).normalized()); // the zero vector stays zero
}

// Gives the same value as create, under a name that says so.
HRESULT vectorCreateZero(JVector3fFactory&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0}, true); FAILED(hr))
        return hr;
    return handOut(call, CVector3f(0, 0, 0));
}

// ---- quaternions ----

HRESULT quaternionCreate(JQuaternionfFactory&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0}, true); FAILED(hr))
        return hr;
    return handOut(call, CQuaternionf::identity()); // made as the identity
}

HRESULT quaternionCreateInit(JQuaternionfFactory&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {4}, true); FAILED(hr))
        return hr;
    float a[4];
    readFloats(call, a);
    // The four numbers are stored as given, without normalising, so a script that wants a rotation
    // has to pass a unit quaternion.
    return handOut(call, CQuaternionf(a[0], a[1], a[2], a[3]));
}

HRESULT quaternionCreateRotationAxis(JQuaternionfFactory&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {2}, true); FAILED(hr))
        return hr;
    const JPtr<JValue<CVector3f>> axis = argObject<JValue<CVector3f>>(call, 0);
    if (!axis)
        return DISP_E_BADVARTYPE;
    const float angle = argFloat(call, 1);
    CQuaternionf q;
    // For the unit axis (0, 0, 1) and an angle of pi / 2 the result is about (0, 0, 0.7071,
    // 0.7071), the sine and cosine of half the angle.
    D3DXQuaternionRotationAxis(dx(q), dx(axis->getValue()), angle);
    return handOut(call, q);
}

HRESULT quaternionCreateRotationYawPitchRoll(JQuaternionfFactory&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {3}, true); FAILED(hr))
        return hr;
    float a[3];
    readFloats(call, a);
    CQuaternionf q;
    // Uses the same yaw, pitch, roll order as the matrix factory's createRotation, so equal
    // arguments describe the same rotation.
    D3DXQuaternionRotationYawPitchRoll(dx(q), a[0], a[1], a[2]);
    return handOut(call, q);
}

HRESULT quaternionCreateRotationMatrix(JQuaternionfFactory&, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {1}, true); FAILED(hr))
        return hr;
    const JPtr<JValue<CMatrix>> m = argObject<JValue<CMatrix>>(call, 0);
    if (!m)
        return DISP_E_BADVARTYPE;
    CQuaternionf q;
    // The matrix is expected to be a pure rotation; scale or shear in it is not removed first and
    // would distort the quaternion.
    D3DXQuaternionRotationMatrix(dx(q), dx(m->getValue()));
    return handOut(call, q);
}

// The template argument in a row chooses the D3DX function, so another function with the same
// signature needs only a new row.
const DispatchEntry kMatrixEntries[] = {
    {-1, L"create", member<&matrixCreate>},
    {-1, L"createInit", member<&matrixCreateInit>},
    {-1, L"createPerspectiveFOV", member<&matrixFromFour<&D3DXMatrixPerspectiveFovLH>>},
    {-1, L"createPerspective", member<&matrixFromFour<&D3DXMatrixPerspectiveLH>>},
    {-1, L"createOrtho", member<&matrixFromFour<&D3DXMatrixOrthoLH>>},
    {-1, L"createLookAt", member<&matrixCreateLookAt>},
    {-1, L"createTranslation", member<&matrixFromVector<&D3DXMatrixTranslation>>},
    {-1, L"createRotation", member<&matrixCreateRotation>},
    {-1, L"createRotationX", member<&matrixFromAngle<&D3DXMatrixRotationX>>},
    {-1, L"createRotationY", member<&matrixFromAngle<&D3DXMatrixRotationY>>},
    {-1, L"createRotationZ", member<&matrixFromAngle<&D3DXMatrixRotationZ>>},
    {-1, L"createScaling", member<&matrixFromVector<&D3DXMatrixScaling>>},
    {-1, L"createScalingAndShear", member<&matrixCreateScalingAndShear>},
    {-1, nullptr, nullptr},
};

const DispatchEntry kVectorEntries[] = {
    {-1, L"create", member<&vectorCreate>},
    {-1, L"createInit", member<&vectorCreateInit>},
    {-1, L"createUnit", member<&vectorCreateUnit>},
    {-1, L"createZero", member<&vectorCreateZero>},
    {-1, nullptr, nullptr},
};

const DispatchEntry kQuaternionEntries[] = {
    {-1, L"create", member<&quaternionCreate>},
    {-1, L"createInit", member<&quaternionCreateInit>},
    {-1, L"createRotationAxis", member<&quaternionCreateRotationAxis>},
    {-1, L"createRotationYawPitchRoll", member<&quaternionCreateRotationYawPitchRoll>},
    {-1, L"createRotationMatrix", member<&quaternionCreateRotationMatrix>},
    {-1, nullptr, nullptr},
};

} // namespace

// The static table is shared by all matrix factories, however many the engine object hands out;
// the two factories below work the same way.
const CDispatchTable* JMatrixFactory::dispatchTable() const
{
    static const CDispatchTable table(kMatrixEntries);
    return &table;
}

const CDispatchTable* JVector3fFactory::dispatchTable() const
{
    static const CDispatchTable table(kVectorEntries);
    return &table;
}

const CDispatchTable* JQuaternionfFactory::dispatchTable() const
{
    static const CDispatchTable table(kQuaternionEntries);
    return &table;
}

} // namespace Tk3D
