/*
 * Writes D3DTS_WORLD to the device and then the owner record, so the record keeps naming the frame
 * whose matrix was last written here.
 */
#include "engine/scene/DeviceWorldTransform_win.h"

#include <d3d9.h>

#include "engine/core/WorldTransform.h"
#include "engine/device/Device_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ViewState.h"

namespace Tk3D {
namespace {

const D3DMATRIX& asD3D(const CMatrix& m)
{
    return reinterpret_cast<const D3DMATRIX&>(m);
}

} // namespace

void setWorldMatrix(const CMatrix* matrix)
{
    static const CMatrix identity;
    device()->SetTransform(D3DTS_WORLD, &asD3D(matrix ? *matrix : identity));
    if (matrix) {
        // A caller's matrix matches no frame; recording none stops a later setWorldTransformOfNode
        // from skipping its write.
        setWorldTransformOwner(kNoWorldTransformOwner);
    } else {
        JCamera* camera = activeCamera();
        setWorldTransformOwner(camera ? camera->getFrameNode() : nullptr);
    }
}

void setWorldTransformOfNode(JNode* node)
{
    JNode* frame = node ? node->getFrameNode() : nullptr;
    if (getWorldTransformOwner() == frame)
        return;
    static const CMatrix identity;
    // Null means the frame is the camera's own, where the to-camera matrix is the identity.
    const CMatrix* toCamera = JNode::getToCameraMatrix(frame);
    device()->SetTransform(D3DTS_WORLD, &asD3D(toCamera ? *toCamera : identity));
    setWorldTransformOwner(frame);
}

} // namespace Tk3D
