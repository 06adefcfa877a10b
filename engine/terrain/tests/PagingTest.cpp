/*
 * Checks which terrain blocks around the camera are chosen for paging and how a worker thread
 * touches their memory ahead of use. The window tests are plain arithmetic; the others run a
 * paging record against a platform that logs each touch and can hold the worker inside one, which
 * makes the order of stop, join and release repeatable. The touch log and the debug lines are
 * shared with the worker and guarded by mutexes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/terrain/PagingWindow.h"
#include "engine/terrain/PagingWorker.h"
#include "engine/terrain/TerrainDebug.h"
#include "engine/terrain/tests/WatchedWorkers.h"

using namespace Tk3D;
using namespace Tk3D::Terrain;

namespace {

// 8 x 8 blocks of 512 samples: x 0..4096, rows 0..4096.
constexpr CSampleRect kRect{0, 0, 4096, 4096};

// Builds a root cell directly from its exponent. The camera lies between cells cx and cx + 1: x =
// 262144 with e = 16 gives 4 − 0.5 = 3.5, so cx = 3.
CRootCell cellAt(float x, float z, int e)
{
    CRootCell c;
    c.e = e;
    c.cell = std::ldexp(1.0f, e);
    c.cx = int(std::floor(x / c.cell - 0.5f));
    c.cz = int(std::floor(z / c.cell - 0.5f));
    return c;
}

TEST(PagingWindow, CoversTheRootCellsWithAMarginAndClamps)
{
    // For "middle", cells 3 and 4 span samples 768..1280, which are block columns 1..2, or 0..3
    // with the margin. Rows count down from 4096, so the same span becomes 2816..3328, blocks
    // 5..6, and 4..7 with the margin.
    struct Case {
        const char* what;
        CRootCell cell;
        CSampleRect rect;
        CPagingWindow window;
    } cases[] = {
        // e = 16: cells of 256 samples. Camera at sample (1024, 1024): cells 3..4, rows from 4096 down.
        {"middle", cellAt(1024 * 256.f, 1024 * 256.f, 16), kRect, {0, 4, 3, 7}},
        {"low corner clamps", cellAt(0, 0, 16), kRect, {0, 6, 1, 7}},
        {"far corner clamps to nx - 1", cellAt(4096 * 256.f, 4096 * 256.f, 16), kRect, {6, 0, 7, 1}},
        {"large cells cover all", cellAt(2048 * 256.f, 2048 * 256.f, 20), kRect, {0, 0, 7, 7}},
        {"offset rectangle", cellAt(1024 * 256.f, 1024 * 256.f, 16), {512, -512, 1536, 1536}, {0, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        const CPagingWindow w = pagingWindowFor(c.cell, c.rect);
        EXPECT_EQ(w.xLo, c.window.xLo) << c.what;
        EXPECT_EQ(w.zLo, c.window.zLo) << c.what;
        EXPECT_EQ(w.xHi, c.window.xHi) << c.what;
        EXPECT_EQ(w.zHi, c.window.zHi) << c.what;
    }
    EXPECT_TRUE(pagingWindowFor(cellAt(-1e7f, 0, 16), kRect).isEmpty());
    EXPECT_TRUE(pagingWindowFor(cellAt(1e30f, 1e30f, 16), kRect).isEmpty());
}

// Threads of the standard library, watched; touching records the blocks, optionally held at a
// gate.
class CRecordingPlatform : public IPagingPlatform {
public:
    std::unique_ptr<IWorkerThread> startThread(std::function<void()> body) override
    {
        ++started;
        return workers.start(std::move(body));
    }
    void touchPages(const void* data, size_t bytes) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Logged before waiting at the gate, so waitForTouches() can see that the worker is inside
        // this touch. The wait gives up the mutex, which lets release() and touches() take it
        // meanwhile.
        touched.push_back({data, bytes});
        gateReached.notify_all();
        gate.wait(lock, [&] { return open; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so a worker that has just tested `open` cannot miss the wake-up.
        open = true;
        gate.notify_all();
    }
    size_t touches()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return touched.size();
    }
    void waitForTouches(size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        gateReached.wait(lock, [&] { return touched.size() >= n; });
    }

    std::mutex mutex;
    std::condition_variable gate, gateReached;
    bool open = true;
    std::vector<std::pair<const void*, size_t>> touched;
    std::atomic<int> started{0};
    // Declared last and so destroyed first, while the mutex and conditions used by the thread
    // bodies still exist.
    Terrain::Testing::CWatchedWorkers workers{standardPagingPlatform()};
};

std::mutex g_linesMutex;
std::vector<std::string> g_lines;
void recordLine(const char* text)
{
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines.push_back(text);
}

class Paging : public testing::Test {
protected:
    void SetUp() override
    {
        g_lines.clear();
        setDebugOutput(recordLine);
        // Four bytes per block are enough, with heights at offset 0 and surfaces at 2, because the
        // recording platform notes addresses and sizes without reading the memory.
        heights.assign(size_t(kMaxBlocks) * kMaxBlocks * 4, 0);
        for (size_t i = 0; i < tables.heights.size(); ++i) {
            tables.heights[i] = &heights[i * 4];
            tables.surfaces[i] = &heights[i * 4 + 2];
        }
    }
    void TearDown() override { setDebugOutput(nullptr); }

    struct {
        BlockTable heights{};
        BlockTable surfaces{};
    } tables;
    std::vector<uint8_t> heights;
    CRecordingPlatform platform;
};

TEST_F(Paging, TouchesEveryPresentBlockAndReports)
{
    // Tables are indexed row · 32 + column, so this is column 3 of row 5. Both missing blocks lie
    // inside the 2 × 2 window, which leaves 6 of its 8 blocks to touch.
    tables.heights[(size_t(5) << 5) + 3] = nullptr; // a missing height block
    tables.surfaces[(size_t(6) << 5) + 2] = nullptr;
    CPagingRecord record(&platform);
    EXPECT_TRUE(record.update({2, 5, 3, 6}, tables.heights, tables.surfaces));
    // After this the worker no longer writes, so the log and the lines can be read without their
    // locks.
    record.waitUntilFinished();
    EXPECT_TRUE(record.finished());
    EXPECT_EQ(platform.touches(), 8u - 2u);
    for (const auto& [data, bytes] : platform.touched)
        EXPECT_TRUE(bytes == kHeightBlockBytes || bytes == kSurfaceBlockBytes);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "Touch 2,5 - 3,6 Finished\n");
}

TEST_F(Paging, RestartsOnlyWhenTheWindowChanges)
{
    CPagingRecord record(&platform);
    const CPagingWindow here{0, 4, 3, 6};
    EXPECT_TRUE(record.update(here, tables.heights, tables.surfaces));
    for (int frame = 0; frame < 5; ++frame) // a camera standing still
        EXPECT_FALSE(record.update(here, tables.heights, tables.surfaces));
    EXPECT_EQ(platform.started, 1);
    // Crossing a block boundary.
    const CRootCell before = cellAt(1024 * 256.f, 1024 * 256.f, 16), after = cellAt(1300 * 256.f, 1024 * 256.f, 16);
    // The lower cell moves from 3 to 4, its first sample from 768 to 1024, and so the first block
    // before the margin from 1 to 2.
    EXPECT_NE(pagingWindowFor(before, kRect), pagingWindowFor(after, kRect));
    EXPECT_TRUE(record.update(pagingWindowFor(after, kRect), tables.heights, tables.surfaces));
    EXPECT_EQ(platform.started, 2);
    EXPECT_EQ(record.restarts(), 2);
    // An empty window stops the worker and starts none.
    EXPECT_TRUE(record.update({0, 4, -1, 6}, tables.heights, tables.surfaces));
    EXPECT_FALSE(record.hasWorker());
    EXPECT_EQ(platform.started, 2);
}

TEST_F(Paging, StopWaitsForTheWorkerBeforeBlocksGo)
{
    platform.open = false;
    // On the heap, so the test can release the blocks at a chosen moment.
    auto blocks = std::make_unique<std::vector<uint8_t>>(64, 1);
    BlockTable own{};
    for (size_t i = 0; i < own.size(); ++i)
        own[i] = blocks->data();
    CPagingRecord record(&platform);
    record.update({0, 0, 7, 7}, own, own);
    platform.waitForTouches(1); // the worker is inside its first block
    // Opens the gate only once stop() is waiting in its join. Opening it earlier would let the
    // worker run on to more blocks, and the count of two would no longer be certain.
    std::thread opener([&] {
        EXPECT_TRUE(platform.workers.waitForJoin()); // the stop has raised its request
        platform.release();
    });
    record.stop(); // raises the request and waits
    opener.join();
    EXPECT_FALSE(record.hasWorker());
    EXPECT_FALSE(record.finished());
    EXPECT_EQ(platform.workers.ended(), 1);
    const size_t touches = platform.touches();
    EXPECT_EQ(touches, 2u); // the first block's two, then the request was seen
    blocks.reset();           // released only now
    EXPECT_EQ(platform.touches(), touches);
    // A stopped pass does not print the "Finished" line.
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(Paging, DestroyingARunningRecordStopsIt)
{
    for (int round = 0; round < 20; ++round) {
        CPagingRecord record(&platform);
        record.update({0, 0, 31, 31}, tables.heights, tables.surfaces);
        // Replaces a worker that may still be running; the destructor then stops the second. Two
        // starts in each of 20 rounds make 40.
        record.update({0, 0, 1, 1}, tables.heights, tables.surfaces);
    }
    EXPECT_EQ(platform.started, 40);
}

} // namespace
