// The threads of one owner, all joined when the owner stops. A thread that has run its body waits
// a moment for the next one (kIdleWait) before it ends, so that connections that come and go
// reuse threads rather than each making two anew: a new thread costs its stack, which the
// platform clears (about a megabyte under Wine). A thread that has ended is joined when the next
// one starts, so a long session does not pile up finished threads.
// Portable (standard threads only).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace Tk3D::Net {

class CThreadGroup {
public:
    // How long a thread of the group that has run its body waits for another before it ends.
    static constexpr std::chrono::milliseconds kIdleWait{5000};

    CThreadGroup() = default;
    CThreadGroup(const CThreadGroup&) = delete;
    CThreadGroup& operator=(const CThreadGroup&) = delete;
    ~CThreadGroup() { stopAndJoin(); }

    // Runs `body` on a thread of the group: one that waits for a body, else a new one. Returns
    // false, and runs nothing, once stopAndJoin has begun and until reopen.
    bool start(std::function<void()> body);

    // Refuses new threads, then waits for every thread of the group to end. Must not run on a
    // thread of this group.
    void stopAndJoin();
    // Accepts new threads again after stopAndJoin.
    void reopen();

    // True when the calling thread belongs to this group.
    bool isCurrentThreadMember() const;

    // The threads of the group that wait for a body now (tests).
    size_t waitingThreads() const;

private:
    struct Worker {
        std::thread thread;
        std::function<void()> body; // the next body to run; empty while none waits
        bool idle = false;          // it waits for a body
        bool done = false;          // it has ended (or is ending) and is to be joined
        std::condition_variable wake;
    };
    void run(Worker& worker);
    void reapFinishedLocked(std::list<Worker>& finished);

    mutable std::mutex m_mutex;
    std::list<Worker> m_workers; // a worker's thread holds its node, which moves only by splicing
    bool m_stopping = false;
};

} // namespace Tk3D::Net
