// Waits in tests on the program's progress, never on a window of wall time. The limit only ends
// a wait that hangs: it is generous, so that a machine whose two cores are busy with other work
// still makes it, and a test that passes never waits for it.
//
//   ASSERT_TRUE(Testing::eventually([&] { return sync.waiting() == 1; }));
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace Tk3D::Testing {

constexpr std::chrono::seconds kHungWaitLimit{30};

// Looks at `condition` every millisecond until it holds (true) or `limit` has passed (false).
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::steady_clock::duration limit = kHungWaitLimit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace Tk3D::Testing
