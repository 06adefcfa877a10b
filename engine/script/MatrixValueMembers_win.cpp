/*
 * Carries out script calls on a constant matrix value. Each handler first checks the call's kind
 * and argument count, then turns script arguments into matrices or floats, and only then reads or
 * changes the matrix. The plain functions on CMatrix know nothing of scripts; shared templates
 * wrap them in the entry table. That table ties script names to handlers and is handed out by one
 * accessor.
 */
#include <cstring>

#include "engine/script/D3DXMath_win.h"
#include "engine/script/ScriptTables_win.h"
#include "engine/script/ValueMemberKit_win.h"

namespace Tk3D {

namespace {

using Value = JValue<CMatrix>;

// Row and column of getItem and setItem; anything outside 0 to 3 is refused.
bool readCell(const DispatchCall& call, uint32_t& row, uint32_t& column)
{
    row = argUI4(call, 0);
    column = argUI4(call, 1);
    if (row < 4 && column < 4)
        return true;
    // COM stores arguments last first, so the failing one is counted from the end. With getItem(4,
    // 0) the row is bad and the index is 2 - 1 - 0 = 1; with setItem(0, 4, x) the column is bad
    // and it is 3 - 1 - 1 = 1.
    if (call.argErr)
        *call.argErr = call.argCount() - 1 - (row < 4 ? 1 : 0);
    return false;
}

HRESULT getItem(Value& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {2}, true); FAILED(hr))
        return hr;
    uint32_t row, column;
    if (!readCell(call, row, column))
        return DISP_E_BADINDEX;
    resultFloat(call, self.getValue().m[row][column]);
    return S_OK;
}

HRESULT setItem(Value& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {3}, false); FAILED(hr))
        return hr;
    uint32_t row, column;
    if (!readCell(call, row, column))
        return DISP_E_BADINDEX;
    const float x = argFloat(call, 2);
    changeValue(self, [&](CMatrix& m) { m.m[row][column] = x; });
    return S_OK;
}

HRESULT mul(Value& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {2}, false); FAILED(hr))
        return hr;
    const JPtr<Value> a = argObject<Value>(call, 0);
    const JPtr<Value> b = argObject<Value>(call, 1);
    if (!a || !b)
        return DISP_E_BADVARTYPE;
    // The product is built apart from the operands, so a or b may be this same value. The old
    // matrix of self takes no part unless it is passed as an argument.
    CMatrix product;
    D3DXMatrixMultiply(dx(product), dx(a->getValue()), dx(b->getValue()));
    self.setValue(product);
    return S_OK;
}

HRESULT equal(Value& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {1}, true); FAILED(hr))
        return hr;
    const JPtr<Value> other = argObject<Value>(call, 0);
    if (!other)
        return DISP_E_BADVARTYPE;
    // Compares bytes, not numbers: 0.0 and -0.0 count as different here, while isIdentity takes
    // both as zero.
    resultBool(call, std::memcmp(&self.getValue(), &other->getValue(), sizeof(CMatrix)) == 0);
    return S_OK;
}

void setIdentity(CMatrix& m)
{
    m = CMatrix::identity();
}
void transpose(CMatrix& m)
{
    // The source is a temporary copy, so the output never overwrites elements still to be read.
    D3DXMatrixTranspose(dx(m), dx(CMatrix(m)));
}
// A singular matrix has no inverse and stays as it is.
void invert(CMatrix& m)
{
    CMatrix inverse;
    if (D3DXMatrixInverse(dx(inverse), nullptr, dx(m)))
        m = inverse;
}
void translate(CMatrix& m, const CVector3f& v)
{
    // Adds to the fourth row, where Direct3D's row-vector matrices keep their translation: _41 of
    // 5 moved by x = 2 becomes 7. Rotation and scale elements are untouched.
    m._41 += v.x;
    m._42 += v.y;
    m._43 += v.z;
}

HRESULT isIdentity(Value& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0}, true); FAILED(hr))
        return hr;
    const CMatrix& m = self.getValue();
    bool identity = true;
    // The match is exact, without tolerance, so a matrix that has picked up rounding errors gives
    // 0.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            identity = identity && m.m[r][c] == (r == c ? 1.0f : 0.0f);
    resultInt(call, identity ? 1 : 0);
    return S_OK;
}

HRESULT getDeterminant(Value& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0}, true); FAILED(hr))
        return hr;
    resultFloat(call, D3DXMatrixDeterminant(dx(self.getValue())));
    return S_OK;
}

// getCopy holds DISPID_VALUE and so is the default member. The row of nulls ends the list and must
// stay last.
const DispatchEntry kEntries[] = {
    {DISPID_VALUE, L"getCopy", member<&getCopy<CMatrix>>},
    {-1, L"getItem", member<&getItem>},
    {-1, L"setItem", member<&setItem>},
    {-1, L"mul", member<&mul>},
    {-1, L"equal", member<&equal>},
    {-1, L"identity", member<&plainMethod<CMatrix, &setIdentity>>},
    {-1, L"transpose", member<&plainMethod<CMatrix, &transpose>>},
    {-1, L"inverse", member<&plainMethod<CMatrix, &invert>>},
    {-1, L"translate", member<&valueMethod<CMatrix, CVector3f, &translate>>},
    {-1, L"isIdentity", member<&isIdentity>},
    {-1, L"getDeterminant", member<&getDeterminant>},
    {-1, nullptr, nullptr},
};

} // namespace

const CDispatchTable& matrixValueTable()
{
    static const CDispatchTable table(kEntries);
    return table;
}

} // namespace Tk3D
