// What a model group needs of the material of one attribute: filing a batch under a state with
// the frame's state sorter, and the pass walk around drawing.
//
// The effect material implements this protocol; until it is wired in, model groups hold their
// materials through this interface and find the frame's state sorter through
// modelGroupStateSorter().
#pragma once

#include "engine/render/StateSorter.h"
#include "engine/scene/SceneGraphObject.h"

namespace Tk3D {

class JNode;

class JModelGroupMaterial : public JNodeComponent {
public:
    using JNodeComponent::JNodeComponent;

    // Files `batch` with the frame's state sorter so that it is drawn with `state` (and this
    // material) applied.
    virtual void addBatchWithState(CStateSorter::IBatch* batch, CStateSorter::CState* state, int flags) = 0;

    // The pass walk of a batch drawn on its own: begin, nextPass until false, end.
    virtual void begin(JNode* node) = 0;
    virtual bool nextPass() = 0;
    virtual void end() = 0;

    // Inside a begun material (a batch drawn by the sorter): the object's own states, then undone.
    virtual void bindObject(JNode* node) = 0;
    virtual void restoreObjectStates() = 0;
};

// The frame's state sorter that model groups fill and flush. The engine sets it at start-up; a
// sorter of this module stands in until then.
CStateSorter*& modelGroupStateSorter();

} // namespace Tk3D
