// The threads of one owner, all joined when the owner stops. A thread that has ended is joined
// when the next one starts, so a long session does not pile up finished threads.
// Portable (standard threads only).
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace Tk3D::Net {

class CThreadGroup {
public:
    CThreadGroup() = default;
    CThreadGroup(const CThreadGroup&) = delete;
    CThreadGroup& operator=(const CThreadGroup&) = delete;
    ~CThreadGroup() { stopAndJoin(); }

    // Runs `body` on a new thread of the group. Returns false, and runs nothing, once
    // stopAndJoin has begun and until reopen.
    bool start(std::function<void()> body);

    // Refuses new threads, then waits for every thread of the group to end. Must not run on a
    // thread of this group.
    void stopAndJoin();
    // Accepts new threads again after stopAndJoin.
    void reopen();

    // True when the calling thread belongs to this group.
    bool isCurrentThreadMember() const;

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void reapFinishedLocked(std::list<Entry>& finished);

    mutable std::mutex m_mutex;
    std::list<Entry> m_threads;
    bool m_stopping = false;
};

} // namespace Tk3D::Net
