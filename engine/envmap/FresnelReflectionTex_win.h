// A texture value computed on the processor from another texture value, in the game from an
// environment map: a cube input is copied face by face; a plane input, read as a paraboloid map,
// gets the Fresnel reflectance of each texel's direction and the highlight of a light
// (FresnelTexels.h). The texture is computed again whenever the input changed, which after every
// render of an environment map and every device reset is the case.
#pragma once

#include <cstdint>

#include "engine/light/Light_win.h"
#include "engine/texture/TextureValue_win.h"

namespace Tk3D {

class JFresnelReflectionTex : public JAbstractValue<IDirect3DBaseTexture9> {
public:
    // Mode 0, 1, 2 or 3 (see FresnelTexels.h), the edge of the computed texture in texels, and the
    // input value, bound as shared (its changes invalidate this texture).
    JFresnelReflectionTex(int32_t mode, int32_t size, JAbstractValue<IDirect3DBaseTexture9>* input);
    ~JFresnelReflectionTex() override;
    // A clone is an empty texture value (the texture value base's clone).

    // Registers for device events, then follows the input's changes; a change stops following.
    void validate() override;
    void onInvalidate() override;
    // Computes the texture from the input (evaluated first when not valid). A missing texture is
    // made first when the input has one; a texture that is not of the input's kind raises the COM
    // error E_POINTER. Without a light the texels get no highlight.
    void evaluate() override;
    // A plane texture (X8R8G8B8 in mode 2, A8R8G8B8 otherwise) for a plane input, an A8R8G8B8 cube
    // for a cube input, all of one level in the managed pool; nothing for other inputs.
    void onCreateDevice() override;

    // The light whose specular colour and position give the highlight.
    void setLight(JLight* light);
    JLight* light() const { return m_light.get(); }
    // The refraction index (0: the mode's default).
    void setRefractionIndex(float index);
    float refractionIndex() const { return m_refractionIndex; }
    int32_t mode() const { return m_mode; }
    int32_t size() const { return m_size; }
    JAbstractValue<IDirect3DBaseTexture9>* input() const { return m_input.get(); }

private:
    void createTexture(IDirect3DBaseTexture9* input);
    void shadePlane(IDirect3DTexture9* own, IDirect3DTexture9* input);
    void copyCube(IDirect3DCubeTexture9* own, IDirect3DCubeTexture9* input);
    void unfollowInput();

    float m_refractionIndex = 0.0f;
    int32_t m_mode;
    int32_t m_size;
    JPtr<JLight> m_light;
    JPtr<JAbstractValue<IDirect3DBaseTexture9>> m_input;
    bool m_following = false;
};

} // namespace Tk3D
