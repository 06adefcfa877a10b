/*
 * Keeps the newest frame times in a shifted array and recomputes the median and extremes on every
 * add, so the getters and the text only read stored results. format() divides by them, so its
 * figures are finite only after a nonzero time was added.
 */
#include "engine/app/FrameTimes.h"

#include <algorithm>
#include <cstdio>

namespace Tk3D {

void CFrameTimeWindow::add(double seconds)
{
    seconds = std::min(seconds, kLongestFrame);
    // With six held, kept is 5 and the shift overwrites the oldest.
    const std::size_t kept = std::min(m_count, kCapacity - 1);
    std::copy_backward(m_entries.begin(), m_entries.begin() + kept, m_entries.begin() + kept + 1);
    m_entries[0] = seconds;
    m_count = kept + 1;

    // Insertion sort of a copy: at most six entries.
    std::array<double, kCapacity> sorted{};
    for (std::size_t i = 0; i < m_count; ++i) {
        std::size_t j = i;
        for (; j > 0 && sorted[j - 1] > m_entries[i]; --j)
            sorted[j] = sorted[j - 1];
        sorted[j] = m_entries[i];
    }
    const std::size_t middle = m_count / 2;
    // Four entries average sorted[1] and sorted[2]; five take sorted[2].
    m_median = (m_count % 2) ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    m_shortest = sorted[0];
    m_longest = sorted[m_count - 1];
}

std::string CFrameTimeWindow::format() const
{
    char text[160];
    // Rates invert times: the shortest frame gives the maximum.
    std::snprintf(text, sizeof text, "FPS Med: %.1f (time %.1f), Max: %.1f, Min: %.1f", 1.0 / m_median,
                  1000.0 * m_median, 1.0 / m_shortest, 1.0 / m_longest);
    return text;
}

} // namespace Tk3D
