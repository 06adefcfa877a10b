// Typed, lazily evaluated, observable values. A value is a node component holding a cached value
// and the dependency part (valid flag and dependant set) of the engine's object model. A change
// only clears valid flags along the dependant sets; a value is recomputed when it is next read.
//
//   JAbstractValue_1<T>  cache, valid flag, evaluate()
//   JAbstractValue<T>    the level other modules specialise (COM-pointer values add device events)
//   JValue_1<T>          constant values of the script-visible types
//   JValue<T>            the constant value: always valid, settable
#pragma once

#include <string>
#include <type_traits>

#include "engine/core/DependentObject.h"
#include "engine/core/Math.h"
#include "engine/scene/SceneGraphObject.h"
#include "engine/core/ValueDefault.h"

namespace Tk3D {

template <class T>
class JAbstractValue_1 : public JNodeComponent, public CDependentObject {
public:
    using ValueType = T;

    // The cached value, evaluated first when it is not valid. The reference stays good until the
    // value changes.
    const T& getValue()
    {
        if (!isValid())
            evaluate();
        return m_value;
    }

    // The scene-graph invalidate (changed flag); the value-change walk is invalidateValue().
    void invalidate() override { JSceneGraphObject::invalidate(); }
    // Structural change: the value stops being valid, tells its dependants, then its structural
    // dependants. While the program exits, dependants are not notified.
    void onInvalidate() override
    {
        if (!isExiting())
            invalidateValue();
        JNodeComponent::onInvalidate();
    }
    // Brings the cache up to date: validates a changed value, then marks it valid. Derived values
    // compute here.
    virtual void evaluate()
    {
        validateIfChanged();
        setValid(true);
    }

    // Clears the valid flag and, when it was set, that of every dependant (CDependentObject walk).
    void invalidateValue() { CDependentObject::invalidate(); }
    CDependentObject& dependency() { return *this; }

protected:
    JAbstractValue_1() : CDependentObject(false), m_value(CValueDefault<T>::make()) {}
    explicit JAbstractValue_1(const T& value) : CDependentObject(false), m_value(value) {}
    // Clone copy: changed, no dependants, not valid.
    JAbstractValue_1(const JAbstractValue_1& source, CloneMap* map)
        : JNodeComponent(source, map), CDependentObject(false), m_value(CValueDefault<T>::make())
    {
    }

    T m_value;
};

// The level that other modules specialise, for instance to add the device-event mix-in to the
// values of COM interfaces. Plain types add nothing.
template <class T>
class JAbstractValue : public JAbstractValue_1<T> {
protected:
    using JAbstractValue_1<T>::JAbstractValue_1;
};

// The Direct3D records whose constant values carry script members, only declared (as the platform
// and engine/core/D3DTypes.h declare them): scene headers need no Direct3D header.
struct _D3DCOLORVALUE;
struct _D3DMATERIAL9;
struct _D3DVERTEXBUFFER_DESC;

// Types whose constant values carry script members.
template <class T>
struct CHasValueScript : std::false_type {
};
template <>
struct CHasValueScript<CVector3<float>> : std::true_type {
};
template <>
struct CHasValueScript<CQuaternion<float>> : std::true_type {
};
template <>
struct CHasValueScript<CMatrix> : std::true_type {
};
template <>
struct CHasValueScript<_D3DCOLORVALUE> : std::true_type {
};
template <>
struct CHasValueScript<_D3DMATERIAL9> : std::true_type {
};
template <>
struct CHasValueScript<_D3DVERTEXBUFFER_DESC> : std::true_type {
};

// The script-visible level of constant values; the script members are added here.
template <class T>
class JValue_1 : public JAbstractValue<T> {
protected:
    using JAbstractValue<T>::JAbstractValue;
};

template <class T>
using JValueBase = std::conditional_t<CHasValueScript<T>::value, JValue_1<T>, JAbstractValue<T>>;

// A constant value: valid from construction to destruction, changed only by setValue.
template <class T>
class JValue : public JValueBase<T> {
public:
    TK3D_ALIGNED_NEW

    JValue() : JValueBase<T>() { this->setValid(true); }
    explicit JValue(const T& value) : JValueBase<T>(value) { this->setValid(true); }
    JValue(const JValue& source, CloneMap* map) : JValueBase<T>(source, map)
    {
        this->m_value = source.m_value;
        this->setValid(true);
    }

    // Stores the value and, when it was valid, invalidates every dependant; ends valid. An equal
    // value still invalidates the dependants.
    void setValue(const T& value)
    {
        this->m_value = value;
        if (this->isValid())
            this->invalidateValue();
        this->setValid(true);
    }

    void validate() override { this->setValid(true); }
    void onInvalidate() override
    {
        JValueBase<T>::onInvalidate();
        this->setValid(true);
    }
    void evaluate() override {}

    TK3D_SCENE_CLONE(JValue)
};

// A value property of a component: a counted value object and a shared flag. A shared object came
// from outside and is never written through this property; a private one (a JValue<T> made by the
// property) is assigned in place. A property without a value object reads as its default.
template <class T>
class CValueProperty {
public:
    // A property without value object, reading as the type's default.
    CValueProperty() : m_shared(true), m_default(CValueDefault<T>::make()) {}
    // A property holding a private constant with the given value.
    explicit CValueProperty(const T& value) : m_object(new JValue<T>(value)), m_shared(false), m_default(value) {}
    // A property without value object (shared), reading as `fallback`.
    static CValueProperty none(const T& fallback)
    {
        CValueProperty p(fallback, nullptr);
        return p;
    }
    // A property holding `object` as shared, reading as `fallback` while the object is null.
    CValueProperty(const T& fallback, JAbstractValue<T>* object) : m_object(object), m_shared(true), m_default(fallback)
    {
    }

    JAbstractValue<T>* object() const { return m_object.get(); }
    bool isShared() const { return m_shared; }
    bool hasObject() const { return m_object.get() != nullptr; }

    // The current value (evaluated when not valid), or the default without a value object.
    const T& get() const { return m_object ? m_object->getValue() : m_default; }

    // Copy-on-write assignment: in place when private; otherwise a new private constant replaces
    // the shared object and `owner` is invalidated.
    void set(JSceneGraphObject& owner, const T& value)
    {
        if (!m_shared && m_object) {
            static_cast<JValue<T>*>(m_object.get())->setValue(value);
            return;
        }
        JPtr<JAbstractValue<T>> fresh(new JValue<T>(value));
        owner.invalidate();
        m_object = fresh;
        m_shared = false;
    }

    // Binding: `owner` is invalidated, the object (may be null) is held shared.
    void bind(JSceneGraphObject& owner, JAbstractValue<T>* object)
    {
        owner.invalidate();
        m_object = object;
        m_shared = true;
    }

    // The property of a copy made through `map`: a shared object follows cloneComponent through
    // `mapForShared`; a private one becomes a new private constant holding the current value.
    void cloneFrom(const CValueProperty& source, CloneMap* mapForShared)
    {
        m_default = source.m_default;
        if (source.m_shared) {
            m_object = cloneComponent<JAbstractValue<T>>(source.m_object.get(), mapForShared);
            m_shared = true;
        } else {
            m_object = new JValue<T>(source.get());
            m_shared = false;
        }
    }

private:
    mutable JPtr<JAbstractValue<T>> m_object;
    bool m_shared;
    T m_default;
};

} // namespace Tk3D
