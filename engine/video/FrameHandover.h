// Hands video frames from the streaming thread, which fills the renderer's surface, to the main
// thread, which shows it. Both sides mark the surface busy while they use it, under one lock that
// neither holds while copying pixels; a side that finds it busy skips its turn.
#pragma once

#include <cstdint>
#include <mutex>

namespace Tk3D {

class CFrameHandover {
public:
    // Streaming thread: true when the surface may be filled now (it is then busy); false while the
    // main thread shows it, and the frame is dropped.
    bool beginFill();
    // Streaming thread: the fill is over; a filled frame is counted as pending.
    void endFill(bool filled);

    // Main thread: true when frames are pending and nobody fills the surface (it is then busy);
    // the caller shows the surface and calls endShow.
    bool beginShow();
    // Main thread: the surface has been shown; the pending count starts again at 0.
    void endShow();

    uint32_t pendingFrames() const;
    bool busy() const;

private:
    mutable std::mutex m_lock;
    bool m_busy = false;
    uint32_t m_pendingFrames = 0;
};

} // namespace Tk3D
