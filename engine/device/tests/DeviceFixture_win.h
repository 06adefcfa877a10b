// The fixture of the Windows tests that need a device: a real Direct3D 9 device (TestDevice) that is
// the engine's device for the length of each test.
//
//   class Drawing : public Testing::DeviceTest {};            // 64 x 64, the engine's device
//   class Late : public Testing::DeviceTest {
//       Late() : DeviceTest(64, 64, DeviceUse::TestOnly) {} // the test calls useAsEngineDevice()
//   };
//   class Blending : public Testing::DeviceTest {             // hardware vertex processing
//       Blending() : DeviceTest(64, 64, DeviceUse::Engine, D3DCREATE_HARDWARE_VERTEXPROCESSING) {}
//   };
//
// A fixture that needs more set-up overrides SetUp/TearDown and calls these first (SetUp) and last
// (TearDown). A fixture with another base holds an EngineTestDevice instead.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/device/tests/TestDevice_win.h"

namespace Tk3D::Testing {

enum class DeviceUse {
    Engine,   // SetUp makes it the engine's device, restored
    TestOnly, // the test drives it itself (or calls useAsEngineDevice)
};

// The device of DeviceTest: a TestDevice lent to the engine for one test. A fixture whose base is
// another fixture holds one itself and calls setUp() before it draws (in SetUp) and tearDown()
// after (in TearDown).
class EngineTestDevice : public TestDevice {
public:
    // `behaviour` is the device's creation flags (TestDevice).
    explicit EngineTestDevice(UINT width = 64, UINT height = 64, DeviceUse use = DeviceUse::Engine,
                              DWORD behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING);

    // Fails the test (fatally) when no device could be made; then acts as the DeviceUse says.
    void setUp();
    // Ends an open scene, takes the device from the engine and restores the engine's texture
    // settings, so that the next test starts as this one did.
    void tearDown();

    // Makes this device the engine's device and marks it restored.
    void useAsEngineDevice();
    // Writes the back buffer to "<name>.bmp" in the folder TK_TEST_SHOTS names, when it is set
    // (to look at what a test drew).
    void saveShot(const std::string& name);

private:
    DeviceUse m_use;
};

class DeviceTest : public testing::Test {
protected:
    explicit DeviceTest(UINT width = 64, UINT height = 64, DeviceUse use = DeviceUse::Engine,
                        DWORD behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING)
        : dev(width, height, use, behaviour)
    {
    }

    void SetUp() override { dev.setUp(); }
    void TearDown() override { dev.tearDown(); }

    void useAsEngineDevice() { dev.useAsEngineDevice(); }
    void saveShot(const std::string& name) { dev.saveShot(name); }

    EngineTestDevice dev;
};

} // namespace Tk3D::Testing
