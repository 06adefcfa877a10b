/*
 * Edits a text by single bytes and derives its blinking display, keeping no state of its own.
 */
#include "engine/ui/LineEdit.h"

namespace Tk3D::UI {

LineKey typeIntoLine(std::string& text, int32_t maxLength, uint8_t c)
{
    switch (c) {
    case 8:
        if (text.empty())
            return LineKey::Ignored;
        text.pop_back();
        return LineKey::Edited;
    case 13:
        return LineKey::Enter;
    case 27:
        return LineKey::Escape;
    default:
        break;
    }
    // A leading space is refused, as are control characters.
    if (c < 32 || (c == ' ' && text.empty()) || int64_t(text.size()) >= int64_t(maxLength))
        return LineKey::Ignored;
    // The length limit counts bytes; a `maxLength` of 0 or less refuses every character.
    text.push_back(char(c));
    return LineKey::Edited;
}

bool holdsNonSpace(const std::string& text)
{
    return text.find_first_not_of(' ') != std::string::npos;
}

std::string lineWithCursor(const std::string& text, uint32_t timeMs, int32_t period)
{
    const uint64_t p = period > 0 ? uint64_t(period) : 1;
    // With a period of 500, time 1300 gives 300 and no cursor, 1700 gives 700 and shows it.
    return uint64_t(timeMs) % (2 * p) > p ? text + "|" : text;
}

} // namespace Tk3D::UI
