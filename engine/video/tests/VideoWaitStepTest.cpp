#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "engine/video/VideoWaitStep.h"

namespace Tk3D {
namespace {

class FakeEvents : public IVideoEventSource {
public:
    std::deque<long> codes;
    std::vector<uint32_t> timeouts;

    std::optional<long> nextEvent(uint32_t timeoutMs) override
    {
        timeouts.push_back(timeoutMs);
        if (codes.empty())
            return std::nullopt;
        const long code = codes.front();
        codes.pop_front();
        return code;
    }
};

// Keys held for a number of looks; every sleep is recorded instead of slept.
class FakeInput : public IVideoSkipInput {
public:
    bool message = false;
    int keyLooksDown = 0; // this many looks find a key down
    int looks = 0;
    std::vector<uint32_t> sleeps;

    bool endMessageWaiting() override { return message; }
    bool skipKeyDown() override
    {
        ++looks;
        if (keyLooksDown == 0)
            return false;
        --keyLooksDown;
        return true;
    }
    void sleep(uint32_t ms) override { sleeps.push_back(ms); }
};

TEST(VideoWaitStep, EndingEvents)
{
    const std::pair<long, bool> cases[] = {
        {kVideoEventComplete, true},       {kVideoEventUserAbort, true}, {kVideoEventErrorAbort, true},
        {0x0D /* clock changed */, false}, {0x0E /* paused */, false},   {0x53 /* preroll */, false},
    };
    for (const auto& [code, ends] : cases) {
        FakeEvents events;
        events.codes = {code};
        FakeInput input;
        EXPECT_EQ(waitVideoStep(&events, input, 40), ends) << code;
        EXPECT_EQ(events.timeouts, std::vector<uint32_t>{40});
        EXPECT_TRUE(input.sleeps.empty());
    }
}

TEST(VideoWaitStep, NothingHappensPlaybackGoesOn)
{
    FakeEvents events;
    FakeInput input;
    EXPECT_FALSE(waitVideoStep(&events, input, 7));
    EXPECT_EQ(events.timeouts, std::vector<uint32_t>{7});
    EXPECT_EQ(input.looks, 1);
}

TEST(VideoWaitStep, WithoutEventsPlaybackGoesOn)
{
    FakeInput input;
    input.message = true;
    input.keyLooksDown = 1;
    EXPECT_FALSE(waitVideoStep(nullptr, input, 40));
    EXPECT_EQ(input.looks, 0);
}

TEST(VideoWaitStep, FocusLostOrSystemKeyEnds)
{
    FakeEvents events;
    FakeInput input;
    input.message = true;
    EXPECT_TRUE(waitVideoStep(&events, input, 40));
    EXPECT_TRUE(input.sleeps.empty());
}

// A key down on the first look ends the step only once every key is up again, looked at every
// 10 ms; already up again on the second look, it ends at once.
TEST(VideoWaitStep, HeldKeyEndsOnlyOnceReleased)
{
    struct Case {
        int looksDown, looks, sleeps;
    };
    for (const Case c : {Case{1, 2, 0}, Case{2, 3, 1}, Case{5, 6, 4}}) {
        FakeEvents events;
        FakeInput input;
        input.keyLooksDown = c.looksDown;
        EXPECT_TRUE(waitVideoStep(&events, input, 40)) << c.looksDown;
        EXPECT_EQ(input.looks, c.looks) << c.looksDown;
        EXPECT_EQ(input.sleeps, std::vector<uint32_t>(static_cast<size_t>(c.sleeps), 10)) << c.looksDown;
        EXPECT_EQ(input.keyLooksDown, 0);
    }
}

} // namespace
} // namespace Tk3D
