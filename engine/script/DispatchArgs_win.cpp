/*
 * Checks script calls against the call rules, converts their arguments and writes their results,
 * all through OLE Automation's VARIANT functions. A member runs checkMethod or checkProperty
 * first, which settles how many arguments there are, then reads them by index and stores at most
 * one result. A failed number, boolean or string conversion raises _com_error, while the object
 * lookups answer null and leave the error to the member. No state is kept between calls.
 */
#include "engine/script/DispatchArgs_win.h"

#include <comdef.h>

#include <algorithm>

namespace Tk3D {

namespace {

// The argument converted to `type`, in `holder` when a conversion was needed. Raises _com_error
// with VariantChangeType's result when the conversion fails.
const VARIANT& converted(const VARIANT& arg, VARTYPE type, VARIANT& holder)
{
    // With a matching type the caller's own VARIANT is returned and the holder stays empty, so
    // clearing the holder later frees nothing that belongs to the caller.
    if (V_VT(&arg) == type)
        return arg;
    const HRESULT hr = VariantChangeType(&holder, const_cast<VARIANT*>(&arg), 0, type);
    if (FAILED(hr))
        throw _com_error(hr);
    return holder;
}

// A converted argument that frees what the conversion made.
class ConvertedArg {
public:
    ConvertedArg(const DispatchCall& call, UINT index, VARTYPE type)
    {
        // The holder has to be a valid empty VARIANT before the conversion writes to it and before
        // the destructor clears it.
        VariantInit(&m_holder);
        m_value = &converted(call.arg(index), type, m_holder);
    }
    ~ConvertedArg() { VariantClear(&m_holder); }
    ConvertedArg(const ConvertedArg&) = delete;
    ConvertedArg& operator=(const ConvertedArg&) = delete;

    const VARIANT& operator*() const { return *m_value; }

private:
    VARIANT m_holder;
    const VARIANT* m_value = nullptr;
};

VARIANT* freshResult(const DispatchCall& call)
{
    // VariantInit drops the old content without releasing it: a result VARIANT is taken as
    // uninitialised memory.
    if (call.result)
        VariantInit(call.result);
    return call.result;
}

} // namespace

HRESULT checkMethod(const DispatchCall& call, std::initializer_list<UINT> counts, bool returnsValue)
{
    // The flag is tested as a bit, so a call marked both as method and as property get passes.
    if (!(call.flags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    if (!returnsValue && call.result)
        return DISP_E_MEMBERNOTFOUND;
    if (std::find(counts.begin(), counts.end(), call.argCount()) == counts.end())
        return DISP_E_BADPARAMCOUNT;
    return S_OK;
}

HRESULT checkProperty(const DispatchCall& call, PropertyAccess& access)
{
    if (call.flags & DISPATCH_PROPERTYPUT) {
        access = PropertyAccess::Put;
        return call.argCount() == 1 ? S_OK : DISP_E_BADPARAMCOUNT;
    }
    if (call.flags & DISPATCH_PROPERTYGET) {
        access = PropertyAccess::Get;
        return call.argCount() == 0 ? S_OK : DISP_E_BADPARAMCOUNT;
    }
    return DISP_E_MEMBERNOTFOUND;
}

float argFloat(const DispatchCall& call, UINT index)
{
    // The temporary lives to the end of the full expression, so the number is copied out before
    // its holder is cleared. The other number readers depend on the same lifetime.
    return V_R4(&*ConvertedArg(call, index, VT_R4));
}

bool argBool(const DispatchCall& call, UINT index)
{
    return V_BOOL(&*ConvertedArg(call, index, VT_BOOL)) != VARIANT_FALSE;
}

uint32_t argUI4(const DispatchCall& call, UINT index)
{
    return V_UI4(&*ConvertedArg(call, index, VT_UI4));
}

unsigned argUInt(const DispatchCall& call, UINT index)
{
    return V_UINT(&*ConvertedArg(call, index, VT_UINT));
}

int32_t argInt(const DispatchCall& call, UINT index)
{
    return V_I4(&*ConvertedArg(call, index, VT_I4));
}

int argVtInt(const DispatchCall& call, UINT index)
{
    return V_INT(&*ConvertedArg(call, index, VT_INT));
}

std::string argString(const DispatchCall& call, UINT index)
{
    const ConvertedArg arg(call, index, VT_BSTR);
    const BSTR wide = V_BSTR(&*arg);
    // The length comes from the BSTR itself: a null BSTR counts as 0, and zero characters inside
    // the text are kept.
    const int wideLength = static_cast<int>(SysStringLen(wide));
    if (wideLength == 0)
        return {};
    // The first call only measures, since one wide character may need several bytes; the second
    // fills the buffer. A failed measurement gives 0 and so an empty string.
    const int length = WideCharToMultiByte(CP_ACP, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_ACP, 0, wide, wideLength, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

bool isObjectArg(const VARIANT& arg)
{
    const VARIANT* v = &arg;
    if (V_VT(v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(v))
        v = V_VARIANTREF(v);
    // Removing the by-reference bit lets one test cover both forms: VT_BYREF | VT_DISPATCH becomes
    // VT_DISPATCH.
    const VARTYPE type = V_VT(v) & ~VT_BYREF;
    return type == VT_UNKNOWN || type == VT_DISPATCH;
}

JClass* engineObjectOf(IUnknown* face)
{
    if (!face)
        return nullptr;
    void* untouched = nullptr;
    // Only the S_OK answer counts. The output pointer is neither used nor released, so the probe
    // must not add a reference.
    if (face->QueryInterface(IID_ITk3DEngineObject, &untouched) != S_OK)
        return nullptr;
    // An engine object's interface table follows its JClass part, two machine words in.
    return reinterpret_cast<JClass*>(reinterpret_cast<char*>(face) - 2 * sizeof(void*));
}

IUnknown* unknownOf(const VARIANT& arg, VARIANT& holder)
{
    // The pointer returned is borrowed from the argument or from the holder, so the holder may be
    // cleared only after the caller has finished with it.
    if (V_VT(&arg) == VT_UNKNOWN || V_VT(&arg) == VT_DISPATCH)
        return V_UNKNOWN(&arg);
    if (FAILED(VariantChangeType(&holder, const_cast<VARIANT*>(&arg), 0, VT_UNKNOWN)))
        return nullptr;
    return V_UNKNOWN(&holder);
}

void resultFloat(const DispatchCall& call, float value)
{
    if (VARIANT* r = freshResult(call)) {
        V_VT(r) = VT_R4;
        V_R4(r) = value;
    }
}

void resultBool(const DispatchCall& call, bool value)
{
    if (VARIANT* r = freshResult(call)) {
        V_VT(r) = VT_BOOL;
        V_BOOL(r) = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
}

void resultUInt(const DispatchCall& call, unsigned value)
{
    if (VARIANT* r = freshResult(call)) {
        V_VT(r) = VT_UINT;
        V_UINT(r) = value;
    }
}

void resultUI4(const DispatchCall& call, uint32_t value)
{
    if (VARIANT* r = freshResult(call)) {
        V_VT(r) = VT_UI4;
        V_UI4(r) = value;
    }
}

void resultInt(const DispatchCall& call, int32_t value)
{
    if (VARIANT* r = freshResult(call)) {
        V_VT(r) = VT_I4;
        V_I4(r) = value;
    }
}

void resultVtInt(const DispatchCall& call, int value)
{
    if (VARIANT* r = freshResult(call)) {
        V_VT(r) = VT_INT;
        V_INT(r) = value;
    }
}

void resultString(const DispatchCall& call, const std::string& value)
{
    VARIANT* r = freshResult(call);
    if (!r)
        return;
    const int narrowLength = static_cast<int>(value.size());
    const int length = narrowLength ? MultiByteToWideChar(CP_ACP, 0, value.data(), narrowLength, nullptr, 0) : 0;
    // An empty value still gets a BSTR of length 0, not a null one. The type is set only after the
    // allocation, so on failure the result stays VT_EMPTY.
    const BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(std::max(length, 0)));
    if (!text)
        throw _com_error(E_OUTOFMEMORY);
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, value.data(), narrowLength, text, length);
    V_VT(r) = VT_BSTR;
    V_BSTR(r) = text;
}

void variantFromObject(JDispatchClass* object, VARIANT* out)
{
    VariantInit(out);
    V_VT(out) = VT_UNKNOWN;
    V_UNKNOWN(out) = nullptr;
    if (object) {
        IDispatch* face = object->comInterface();
        // The VARIANT owns this reference, and clearing it gives the reference back.
        face->AddRef();
        V_UNKNOWN(out) = face;
    }
}

void resultObject(const DispatchCall& call, JDispatchClass* object)
{
    if (call.result)
        variantFromObject(object, call.result);
}

} // namespace Tk3D
