/*
 * Ties a texture value to the device's lifetime and to the state sorter. Validation registers for
 * device events and invalidation withdraws; both share m_registered with the destructor, so a
 * registration is given up once. The sorter receives pointers to records inside the value, and
 * applying a record evaluates its owner first.
 */
#include "engine/texture/TextureValue_win.h"

#include "engine/core/RenderStats.h"
#include "engine/device/Device_win.h"

namespace Tk3D {

void JAbstractValue<IDirect3DBaseTexture9>::CMyState::apply()
{
    const ComPtr<IDirect3DDevice9>& d = device();
    IDirect3DBaseTexture9* texture = owner->getInterface(); // evaluates a value that is not valid
    d->SetTexture(stage, texture);
    renderStats().textureChanges += 1;
}

JAbstractValue<IDirect3DBaseTexture9>::JAbstractValue()
{
    initStates();
}

JAbstractValue<IDirect3DBaseTexture9>::JAbstractValue(const JAbstractValue& source, CloneMap* map)
    : JAbstractComValue<IDirect3DBaseTexture9>(source, map)
{
    initStates();
}

// A value destroyed while registered leaves its device group, so the group holds no dangling entry.
JAbstractValue<IDirect3DBaseTexture9>::~JAbstractValue()
{
    if (m_registered && !isExiting())
        unregisterDeviceNotify(this, DeviceGroupResources);
    m_registered = false;
}

void JAbstractValue<IDirect3DBaseTexture9>::initStates()
{
    for (uint32_t i = 0; i < kStages; ++i) {
        m_states[i].stage = i;
        m_states[i].owner = this;
    }
}

void JAbstractValue<IDirect3DBaseTexture9>::validate()
{
    // Set before registering, because that call can create the texture at once and an invalidation
    // during it unregisters only when the flag is set.
    m_registered = true;
    registerDeviceNotify(this, DeviceGroupResources);
}

void JAbstractValue<IDirect3DBaseTexture9>::onInvalidate()
{
    JAbstractComValue<IDirect3DBaseTexture9>::onInvalidate(); // the value part, then the component part
    if (m_registered) {
        // Cleared first, so a nested invalidation does not unregister again.
        m_registered = false;
        unregisterDeviceNotify(this, DeviceGroupResources);
    }
}

void JAbstractValue<IDirect3DBaseTexture9>::onDestroyDevice()
{
    if (m_value)
        setValue(nullptr);
}

void JValue<IDirect3DBaseTexture9>::setValue(IDirect3DBaseTexture9* texture)
{
    JAbstractComValue<IDirect3DBaseTexture9>::setValue(texture);
    setValid(true);
}

void JValue<IDirect3DBaseTexture9>::onInvalidate()
{
    // Passes over JTextureValue::onInvalidate, which would end the registration and with it the
    // texture.
    JAbstractComValue<IDirect3DBaseTexture9>::onInvalidate();
    setValid(true);
}

void JValue<IDirect3DBaseTexture9>::onDestroyDevice()
{
    JTextureValue::onDestroyDevice();
    setValid(true);
}

void JAbstractValue<IDirect3DBaseTexture9>::addToSorter(CStateSorter& sorter, uint32_t stage)
{
    // A stage of 8 or more throws std::out_of_range. The sorter gets the address of a member, so
    // the value must outlive its use there.
    sorter.addState(&m_states.at(stage));
}

} // namespace Tk3D
