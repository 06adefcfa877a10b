// Paging worker threads that a test watches: how many started and ended, and when somebody first
// waits for one to end (a record's stop has raised its request and joins). A test that holds a
// worker at a gate opens it on that wait, so the worker goes on while the stop is under way
// however the machine schedules the two.
//
//   CWatchedWorkers workers(standardPagingPlatform());
//   std::thread opener([&] { workers.waitForJoin(); openTheGate(); });
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/terrain/PagingWorker.h"
#include "tests/support/Eventually.h"

namespace Tk3D::Terrain::Testing {

class CWatchedWorkers {
public:
    // Threads come from `threads`.
    explicit CWatchedWorkers(IPagingPlatform& threads) : m_threads(threads) {}

    std::unique_ptr<IWorkerThread> start(std::function<void()> body)
    {
        {
            std::lock_guard lock(m_lock);
            ++m_started;
        }
        return std::make_unique<CWatched>(*this, m_threads.startThread([this, body = std::move(body)] {
            body();
            std::lock_guard lock(m_lock);
            ++m_ended;
        }));
    }

    // Waits until a join has begun; false when none began within the limit.
    bool waitForJoin(std::chrono::steady_clock::duration limit = Tk3D::Testing::kHungWaitLimit)
    {
        std::unique_lock lock(m_lock);
        return m_joinBegan.wait_for(lock, limit, [this] { return m_joins > 0; });
    }
    int started()
    {
        std::lock_guard lock(m_lock);
        return m_started;
    }
    // Workers whose body has returned.
    int ended()
    {
        std::lock_guard lock(m_lock);
        return m_ended;
    }

private:
    class CWatched final : public IWorkerThread {
    public:
        CWatched(CWatchedWorkers& owner, std::unique_ptr<IWorkerThread> thread)
            : m_owner(owner), m_thread(std::move(thread))
        {
        }
        void join() override
        {
            {
                std::lock_guard lock(m_owner.m_lock);
                ++m_owner.m_joins;
            }
            m_owner.m_joinBegan.notify_all();
            m_thread->join();
        }

    private:
        CWatchedWorkers& m_owner;
        std::unique_ptr<IWorkerThread> m_thread;
    };

    IPagingPlatform& m_threads;
    std::mutex m_lock;
    std::condition_variable m_joinBegan;
    int m_started = 0;
    int m_ended = 0;
    int m_joins = 0;
};

} // namespace Tk3D::Terrain::Testing
