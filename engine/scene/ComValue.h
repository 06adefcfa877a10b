// Values whose cache is a counted COM interface (textures, effects, fonts, sound buffers). The
// templates are portable; the modules that own those interfaces instantiate them on Windows, for
// instance
//   template <> class JAbstractValue<IDirect3DBaseTexture9>
//       : public JAbstractComValue<IDirect3DBaseTexture9>, public ID3DDeviceNotify { ... };
//   template <> class JValue<IDirect3DBaseTexture9> : public JComValue<IDirect3DBaseTexture9> { ... };
#pragma once

#include <utility>

#include "engine/scene/Value.h"

namespace Tk3D {

// A counted reference to a COM interface: the new interface gains a reference before the old one
// is released, and nothing happens when both are the same.
template <class I>
class CComRef {
public:
    CComRef() = default;
    CComRef(I* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    CComRef(const CComRef& o) : CComRef(o.m_p) {}
    CComRef& operator=(const CComRef& o) { return assign(o.m_p); }
    CComRef& operator=(I* p) { return assign(p); }
    ~CComRef()
    {
        if (m_p)
            m_p->Release();
    }

    I* get() const { return m_p; }
    I* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    CComRef& assign(I* p)
    {
        if (p != m_p) {
            if (p)
                p->AddRef();
            I* old = std::exchange(m_p, p);
            if (old)
                old->Release();
        }
        return *this;
    }

    I* m_p = nullptr;
};

// A value holding a COM interface. Its owner creates the interface (on evaluation or on a device
// event) and hands it over with setValue.
template <class I>
class JAbstractComValue : public JAbstractValue_1<CComRef<I>> {
public:
    // The held interface, evaluated first when the value is not valid; may be null.
    I* getInterface() { return this->getValue().get(); }

    // Replaces the held interface and, when the value was valid, invalidates every dependant. The
    // value stays not valid until its owner's evaluate runs. Handing over the interface already
    // held changes no count but still invalidates the dependants.
    void setValue(I* object)
    {
        this->m_value = object;
        if (this->isValid())
            this->invalidateValue();
    }

protected:
    JAbstractComValue() = default;
    JAbstractComValue(const JAbstractComValue& source, CloneMap* map) : JAbstractValue_1<CComRef<I>>(source, map) {}
};

// A constant COM value: holds the interface it was made with and is always valid. A clone holds
// the same interface.
template <class I, class Base = JAbstractComValue<I>>
class JComValue : public Base {
public:
    explicit JComValue(I* object)
    {
        this->m_value = object;
        this->setValid(true);
    }
    JComValue(const JComValue& source, CloneMap* map) : Base(source, map)
    {
        this->m_value = source.m_value;
        this->setValid(true);
    }

    void validate() override
    {
        Base::validate();
        this->setValid(true);
    }
    void onInvalidate() override
    {
        Base::onInvalidate();
        this->setValid(true);
    }
    void evaluate() override {}

    TK3D_SCENE_CLONE(JComValue)
};

} // namespace Tk3D
