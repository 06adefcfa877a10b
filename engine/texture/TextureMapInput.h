// What an effect material needs of a texture map input ("mainMap", "detailMap", ...): putting its
// texture and stage states on a sampler stage and taking them off again, its per-object texture
// transform, and the state record the frame's state sorter groups batches under. The texture map
// classes implement it.
#pragma once

#include <cstdint>

#include "engine/render/StateSorter.h"
#include "engine/scene/SceneGraphObject.h"

namespace Tk3D {

class JNode;

class JTextureMapInput : public JNodeComponent {
public:
    // Applies the stage states of the map to `stage`, and its texture too when withTexture.
    virtual void applyStage(uint32_t stage, bool withTexture) = 0;
    // Returns `stage` to the engine defaults.
    virtual void restoreStage(uint32_t stage) = 0;
    // Sets the texture transform of `stage` for an object drawn in `frame` (null: world space).
    virtual void applyObjectTransform(uint32_t stage, JNode* frame) = 0;
    virtual bool hasTexture() = 0;
    // The sorter state that puts the map's texture on `stage`.
    virtual CStateSorter::CState* stageState(uint32_t stage) = 0;
    // Brings the map's coordinate-transform value up to date.
    virtual void updateTransform() = 0;

protected:
    JTextureMapInput() = default;
    JTextureMapInput(const JTextureMapInput& source, CloneMap* map) : JNodeComponent(source, map) {}
};

} // namespace Tk3D
