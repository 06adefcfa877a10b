#include "engine/scene/DeviceCamera_win.h"

#include "engine/device/Device_win.h"
#include "engine/scene/Camera.h"

namespace Tk3D {

namespace {

class CDeviceCameraLink : public ICameraDevice {
public:
    CDependentObject& viewportRecord() override { return Tk3D::viewportRecord(); }
    D3DVIEWPORT9 viewport() override { return Tk3D::viewportRecord().viewport; }
    // Through the counted device pointer: without a device this raises the COM error E_POINTER.
    void setProjectionTransform(const CMatrix& projection) override
    {
        device()->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&projection));
    }
};

} // namespace

void installDeviceCameraLink()
{
    static CDeviceCameraLink link;
    setCameraDevice(&link);
}

} // namespace Tk3D
