/*
 * Lends a real test device to the engine's global state for one test and takes it back afterwards,
 * so tests stay independent.
 */
#include "engine/device/tests/DeviceFixture_win.h"

#include <cstdlib>

#include "engine/device/Device_win.h"

namespace Tk3D::Testing {

EngineTestDevice::EngineTestDevice(UINT width, UINT height, DeviceUse use, DWORD behaviour)
    : TestDevice(width, height, behaviour), m_use(use)
{
}

void EngineTestDevice::setUp()
{
    // A failed assertion returns from here, so the engine never receives a missing device.
    ASSERT_TRUE(ok()) << "no Direct3D device";
    if (m_use == DeviceUse::Engine)
        useAsEngineDevice();
}

void EngineTestDevice::tearDown()
{
    // Comes first, because closing a scene needs the device that the next line takes away.
    endScene();
    setDevice(nullptr);
    textureSettings() = TextureSettings();
}

void EngineTestDevice::useAsEngineDevice()
{
    setDevice(get());
    setDeviceRestored(true);
}

void EngineTestDevice::saveShot(const std::string& name)
{
    const char* folder = std::getenv("TK_TEST_SHOTS");
    if (folder && *folder)
        saveBackBuffer((std::string(folder) + "\\" + name + ".bmp").c_str());
}

} // namespace Tk3D::Testing
