/*
 * Works out how long a commentary line stays, how it fades and what text fits its width.
 * fitMessage formats the line, measures it and shortens the arguments one by one, formatting again
 * after each cut, so the fixed words around a name stay whole until no argument can give more.
 */
#include "game/world/Commentary.h"

#include <algorithm>
#include <numeric>

#include "engine/text/CheckedFormat.h"

namespace Tk3D {

int32_t messageDuration(std::size_t length)
{
    // A line longer than any screen still gets a finite time.
    return (int32_t(std::min<std::size_t>(length, 1000000)) + 20) * 100;
}

// 1000 ms left gives 0.5; exactly 2000 still counts as before the fade.
std::optional<float> messageFade(int32_t remaining)
{
    if (remaining >= kMessageFadeMs)
        return std::nullopt;
    return float(remaining) * 0.0005f;
}

std::string formatMessage(const std::string& format, const std::vector<std::string>& arguments)
{
    std::vector<CFormatArg> args(arguments.begin(), arguments.end());
    return formatChecked(format, std::span<const CFormatArg>(args));
}

std::string fitMessage(const std::string& format, const std::vector<std::string>& arguments, int32_t width,
                       const CTextContent& font, UI::ITextMeasurer& measurer)
{
    const auto fits = [&](const std::string& text) {
        const std::vector<int32_t> widths = measurer.characterWidths(font, text);
        return std::accumulate(widths.begin(), widths.end(), int64_t(0)) <= width;
    };
    std::string text = formatMessage(format, arguments);
    if (width <= 0 || fits(text))
        return text;
    static constexpr std::string_view kCut = "...";
    // The longest argument first; of two as long, the earlier.
    std::vector<std::size_t> order(arguments.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return arguments[a].size() > arguments[b].size(); });
    std::vector<std::string> cut = arguments;
    for (const std::size_t i : order) {
        const std::string& whole = arguments[i];
        // keep runs from size - 1 down to 1: five characters try 4, 3, 2, 1, and an argument of
        // one character or none is left whole.
        for (std::size_t keep = whole.size(); keep-- > 1;) {
            std::string shorter = whole.substr(0, keep);
            // For nothing but spaces find_last_not_of gives npos, and npos + 1 is 0, so all is
            // erased; shorter prefixes would be blank too.
            shorter.erase(shorter.find_last_not_of(' ') + 1);
            if (shorter.empty())
                break;
            // Arguments handled earlier keep their last cut while this one is tried.
            cut[i] = shorter + std::string(kCut);
            text = formatMessage(format, cut);
            if (fits(text))
                return text;
        }
    }
    return UI::fitTextToWidth(text, width, font, measurer);
}

} // namespace Tk3D
