// The frame-time window: the last six frame times, each cut to a quarter of a second, and the
// median, shortest and longest of them.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace Tk3D {

class CFrameTimeWindow {
public:
    static constexpr std::size_t kCapacity = 6;
    static constexpr double kLongestFrame = 0.25; // seconds

    // Adds the newest frame time (seconds), dropping the oldest when the window is full.
    void add(double seconds);

    std::size_t count() const { return m_count; }
    double frameTime() const { return m_median; } // seconds
    double shortest() const { return m_shortest; }
    double longest() const { return m_longest; }

    // "FPS Med: ..., Max: ..., Min: ..." for the debug statistics.
    std::string format() const;

private:
    std::array<double, kCapacity> m_entries{}; // newest first
    std::size_t m_count = 0;
    double m_median = 0;
    double m_shortest = 0;
    double m_longest = 0;
};

} // namespace Tk3D
