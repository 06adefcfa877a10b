// A frame clock for tests: time moves only when the test or a sleep moves it; sleeps are recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "game/update/FrameClock.h"

namespace Tk3D::Testing {

class CFakeFrameClock final : public IFrameClock {
public:
    explicit CFakeFrameClock(uint32_t start = 0) : now(start) {}

    uint32_t milliseconds() override
    {
        ++readings;
        return now;
    }
    void sleep(uint32_t ms) override
    {
        sleeps.push_back(ms);
        now += ms;
    }
    void advance(uint32_t ms) { now += ms; }

    uint32_t now;
    int readings = 0;
    std::vector<uint32_t> sleeps;
};

} // namespace Tk3D::Testing
