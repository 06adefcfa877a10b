// A limit on how often something that a peer can cause may happen: at most `perSecond` times in
// each one-second window; the rest are refused and counted, so that one line can sum them up
// later. The caller numbers the windows (for example its clock's milliseconds / 1000) and holds a
// lock where threads share one limit. Used for the error log's lines about peers and for the
// replies to session searches.
#pragma once

#include <cstdint>

namespace Tk3D {

class CPerSecondLimit {
public:
    explicit CPerSecondLimit(uint32_t perSecond) : m_perSecond(perSecond) {}

    struct Verdict {
        bool allowed = false;
        // Only with an allowed event: how many were refused in earlier windows and not yet told,
        // handed out once.
        uint64_t refusedBefore = 0;
        // Only with a refused event: it is the window's first refusal.
        bool firstRefusal = false;
    };
    // One event in window `second`. A window other than the current one starts afresh.
    Verdict admit(uint64_t second);
    // At window `second`, when the window of the last event has ended: how many were refused in
    // the windows before and not yet told, handed out once (0 while that window lasts). For a
    // summary written when a window ends rather than with the next allowed event.
    uint64_t takeRefusedBefore(uint64_t second);
    // Whether the last event fell in window `second`: otherwise the next one starts afresh, and a
    // caller that keeps one limit per peer may forget this one.
    bool counts(uint64_t second) const { return m_window == second; }

private:
    uint32_t m_perSecond;
    uint64_t m_window = 0;
    uint32_t m_allowed = 0; // in the current window
    uint64_t m_refused = 0; // in the current window
    uint64_t m_untold = 0;  // refused in earlier windows
};

} // namespace Tk3D
