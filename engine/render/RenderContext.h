// The render context handed down the scene graph during a render: transparent drawers add their
// batches to it with a camera-space reference point, to be drawn farthest first.
#pragma once

#include "engine/core/Math.h"
#include "engine/render/StateSorter.h"

namespace Tk3D {

class IRenderContext {
public:
    class COrderedBatch : public CStateSorter::IBatch {
    public:
        float depth = 0.0f; // squared distance from the camera, written when added
    };

    virtual ~IRenderContext() = default;
    virtual void add(const CVector3<float>& cameraSpacePoint, COrderedBatch* batch) = 0;
};

} // namespace Tk3D
