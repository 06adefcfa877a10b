// The paging record of a terrain and its worker: a thread that walks the window's blocks and
// touches their pages so that the render finds them resident. The worker only reads; it gets its
// own copy of the window and of the block pointers when it starts.
//
// Contracts:
// - At most one worker per record. update() restarts it when the window changed (stop, store,
//   start when not empty); stop() raises the stop request, waits for the worker and releases its
//   thread (each thread released exactly once). The destructor stops.
// - The worker tests the stop request before each block; after the last block it marks itself
//   finished and writes "Touch xLo,zLo - xHi,zHi Finished\n" to the debug output.
// - Block data must stay mapped until stop() has returned.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

#include "engine/terrain/PagingWindow.h"
#include "engine/terrain/TerrainTables.h"

namespace Tk3D::Terrain {

// A started thread; join waits for its end. Destroying it releases the thread (after join).
class IWorkerThread {
public:
    virtual ~IWorkerThread() = default;
    virtual void join() = 0;
};

// What the worker needs of the system.
class IPagingPlatform {
public:
    virtual ~IPagingPlatform() = default;
    virtual std::unique_ptr<IWorkerThread> startThread(std::function<void()> body) = 0;
    // Brings the bytes into memory; failures are ignored.
    virtual void touchPages(const void* data, size_t bytes) = 0;
};

// Plain standard threads; touching reads one byte per 4 KB page.
IPagingPlatform& standardPagingPlatform();

class CPagingRecord {
public:
    explicit CPagingRecord(IPagingPlatform* platform = nullptr);
    ~CPagingRecord();
    CPagingRecord(const CPagingRecord&) = delete;
    CPagingRecord& operator=(const CPagingRecord&) = delete;

    void setPlatform(IPagingPlatform* platform);
    // Restarts the worker when `window` differs from the stored one; true when it did.
    bool update(const CPagingWindow& window, const BlockTable& heights, const BlockTable& surfaces);
    // Stops and releases the worker, if any, and forgets the window.
    void stop();

    bool hasWorker() const { return m_thread != nullptr; }
    bool finished() const;
    // Waits for the worker to end by itself (tests and the demonstration).
    void waitUntilFinished();
    const CPagingWindow& window() const { return m_window; }
    int restarts() const { return m_restarts; }

private:
    struct CJob;
    IPagingPlatform* m_platform;
    CPagingWindow m_window;
    std::shared_ptr<CJob> m_job;
    std::unique_ptr<IWorkerThread> m_thread;
    int m_restarts = 0;
};

} // namespace Tk3D::Terrain
