/*
 * Makes a texture from the bytes of a mapped image file while a device exists and drops it when
 * the device goes. Validation registers the image for device notifications, whose handlers create
 * and release the texture, so texture() validates before it reads the pointer. The stage-zero
 * record has no texture of its own and asks its owner for one when it is applied.
 */
#include "engine/viewport/FlareImage_win.h"

#include <d3dx9.h>

#include "engine/device/Device_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/texture/ImageHeader.h"

namespace Tk3D {

JFlareImage::JFlareImage(JMappedMemory* file) : m_file(file)
{
    m_stageZero.owner = this;
}

JFlareImage::JFlareImage(const JFlareImage& source, CloneMap* map) : JFlareTexture(source, map), m_file(source.m_file)
{
    // A clone shares the mapped file but starts without texture or registration. Its record must
    // point at the clone, or applying it would bind the source's texture.
    m_stageZero.owner = this;
}

JFlareImage::~JFlareImage()
{
    if (m_registered && !isExiting())
        unregisterDeviceNotify(this, DeviceGroupResources);
}

void JFlareImage::validate()
{
    if (!m_registered) {
        m_registered = true;
        registerDeviceNotify(this, DeviceGroupResources);
    }
}

void JFlareImage::onInvalidate()
{
    if (m_registered) {
        m_registered = false;
        unregisterDeviceNotify(this, DeviceGroupResources);
    }
    JFlareTexture::onInvalidate();
}

IDirect3DTexture9* JFlareImage::texture()
{
    validateIfChanged();
    return m_texture.get();
}

void JFlareImage::onCreateDevice()
{
    m_texture.reset();
    IDirect3DDevice9* d3d = getDevice();
    if (!d3d || !m_file)
        return;
    const JMappedMemory& file = *m_file;
    // A file whose header the check refuses gets no texture, like one the decoder cannot read.
    if (!file.getData() || !tryImageHeader({file.getData(), file.getSize()}))
        return;
    // The managed pool lets the texture survive a device reset, so the class handles just creation
    // and destruction of the device.
    D3DXCreateTextureFromFileInMemoryEx(d3d, file.getData(), file.getSize(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                        D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                        nullptr, m_texture.put());
}

void JFlareImage::onDestroyDevice()
{
    m_texture.reset();
}

void JFlareImage::CStageZero::apply()
{
    if (IDirect3DDevice9* d3d = getDevice())
        d3d->SetTexture(0, owner->texture());
}

JPtr<JFlareImage> loadFlareImage(const std::string& name, const char* folder)
{
    JPtr<JMappedMemory> file = openResource(name, folder);
    return JPtr<JFlareImage>(new JFlareImage(file.get()));
}

} // namespace Tk3D
