// Building blocks of the script members of constant values: making new values, changing a value
// through its setter (so its dependants are told), and the member shapes that recur.
#pragma once

#include "engine/scene/Value.h"
#include "engine/script/DispatchArgs_win.h"

namespace Tk3D {

// A new constant value holding `value`: valid, with one counted reference held by the pointer.
template <class T>
JPtr<JValue<T>> makeValue(const T& value)
{
    return JPtr<JValue<T>>(new JValue<T>(value));
}

// Changes a constant value in place through its setter, which invalidates its dependants.
template <class T, class Change>
void changeValue(JValue<T>& self, Change&& change)
{
    T value = self.getValue();
    change(value);
    self.setValue(value);
}

// The default member of the math values: a new constant value holding a copy.
template <class T>
HRESULT getCopy(JValue<T>& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0}, true); FAILED(hr))
        return hr;
    resultObject(call, makeValue(self.getValue()).get());
    return S_OK;
}

// A float property on one field of the held value.
template <class T, float T::*Field>
HRESULT floatField(JValue<T>& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    if (access == PropertyAccess::Put) {
        const float x = argFloat(call, 0);
        changeValue(self, [&](T& v) { v.*Field = x; });
    } else {
        resultFloat(call, self.getValue().*Field);
    }
    return S_OK;
}

// A method without result whose one argument is a float.
template <class T, void (*Apply)(T&, float)>
HRESULT floatMethod(JValue<T>& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {1}, false); FAILED(hr))
        return hr;
    const float s = argFloat(call, 0);
    changeValue(self, [&](T& v) { Apply(v, s); });
    return S_OK;
}

// A method without result whose one argument is a constant value of type A.
template <class T, class A, void (*Apply)(T&, const A&)>
HRESULT valueMethod(JValue<T>& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {1}, false); FAILED(hr))
        return hr;
    const JPtr<JValue<A>> arg = argObject<JValue<A>>(call, 0);
    if (!arg)
        return DISP_E_BADVARTYPE;
    const A a = arg->getValue();
    changeValue(self, [&](T& v) { Apply(v, a); });
    return S_OK;
}

// A method without argument or result.
template <class T, void (*Apply)(T&)>
HRESULT plainMethod(JValue<T>& self, const DispatchCall& call)
{
    if (const HRESULT hr = checkMethod(call, {0}, false); FAILED(hr))
        return hr;
    changeValue(self, Apply);
    return S_OK;
}

// The current value of a property, whether its getter hands out the property or the value.
template <class T>
const T& currentValue(const CValueProperty<T>& property)
{
    return property.get();
}
template <class T>
const T& currentValue(const T& value)
{
    return value;
}

// A value property of a composed value or a node: a constant value of the property's type is
// copied through the copy-on-write setter, any other value of that type is bound (shared); get
// gives a new constant holding the property's current value. `Get` returns the property
// (const CValueProperty<T>&) or its value (const T&).
template <class C, class T, auto Get, void (C::*Set)(const T&), void (C::*Bind)(JAbstractValue<T>*)>
HRESULT valueProperty(C& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    if (access == PropertyAccess::Get) {
        resultObject(call, makeValue(currentValue<T>((self.*Get)())).get());
        return S_OK;
    }
    if (const JPtr<JValue<T>> constant = castDispatchArg<JValue<T>>(call.arg(0))) {
        (self.*Set)(constant->getValue());
        return S_OK;
    }
    const JPtr<JAbstractValue<T>> value = argObject<JAbstractValue<T>>(call, 0);
    if (!value)
        return DISP_E_BADVARTYPE;
    (self.*Bind)(value);
    return S_OK;
}

// An animated float property (get: the current float). A put first takes the argument as a Boolean:
// false (the number 0, for one) is refused with DISP_E_BADVARTYPE, and an argument that has no
// Boolean raises the conversion's COM error. Then a number is stored with the copy-on-write
// setter; an argument that is no number is bound when it is a float value, else refused
// (DISP_E_BADVARTYPE).
template <class C, float (C::*Get)() const, void (C::*Set)(float), void (C::*Bind)(JAbstractValue<float>*)>
HRESULT animatedFloatProperty(C& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    if (access == PropertyAccess::Get) {
        resultFloat(call, (self.*Get)());
        return S_OK;
    }
    if (!argBool(call, 0))
        return DISP_E_BADVARTYPE;
    VARIANT number;
    VariantInit(&number);
    if (SUCCEEDED(VariantChangeType(&number, &call.arg(0), 0, VT_R4))) {
        (self.*Set)(V_R4(&number));
        return S_OK;
    }
    const JPtr<JAbstractValue<float>> value = argObject<JAbstractValue<float>>(call, 0);
    if (!value)
        return DISP_E_BADVARTYPE;
    (self.*Bind)(value);
    return S_OK;
}

} // namespace Tk3D
