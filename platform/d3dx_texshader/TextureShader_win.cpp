/*
 * Turns compiled texture-shader code into a reference-counted COM object. createTextureShader
 * parses the tokens, reads the constant table when the code carries one, and moves both into a
 * CTextureShader. Setters turn their arguments into floats and pass through write or matrices,
 * which resolve the handle to an index and store into m_store. GetFunction and GetConstantBuffer
 * hand out copies, so a caller that has set a constant must fetch the constant buffer again to see
 * it. Handles are addresses of elements in the store's table, so they hold only while the shader
 * lives and that vector stays unchanged.
 */
#include "platform/d3dx_texshader/TextureShader_win.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/d3dx_texshader/ConstantTable.h"
#include "platform/d3dx_texshader/ShaderCode.h"

namespace Tk3D::Tx {

namespace {

// The interface identifier of ID3DXTextureShader (the import libraries do not define it).
const GUID kTextureShaderIid = {0x3e3d67f8, 0xaa7a, 0x405d, {0xa8, 0x57, 0xba, 0x01, 0xd4, 0x75, 0x84, 0x26}};

// Copies the bytes into a new D3DX buffer that the caller owns and must release. *out is nulled
// before the allocation, so a failed call does not leave the caller's old pointer in place.
HRESULT makeBuffer(const void* data, size_t bytes, ID3DXBuffer** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Code without float registers still answers a buffer: 0 bytes ask for 4, while eight
    // registers ask for 128.
    HRESULT hr = D3DXCreateBuffer(DWORD(bytes ? bytes : 4), out);
    if (FAILED(hr))
        return hr;
    if (bytes)
        std::memcpy((*out)->GetBufferPointer(), data, bytes);
    return D3D_OK;
}

class CTextureShader final : public ID3DXTextureShader {
public:
    CTextureShader(ShaderCode code, ConstantTable table) : m_code(std::move(code)), m_store(std::move(table))
    {
        // Read from m_code, not from the parameter, which has already been moved from here. Three
        // tokens become 12 bytes.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(m_code.tokens.data());
        m_function.assign(bytes, bytes + m_code.tokens.size() * 4);
    }

    // IUnknown
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // Both identifiers answer the same pointer, and the reference added here belongs to the
        // caller.
        if (riid == IID_IUnknown || riid == kTextureShaderIid) {
            *object = static_cast<ID3DXTextureShader*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        // The count is kept in a local because m_refs is gone once the object has deleted itself.
        ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

    // Code and registers
    STDMETHOD(GetFunction)(ID3DXBuffer** function) override
    {
        return makeBuffer(m_function.data(), m_function.size(), function);
    }
    STDMETHOD(GetConstantBuffer)(ID3DXBuffer** buffer) override
    {
        // The size is counted in floats, four to a register, so c0 to c7 give 32 floats or 128
        // bytes.
        const std::vector<float>& r = m_store.registers();
        return makeBuffer(r.data(), r.size() * sizeof(float), buffer);
    }

    // Reflection
    STDMETHOD(GetDesc)(D3DXCONSTANTTABLE_DESC* desc) override
    {
        if (!desc)
            return D3DERR_INVALIDCALL;
        // Points into the table's own string, so the caller must not free it or use it after the
        // last Release.
        desc->Creator = m_store.table().creator.c_str();
        desc->Version = m_code.version;
        desc->Constants = UINT(m_store.table().constants.size());
        return D3D_OK;
    }
    STDMETHOD(GetConstantDesc)(D3DXHANDLE h, D3DXCONSTANT_DESC* desc, UINT* count) override
    {
        // The handle is resolved before count and desc are looked at, so an unknown constant fails
        // even when the caller asks just for the count.
        const ConstantInfo* c = constant(h);
        if (!c)
            return D3DERR_INVALIDCALL;
        // A count of 0 leaves room for no description: the call reports that there is one and
        // leaves desc untouched. A null count is taken as room for one.
        if (count && *count == 0) {
            *count = 1;
            return D3D_OK;
        }
        if (count)
            *count = 1;
        if (!desc)
            return D3D_OK;
        // Name and DefaultValue point into the table rather than at copies, so they share the
        // shader's lifetime.
        desc->Name = c->name.c_str();
        desc->RegisterSet = D3DXREGISTER_SET(c->registerSet);
        desc->RegisterIndex = c->registerIndex;
        desc->RegisterCount = c->registerCount;
        desc->Class = D3DXPARAMETER_CLASS(c->typeClass);
        desc->Type = D3DXPARAMETER_TYPE(c->type);
        desc->Rows = c->rows;
        desc->Columns = c->columns;
        desc->Elements = c->elements;
        desc->StructMembers = c->structMembers;
        desc->Bytes = c->bytes;
        // A null pointer tells the caller that the constant has no default.
        desc->DefaultValue = c->defaultValue.empty() ? nullptr : c->defaultValue.data();
        return D3D_OK;
    }
    STDMETHOD_(D3DXHANDLE, GetConstant)(D3DXHANDLE parent, UINT index) override
    {
        // Constants are listed at the top level alone, so a parent handle answers null, as does an
        // index equal to the number of constants.
        if (parent || index >= m_store.table().constants.size())
            return nullptr;
        return handleOf(index);
    }
    STDMETHOD_(D3DXHANDLE, GetConstantByName)(D3DXHANDLE parent, const char* name) override
    {
        if (parent || !name)
            return nullptr;
        const int i = m_store.find(name);
        return i < 0 ? nullptr : handleOf(size_t(i));
    }
    STDMETHOD_(D3DXHANDLE, GetConstantElement)(D3DXHANDLE, UINT) override { return nullptr; }

    // Writes
    STDMETHOD(SetDefaults)() override
    {
        m_store.setDefaults();
        return D3D_OK;
    }
    STDMETHOD(SetValue)(D3DXHANDLE h, const void* data, UINT bytes) override
    {
        if (!data)
            return D3DERR_INVALIDCALL;
        // The bytes are taken as raw floats without conversion, and a remainder below four bytes
        // is dropped: 18 bytes give 4 values. Copying also frees the caller from aligning the
        // data.
        std::vector<float> values(bytes / 4);
        // data() of an empty vector may be null, which memcpy must not be given.
        if (!values.empty())
            std::memcpy(values.data(), data, values.size() * 4);
        return write(h, values.data(), values.size());
    }
    STDMETHOD(SetBool)(D3DXHANDLE h, WINBOOL b) override { return SetBoolArray(h, &b, 1); }
    STDMETHOD(SetBoolArray)(D3DXHANDLE h, const WINBOOL* b, UINT count) override
    {
        if (!b)
            return D3DERR_INVALIDCALL;
        std::vector<float> values(count);
        // Any nonzero value counts as true, so 5 is stored as 1.0.
        for (UINT i = 0; i < count; ++i)
            values[i] = b[i] ? 1.0f : 0.0f;
        return write(h, values.data(), count);
    }
    STDMETHOD(SetInt)(D3DXHANDLE h, INT n) override { return SetIntArray(h, &n, 1); }
    STDMETHOD(SetIntArray)(D3DXHANDLE h, const INT* n, UINT count) override
    {
        if (!n)
            return D3DERR_INVALIDCALL;
        std::vector<float> values(count);
        // Integers beyond 2^24 may be rounded: 16777217 becomes 16777216.
        for (UINT i = 0; i < count; ++i)
            values[i] = float(n[i]);
        return write(h, values.data(), count);
    }
    STDMETHOD(SetFloat)(D3DXHANDLE h, FLOAT f) override { return write(h, &f, 1); }
    STDMETHOD(SetFloatArray)(D3DXHANDLE h, const FLOAT* f, UINT count) override
    {
        return f ? write(h, f, count) : D3DERR_INVALIDCALL;
    }
    STDMETHOD(SetVector)(D3DXHANDLE h, const D3DXVECTOR4* v) override { return SetVectorArray(h, v, 1); }
    STDMETHOD(SetVectorArray)(D3DXHANDLE h, const D3DXVECTOR4* v, UINT count) override
    {
        // Relies on x, y, z and w lying next to each other, so two vectors are passed on as eight
        // consecutive floats.
        return v ? write(h, &v->x, size_t(count) * 4) : D3DERR_INVALIDCALL;
    }
    STDMETHOD(SetMatrix)(D3DXHANDLE h, const D3DXMATRIX* m) override { return SetMatrixArray(h, m, 1); }
    STDMETHOD(SetMatrixArray)(D3DXHANDLE h, const D3DXMATRIX* m, UINT count) override
    {
        return matrices(h, m, count, false);
    }
    STDMETHOD(SetMatrixPointerArray)(D3DXHANDLE h, const D3DXMATRIX** m, UINT count) override
    {
        return matrixPointers(h, m, count, false);
    }
    STDMETHOD(SetMatrixTranspose)(D3DXHANDLE h, const D3DXMATRIX* m) override
    {
        return SetMatrixTransposeArray(h, m, 1);
    }
    STDMETHOD(SetMatrixTransposeArray)(D3DXHANDLE h, const D3DXMATRIX* m, UINT count) override
    {
        return matrices(h, m, count, true);
    }
    STDMETHOD(SetMatrixTransposePointerArray)(D3DXHANDLE h, const D3DXMATRIX** m, UINT count) override
    {
        return matrixPointers(h, m, count, true);
    }

private:
    // The index must be below the number of constants. constant() recognises the handle later by
    // this same address.
    D3DXHANDLE handleOf(size_t index) const { return reinterpret_cast<D3DXHANDLE>(&m_store.table().constants[index]); }
    // A handle this object gave out, else a constant name.
    const ConstantInfo* constant(D3DXHANDLE h) const
    {
        if (!h)
            return nullptr;
        // Addresses are compared first, because a handle and a name have the same pointer type. A
        // pointer that matches no element is read as a name, so it must point at terminated text.
        const std::vector<ConstantInfo>& all = m_store.table().constants;
        for (const ConstantInfo& c : all)
            if (reinterpret_cast<D3DXHANDLE>(&c) == h)
                return &c;
        const int i = m_store.find(h);
        return i < 0 ? nullptr : &all[size_t(i)];
    }
    // Pointer subtraction, valid just for a pointer into the table's vector, such as constant()
    // answers.
    size_t indexOf(const ConstantInfo* c) const { return size_t(c - m_store.table().constants.data()); }

    HRESULT write(D3DXHANDLE h, const float* values, size_t count)
    {
        const ConstantInfo* c = constant(h);
        if (!c)
            return D3DERR_INVALIDCALL;
        // The index comes from a constant that was found, so it is in the range the store demands.
        // The store, not this method, limits count to what the constant holds.
        m_store.setFloats(indexOf(c), values, count);
        return D3D_OK;
    }
    HRESULT matrices(D3DXHANDLE h, const D3DXMATRIX* m, UINT count, bool transpose)
    {
        const ConstantInfo* c = constant(h);
        if (!c || !m)
            return D3DERR_INVALIDCALL;
        // Passes the matrices as one run of floats, 16 to a matrix, starting at the first element.
        m_store.setMatrices(indexOf(c), &m->_11, count, transpose);
        return D3D_OK;
    }
    HRESULT matrixPointers(D3DXHANDLE h, const D3DXMATRIX** m, UINT count, bool transpose)
    {
        if (!m)
            return D3DERR_INVALIDCALL;
        // setMatrices wants contiguous matrices, so the scattered ones are gathered first. A null
        // entry is thus found before any register has changed.
        std::vector<D3DXMATRIX> copies;
        for (UINT i = 0; i < count; ++i) {
            if (!m[i])
                return D3DERR_INVALIDCALL;
            copies.push_back(*m[i]);
        }
        return copies.empty() ? D3D_OK : matrices(h, copies.data(), count, transpose);
    }

    // Starts at one: the reference that createTextureShader hands to its caller.
    std::atomic<ULONG> m_refs{1};
    ShaderCode m_code;
    // Owns the table that handles and description strings point into, so replacing it would
    // invalidate them.
    ConstantStore m_store;
    std::vector<uint8_t> m_function;
};

} // namespace

HRESULT createTextureShader(const void* function, UINT size, ID3DXTextureShader** shader)
{
    if (!shader)
        return D3DERR_INVALIDCALL;
    *shader = nullptr;
    if (!function)
        return D3DERR_INVALIDCALL;
    // Failures of the reader and of allocation become results here. *shader is assigned last, so
    // it is still null after either.
    try {
        ShaderCode code = readShaderCode(function, size);
        ConstantTable table;
        // Code without a table gets a default-constructed one, because the reader throws on a
        // payload too short for its header.
        if (!code.constantTable.empty())
            table = readConstantTable(code.constantTable.data(), code.constantTable.size());
        *shader = new CTextureShader(std::move(code), std::move(table));
        return D3D_OK;
    } catch (const TxError&) {
        return E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace Tk3D::Tx
