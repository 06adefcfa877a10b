/*
 * Runs bodies on threads that are kept for a while and used again. start gives a body to an idle
 * worker or makes a new one, and run executes it, then waits for the next until kIdleWait passes
 * or the group stops. m_mutex guards the worker list, the stop flag and the hand-over fields of
 * each worker, but is released while a body runs. Ended workers are marked done and joined by a
 * later start or by stopAndJoin.
 */
#include "platform/dplay8/ThreadGroup.h"

namespace Tk3D::Net {

namespace {
// Set once by each worker thread in run; on other threads it stays null, so isCurrentThreadMember
// is false there.
thread_local const CThreadGroup* t_group = nullptr;
}

bool CThreadGroup::start(std::function<void()> body)
{
    std::list<Worker> finished;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        reapFinishedLocked(finished);
        Worker* waiting = nullptr;
        for (Worker& w : m_workers)
            if (w.idle && !w.body) {
                waiting = &w;
                break;
            }
        if (waiting) {
            waiting->body = std::move(body);
            // Clearing idle under the lock keeps another start from giving this worker a second
            // body before it wakes.
            waiting->idle = false;
            waiting->wake.notify_one();
        } else {
            Worker& w = m_workers.emplace_back();
            w.body = std::move(body);
            // The new thread blocks on m_mutex in run until this function lets go, so `thread` is
            // assigned before the body runs.
            w.thread = std::thread([this, &w] { run(w); });
        }
    }
    for (Worker& w : finished)
        w.thread.join();
    return true;
}

void CThreadGroup::run(Worker& worker)
{
    t_group = this;
    std::unique_lock lock(m_mutex);
    for (;;) {
        std::function<void()> body = std::move(worker.body);
        worker.body = nullptr;
        lock.unlock();
        body();
        // What the body holds goes before the next one is taken, outside the lock.
        body = nullptr;
        lock.lock();
        worker.idle = true;
        // The condition is tested once more at the timeout, so a body given at the last moment
        // still runs, even when the group is stopping.
        const bool given = worker.wake.wait_for(lock, kIdleWait, [&] { return worker.body || m_stopping; });
        if (!given || !worker.body) {
            worker.idle = false;
            worker.done = true;
            return;
        }
    }
}

void CThreadGroup::reapFinishedLocked(std::list<Worker>& finished)
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        // Taken before the splice, after which `it` would step through the `finished` list
        // instead.
        auto next = std::next(it);
        if (it->done)
            finished.splice(finished.end(), m_workers, it);
        it = next;
    }
}

void CThreadGroup::stopAndJoin()
{
    for (;;) {
        std::list<Worker> taken;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            if (m_workers.empty())
                return;
            // Splicing leaves the nodes at their addresses, so the references held by the running
            // threads stay good.
            taken.splice(taken.end(), m_workers);
            // Those that wait for a body end now.
            for (Worker& w : taken)
                w.wake.notify_all();
        }
        // Joined without the lock, because a worker needs m_mutex to get out of run.
        for (Worker& w : taken)
            w.thread.join();
    }
}

void CThreadGroup::reopen()
{
    std::lock_guard lock(m_mutex);
    m_stopping = false;
}

bool CThreadGroup::isCurrentThreadMember() const
{
    return t_group == this;
}

size_t CThreadGroup::waitingThreads() const
{
    std::lock_guard lock(m_mutex);
    size_t count = 0;
    for (const Worker& w : m_workers)
        count += w.idle && !w.body ? 1 : 0;
    return count;
}

} // namespace Tk3D::Net
