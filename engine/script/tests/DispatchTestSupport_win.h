// Calling script objects the way a script host does: through IDispatch alone.
#pragma once

#include <oleauto.h>

#include <initializer_list>
#include <vector>

#include "engine/script/DispatchArgs_win.h"

namespace Tk3D::Testing {

// A VARIANT that frees what it holds.
struct Var : VARIANT {
    Var() { VariantInit(this); }
    Var(float f) : Var()
    {
        vt = VT_R4;
        fltVal = f;
    }
    Var(double d) : Var()
    {
        vt = VT_R8;
        dblVal = d;
    }
    Var(int i) : Var()
    {
        vt = VT_I4;
        lVal = i;
    }
    Var(const wchar_t* s) : Var()
    {
        vt = VT_BSTR;
        bstrVal = SysAllocString(s);
    }
    Var(IUnknown* object) : Var()
    {
        vt = VT_UNKNOWN;
        punkVal = object;
        if (object)
            object->AddRef();
    }
    Var(IDispatch* object) : Var(static_cast<IUnknown*>(object)) {}
    Var(const Var& other) : Var() { VariantCopy(this, const_cast<Var*>(&other)); }
    Var& operator=(const Var& other)
    {
        VariantCopy(this, const_cast<Var*>(&other));
        return *this;
    }
    ~Var() { VariantClear(this); }
};

inline DISPID idOf(IDispatch* object, const wchar_t* name)
{
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 12345;
    object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

// Invoke with the arguments in call order (they are passed last first, as hosts do). A put names
// its argument DISPID_PROPERTYPUT.
inline HRESULT invokeId(IDispatch* object, DISPID id, WORD flags, std::vector<Var> args, VARIANT* result = nullptr,
                        EXCEPINFO* excepInfo = nullptr, UINT* argErr = nullptr)
{
    std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, excepInfo, argErr);
}

inline HRESULT invokeName(IDispatch* object, const wchar_t* name, WORD flags, std::vector<Var> args,
                          VARIANT* result = nullptr, EXCEPINFO* excepInfo = nullptr, UINT* argErr = nullptr)
{
    return invokeId(object, idOf(object, name), flags, std::move(args), result, excepInfo, argErr);
}

inline HRESULT callMethod(IDispatch* object, const wchar_t* name, std::vector<Var> args = {}, VARIANT* result = nullptr)
{
    return invokeName(object, name, DISPATCH_METHOD, std::move(args), result);
}

inline HRESULT getProperty(IDispatch* object, const wchar_t* name, VARIANT* result)
{
    return invokeName(object, name, DISPATCH_PROPERTYGET, {}, result);
}

inline HRESULT putProperty(IDispatch* object, const wchar_t* name, Var value)
{
    return invokeName(object, name, DISPATCH_PROPERTYPUT, {value});
}

// The IDispatch face of an object returned as VT_UNKNOWN (no reference added).
inline IDispatch* dispatchIn(const VARIANT& v)
{
    return v.vt == VT_UNKNOWN ? static_cast<IDispatch*>(static_cast<void*>(v.punkVal)) : nullptr;
}

// The engine object of class T held by a result, or null.
template <class T>
T* objectIn(const VARIANT& v)
{
    return v.vt == VT_UNKNOWN ? dynamic_cast<T*>(engineObjectOf(v.punkVal)) : nullptr;
}

} // namespace Tk3D::Testing
