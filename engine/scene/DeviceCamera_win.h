// Links cameras to the Direct3D device: the projection goes to the device's projection transform
// and follows the device's viewport record. The application installs it once at start-up.
#pragma once

namespace Tk3D {

// Makes every camera use the device's viewport record and projection transform.
void installDeviceCameraLink();

} // namespace Tk3D
