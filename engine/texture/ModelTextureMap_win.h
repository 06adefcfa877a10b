// JModelTextureMap: one texture bound to one sampler stage, with the sampler and stage states that
// go with it (filters, address modes, texture-coordinate source, texture transform). Materials
// apply their maps to stages before drawing and restore the stages afterwards.
//
// The first time a map is applied to a stage it records two state blocks there: an apply block
// with its own values and a restore block with the engine defaults of exactly the states it
// changes (none when it changes nothing); later uses replay them. A change of the map and every
// device loss drop the blocks, and the next use records them again. Filters are only ever lowered
// below the device's best, never raised.
//
// The texture and the texture transform are value objects held either shared (bound from outside:
// setTextureValue, setCoordTransformValue) or private (made by the map: setTexture with an
// interface, setCoordTransform with a matrix, then written in place). A clone binds the clones of
// shared values through the clone map, which keeps images shared, and gives private values a
// private copy of their current content. To show another image through a copy of a map:
//
//   JPtr<JModelTextureMap> own(static_cast<JModelTextureMap*>(map->clone().get()));
//   own->setTextureValue(image); // the copy shows `image`; `map` is unchanged
#pragma once

#include <d3d9.h>

#include <array>
#include <cstdint>

#include "engine/core/ComPtr.h"
#include "engine/device/DeviceNotify.h"
#include "engine/scene/Value.h"
#include "engine/texture/TextureMapInput.h"
#include "engine/texture/TextureMapStates.h"
#include "engine/texture/TextureValue_win.h"

namespace Tk3D {

class JModelTextureMap : public JTextureMapInput, private ID3DDeviceNotify {
public:
    TK3D_ALIGNED_NEW

    static constexpr uint32_t kStages = 8;

    // The defaults of TextureMapSettings, an identity transform held privately, and `texture`
    // (may be null) bound as shared.
    explicit JModelTextureMap(JTextureValue* texture = nullptr);
    // Clone copy: settings and border colour copied, values as described above, no state blocks.
    JModelTextureMap(const JModelTextureMap& source, CloneMap* map);
    ~JModelTextureMap() override;
    TK3D_SCENE_CLONE(JModelTextureMap)

    // Scene-graph protocol: validation registers the map for device events (group 0); a change
    // drops the state blocks, leaves the device events and tells the structural dependants.
    void validate() override;
    void onInvalidate() override;
    // The map's own flag, then the same on the transform value and the texture value.
    void setChanged(bool changed) override;

    // Binding to stages 0 to 7 (std::out_of_range for others). A null map sets no texture on the
    // stage and changes nothing else.
    //   apply: validates a changed map; with bindTexture sets the texture (evaluated first) on
    //   the stage and counts it; records the stage's blocks when it has none and applies its
    //   apply block; then, for maps without generated coordinates whose transform flags are set,
    //   sets the texture transform of the stage.
    //   restore: applies the stage's restore block, if any.
    //   applyCoordTransform: for maps with generated coordinates and a transform value, sets the
    //   texture transform of the stage for an object drawn in `frame` (TextureMapStates.h).
    static void apply(JModelTextureMap* map, uint32_t stage, bool bindTexture);
    static void restore(JModelTextureMap* map, uint32_t stage);
    static void applyCoordTransform(JModelTextureMap* map, uint32_t stage, JNode* frame);

    // What effect materials call.
    void applyStage(uint32_t stage, bool withTexture) override { apply(this, stage, withTexture); }
    void restoreStage(uint32_t stage) override { restore(this, stage); }
    void applyObjectTransform(uint32_t stage, JNode* frame) override { applyCoordTransform(this, stage, frame); }
    bool hasTexture() override { return m_texture.get() != nullptr; }
    // The texture value's record for the stage (null without texture value).
    CStateSorter::CState* stageState(uint32_t stage) override;
    void updateTransform() override;

    // Texture. setTexture keeps `texture` in the map's private value; setTextureValue binds a value
    // object (may be null) as shared. Both mark the map changed.
    JTextureValue* getTextureValue() const { return m_texture.get(); }
    bool isTextureShared() const { return m_textureShared; }
    // The texture value's current interface (evaluated first when not valid), or null.
    IDirect3DBaseTexture9* getTexture() const;
    void setTexture(IDirect3DBaseTexture9* texture);
    void setTextureValue(JTextureValue* texture);

    // Texture transform (copy-on-write; a null value object removes it).
    const CMatrix& getCoordTransform() const { return m_transform.get(); }
    const CValueProperty<CMatrix>& coordTransformProperty() const { return m_transform; }
    JAbstractValue<CMatrix>* getCoordTransformValue() const { return m_transform.object(); }
    bool isCoordTransformShared() const { return m_transform.isShared(); }
    void setCoordTransform(const CMatrix& transform) { m_transform.set(*this, transform); }
    void setCoordTransformValue(JAbstractValue<CMatrix>* value) { m_transform.bind(*this, value); }

    // Settings; every setter marks the map changed, then stores.
    const TextureMapSettings& settings() const { return m_settings; }
    void setFilters(uint32_t mag, uint32_t min, uint32_t mip);
    void setMagFilter(uint32_t filter) { change(&TextureMapSettings::magFilter, filter); }
    void setMinFilter(uint32_t filter) { change(&TextureMapSettings::minFilter, filter); }
    void setMipFilter(uint32_t filter) { change(&TextureMapSettings::mipFilter, filter); }
    void setWrapU(uint32_t mode) { change(&TextureMapSettings::wrapU, mode); }
    void setWrapV(uint32_t mode) { change(&TextureMapSettings::wrapV, mode); }
    void setCoordTransformFlags(uint32_t flags) { change(&TextureMapSettings::coordTransformFlags, flags); }
    void setCoordSource(uint32_t source) { change(&TextureMapSettings::coordSource, source); }

    // Inspection.
    IDirect3DStateBlock9* applyBlock(uint32_t stage) const { return m_applyBlocks.at(stage).get(); }
    IDirect3DStateBlock9* restoreBlock(uint32_t stage) const { return m_restoreBlocks.at(stage).get(); }
    bool isRegistered() const { return m_registered; }

private:
    void onLostDevice() override;
    void change(uint32_t TextureMapSettings::*field, uint32_t value);
    void recordBlocks(uint32_t stage);
    void releaseBlocks();

    std::array<ComPtr<IDirect3DStateBlock9>, kStages> m_applyBlocks;
    std::array<ComPtr<IDirect3DStateBlock9>, kStages> m_restoreBlocks;
    JPtr<JTextureValue> m_texture;
    bool m_textureShared = true;
    TextureMapSettings m_settings;
    CValueProperty<CMatrix> m_transform{CMatrix()};
    bool m_registered = false;
};

} // namespace Tk3D
