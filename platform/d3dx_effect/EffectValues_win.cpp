// Parameter values of the effect object: typed setters and getters with conversion between
// bool, int and float components.
#include "platform/d3dx_effect/EffectObject_win.h"

#include <algorithm>
#include <cstring>

namespace Tk3D::Fx {
namespace {

// Converts a float to the 32-bit word kept for a component of the given type. Floats keep their
// bits, bools become 0 or 1, ints drop the fraction: -2.9 gives -2.
uint32_t fromFloat(float f, ParamType type)
{
    if (type == ParamType::Float) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    }
    if (type == ParamType::Bool)
        return f != 0.0f ? 1u : 0u;
    // NaN and values outside the int range are sorted out first because the cast below is
    // undefined for them.
    if (!(f == f))
        return 0;
    // As a float this constant rounds to 2147483648, so the test catches exactly the values too
    // large for an int32_t.
    if (f >= 2147483647.0f)
        return 0x7fffffffu;
    if (f <= -2147483648.0f)
        return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(f));
}

// isBool tells how the caller meant n. A 5 given as a bool is stored as 1 or 1.0f, a 5 given as an
// int stays 5 or 5.0f; a bool component gets 1 both ways.
uint32_t fromInt(int32_t n, ParamType type, bool isBool)
{
    if (type == ParamType::Float)
        return fromFloat(static_cast<float>(isBool ? (n != 0) : n), type);
    if (type == ParamType::Bool)
        return n != 0 ? 1u : 0u;
    return static_cast<uint32_t>(isBool ? (n != 0) : n);
}

// Bool and int words are both read as signed integers, so a stored 0xffffffff gives -1.0f.
float toFloat(uint32_t bits, ParamType type)
{
    if (type == ParamType::Float) {
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    return static_cast<float>(static_cast<int32_t>(bits));
}

// Float components go through fromFloat() to share its truncation and limits: 3.7 gives 3 and 1e10
// gives 2147483647.
int32_t toInt(uint32_t bits, ParamType type)
{
    if (type == ParamType::Float)
        return static_cast<int32_t>(fromFloat(toFloat(bits, type), ParamType::Int));
    return static_cast<int32_t>(bits);
}

} // namespace

// Common path of the bool, int and float setters. floats says what source points to, and bools
// matters only when floats is false; both must fit the caller's pointer, which is cast without a
// check.
HRESULT CEffect::setNumbers(D3DXHANDLE h, const void* source, bool floats, bool bools, UINT count, UINT maxComponents)
{
    Variable v;
    if (!source || !variable(h, v) || !isNumeric(v.decl->type))
        return D3DERR_INVALIDCALL;
    const ParamType type = v.decl->type;
    // The smallest limit wins, and a mismatch is no error. Six floats for a float4 store four; two
    // floats leave the last two components as they were. The single-value setters pass 1, so
    // SetFloat on a float4 changes its first component only.
    const UINT n = std::min({count, v.componentCount(), maxComponents});
    // numbers belongs to the storage behind the variable; firstComponent() is where this
    // variable's part of it starts.
    uint32_t* target = v.storage->numbers.data() + v.firstComponent();
    for (UINT i = 0; i < n; ++i) {
        target[i] = floats ? fromFloat(static_cast<const float*>(source)[i], type)
                           : fromInt(static_cast<const int32_t*>(source)[i], type, bools);
    }
    return D3D_OK;
}

// Counterpart of setNumbers() with the same limits. Entries of target beyond n are not touched, so
// a caller asking for too many keeps its old values there.
HRESULT CEffect::getNumbers(D3DXHANDLE h, void* target, bool floats, bool bools, UINT count, UINT maxComponents)
{
    Variable v;
    if (!target || !variable(h, v) || !isNumeric(v.decl->type))
        return D3DERR_INVALIDCALL;
    const ParamType type = v.decl->type;
    const UINT n = std::min({count, v.componentCount(), maxComponents});
    const uint32_t* source = v.storage->numbers.data() + v.firstComponent();
    for (UINT i = 0; i < n; ++i) {
        if (floats)
            static_cast<float*>(target)[i] = toFloat(source[i], type);
        else if (bools)
            static_cast<int32_t*>(target)[i] = type == ParamType::Float ? toFloat(source[i], type) != 0.0f
                                                                        : source[i] != 0;
        else
            static_cast<int32_t*>(target)[i] = toInt(source[i], type);
    }
    return D3D_OK;
}

// Takes raw memory and converts nothing: numeric data must already have the component type of the
// parameter. Textures come as an array of pointers, a string as the address of a char pointer.
HRESULT CEffect::SetValue(D3DXHANDLE h, const void* data, UINT bytes)
{
    Variable v;
    if (!data || !variable(h, v))
        return D3DERR_INVALIDCALL;
    if (isNumeric(v.decl->type)) {
        // Too much data is refused here, whereas setNumbers() cuts it off. Less is accepted and
        // leaves the rest as it was.
        if (bytes > v.componentCount() * 4)
            return D3DERR_INVALIDCALL;
        // Copies whole words only, so 10 bytes store two components.
        std::memcpy(v.storage->numbers.data() + v.firstComponent(), data, bytes & ~3u);
        return D3D_OK;
    }
    if (isTexture(v.decl->type)) {
        // Pointers beyond the last element are ignored; fewer bytes than one pointer is an error.
        UINT n = std::min<UINT>(bytes / sizeof(void*), v.elementCount);
        if (n == 0)
            return D3DERR_INVALIDCALL;
        auto* textures = static_cast<IDirect3DBaseTexture9* const*>(data);
        for (UINT i = 0; i < n; ++i) {
            IDirect3DBaseTexture9*& slot = v.storage->textures[v.firstElement + i];
            // The new reference is taken before the old one is released. If both are the same
            // texture and the slot holds its last reference, the other order would destroy it. A
            // null entry just empties the slot.
            if (textures[i])
                textures[i]->AddRef();
            if (slot)
                slot->Release();
            slot = textures[i];
        }
        return D3D_OK;
    }
    if (v.decl->type == ParamType::String && bytes >= sizeof(const char*))
        return SetString(h, *static_cast<const char* const*>(data));
    return D3DERR_INVALIDCALL;
}

// The buffer must have room for the entire variable; unlike SetValue(), a smaller size fails
// without copying anything.
HRESULT CEffect::GetValue(D3DXHANDLE h, void* data, UINT bytes)
{
    Variable v;
    if (!data || !variable(h, v))
        return D3DERR_INVALIDCALL;
    if (isNumeric(v.decl->type)) {
        UINT have = v.componentCount() * 4;
        if (bytes < have)
            return D3DERR_INVALIDCALL;
        std::memcpy(data, v.storage->numbers.data() + v.firstComponent(), have);
        return D3D_OK;
    }
    if (isTexture(v.decl->type)) {
        if (bytes < v.elementCount * sizeof(void*))
            return D3DERR_INVALIDCALL;
        auto* out = static_cast<IDirect3DBaseTexture9**>(data);
        for (UINT i = 0; i < v.elementCount; ++i) {
            out[i] = v.storage->textures[v.firstElement + i];
            // The caller gets a reference of its own for each texture and has to release it.
            if (out[i])
                out[i]->AddRef();
        }
        return D3D_OK;
    }
    if (v.decl->type == ParamType::String && bytes >= sizeof(const char*))
        return GetString(h, static_cast<const char**>(data));
    return D3DERR_INVALIDCALL;
}

HRESULT CEffect::SetBool(D3DXHANDLE h, WINBOOL b)
{
    // setNumbers() reads the value as an int32_t through a pointer, so it is given the address of
    // a local INT.
    INT n = b;
    return setNumbers(h, &n, false, true, 1, 1);
}
HRESULT CEffect::GetBool(D3DXHANDLE h, WINBOOL* b)
{
    return getNumbers(h, b, false, true, 1, 1);
}
HRESULT CEffect::SetBoolArray(D3DXHANDLE h, const WINBOOL* b, UINT count)
{
    // Passing count twice means the third limit does not narrow anything; the variable's size
    // remains as the bound.
    return setNumbers(h, b, false, true, count, count);
}
HRESULT CEffect::GetBoolArray(D3DXHANDLE h, WINBOOL* b, UINT count)
{
    return getNumbers(h, b, false, true, count, count);
}
HRESULT CEffect::SetInt(D3DXHANDLE h, INT n)
{
    return setNumbers(h, &n, false, false, 1, 1);
}
HRESULT CEffect::GetInt(D3DXHANDLE h, INT* n)
{
    return getNumbers(h, n, false, false, 1, 1);
}
HRESULT CEffect::SetIntArray(D3DXHANDLE h, const INT* n, UINT count)
{
    return setNumbers(h, n, false, false, count, count);
}
HRESULT CEffect::GetIntArray(D3DXHANDLE h, INT* n, UINT count)
{
    return getNumbers(h, n, false, false, count, count);
}
HRESULT CEffect::SetFloat(D3DXHANDLE h, FLOAT f)
{
    return setNumbers(h, &f, true, false, 1, 1);
}
HRESULT CEffect::GetFloat(D3DXHANDLE h, FLOAT* f)
{
    return getNumbers(h, f, true, false, 1, 1);
}
HRESULT CEffect::SetFloatArray(D3DXHANDLE h, const FLOAT* f, UINT count)
{
    return setNumbers(h, f, true, false, count, count);
}
HRESULT CEffect::GetFloatArray(D3DXHANDLE h, FLOAT* f, UINT count)
{
    return getNumbers(h, f, true, false, count, count);
}

// A vector fills the components of one element (at most four).
HRESULT CEffect::SetVector(D3DXHANDLE h, const D3DXVECTOR4* vector)
{
    return setVectors(h, vector, 1);
}
HRESULT CEffect::GetVector(D3DXHANDLE h, D3DXVECTOR4* vector)
{
    return getVectors(h, vector, 1);
}
HRESULT CEffect::SetVectorArray(D3DXHANDLE h, const D3DXVECTOR4* vector, UINT count)
{
    return setVectors(h, vector, count);
}
HRESULT CEffect::GetVectorArray(D3DXHANDLE h, D3DXVECTOR4* vector, UINT count)
{
    return getVectors(h, vector, count);
}

// Accepts scalars and vectors, not matrices. Elements are packed without gaps: in a float3 array,
// element 2 starts at word 6 and takes x, y and z, while w is ignored. Elements beyond count keep
// their values.
HRESULT CEffect::setVectors(D3DXHANDLE h, const D3DXVECTOR4* vectors, UINT count)
{
    Variable v;
    if (!vectors || !variable(h, v) || !isNumeric(v.decl->type))
        return D3DERR_INVALIDCALL;
    if (v.decl->cls != ParamClass::Scalar && v.decl->cls != ParamClass::Vector)
        return D3DERR_INVALIDCALL;
    const uint32_t per = v.decl->componentsPerElement();
    const UINT n = std::min<UINT>(count, v.elementCount);
    uint32_t* target = v.storage->numbers.data() + v.firstComponent();
    for (UINT e = 0; e < n; ++e) {
        // x, y, z and w lie next to each other, so they can be read as four floats.
        const float* f = &vectors[e].x;
        for (uint32_t c = 0; c < per && c < 4; ++c)
            target[e * per + c] = fromFloat(f[c], v.decl->type);
    }
    return D3D_OK;
}

HRESULT CEffect::getVectors(D3DXHANDLE h, D3DXVECTOR4* vectors, UINT count)
{
    Variable v;
    if (!vectors || !variable(h, v) || !isNumeric(v.decl->type))
        return D3DERR_INVALIDCALL;
    if (v.decl->cls != ParamClass::Scalar && v.decl->cls != ParamClass::Vector)
        return D3DERR_INVALIDCALL;
    const uint32_t per = v.decl->componentsPerElement();
    const UINT n = std::min<UINT>(count, v.elementCount);
    const uint32_t* source = v.storage->numbers.data() + v.firstComponent();
    for (UINT e = 0; e < n; ++e) {
        float* f = &vectors[e].x;
        // Components the parameter does not have are set to 0, so a float2 of (1, 2) is returned
        // as (1, 2, 0, 0).
        for (uint32_t c = 0; c < 4; ++c)
            f[c] = c < per ? toFloat(source[e * per + c], v.decl->type) : 0.0f;
    }
    return D3D_OK;
}

// Element (r, c) of a rows x columns parameter is m(r, c), or m(c, r) when transposing.
HRESULT CEffect::setMatrices(D3DXHANDLE h, const D3DXMATRIX* const* matrices, UINT count, bool transpose)
{
    Variable v;
    if (!matrices || !variable(h, v) || !isNumeric(v.decl->type))
        return D3DERR_INVALIDCALL;
    if (v.decl->cls != ParamClass::MatrixRows && v.decl->cls != ParamClass::MatrixColumns)
        return D3DERR_INVALIDCALL;
    // Storage is row by row for MatrixRows and MatrixColumns alike. In a 4 x 3 matrix, row 2 and
    // column 1 is word 2 * 3 + 1 = 7.
    const uint32_t rows = v.decl->rows, cols = v.decl->columns, per = rows * cols;
    const UINT n = std::min<UINT>(count, v.elementCount);
    uint32_t* target = v.storage->numbers.data() + v.firstComponent();
    for (UINT e = 0; e < n; ++e) {
        // A null pointer ends the call with an error; elements stored before it keep their new
        // values.
        if (!matrices[e])
            return D3DERR_INVALIDCALL;
        const D3DXMATRIX& m = *matrices[e];
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < cols; ++c)
                target[e * per + r * cols + c] = fromFloat(transpose ? m.m[c][r] : m.m[r][c], v.decl->type);
    }
    return D3D_OK;
}

HRESULT CEffect::getMatrices(D3DXHANDLE h, D3DXMATRIX* const* matrices, UINT count, bool transpose)
{
    Variable v;
    if (!matrices || !variable(h, v) || !isNumeric(v.decl->type))
        return D3DERR_INVALIDCALL;
    if (v.decl->cls != ParamClass::MatrixRows && v.decl->cls != ParamClass::MatrixColumns)
        return D3DERR_INVALIDCALL;
    const uint32_t rows = v.decl->rows, cols = v.decl->columns, per = rows * cols;
    const UINT n = std::min<UINT>(count, v.elementCount);
    const uint32_t* source = v.storage->numbers.data() + v.firstComponent();
    for (UINT e = 0; e < n; ++e) {
        // There is no null test here, so callers must pass valid pointers: GetMatrix and
        // GetMatrixTranspose check theirs, and the array forms use pointersTo() on an array
        // already checked.
        D3DXMATRIX& m = *matrices[e];
        // Cells outside rows x columns stay 0. A 4 x 3 parameter leaves the fourth column empty,
        // or the fourth row when transposing.
        std::memset(static_cast<void*>(&m), 0, sizeof m);
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < cols; ++c)
                (transpose ? m.m[c][r] : m.m[r][c]) = toFloat(source[e * per + r * cols + c], v.decl->type);
    }
    return D3D_OK;
}

namespace {
// Gives the address of each matrix in a plain array, so that arrays of matrices and arrays of
// pointers share setMatrices() and getMatrices(). The pointers are valid only as long as the
// caller's array.
template <typename M>
std::vector<M*> pointersTo(M* array, UINT count)
{
    std::vector<M*> out(array ? count : 0);
    for (UINT i = 0; i < out.size(); ++i)
        out[i] = array + i;
    return out;
}
} // namespace

HRESULT CEffect::SetMatrix(D3DXHANDLE h, const D3DXMATRIX* m)
{
    // &m itself is never null; a null matrix is caught by the test for each element in
    // setMatrices().
    return setMatrices(h, &m, 1, false);
}
HRESULT CEffect::GetMatrix(D3DXHANDLE h, D3DXMATRIX* m)
{
    // Tested here because getMatrices() writes through the pointer unchecked.
    return m ? getMatrices(h, &m, 1, false) : D3DERR_INVALIDCALL;
}
HRESULT CEffect::SetMatrixTranspose(D3DXHANDLE h, const D3DXMATRIX* m)
{
    return setMatrices(h, &m, 1, true);
}
HRESULT CEffect::GetMatrixTranspose(D3DXHANDLE h, D3DXMATRIX* m)
{
    return m ? getMatrices(h, &m, 1, true) : D3DERR_INVALIDCALL;
}

HRESULT CEffect::SetMatrixArray(D3DXHANDLE h, const D3DXMATRIX* m, UINT count)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    auto p = pointersTo(m, count);
    return setMatrices(h, p.data(), count, false);
}
HRESULT CEffect::GetMatrixArray(D3DXHANDLE h, D3DXMATRIX* m, UINT count)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    auto p = pointersTo(m, count);
    return getMatrices(h, p.data(), count, false);
}
HRESULT CEffect::SetMatrixTransposeArray(D3DXHANDLE h, const D3DXMATRIX* m, UINT count)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    auto p = pointersTo(m, count);
    return setMatrices(h, p.data(), count, true);
}
HRESULT CEffect::GetMatrixTransposeArray(D3DXHANDLE h, D3DXMATRIX* m, UINT count)
{
    if (!m)
        return D3DERR_INVALIDCALL;
    auto p = pointersTo(m, count);
    return getMatrices(h, p.data(), count, true);
}
HRESULT CEffect::SetMatrixPointerArray(D3DXHANDLE h, const D3DXMATRIX** m, UINT count)
{
    // The caller already has an array of pointers, so it is passed on directly; null entries are
    // refused in setMatrices().
    return setMatrices(h, m, count, false);
}
HRESULT CEffect::SetMatrixTransposePointerArray(D3DXHANDLE h, const D3DXMATRIX** m, UINT count)
{
    return setMatrices(h, m, count, true);
}

HRESULT CEffect::SetString(D3DXHANDLE h, const char* text)
{
    Variable v;
    if (!text || !variable(h, v) || v.decl->type != ParamType::String)
        return D3DERR_INVALIDCALL;
    v.storage->text = text;
    return D3D_OK;
}

// The pointer leads into the effect's own storage. The caller must not free it, and it may become
// invalid when the string is set again.
HRESULT CEffect::GetString(D3DXHANDLE h, const char** text)
{
    Variable v;
    if (!text || !variable(h, v) || v.decl->type != ParamType::String)
        return D3DERR_INVALIDCALL;
    *text = v.storage->text.c_str();
    return D3D_OK;
}

HRESULT CEffect::SetTexture(D3DXHANDLE h, IDirect3DBaseTexture9* texture)
{
    Variable v;
    // The type has to be checked before SetValue(), which would copy the pointer's bytes into a
    // numeric parameter.
    if (!variable(h, v) || !isTexture(v.decl->type))
        return D3DERR_INVALIDCALL;
    // The address of the argument serves as an array of one pointer. A null texture is valid and
    // clears the slot.
    return SetValue(h, &texture, sizeof texture);
}

// Answers the first element of an array. An empty slot gives null with D3D_OK; otherwise the
// caller receives a reference to release.
HRESULT CEffect::GetTexture(D3DXHANDLE h, IDirect3DBaseTexture9** texture)
{
    Variable v;
    if (!texture || !variable(h, v) || !isTexture(v.decl->type))
        return D3DERR_INVALIDCALL;
    *texture = v.storage->textures[v.firstElement];
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

HRESULT CEffect::GetPixelShader(D3DXHANDLE h, IDirect3DPixelShader9** shader)
{
    Variable v;
    if (!shader || !variable(h, v) || v.decl->type != ParamType::PixelShader)
        return D3DERR_INVALIDCALL;
    // The storage holds an index into m_shaders, and a negative one means no shader, which gives
    // null with D3D_OK. The type test above is what makes the cast to the pixel shader interface
    // fit.
    int32_t s = v.storage->shaders[v.firstElement];
    *shader = s >= 0 ? static_cast<IDirect3DPixelShader9*>(m_shaders[size_t(s)].object) : nullptr;
    if (*shader)
        (*shader)->AddRef();
    return D3D_OK;
}

HRESULT CEffect::GetVertexShader(D3DXHANDLE h, IDirect3DVertexShader9** shader)
{
    Variable v;
    if (!shader || !variable(h, v) || v.decl->type != ParamType::VertexShader)
        return D3DERR_INVALIDCALL;
    // Works as in GetPixelShader(), with the same index convention and a reference the caller must
    // release.
    int32_t s = v.storage->shaders[v.firstElement];
    *shader = s >= 0 ? static_cast<IDirect3DVertexShader9*>(m_shaders[size_t(s)].object) : nullptr;
    if (*shader)
        (*shader)->AddRef();
    return D3D_OK;
}

// Every element is uploaded on each pass, so a range only has to be a valid one.
HRESULT CEffect::SetArrayRange(D3DXHANDLE h, UINT start, UINT end)
{
    Variable v;
    // start == end passes as an empty range, and end may equal the element count. Nothing is
    // stored.
    if (!variable(h, v) || start > end || end > v.elementCount)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

} // namespace Tk3D::Fx
