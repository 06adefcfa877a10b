/*
 * Keeps one D3DX sprite in step with the device by listening to the device events; sharedSprite
 * creates the listener on first use.
 */
#include "engine/device/SharedSprite_win.h"

#include "engine/core/ComPtr.h"
#include "engine/device/Device_win.h"

namespace Tk3D {

namespace {

class CSharedSprite : public ID3DDeviceNotify {
public:
    // Registering delivers the missed events at once, so with a device present the sprite exists
    // before the first sharedSprite call returns.
    CSharedSprite() { registerDeviceNotify(this, DeviceGroupResources); }

    void onCreateDevice() override
    {
        m_sprite.reset();
        // A failure leaves null, which the handlers below test for.
        if (FAILED(D3DXCreateSprite(getDevice(), m_sprite.put())))
            m_sprite.reset();
    }
    void onDestroyDevice() override { m_sprite.reset(); }
    void onResetDevice() override
    {
        if (m_sprite)
            m_sprite->OnResetDevice();
    }
    void onLostDevice() override
    {
        if (m_sprite)
            m_sprite->OnLostDevice();
    }

    ID3DXSprite* get() const { return m_sprite.get(); }

private:
    ComPtr<ID3DXSprite> m_sprite;
};

} // namespace

ID3DXSprite* sharedSprite()
{
    // Lives to the end of the program, in the device group from its first use.
    static CSharedSprite* const sprite = new CSharedSprite;
    return sprite->get();
}

} // namespace Tk3D
