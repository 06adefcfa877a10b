// What every script member shares: the call-kind and argument-count rules, the conversion of
// arguments through OLE Automation and the writing of results. A failed conversion raises
// _com_error carrying VariantChangeType's result; JDispatchClass::Invoke turns it into an error
// result, so it never leaves the member's Invoke.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/core/JComClass_win.h"

namespace Tk3D {

// ---- Call rules ----------------------------------------------------------------------------------

// A method: needs DISPATCH_METHOD (else DISP_E_MEMBERNOTFOUND); one that returns nothing also
// refuses a result pointer (DISP_E_MEMBERNOTFOUND); the argument count must be one of `counts`
// (else DISP_E_BADPARAMCOUNT). S_OK when the call fits.
HRESULT checkMethod(const DispatchCall& call, std::initializer_list<UINT> counts, bool returnsValue);

enum class PropertyAccess { Put, Get };

// A property: put is tested before get; neither gives DISP_E_MEMBERNOTFOUND. A put takes exactly
// one argument and a get none (else DISP_E_BADPARAMCOUNT). On S_OK, `access` says which it is.
HRESULT checkProperty(const DispatchCall& call, PropertyAccess& access);

// ---- Arguments (index in call order) ----------------------------------------------------------------

float argFloat(const DispatchCall& call, UINT index);        // VT_R4
bool argBool(const DispatchCall& call, UINT index);          // VT_BOOL: true when not VARIANT_FALSE
uint32_t argUI4(const DispatchCall& call, UINT index);       // VT_UI4
unsigned argUInt(const DispatchCall& call, UINT index);      // VT_UINT
int32_t argInt(const DispatchCall& call, UINT index);        // VT_I4
int argVtInt(const DispatchCall& call, UINT index);          // VT_INT
std::string argString(const DispatchCall& call, UINT index); // VT_BSTR, narrowed with the system code page

// Whether the argument is an object (an interface pointer, also when passed by reference).
bool isObjectArg(const VARIANT& arg);

// The engine object behind an interface pointer, when the pointer answers the engine's private
// interface probe; null for anything else (including null).
JClass* engineObjectOf(IUnknown* face);

// The only way members accept objects: the argument as an engine object of class T, or null when
// it is not an object, not an engine object or not a T.
template <class T>
JPtr<T> castDispatchArg(IUnknown* face)
{
    return JPtr<T>(dynamic_cast<T*>(engineObjectOf(face)));
}

// The VARIANT form: the argument is taken as VT_UNKNOWN (converted when it is not one already);
// an argument that does not convert yields null rather than an error.
IUnknown* unknownOf(const VARIANT& arg, VARIANT& holder);

template <class T>
JPtr<T> castDispatchArg(const VARIANT& arg)
{
    VARIANT holder;
    VariantInit(&holder);
    JPtr<T> object = castDispatchArg<T>(unknownOf(arg, holder));
    VariantClear(&holder);
    return object;
}

// An object argument that the member needs as a T: null when it is not one, and then the argument's
// position (rgvarg order) is reported through the caller's argument-error pointer.
template <class T>
JPtr<T> argObject(const DispatchCall& call, UINT index)
{
    JPtr<T> object = castDispatchArg<T>(call.arg(index));
    if (!object && call.argErr)
        *call.argErr = call.argCount() - 1 - index;
    return object;
}

// ---- Results (each writes only when the caller passed a result pointer) -------------------------------

void resultFloat(const DispatchCall& call, float value);               // VT_R4
void resultBool(const DispatchCall& call, bool value);                 // VT_BOOL
void resultUInt(const DispatchCall& call, unsigned value);             // VT_UINT
void resultUI4(const DispatchCall& call, uint32_t value);              // VT_UI4
void resultInt(const DispatchCall& call, int32_t value);               // VT_I4
void resultVtInt(const DispatchCall& call, int value);                 // VT_INT
void resultString(const DispatchCall& call, const std::string& value); // VT_BSTR

// Stores an object as VT_UNKNOWN holding its IDispatch face with one added reference (a null
// pointer for no object).
void variantFromObject(JDispatchClass* object, VARIANT* out);
void resultObject(const DispatchCall& call, JDispatchClass* object);

} // namespace Tk3D
