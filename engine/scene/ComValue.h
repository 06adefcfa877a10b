// Values whose cache is a counted COM interface (textures, effects, fonts, sound buffers). The
// templates are portable; the modules that own those interfaces instantiate them on Windows, for
// instance
//   template <> class JAbstractValue<IDirect3DBaseTexture9>
//       : public JAbstractComValue<IDirect3DBaseTexture9>, public ID3DDeviceNotify { ... };
//   template <> class JValue<IDirect3DBaseTexture9>
//       : public JComValue<IDirect3DBaseTexture9, JAbstractValue<IDirect3DBaseTexture9>> { ... };
#pragma once

#include "engine/core/ComPtr.h"
#include "engine/scene/Value.h"

namespace Tk3D {

// A value holding a COM interface. Its owner creates the interface (on evaluation or on a device
// event) and hands it over with setValue.
template <class I>
class JAbstractComValue : public JAbstractValue_1<ComPtr<I>> {
public:
    // The held interface, evaluated first when the value is not valid; may be null.
    I* getInterface() { return this->getValue().get(); }

    // Replaces the held interface and, when the value was valid, invalidates every dependant. The
    // value stays not valid until its owner's evaluate runs. Handing over the interface already
    // held changes no count but still invalidates the dependants.
    void setValue(I* object)
    {
        this->m_value = ComPtr<I>(object);
        if (this->isValid())
            this->invalidateValue();
    }

protected:
    JAbstractComValue() = default;
    JAbstractComValue(const JAbstractComValue& source, CloneMap* map) : JAbstractValue_1<ComPtr<I>>(source, map) {}
};

// A constant COM value: holds the interface it was made with and is always valid. A clone holds
// the same interface.
template <class I, class Base = JAbstractComValue<I>>
class JComValue : public Base {
public:
    explicit JComValue(I* object)
    {
        this->m_value = ComPtr<I>(object);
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
