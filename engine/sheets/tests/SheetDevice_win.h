// A real device for tests that draw sheets: the game's data mounted as the resource root (for
// "ui.fx"), the effect values' technique records made as the game makes them, no active camera,
// and a document scene that maps back-buffer pixels to the screen one to one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <string>
#include <vector>

#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/scene/Scene.h"

namespace Tk3D::Testing {

class SheetDeviceTest : public DeviceTest {
protected:
    explicit SheetDeviceTest(UINT width = 256, UINT height = 128) : DeviceTest(width, height) {}
    void SetUp() override;
    void TearDown() override;

    // A scene whose space is the back buffer's pixels (x right, y down), as PSD scenes are.
    JPtr<JScene> pixelScene() const;
    // Clears the back buffer to `colour` (0xRRGGBB), renders `node`, ends the scene and reads the
    // back buffer back into `pixels`.
    void drawFrame(JNode* node, uint32_t colour = 0);
    uint32_t at(int x, int y) const { return pixels[size_t(y) * dev.presentParameters().BackBufferWidth + x]; }

    std::vector<uint32_t> pixels;
};

// Checks a read-back pixel against 0xRRGGBB, each channel within `tolerance` steps.
inline void expectColour(uint32_t got, uint32_t expected, int tolerance, const std::string& where)
{
    EXPECT_TRUE(closeTo(got, expected, tolerance)) << where << std::hex << ": got " << got << ", wanted " << expected;
}

// Colour channels of a read-back pixel.
inline int redOf(uint32_t p)
{
    return int(p >> 16 & 0xFF);
}
inline int greenOf(uint32_t p)
{
    return int(p >> 8 & 0xFF);
}
inline int blueOf(uint32_t p)
{
    return int(p & 0xFF);
}

} // namespace Tk3D::Testing
