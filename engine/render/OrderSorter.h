// Collects ordered (transparent) batches and draws them farthest from the camera first.
#pragma once

#include <vector>

#include "engine/render/RenderContext.h"

namespace Tk3D {

class COrderSorter : public IRenderContext {
public:
    // Stores the squared distance of the point in the batch and appends it. The batch is not
    // owned and must stay alive until the sorter draws; one added twice is drawn twice.
    void add(const CVector3<float>& cameraSpacePoint, COrderedBatch* batch) override;

    bool isEmpty() const { return m_batches.empty(); }
    // Sorts by decreasing depth, draws each batch in that order and empties the list.
    void flush();

private:
    std::vector<COrderedBatch*> m_batches;
};

} // namespace Tk3D
