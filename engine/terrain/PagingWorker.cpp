/*
 * Walks a window of terrain blocks on a background thread and touches their pages, starting over
 * when the window changes. update() copies the window and both block tables into a job that the
 * thread and the record share, so the walk reads nothing the record may change. After the start
 * only two atomic flags pass between the threads: the stop request goes in, the finished mark
 * comes out.
 */
#include "engine/terrain/PagingWorker.h"

#include <cstdio>
#include <thread>

#include "engine/terrain/TerrainDebug.h"

namespace Tk3D::Terrain {

struct CPagingRecord::CJob {
    CPagingWindow window;
    BlockTable heights{};
    BlockTable surfaces{};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> finished{false};

    void run(IPagingPlatform& platform)
    {
        for (int row = window.zLo; row <= window.zHi; ++row)
            for (int column = window.xLo; column <= window.xHi; ++column) {
                if (stopRequested.load(std::memory_order_acquire))
                    return;
                // The table holds rows of 2^kBlockRowShift entries. Positions past its end and
                // null blocks are skipped.
                const size_t index = (size_t(row) << kBlockRowShift) + size_t(column);
                if (index >= heights.size())
                    continue;
                if (heights[index])
                    platform.touchPages(heights[index], kHeightBlockBytes);
                if (surfaces[index])
                    platform.touchPages(surfaces[index], kSurfaceBlockBytes);
            }
        // A stopped walk returns above, so this mark means that the whole window was walked.
        finished.store(true, std::memory_order_release);
        char line[96];
        std::snprintf(line, sizeof line, "Touch %d,%d - %d,%d Finished\n", window.xLo, window.zLo, window.xHi,
                      window.zHi);
        writeDebug(line);
    }
};

namespace {

class CStandardThread : public IWorkerThread {
public:
    explicit CStandardThread(std::function<void()> body) : m_thread(std::move(body)) {}
    ~CStandardThread() override { join(); }
    // Can be called twice, by waitUntilFinished() and then by stop(). Joining a std::thread a
    // second time would throw, hence the test.
    void join() override
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

class CStandardPagingPlatform : public IPagingPlatform {
public:
    std::unique_ptr<IWorkerThread> startThread(std::function<void()> body) override
    {
        return std::make_unique<CStandardThread>(std::move(body));
    }
    void touchPages(const void* data, size_t bytes) override
    {
        // volatile keeps the compiler from dropping reads whose sum is not used.
        const volatile uint8_t* p = static_cast<const volatile uint8_t*>(data);
        uint8_t sum = 0;
        for (size_t i = 0; i < bytes; i += 4096)
            sum = uint8_t(sum + p[i]);
        (void)sum;
    }
};

} // namespace

IPagingPlatform& standardPagingPlatform()
{
    static CStandardPagingPlatform platform;
    return platform;
}

CPagingRecord::CPagingRecord(IPagingPlatform* platform) : m_platform(platform ? platform : &standardPagingPlatform()) {}

CPagingRecord::~CPagingRecord()
{
    stop();
}

void CPagingRecord::setPlatform(IPagingPlatform* platform)
{
    stop();
    m_platform = platform ? platform : &standardPagingPlatform();
}

bool CPagingRecord::update(const CPagingWindow& window, const BlockTable& heights, const BlockTable& surfaces)
{
    // Only the window is compared: new tables under the same window start nothing until stop() has
    // forgotten that window.
    if (window == m_window)
        return false;
    stop();
    // Stored after stop(), which resets m_window to the empty window.
    m_window = window;
    if (window.isEmpty())
        return true;
    auto job = std::make_shared<CJob>();
    job->window = window;
    job->heights = heights;
    job->surfaces = surfaces;
    IPagingPlatform* platform = m_platform;
    m_thread = platform->startThread([job, platform] { job->run(*platform); });
    m_job = std::move(job);
    ++m_restarts;
    return true;
}

void CPagingRecord::stop()
{
    // The request comes before the join, so that the wait lasts for the current block at most and
    // not for the rest of the window.
    if (m_job)
        m_job->stopRequested.store(true, std::memory_order_release);
    if (m_thread) {
        m_thread->join();
        m_thread.reset();
    }
    m_job.reset();
    m_window = CPagingWindow();
}

bool CPagingRecord::finished() const
{
    return m_job && m_job->finished.load(std::memory_order_acquire);
}

void CPagingRecord::waitUntilFinished()
{
    if (m_thread)
        m_thread->join();
}

} // namespace Tk3D::Terrain
