#include "game/world/Commentary.h"

#include <gtest/gtest.h>

#include <map>

namespace Tk3D {
namespace {

struct QueuedLine {
    int32_t duration = 0;
    std::string text;
};

// Adds `text` as the game does: a repeat restarts the oldest line, anything else is a new line.
void add(CMessageQueue<QueuedLine>& queue, const std::string& text, uint32_t now)
{
    if (!queue.restartIfRepeated(text, now))
        queue.push(QueuedLine{messageDuration(text.size()), text}, text, now);
}

TEST(Commentary, ALineStaysItsTimeAndFadesAtTheEnd)
{
    const std::string text(30, 'x');
    EXPECT_EQ(messageDuration(text.size()), 5000);
    EXPECT_EQ(messageDuration(0), 2000);

    const uint32_t t0 = 0xFFFFF000u; // the engine time wraps during the line
    const struct {
        uint32_t at; // since t0
        bool expired;
        std::optional<float> opacity;
    } cases[] = {
        {0, false, std::nullopt}, {2999, false, std::nullopt}, {3000, false, std::nullopt}, {3001, false, 0.9995f},
        {4000, false, 0.5f},      {5000, false, 0.0f},         {5001, true, std::nullopt},
    };
    for (const auto& c : cases) {
        CMessageQueue<QueuedLine> queue;
        add(queue, text, t0);
        const CMessageStep<QueuedLine> step = queue.step(t0 + c.at);
        EXPECT_EQ(step.expired.has_value(), c.expired) << c.at;
        EXPECT_EQ(queue.empty(), c.expired) << c.at;
        ASSERT_EQ(step.opacity.has_value(), c.opacity.has_value()) << c.at;
        if (c.opacity) {
            EXPECT_FLOAT_EQ(*step.opacity, *c.opacity) << c.at;
        }
    }
}

TEST(Commentary, LinesWaitTheirTurnAndRepeatsRestartTheOldest)
{
    CMessageQueue<QueuedLine> queue;
    add(queue, "first", 1000);       // 2500 ms
    add(queue, "second line", 1500); // 3100 ms
    add(queue, "third", 1600);
    ASSERT_EQ(queue.lines().size(), 3u);
    EXPECT_EQ(queue.lines().front().text, "third");
    EXPECT_EQ(queue.lines().back().text, "first");
    EXPECT_EQ(queue.startTime(), 1000u) << "only the first line of an empty queue starts the time";

    // The same text again adds nothing and gives the oldest line its full time.
    add(queue, "third", 2000);
    EXPECT_EQ(queue.lines().size(), 3u);
    EXPECT_EQ(queue.startTime(), 2000u);
    EXPECT_FALSE(queue.step(4500).expired);
    EXPECT_EQ(queue.step(4501).expired->text, "first");

    // The next oldest starts its own full time when the oldest goes.
    EXPECT_EQ(queue.startTime(), 4501u);
    EXPECT_FALSE(queue.step(4501 + 3100).expired);
    EXPECT_EQ(queue.step(4501 + 3101).expired->text, "second line");

    // A text other than the last one is a new line even when an older line shows it.
    add(queue, "second line", 9000);
    EXPECT_EQ(queue.lines().size(), 2u);

    // Clearing takes every line, front to back, and restarts the time.
    const std::deque<QueuedLine> cleared = queue.clear(9100);
    ASSERT_EQ(cleared.size(), 2u);
    EXPECT_EQ(cleared.front().text, "second line");
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.startTime(), 9100u);
    EXPECT_FALSE(queue.step(20000).expired) << "an empty queue does nothing";
    EXPECT_FALSE(queue.restartIfRepeated("second line", 9200)) << "nothing to restart in an empty queue";
}

// Every character 5 pixels wide.
class CFiveEach : public UI::ITextMeasurer {
public:
    std::vector<int32_t> characterWidths(const CTextContent&, const std::string& text) override
    {
        return std::vector<int32_t>(text.size(), 5);
    }
};

TEST(Commentary, TextsOfTheCallersKeys)
{
    const std::map<std::string, std::string> texts = {
        {"comm_foul", "Foul by %s!"},
        {"comm_lost", "%s lost the game"},
        {"comm_won", "%s won the game"},
        {"comm_thinking", "%s is thinking..."},
        {"comm_net_left", "%s has left the game"},
        {"comm_net_connecting", "Connecting..."},
        {"comm_net_waitstart", "Waiting for the game to start"},
        {"comm_net_connfailed", "Connection failed"},
        {"comm_extra", "%s and %s"},
        {"comm_number", "%d points"},
        {"comm_percent", "100%% sure"},
        {"comm_script", "%s pots the %s"},
    };
    const auto lookup = [&](const std::string& key) {
        const auto it = texts.find(key);
        return it == texts.end() ? key : it->second;
    };
    const struct {
        const char* key;
        std::vector<std::string> arguments;
        const char* shown;
    } cases[] = {
        {"foul", {"Anna"}, "Foul by Anna!"},
        {"lost", {"Anna"}, "Anna lost the game"},
        {"won", {"Bert"}, "Bert won the game"},
        {"thinking", {"Computer"}, "Computer is thinking..."},
        {"net_left", {"Bert"}, "Bert has left the game"},
        {"net_connecting", {}, "Connecting..."},
        {"net_waitstart", {}, "Waiting for the game to start"},
        {"net_connfailed", {}, "Connection failed"},
        {"script", {"Anna", "nine"}, "Anna pots the nine"},
        // Texts whose conversions do not match their callers' arguments show as they stand.
        {"extra", {"Anna"}, "%s and %s"},
        {"number", {"Anna"}, "%d points"},
        {"net_connecting", {"Anna"}, "Connecting..."},
        {"percent", {}, "100% sure"},
        {"percent", {"Anna"}, "100%% sure"},
        // A key without a text shows "comm_" and the key.
        {"missing", {"Anna"}, "comm_missing"},
    };
    CFiveEach measurer;
    const CTextContent font;
    for (const auto& c : cases) {
        EXPECT_EQ(messageText(c.key, c.arguments, lookup, 0, font, measurer), c.shown) << c.key;
        EXPECT_EQ(messageText(c.key, c.arguments, lookup, 1000, font, measurer), c.shown) << c.key << ": fits";
    }
}

TEST(Commentary, ALineTooWideCutsItsLongestArgumentsThenItself)
{
    CFiveEach measurer;
    const CTextContent font;
    const struct {
        const char* format;
        std::vector<std::string> arguments;
        int32_t width;
        const char* shown;
    } cases[] = {
        {"Foul by %s!", {"Anna"}, 65, "Foul by Anna!"},                    // 13 characters: fits exactly
        {"Foul by %s!", {"Annabelle Maria"}, 100, "Foul by Annabell...!"}, // 20 characters
        {"Foul by %s!", {"Anna Maria"}, 80, "Foul by Anna...!"},           // the blank before the cut goes
        {"Foul by %s!", {"Anna"}, 0, "Foul by Anna!"},                     // no width: no limit
        // The longest argument first, then the next longest.
        {"%s beats %s", {"Bert", "Annabelle Maria"}, 100, "Bert beats Annabe..."},
        {"%s beats %s", {"Bertram Karl", "Annabelle Maria"}, 75, "B... beats A..."},
        // Cutting the names is not enough, or there are none: the line itself is cut.
        {"%s beats %s", {"Bertram", "Annabelle"}, 50, "B... beats"},
        {"Waiting for the host to start", {}, 50, "Waiting fo"},
        {"%d points", {"Anna"}, 30, "%d poi"}, // a text that takes no name stays as it stands
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitMessage(c.format, c.arguments, c.width, font, measurer), c.shown) << c.format << " in " << c.width;
}

} // namespace
} // namespace Tk3D
