// The frame timer: seconds elapsed between two queries, not counting the time while stopped.
#pragma once

#include <cstdint>

namespace Tk3D {

class CFrameTimer {
public:
    // A tick source in nanoseconds; the default is the steady clock. Tests pass their own.
    using TickSource = int64_t (*)();
    explicit CFrameTimer(TickSource ticks = nullptr);

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    // Seconds of running time since the previous query (or since the first start).
    double elapsed();

private:
    int64_t now() const;

    TickSource m_ticks;
    bool m_running = false;
    int64_t m_mark = 0;    // tick of the last start or query while running
    int64_t m_pending = 0; // running time gathered before the last stop
};

} // namespace Tk3D
