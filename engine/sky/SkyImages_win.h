// The sky's four computed images as texture values: the dome band, the zenith cap, the nadir and
// the sun disk (their texels: engine/sky/SkyImageTexels.h). Each depends on its sky's sun angle:
// a new angle makes it stale, and the next read fills it again from the sky's derived state.
//
// Contracts:
// - validate registers for device events (which creates the texture when a device exists),
//   subscribes to the sun angle and fills; onInvalidate unsubscribes, then drops the texture.
// - A texture that could not be created leaves the value without texture: its fill is skipped and
//   the material binds no texture, so the rest of the sky still draws.
// - The sky outlives its materials and so its images; the images hold it uncounted.
#pragma once

#include <d3d9.h>

#include "engine/sky/SkyImageTexels.h"
#include "engine/texture/TextureValue_win.h"

namespace Tk3D {

class JHorizon;

class JSkyImage : public JTextureValue {
public:
    JSkyImage(JHorizon* sky, SkyImageKind kind) : m_sky(sky), m_kind(kind) {}
    ~JSkyImage() override;

    void validate() override;
    void onInvalidate() override;
    // Validates a changed image, marks it valid and fills the texture.
    void evaluate() override;
    // Creates the texture (X8R8G8B8, one level, managed) of the image's size; a failure leaves
    // the value without texture.
    void onCreateDevice() override;

    SkyImageKind kind() const { return m_kind; }
    JHorizon* sky() const { return m_sky; }

private:
    void fill();
    void leaveSunAngle();

    JHorizon* m_sky;
    SkyImageKind m_kind;
    CDependentObject* m_subscribed = nullptr;
};

class JSkyDomeImage : public JSkyImage {
public:
    explicit JSkyDomeImage(JHorizon* sky) : JSkyImage(sky, SkyImageKind::Dome) {}
};
class JSkyDomeImage2 : public JSkyImage {
public:
    explicit JSkyDomeImage2(JHorizon* sky) : JSkyImage(sky, SkyImageKind::Zenith) {}
};
class JNadirImage : public JSkyImage {
public:
    explicit JNadirImage(JHorizon* sky) : JSkyImage(sky, SkyImageKind::Nadir) {}
};
class JSunImage : public JSkyImage {
public:
    explicit JSunImage(JHorizon* sky) : JSkyImage(sky, SkyImageKind::Sun) {}
};

// How the images make their textures: D3DXCreateTexture unless a test puts a creator of its own
// here (null restores the default).
using SkyTextureCreator = HRESULT (*)(SkyImageKind kind, UINT width, UINT height, IDirect3DTexture9** texture);
void setSkyTextureCreator(SkyTextureCreator creator);

} // namespace Tk3D
