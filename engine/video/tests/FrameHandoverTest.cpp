#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/video/FrameHandover.h"

namespace Tk3D {
namespace {

TEST(FrameHandover, OneSideAtATime)
{
    CFrameHandover frames;
    EXPECT_FALSE(frames.beginShow()); // nothing to show yet

    ASSERT_TRUE(frames.beginFill());
    EXPECT_FALSE(frames.beginFill()); // a second frame while filling is dropped
    EXPECT_FALSE(frames.beginShow()); // the main thread skips while the surface fills
    frames.endFill(true);
    EXPECT_EQ(frames.pendingFrames(), 1u);

    ASSERT_TRUE(frames.beginFill());
    frames.endFill(false); // a frame that could not be copied is not counted
    ASSERT_TRUE(frames.beginFill());
    frames.endFill(true); // the newer frame replaces the older one in the surface
    EXPECT_EQ(frames.pendingFrames(), 2u);

    ASSERT_TRUE(frames.beginShow());
    EXPECT_TRUE(frames.busy());
    EXPECT_FALSE(frames.beginFill()); // a frame arriving while the surface is shown is dropped
    frames.endShow();
    EXPECT_EQ(frames.pendingFrames(), 0u);
    EXPECT_FALSE(frames.busy());
    EXPECT_FALSE(frames.beginShow());
}

// A streaming thread fills a "surface" with numbered frames while the main thread shows it: the
// two never use it at once, every shown surface holds one whole frame, frames are shown in order,
// and the last frame filled is shown in the end.
TEST(FrameHandover, TwoThreads)
{
    constexpr int kFrames = 20000;
    constexpr size_t kPixels = 64;
    CFrameHandover frames;
    std::vector<int> surface(kPixels, -1);
    std::atomic<int> users{0};
    std::atomic<bool> overlap{false};
    std::atomic<int> filled{0}, dropped{0};
    std::atomic<bool> done{false};

    std::thread streaming([&] {
        for (int frame = 0; frame < kFrames; ++frame) {
            if (!frames.beginFill()) {
                ++dropped;
                continue;
            }
            if (users.fetch_add(1) != 0)
                overlap = true;
            for (int& pixel : surface)
                pixel = frame;
            users.fetch_sub(1);
            frames.endFill(true);
            ++filled;
        }
        done = true;
    });

    int shows = 0;
    int lastShown = -1;
    bool torn = false, backwards = false;
    for (;;) {
        const bool finished = done.load();
        if (frames.beginShow()) {
            if (users.fetch_add(1) != 0)
                overlap = true;
            const int frame = surface[0];
            for (const int pixel : surface)
                torn = torn || pixel != frame;
            backwards = backwards || frame <= lastShown;
            lastShown = frame;
            users.fetch_sub(1);
            frames.endShow();
            ++shows;
        } else if (finished) {
            break;
        }
    }
    streaming.join();

    EXPECT_FALSE(overlap);
    EXPECT_FALSE(torn);
    EXPECT_FALSE(backwards);
    EXPECT_EQ(filled + dropped, kFrames);
    EXPECT_GT(shows, 0);
    EXPECT_EQ(lastShown, surface[0]); // the newest content was shown last
    EXPECT_EQ(frames.pendingFrames(), 0u);
}

} // namespace
} // namespace Tk3D
