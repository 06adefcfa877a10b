#include "engine/device/tests/DeviceFixture_win.h"

#include "engine/device/Device_win.h"

namespace Tk3D::Testing {

DeviceTest::DeviceTest(UINT width, UINT height, DeviceUse use, DWORD behaviour)
    : dev(width, height, behaviour), m_use(use)
{
}

void DeviceTest::SetUp()
{
    ASSERT_TRUE(dev.ok()) << "no Direct3D device";
    if (m_use == DeviceUse::Engine)
        useAsEngineDevice();
}

void DeviceTest::TearDown()
{
    endScene();
    setDevice(nullptr);
    textureSettings() = TextureSettings();
}

void DeviceTest::useAsEngineDevice()
{
    setDevice(dev.get());
    setDeviceRestored(true);
}

} // namespace Tk3D::Testing
