/*
 * Gives scripts the arithmetic of a held three-float vector. Small functions change a plain vector
 * in place, and the shared templates named in the table wrap them with argument checks; members
 * that take several arguments or return a number do their own checking. A change is worked out on
 * a copy and stored through changeValue, so a refused call leaves the vector as it was and
 * dependants hear only of the finished result.
 */
#include "engine/script/D3DXMath_win.h"
#include "engine/script/ScriptTables_win.h"
#include "engine/script/ValueMemberKit_win.h"

namespace Tk3D {

namespace {

using Value = JValue<CVector3f>;

void transformPoint(CVector3f& v, const CMatrix& m)
{
    // The input is a temporary copy, so writing x cannot disturb the y and z still to be read. The
    // point counts as having w = 1, and the result is divided by the transformed w.
    D3DXVec3TransformCoord(dx(v), dx(CVector3f(v)), dx(m));
}
void transformDirection(CVector3f& v, const CMatrix& m)
{
    // Uses only the upper 3x3 part of the matrix, so a translation leaves a direction unchanged.
    D3DXVec3TransformNormal(dx(v), dx(CVector3f(v)), dx(m));
}
void scale(CVector3f& v, float s)
{
    v *= s;
}
void cross(CVector3f& v, const CVector3f& o)
{
    v = v.cross(o);
}
void add(CVector3f& v, const CVector3f& o)
{
    v += o;
}
void minus(CVector3f& v, const CVector3f& o)
{
    v -= o;
}
void addVal(CVector3f& v, float s)
{
    v = {v.x + s, v.y + s, v.z + s};
}
void minusVal(CVector3f& v, float s)
{
    v = {v.x - s, v.y - s, v.z - s};
}
void negative(CVector3f& v)
{
    v = -v;
}
// A zero vector has no direction and stays zero.
void normalize(CVector3f& v)
{
    v = v.normalized();
}

HRESULT dot(Value& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {1}, true); FAILED(hr))
        return hr;
    const JPtr<Value> other = argObject<Value>(call, 0);
    if (!other)
        return DISP_E_BADVARTYPE;
    resultFloat(call, self.getValue().dot(other->getValue()));
    return S_OK;
}

HRESULT interpolate(Value& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {2}, false); FAILED(hr))
        return hr;
    const JPtr<Value> target = argObject<Value>(call, 0);
    if (!target)
        return DISP_E_BADVARTYPE;
    const float s = argFloat(call, 1);
    const CVector3f to = target->getValue();
    // The factor is not clamped: from 2 to 10, 0.25 gives 2 + 8 * 0.25 = 4, and 1.5 runs past the
    // target to 14.
    changeValue(self, [&](CVector3f& v) { v = v + (to - v) * s; });
    return S_OK;
}

HRESULT interpolateHermite(Value& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {4}, false); FAILED(hr))
        return hr;
    const JPtr<Value> t1 = argObject<Value>(call, 0);
    const JPtr<Value> end = argObject<Value>(call, 1);
    const JPtr<Value> t2 = argObject<Value>(call, 2);
    if (!t1 || !end || !t2)
        return DISP_E_BADVARTYPE;
    const float s = argFloat(call, 3);
    changeValue(self, [&](CVector3f& v) {
        // The held vector is the start point, so a factor of 0 leaves it in place and 1 gives the
        // end point. The two tangents shape only the path between.
        D3DXVec3Hermite(dx(v), dx(CVector3f(v)), dx(t1->getValue()), dx(end->getValue()), dx(t2->getValue()), s);
    });
    return S_OK;
}

const DispatchEntry kEntries[] = {
    {DISPID_VALUE, L"getCopy", member<&getCopy<CVector3f>>},
    {-1, L"x", member<&floatField<CVector3f, &CVector3f::x>>},
    {-1, L"y", member<&floatField<CVector3f, &CVector3f::y>>},
    {-1, L"z", member<&floatField<CVector3f, &CVector3f::z>>},
    {-1, L"mul", member<&valueMethod<CVector3f, CMatrix, &transformPoint>>},
    {-1, L"rotate", member<&valueMethod<CVector3f, CMatrix, &transformDirection>>},
    {-1, L"scale", member<&floatMethod<CVector3f, &scale>>},
    {-1, L"dot", member<&dot>},
    {-1, L"cross", member<&valueMethod<CVector3f, CVector3f, &cross>>},
    {-1, L"add", member<&valueMethod<CVector3f, CVector3f, &add>>},
    {-1, L"minus", member<&valueMethod<CVector3f, CVector3f, &minus>>},
    {-1, L"addVal", member<&floatMethod<CVector3f, &addVal>>},
    {-1, L"minusVal", member<&floatMethod<CVector3f, &minusVal>>},
    {-1, L"negative", member<&plainMethod<CVector3f, &negative>>},
    {-1, L"normalize", member<&plainMethod<CVector3f, &normalize>>},
    {-1, L"interpolate", member<&interpolate>},
    {-1, L"interpolateHermite", member<&interpolateHermite>},
    {-1, nullptr, nullptr},
};

} // namespace

const CDispatchTable& vector3ValueTable()
{
    static const CDispatchTable table(kEntries);
    return table;
}

} // namespace Tk3D
