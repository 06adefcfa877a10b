// What a directional light carries to draw sun flares: per flare a texture, an angular size and an
// optional colour value.
#pragma once

#include "engine/core/Math.h"
#include "engine/render/StateSorter.h"
#include "engine/scene/Value.h"

namespace Tk3D {

// The texture of a flare entry: a node component that files the state putting its texture on
// sampler stage 0.
class JFlareTexture : public JNodeComponent {
public:
    JFlareTexture() = default;
    JFlareTexture(const JFlareTexture& source, CloneMap* map) : JNodeComponent(source, map) {}

    // The state that sets this texture on stage 0; it lives as long as the texture object.
    virtual CStateSorter::CState& stageZeroState() = 0;
};

struct CFlareEntry {
    JPtr<JFlareTexture> texture;
    float angularSize = 0.0f;               // radians
    JPtr<JAbstractValue<CVector3f>> colour; // may be null: the light's specular colour at half
};

} // namespace Tk3D
