// The queue's lock and semaphore over standard primitives: the host's stand-in for the Windows
// critical section and semaphore.
#pragma once

#include <condition_variable>
#include <mutex>

#include "game/net/IncomingQueue.h"

namespace Tk3D {

class CStdQueueSync final : public IQueueSync {
public:
    // `capacity` free places to begin with, and at most.
    explicit CStdQueueSync(uint32_t capacity);

    void lock() override { m_lock.lock(); }
    void unlock() override { m_lock.unlock(); }
    bool acquirePlace() override;
    void releasePlaces(uint32_t count) override;
    void signalClosing() override;
    void reopen() override;
    uint32_t freePlaces() const override;
    bool closing() const override;
    uint32_t waiting() const override;

private:
    std::recursive_mutex m_lock;
    mutable std::mutex m_placesLock;
    std::condition_variable m_changed;
    uint32_t m_free;
    uint32_t m_capacity;
    uint32_t m_waiting = 0;
    bool m_closing = false;
};

} // namespace Tk3D
