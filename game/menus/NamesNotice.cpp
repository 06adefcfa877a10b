#include "game/menus/NamesNotice.h"

#include <algorithm>
#include <numeric>

#include "engine/text/CheckedFormat.h"

namespace Tk3D {

namespace {

constexpr std::string_view kCut = "...";

int64_t widthOf(const std::string& text, const CNamesBox& box)
{
    const std::vector<int32_t> widths = box.measurer.characterWidths(box.font, text);
    return std::accumulate(widths.begin(), widths.end(), int64_t(0));
}

// The width of the last line of `text` (after its last CR).
int64_t lastLineWidth(const std::string& text, const CNamesBox& box)
{
    const size_t start = text.find_last_of('\r');
    return widthOf(start == std::string::npos ? text : text.substr(start + 1), box);
}

// The name as a list shows it: whole when it fits `room` pixels with the comma after it, else cut.
std::string shownName(const std::string& name, int64_t room, const CNamesBox& box)
{
    if (box.width <= 0 || widthOf(name + ",", box) <= room)
        return name;
    const int64_t left = room - widthOf(std::string(kCut) + ",", box);
    std::string cut = left > 0 ? UI::fitTextToWidth(name, int32_t(left), box.font, box.measurer) : std::string();
    cut.erase(cut.find_last_not_of(' ') + 1);
    return cut + std::string(kCut);
}

} // namespace

std::string namesNotice(const std::vector<std::string>& names, size_t unlisted, const CNamesTexts& texts,
                        const CNamesBox& box)
{
    if (names.empty())
        return {};
    const size_t total = names.size() + unlisted;
    // The notice with the first `shown` names: each name on the line of those before it while it
    // fits there with the comma after it; the first name in at most `firstRoom` pixels.
    auto notice = [&](size_t shown, int64_t firstRoom) {
        if (total == 1)
            return formatChecked(texts.one, {shownName(names.front(), firstRoom, box)});
        const bool all = shown == total;
        std::string list;
        size_t lines = 1;
        // A list longer than the box stops there: such a notice does not fit whatever follows.
        for (size_t i = 0; i < (all ? shown - 1 : shown) && lines <= box.lines; ++i) {
            const std::string name = shownName(names[i], i == 0 ? firstRoom : box.width, box);
            if (list.empty()) {
                list = name;
            } else if (box.width <= 0 || lastLineWidth(list + ", " + name + ",", box) <= box.width) {
                list += ", " + name;
            } else {
                list += ",\r" + name;
                ++lines;
            }
        }
        const std::string named = all ? formatChecked(texts.namesAnd, {list, shownName(names[shown - 1], box.width, box)})
                                      : formatChecked(texts.namesMore, {list, int64_t(total - shown)});
        return formatChecked(texts.several, {named});
    };
    // Its lines as the box holds them (a line still too wide breaks at a space).
    auto fitted = [&](size_t shown, std::string& text, int64_t firstRoom) {
        const std::vector<std::string> lines =
            UI::breakTextIntoLines(notice(shown, firstRoom), box.width, box.font, box.measurer);
        if (lines.size() > box.lines)
            return false;
        text.clear();
        for (const std::string& line : lines)
            text += (text.empty() ? "" : "\r") + line;
        return true;
    };
    std::string text;
    if (unlisted == 0 && fitted(names.size(), text, box.width))
        return text;
    // The most names before "and so many more" that the box holds; the first at least.
    if (fitted(1, text, box.width)) {
        for (size_t shown = 2; shown <= names.size() && shown < total; ++shown) {
            std::string more;
            if (!fitted(shown, more, box.width))
                break;
            text = std::move(more);
        }
        return text;
    }
    // A first name that leaves the notice's words no room shows cut as far as they need (when
    // their words alone are too wide, whole).
    if (!fitted(1, text, 0))
        return notice(1, box.width);
    int64_t fits = 0, tooWide = box.width;
    while (tooWide - fits > 1) {
        const int64_t room = (fits + tooWide) / 2;
        std::string cut;
        if (fitted(1, cut, room)) {
            fits = room;
            text = std::move(cut);
        } else {
            tooWide = room;
        }
    }
    return text;
}

} // namespace Tk3D
