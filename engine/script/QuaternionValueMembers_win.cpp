/*
 * Carries out script calls on a constant quaternion value: component access, length, scaling, and
 * rotation work done through D3DX. Handlers check the call before touching the value. The void
 * functions edit a quaternion in place and are wrapped for scripts by shared templates in the
 * entry table. Both length members and normalize rest on one squared-length helper.
 */
#include <cmath>

#include "engine/script/D3DXMath_win.h"
#include "engine/script/ScriptTables_win.h"
#include "engine/script/ValueMemberKit_win.h"

namespace Tk3D {

namespace {

using Value = JValue<CQuaternionf>;

// For (1, 2, 2, 4) this is 1 + 4 + 4 + 16 = 25, from which getLength gives 5.
float lengthSquared(const CQuaternionf& q)
{
    return q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
}

HRESULT asMatrix(Value& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0}, true); FAILED(hr))
        return hr;
    // The conversion expects a unit quaternion and nothing here normalizes it, so a script that
    // has used mulVal should call normalize first.
    CMatrix m;
    D3DXMatrixRotationQuaternion(dx(m), dx(self.getValue()));
    resultObject(call, makeValue(m).get());
    return S_OK;
}

HRESULT getLengthSquared(Value& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0}, true); FAILED(hr))
        return hr;
    resultFloat(call, lengthSquared(self.getValue()));
    return S_OK;
}

HRESULT getLength(Value& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0}, true); FAILED(hr))
        return hr;
    resultFloat(call, std::sqrt(lengthSquared(self.getValue())));
    return S_OK;
}

// A zero quaternion has no direction and stays zero.
void normalize(CQuaternionf& q)
{
    // Guards the division by the length. A NaN component also fails this comparison, so such a
    // quaternion becomes zero as well.
    if (lengthSquared(q) > 0.0f)
        D3DXQuaternionNormalize(dx(q), dx(CQuaternionf(q)));
    else
        q = {0, 0, 0, 0};
}

void multiply(CQuaternionf& q, const CQuaternionf& o)
{
    // D3DX orders the product so that the result turns by q first and by o second; swapping the
    // operands changes the rotation.
    D3DXQuaternionMultiply(dx(q), dx(CQuaternionf(q)), dx(o));
}
// Scales all four components, so unit length is lost unless s is 1 or -1: (0, 0, 0, 1) times 2 has
// a squared length of 4.
void mulVal(CQuaternionf& q, float s)
{
    q = {q.x * s, q.y * s, q.z * s, q.w * s};
}

HRESULT interpolate(Value& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {2}, false); FAILED(hr))
        return hr;
    const JPtr<Value> target = argObject<Value>(call, 0);
    if (!target)
        return DISP_E_BADVARTYPE;
    const float s = argFloat(call, 1);
    // Copied before the change starts, because the target may be this same value.
    const CQuaternionf to = target->getValue();
    // For unit quaternions, s = 0 keeps the present rotation and s = 1 reaches that of the target.
    changeValue(self, [&](CQuaternionf& q) { D3DXQuaternionSlerp(dx(q), dx(CQuaternionf(q)), dx(to), s); });
    return S_OK;
}

const DispatchEntry kEntries[] = {
    {DISPID_VALUE, L"getCopy", member<&getCopy<CQuaternionf>>},
    {-1, L"x", member<&floatField<CQuaternionf, &CQuaternionf::x>>},
    {-1, L"y", member<&floatField<CQuaternionf, &CQuaternionf::y>>},
    {-1, L"z", member<&floatField<CQuaternionf, &CQuaternionf::z>>},
    {-1, L"w", member<&floatField<CQuaternionf, &CQuaternionf::w>>},
    {-1, L"asMatrix", member<&asMatrix>},
    {-1, L"getLengthSquared", member<&getLengthSquared>},
    {-1, L"getLength", member<&getLength>},
    {-1, L"normalize", member<&plainMethod<CQuaternionf, &normalize>>},
    {-1, L"interpolate", member<&interpolate>},
    {-1, L"mul", member<&valueMethod<CQuaternionf, CQuaternionf, &multiply>>},
    {-1, L"mulVal", member<&floatMethod<CQuaternionf, &mulVal>>},
    {-1, nullptr, nullptr},
};

} // namespace

const CDispatchTable& quaternionValueTable()
{
    static const CDispatchTable table(kEntries);
    return table;
}

} // namespace Tk3D
