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
    std::vector<std::string> cut = arguments;
    std::vector<bool> done(cut.size(), false);
    for (;;) {
        // The longest argument not yet cut as far as it goes.
        std::size_t longest = cut.size();
        for (std::size_t i = 0; i < cut.size(); ++i)
            if (!done[i] && (longest == cut.size() || cut[i].size() > cut[longest].size()))
                longest = i;
        if (longest == cut.size())
            break;
        done[longest] = true;
        const std::string whole = arguments[longest];
        for (std::size_t keep = whole.size(); keep-- > 1;) {
            std::string shorter = whole.substr(0, keep);
            shorter.erase(shorter.find_last_not_of(' ') + 1);
            if (shorter.empty())
                break;
            cut[longest] = shorter + std::string(kCut);
            text = formatMessage(format, cut);
            if (fits(text))
                return text;
        }
    }
    return UI::fitTextToWidth(text, width, font, measurer);
}

} // namespace Tk3D
