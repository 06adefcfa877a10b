// The rules of the commentary lines written over the view during play: the text of a key, how long
// a line stays, when it fades, and the queue in which lines wait their turn.
//
// Lines stack upwards: a new line enters at the front of the queue, the oldest sits at the back and
// is the only one whose time runs. It stays `messageDuration` of its text's length after it became
// the oldest, fades during its last kMessageFadeMs, then goes, and the next oldest starts its full
// time. Adding the text of the most recent line again while lines are queued adds nothing and
// gives the oldest line its full time again.
//
//   CMessageQueue<MyLine> queue;
//   if (!queue.restartIfRepeated(text, now))
//       queue.push(MyLine{messageDuration(text.size()), ...}, text, now);
//   ...each frame: CMessageStep<MyLine> s = queue.step(now);  // s.expired / s.opacity
//
// Times are the engine's frame time in milliseconds (wrapping 32-bit values). Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/sheets/TextTypes.h"
#include "engine/ui/TextFit.h"

namespace Tk3D {

// The last part of a line's time, during which its opacity falls linearly from 1 to 0.
constexpr int32_t kMessageFadeMs = 2000;

// How long a line of `length` characters stays once it is the oldest: (length + 20) x 100 ms.
int32_t messageDuration(std::size_t length);

// The line's opacity with `remaining` ms of its time left: remaining x 0.0005 during the fade,
// none (the line is left as it is) before it.
std::optional<float> messageFade(int32_t remaining);

// The text shown for `key` with its caller's arguments: the localised text "comm_" + key (as
// `lookup` gives it; a missing text is the key "comm_" + key itself), its conversions filled with
// the arguments when they ask for exactly that many texts, else shown as it stands; fitted to
// `width` pixels in `font` (fitMessage).
template <class Lookup>
std::string messageText(const std::string& key, const std::vector<std::string>& arguments, Lookup&& lookup,
                        int32_t width, const CTextContent& font, UI::ITextMeasurer& measurer);
std::string formatMessage(const std::string& format, const std::vector<std::string>& arguments);

// formatMessage's text no wider than `width` pixels in `font` (0 or less: no limit). A line that is
// too wide cuts its longest argument (a player's name, say), marking the cut with "...", as far as
// that makes it fit, then the next longest; a line still too wide is cut at the width.
std::string fitMessage(const std::string& format, const std::vector<std::string>& arguments, int32_t width,
                       const CTextContent& font, UI::ITextMeasurer& measurer);

// What one frame did to the queue.
template <class Line>
struct CMessageStep {
    // The oldest line, taken off the queue because its time was up (the caller removes its node).
    std::optional<Line> expired;
    // The oldest line's opacity during its fade.
    std::optional<float> opacity;
};

// `Line` is a record with a 32-bit `duration` in milliseconds.
template <class Line>
class CMessageQueue {
public:
    // Newest at the front, oldest at the back.
    const std::deque<Line>& lines() const { return m_lines; }
    bool empty() const { return m_lines.empty(); }
    uint32_t startTime() const { return m_startTime; }
    const std::string& lastText() const { return m_lastText; }

    // With lines queued and `text` equal to the last text: restarts the oldest line's time and
    // answers true (nothing is to be added). Otherwise false.
    bool restartIfRepeated(const std::string& text, uint32_t now)
    {
        if (m_lines.empty() || text != m_lastText)
            return false;
        m_startTime = now;
        return true;
    }

    // Puts `line` at the front; the first line of an empty queue starts its time now.
    void push(Line line, std::string text, uint32_t now)
    {
        if (m_lines.empty())
            m_startTime = now;
        m_lastText = std::move(text);
        m_lines.push_front(std::move(line));
    }

    // Examines the oldest line: past its duration it leaves the queue and the next one starts its
    // time now; within its last kMessageFadeMs its opacity is given.
    CMessageStep<Line> step(uint32_t now)
    {
        CMessageStep<Line> result;
        if (m_lines.empty())
            return result;
        const int64_t elapsed = int32_t(now - m_startTime);
        const int32_t duration = m_lines.back().duration;
        if (elapsed > duration) {
            result.expired = std::move(m_lines.back());
            m_lines.pop_back();
            m_startTime = now;
            return result;
        }
        result.opacity = messageFade(int32_t(duration - elapsed));
        return result;
    }

    // Takes every line off the queue (front to back) and restarts the time.
    std::deque<Line> clear(uint32_t now)
    {
        m_startTime = now;
        return std::exchange(m_lines, {});
    }

private:
    std::deque<Line> m_lines;
    uint32_t m_startTime = 0;
    std::string m_lastText;
};

template <class Lookup>
std::string messageText(const std::string& key, const std::vector<std::string>& arguments, Lookup&& lookup,
                        int32_t width, const CTextContent& font, UI::ITextMeasurer& measurer)
{
    return fitMessage(lookup("comm_" + key), arguments, width, font, measurer);
}

} // namespace Tk3D
