// JImageSequence: a texture value that shows one of several textures, chosen by a float "Alpha":
// with n images, Alpha in [0, 1) shows image (int)(Alpha × n), so a value running from 0 to 1
// plays the images in order (animated water, for one). Alpha below 0 shows the first image and
// Alpha of 1 or more the last. The texture is recomputed lazily after Alpha or an image changes.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/texture/TextureValue_win.h"

namespace Tk3D {

class JImageSequence : public JTextureValue {
public:
    // No images; Alpha a private constant 0.
    JImageSequence();
    // Alpha (not null) is held shared; the images as setImages stores them.
    JImageSequence(JAbstractValue<float>* alpha, JTextureValue* const* images, std::size_t count);
    JImageSequence(const JImageSequence& source, CloneMap* map);
    TK3D_SCENE_CLONE(JImageSequence)

    // Replaces the images, in display order.
    void setImages(JTextureValue* const* images, std::size_t count);
    const std::vector<JPtr<JTextureValue>>& images() const { return m_images; }

    float getAlphaValue() const { return m_alpha.get(); }
    JAbstractValue<float>* getAlpha() const { return m_alpha.object(); }
    bool isAlphaShared() const { return m_alpha.isShared(); }
    // Copy-on-write: a shared Alpha is replaced by a private constant; a private one is set.
    void setAlphaValue(float alpha) { m_alpha.set(*this, alpha); }
    // Holds `alpha` shared.
    void setAlpha(JAbstractValue<float>* alpha) { m_alpha.bind(*this, alpha); }

    // The image Alpha selects among `count` images (count > 0).
    static std::size_t imageIndex(float alpha, std::size_t count);

    // Registers for device events and subscribes to Alpha and every image (there must be images).
    void validate() override;
    void onInvalidate() override;
    // Also passed on to every image.
    void setChanged(bool changed) override;
    // The current texture of the image Alpha selects (none without images).
    void evaluate() override;

private:
    void unlinkInputs();

    std::vector<JPtr<JTextureValue>> m_images;
    CValueProperty<float> m_alpha;
};

} // namespace Tk3D
