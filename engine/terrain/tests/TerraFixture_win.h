// The fixture of the terrain's device tests: block files written by the test under a temporary
// "Media" folder, a terrain over them, a camera and frames drawn through it, the debug lines the
// terrain writes, and counts of back-buffer pixels.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "engine/app/AppSettings.h"
#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/TempTree_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/DeviceCamera_win.h"
#include "engine/scene/ViewState.h"
#include "engine/terrain/Terra_win.h"
#include "engine/terrain/TerrainDebug.h"

namespace Tk3D::Terrain::Testing {

constexpr UINT kSize = 256;
constexpr uint32_t kGrass = 0xFF2E8B57, kSand = 0xFFD2B48C;

// Hills: heights up to about 1300 units over a few dozen samples.
inline uint16_t hill(int column, int row)
{
    // The samples stay between 5000 and 55000, so the cast never wraps. The top one is a height of
    // about exp(55000 / 7680) - 1 = 1288.
    return uint16_t(30000 + 25000 * std::sin(column / 40.0) * std::cos(row / 55.0));
}

// Guards g_lines while a line is added or the list is searched. The text is passed on to the
// debugger after the lock is released, so that slow output does not hold up other callers.
inline std::mutex g_linesMutex;
inline std::vector<std::string> g_lines;
inline void recordAndForward(const char* text)
{
    {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        g_lines.push_back(text);
    }
    OutputDebugStringA(text);
}
inline std::vector<std::string> touchLines()
{
    std::lock_guard<std::mutex> lock(g_linesMutex);
    std::vector<std::string> out;
    for (const std::string& line : g_lines)
        if (line.rfind("Touch ", 0) == 0)
            out.push_back(line);
    return out;
}

class Terra : public Tk3D::Testing::DeviceTest {
protected:
    Terra() : DeviceTest(kSize, kSize, Tk3D::Testing::DeviceUse::TestOnly) {}

    void SetUp() override
    {
        DeviceTest::SetUp();
        installDeviceCameraLink();
        m_files.makeFolder("Media\\terra");
        resetResourceSearch();
        // The folder has to exist before it is mounted. If this fails, the test body is skipped
        // but TearDown still runs, so TearDown has to manage without a terrain.
        ASSERT_EQ(mountResources((m_files / "Media").c_str()), 1);
        JCamera::applyViewProjection(nullptr);
        useAsEngineDevice();
        viewportRecord().viewport = {0, 0, kSize, kSize, 0.0f, 1.0f};
        setViewport();
        g_lines.clear();
    }
    void TearDown() override
    {
        // The terrain is released first, while the device and the debug output are still in place.
        terra = nullptr;
        setDebugOutput(nullptr);
        JCamera::applyViewProjection(nullptr);
        clearResourceCaches();
        DeviceTest::TearDown();
        resetResourceSearch();
        setCameraDevice(nullptr);
        // The settings are shared by the whole process, so a test's changes are undone here.
        terraSettings() = TerraSettings();
    }

    // n x n paged blocks "terra/h_<column>_<row>.raw" and "terra/s_<column>_<row>.raw"; the
    // surface code is 1 west of sample column `split`, 2 east of it.
    void writeBlocks(int n, int split)
    {
        for (int by = 0; by < n; ++by)
            for (int bx = 0; bx < n; ++bx) {
                std::vector<uint8_t> heights(kHeightBlockBytes), codes(kSurfaceBlockBytes);
                for (int r = 0; r < 512; ++r)
                    for (int c = 0; c < 512; ++c) {
                        // The first line of a file is the highest sample row: with n = 2 the rows
                        // run from 1024 down to 1, which matches a rectangle whose low row is
                        // outside.
                        const int column = bx * 512 + c, row = n * 512 - (by * 512 + r);
                        const uint16_t h = hill(column, row);
                        // Heights are stored as 16 bits with the low byte first.
                        heights[size_t(r * 512 + c) * 2] = uint8_t(h);
                        heights[size_t(r * 512 + c) * 2 + 1] = uint8_t(h >> 8);
                        codes[size_t(r * 512 + c)] = column < split ? 1 : 2;
                    }
                writeBlock("h", bx, by, heights);
                writeBlock("s", bx, by, codes);
            }
    }
    void writeBlock(const char* kind, int column, int row, const std::vector<uint8_t>& bytes)
    {
        char name[64];
        // "Media" is the mounted folder, so this file is found under the name "terra/h_0_0.raw"
        // that makeTerra's formats produce.
        std::snprintf(name, sizeof name, "Media\\terra\\%s_%d_%d.raw", kind, column, row);
        m_files.write(name, bytes);
    }

    // The n must be the one given to writeBlocks, since the rectangle decides which block files
    // belong to the terrain.
    void makeTerra(int n)
    {
        terra = makeJ<JTerra>();
        setDebugOutput(recordAndForward);
        terra->setPaged(true);
        terra->setSampleRect(0, 0, n * 512, n * 512);
        terra->setHeightBlockFormat("terra/h_%d_%d.raw");
        terra->setSurfaceBlockFormat("terra/s_%d_%d.raw");
        std::vector<JTerra::CSurfaceLayer> layers(2);
        layers[0].code = 1, layers[0].colour = kGrass;
        layers[1].code = 2, layers[1].colour = kSand, layers[1].namedByFile = true;
        terra->setSurfaceLayers(std::move(layers));
    }

    // A camera at `eye` looking at `at`; frames drawn through it.
    void placeCamera(const CVector3f& eye, const CVector3f& at, float farPlane)
    {
        if (!camera)
            camera = makeJ<JCamera>(0.8f, 50.0f, farPlane);
        camera->setFarPlane(farPlane);
        const CVector3f f = (at - eye).normalized();
        // The axes are built from the world's up direction, so the camera must not look straight
        // up or down: the cross product would be zero and leave no right axis. Looking along +z
        // gives right (1, 0, 0) and up (0, 1, 0), the identity.
        const CVector3f r = CVector3f(0, 1, 0).cross(f).normalized();
        const CVector3f u = f.cross(r);
        CMatrix m;
        // The rows hold right, up, forward and position, as matrices for row vectors do.
        m.m[0][0] = r.x, m.m[0][1] = r.y, m.m[0][2] = r.z, m.m[0][3] = 0;
        m.m[1][0] = u.x, m.m[1][1] = u.y, m.m[1][2] = u.z, m.m[1][3] = 0;
        m.m[2][0] = f.x, m.m[2][1] = f.y, m.m[2][2] = f.z, m.m[2][3] = 0;
        m.m[3][0] = eye.x, m.m[3][1] = eye.y, m.m[3][2] = eye.z, m.m[3][3] = 1;
        camera->setTransform(m);
        camera->validateIfChanged(); // as the frame's update does
    }
    void drawFrame()
    {
        // The clear colour is far from kGrass and kSand, so background pixels are not counted as
        // terrain.
        dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00102040, 1.0f, 0);
        camera->activate();
        terra->render(false, nullptr);
        endScene();
        JCamera::applyViewProjection(nullptr); // the next frame activates the camera afresh
        advanceRenderFrame();
    }
    // How many back-buffer pixels are close to a colour.
    int pixelsLike(uint32_t colour)
    {
        int n = 0;
        // Alpha is dropped from the wanted colour, and a tolerance of 8 allows for small
        // differences in the drawn colour.
        for (uint32_t p : dev.readBackBuffer())
            n += Tk3D::Testing::closeTo(p, colour & 0xFFFFFF, 8);
        return n;
    }
    // Gives the message with which making the terrain current fails, or an empty string if it
    // succeeds. Exceptions of other kinds pass through and fail the test.
    std::string errorOf()
    {
        try {
            terra->makeCurrent();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }

    // Members are destroyed in reverse order, so the files outlive the terrain and the camera.
    Tk3D::Testing::TempTree m_files;
    JPtr<JTerra> terra;
    JPtr<JCamera> camera;
};

} // namespace Tk3D::Terrain::Testing
