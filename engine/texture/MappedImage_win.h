// A texture value loaded from the bytes of an image file (BMP, TGA, DDS, PNG, JPG), shaped by the
// engine's texture settings (TextureCompression, TextureResDegradation, AutoGenMipMaps, read when
// the texture is made). The texture is made on every device, in the managed pool; the file's view
// is mapped only while that happens.
#pragma once

#include "engine/resource/MappedMemory_win.h"
#include "engine/texture/TextureValue_win.h"

namespace Tk3D {

class JMappedImage : public JAbstractValue<IDirect3DBaseTexture9> {
public:
    // Holds a counted reference to the file (may be null: no texture is ever made).
    explicit JMappedImage(JMappedMemory* file);
    // Clone copy: an empty value over the same file.
    JMappedImage(const JMappedImage& source, CloneMap* map);
    TK3D_SCENE_CLONE(JMappedImage)

    // Checks the image's header (checkImageHeader), then loads it through D3DX: a volume texture
    // with a full mip chain (none when that fails), or a plane or cube texture, its mip levels built
    // by the device when AutoGenMipMaps allows it for a single-level image, by D3DX otherwise. A
    // refused header raises CDirectX_Exception D3DXERR_INVALIDDATA with the check's reason; a failed
    // read, requirement check or load raises CDirectX_Exception with the result's name. The value
    // keeps no texture after an error, and the view is released in any case.
    void onCreateDevice() override;

    JMappedMemory* file() const { return m_file.get(); }

private:
    JPtr<JMappedMemory> m_file;
};

} // namespace Tk3D
