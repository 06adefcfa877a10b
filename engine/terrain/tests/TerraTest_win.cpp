// The terrain node on the real device: block files written by the test, validation errors, the
// ground drawn around a moving camera, and the paging worker.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/scene/SceneQueries.h"
#include "engine/terrain/PagingThread_win.h"
#include "engine/terrain/tests/TerraFixture_win.h"
#include "engine/terrain/tests/WatchedWorkers.h"

using namespace Tk3D;
using namespace Tk3D::Terrain;
using namespace Tk3D::Terrain::Testing;

namespace {

// Reads every page of each block (which must therefore still be mapped), each block held at a
// gate that the test opens; the worker threads are the system's, watched.
class CGatedPaging : public IPagingPlatform {
public:
    CGatedPaging()
        : entered(CreateEventW(nullptr, TRUE, FALSE, nullptr)), gate(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~CGatedPaging()
    {
        CloseHandle(entered);
        CloseHandle(gate);
    }
    std::unique_ptr<IWorkerThread> startThread(std::function<void()> body) override
    {
        return workers.start(std::move(body));
    }
    void touchPages(const void* data, size_t bytes) override
    {
        SetEvent(entered);
        WaitForSingleObject(gate, INFINITE);
        const volatile uint8_t* p = static_cast<const volatile uint8_t*>(data);
        for (size_t i = 0; i < bytes; i += 4096)
            sum = sum + p[i];
        ++touches;
    }
    HANDLE entered;
    HANDLE gate;
    CWatchedWorkers workers{windowsPagingPlatform()};
    std::atomic<int> touches{0};
    volatile unsigned sum = 0;
};

TEST_F(Terra, DamagedInputIsRefusedWithNothingOpenedOrStarted)
{
    writeBlocks(1, 256);
    struct Case {
        const char* what;
        const char* heightFormat;
        int32_t x1, y1;
        const char* message;
    } cases[] = {
        {"a text conversion", "terra/h_%s_%d.raw", 512, 512, "\"terra/h_%s_%d.raw\""},
        {"one conversion", "terra/h_%d.raw", 512, 512, "exactly two integer conversions"},
        {"three conversions", "terra/h_%d_%d_%d.raw", 512, 512, "exactly two integer conversions"},
        {"a float conversion", "terra/h_%d_%f.raw", 512, 512, "exactly two integer conversions"},
        {"33 blocks across", "terra/h_%d_%d.raw", 33 * 512, 512, "33 x 1 blocks"},
        {"33 blocks down", "terra/h_%d_%d.raw", 512, 32 * 512 + 1, "1 x 33 blocks"},
    };
    for (const Case& c : cases) {
        makeTerra(1);
        terra->setHeightBlockFormat(c.heightFormat);
        terra->setSampleRect(0, 0, c.x1, c.y1);
        const std::string error = errorOf();
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(terra->openBlockFiles(), 0u) << c.what;
        EXPECT_FALSE(terra->paging().hasWorker()) << c.what;
        // Asked again, the terrain gives the same error.
        EXPECT_EQ(errorOf(), error) << c.what;
    }
    // A short block file: named, nothing kept.
    m_files.write("Media\\terra\\h_0_0.raw", std::vector<uint8_t>(1000, 0));
    clearResourceCaches();
    makeTerra(1);
    const std::string error = errorOf();
    EXPECT_NE(error.find("terra/h_0_0.raw"), std::string::npos) << error;
    EXPECT_NE(error.find("1000 bytes"), std::string::npos) << error;
    EXPECT_EQ(terra->openBlockFiles(), 0u);
}

TEST_F(Terra, MissingBlocksReadAsGroundZeroAndQueriesFollowTheMask)
{
    writeBlocks(1, 256);
    makeTerra(2); // blocks (1, 0), (0, 1) and (1, 1) are missing
    terra->makeCurrent();
    EXPECT_EQ(terra->openBlockFiles(), 2u);
    EXPECT_EQ(terrainTables().owner, terra.get());
    // Sample rows of block row 0 run from 1024 down to 513.
    EXPECT_EQ(JTerra::sampleHeight(600, 1000), 0.0f);
    EXPECT_EQ(JTerra::sampleSurface(600, 1000), 0);
    EXPECT_EQ(JTerra::sampleHeight(100, 300), 0.0f); // block row 1
    // Block (0, 0) holds samples 0..511 of rows 1024..513, written for a 1-block terrain whose
    // rows ran 512..1: row 1000 of this terrain is row 488 there.
    EXPECT_NEAR(JTerra::sampleHeight(100, 1000), heightOfSample(hill(100, 488)), 1e-3f);
    const float h = terra->heightAt(100 * 256.0f, 1000 * 256.0f);
    EXPECT_FALSE(terra->surfaceFlagAt(100 * 256.0f, 1000 * 256.0f));
    EXPECT_TRUE(terra->surfaceFlagAt(300 * 256.0f, 1000 * 256.0f));
    // The point query: below the ground answers, unless mask 2 shares no bit with the engine's
    // collision mask (which is 0 until someone sets it).
    terra->setMask(2, 0x4, 0, 1);
    EXPECT_EQ(terra->containsPoint({100 * 256.0f, h - 10, 1000 * 256.0f}), 0);
    sceneQueries().collisionMask = 0x6;
    EXPECT_EQ(terra->containsPoint({100 * 256.0f, h - 10, 1000 * 256.0f}), 0xFFFF);
    EXPECT_EQ(terra->containsPoint({100 * 256.0f, h + 10, 1000 * 256.0f}), 0);
    sceneQueries().collisionMask = 0x3;
    EXPECT_EQ(terra->containsPoint({100 * 256.0f, h - 10, 1000 * 256.0f}), 0);
    sceneQueries().collisionMask = 0;
    // Changing the block format reopens the files under the new names.
    terra->setHeightBlockFormat("terra/none_%d_%d.raw");
    EXPECT_EQ(terra->openBlockFiles(), 0u);
    terra->makeCurrent();
    EXPECT_EQ(terra->openBlockFiles(), 1u);
    EXPECT_EQ(JTerra::sampleHeight(100, 1000), 0.0f);
}

TEST_F(Terra, UnpagedTerrainReadsOneFileAndStartsNoWorker)
{
    std::vector<uint8_t> heights(8 * 4 * 2, 0), codes(8 * 4, 2);
    heights[2] = 0x00, heights[3] = 0x1E; // sample (1, row 4) = 7680
    m_files.write("Media\\terra\\h.raw", heights);
    m_files.write("Media\\terra\\s.raw", codes);
    makeTerra(1);
    terra->setPaged(false);
    terra->setSampleRect(0, 0, 8, 4);
    terra->setHeightBlockFormat("terra/h.raw");
    terra->setSurfaceBlockFormat("terra/s.raw");
    placeCamera({1000, 3000, -2000}, {1000, 0, 500}, 20000);
    drawFrame();
    EXPECT_FALSE(terra->paging().hasWorker());
    EXPECT_NEAR(JTerra::sampleHeight(1, 4), 1.71828f, 1e-4f);
    EXPECT_EQ(JTerra::sampleSurface(3, 2), 1);
    // The wrong size names the file (released first: a mapped file cannot be rewritten).
    terra->setSurfaceBlockFormat("terra/s.raw");
    clearResourceCaches();
    m_files.write("Media\\terra\\s.raw", std::vector<uint8_t>(31, 2));
    EXPECT_NE(errorOf().find("terra/s.raw"), std::string::npos);
}

TEST_F(Terra, PagedGroundDrawsAroundAMovingCameraOnePatchPerFrame)
{
    writeBlocks(2, 512);
    makeTerra(2);
    // The far plane gives root cells of 512 samples: the four cells cover the terrain.
    placeCamera({512 * 256.0f, 9000, 100 * 256.0f}, {512 * 256.0f, 0, 600 * 256.0f}, 150000);
    drawFrame();
    const size_t first = terra->lod().cache().size();
    EXPECT_GT(first, 8u);
    EXPECT_EQ(terra->lod().builtLastFrame(), int(first));
    EXPECT_GT(pixelsLike(kGrass), 500);
    EXPECT_GT(pixelsLike(kSand), 500);
    saveShot("terra_first_position");

    // The camera moves: after the first frame at most one patch is built per frame.
    int frames = 0, building = 0;
    for (int step = 1; step <= 40; ++step) {
        const float x = (512 - 6 * step) * 256.0f, z = (100 + 8 * step) * 256.0f;
        placeCamera({x, 6000, z}, {x + 100 * 256.0f, 0, z + 500 * 256.0f}, 150000);
        drawFrame();
        EXPECT_LE(terra->lod().builtLastFrame(), 1);
        building += terra->lod().builtLastFrame();
        ++frames;
    }
    EXPECT_GT(building, 0);
    // Standing at the last position, the missing patches come one per frame until none is missing.
    for (int settle = 0; settle < 500 && terra->lod().builtLastFrame() > 0; ++settle)
        drawFrame();
    drawFrame();
    EXPECT_EQ(terra->lod().builtLastFrame(), 0);
    EXPECT_GT(pixelsLike(kGrass), 500);
    saveShot("terra_second_position");
    terraSettings().debugWireframe = true;
    drawFrame();
    saveShot("terra_second_position_wireframe");
    std::printf("[ terrain ] %zu patches on the first frame, %zu cached after %d frames\n", first,
                terra->lod().cache().size(), frames);
}

TEST_F(Terra, WorkerTouchesTheWindowAndRestartsAcrossBlocks)
{
    writeBlocks(4, 1024);
    makeTerra(4);
    // Root cells of 128 samples: the window is the camera's block neighbourhood.
    placeCamera({100 * 256.0f, 3000, 100 * 256.0f}, {100 * 256.0f, 0, 600 * 256.0f}, 20000);
    drawFrame();
    ASSERT_TRUE(terra->paging().hasWorker());
    const CPagingWindow nearWindow = terra->paging().window();
    terra->paging().waitUntilFinished();
    EXPECT_TRUE(terra->paging().finished());
    char expected[64];
    std::snprintf(expected, sizeof expected, "Touch %d,%d - %d,%d Finished\n", nearWindow.xLo, nearWindow.zLo,
                  nearWindow.xHi, nearWindow.zHi);
    ASSERT_EQ(touchLines().size(), 1u);
    EXPECT_EQ(touchLines()[0], expected);
    // Standing still: no restart.
    drawFrame();
    drawFrame();
    EXPECT_EQ(terra->paging().restarts(), 1);
    // Crossing a block boundary restarts the worker with the new window.
    placeCamera({1500 * 256.0f, 3000, 100 * 256.0f}, {1500 * 256.0f, 0, 600 * 256.0f}, 20000);
    drawFrame();
    EXPECT_EQ(terra->paging().restarts(), 2);
    EXPECT_NE(terra->paging().window(), nearWindow);
    terra->paging().waitUntilFinished();
    EXPECT_EQ(touchLines().size(), 2u);

    // The whole 4 x 4 window of real block files.
    placeCamera({1024 * 256.0f, 3000, 1024 * 256.0f}, {1024 * 256.0f, 0, 1500 * 256.0f}, 600000);
    drawFrame();
    EXPECT_EQ(terra->paging().window(), (CPagingWindow{0, 0, 3, 3}));
    terra->paging().waitUntilFinished();
    EXPECT_EQ(touchLines().back(), "Touch 0,0 - 3,3 Finished\n");
    // The worker alone over the same window, timed.
    for (int round = 0; round < 2; ++round) {
        CPagingRecord record(&windowsPagingPlatform());
        const auto start = std::chrono::steady_clock::now();
        record.update({0, 0, 3, 3}, terrainTables().heightBlocks, terrainTables().surfaceBlocks);
        record.waitUntilFinished();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(record.finished());
        std::printf("[ terrain ] worker touching a 4 x 4 window of block files (round %d): %.2f ms\n", round + 1, ms);
    }
}

TEST_F(Terra, InvalidatingStopsTheWorkerBeforeBlocksAreReleased)
{
    writeBlocks(4, 1024);
    makeTerra(4);
    CGatedPaging gated;
    terra->setPagingPlatform(&gated);
    placeCamera({1024 * 256.0f, 3000, 1024 * 256.0f}, {1024 * 256.0f, 0, 1500 * 256.0f}, 600000);
    drawFrame();
    ASSERT_TRUE(terra->paging().hasWorker());
    ASSERT_EQ(WaitForSingleObject(gated.entered, 10000), WAIT_OBJECT_0); // inside the first block
    // The gate opens once the invalidation has asked the worker to stop and waits for it.
    std::thread opener([&] {
        EXPECT_TRUE(gated.workers.waitForJoin());
        SetEvent(gated.gate);
    });
    terra->setHeightBlockFormat("terra/h_%d_%d.raw"); // invalidates: stop, join, then release
    opener.join();
    EXPECT_FALSE(terra->paging().hasWorker());
    EXPECT_EQ(gated.workers.ended(), 1);
    EXPECT_EQ(terra->openBlockFiles(), 0u);
    EXPECT_EQ(gated.touches, 2); // the first block's two files, then the stop request
    EXPECT_TRUE(touchLines().empty());
    // Destroying a terrain whose worker runs stops it as well, before its blocks go.
    drawFrame();
    ASSERT_TRUE(terra->paging().hasWorker());
    terra = nullptr;
    EXPECT_EQ(gated.workers.ended(), gated.workers.started());
}

} // namespace
