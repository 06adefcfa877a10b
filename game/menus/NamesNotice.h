// What a notice says of players by name (those who left, those who joined) in a box of a few
// lines: as many of the names as fit, in the order given, each line of names as full as its width
// allows, and how many more there are when not all of them fit. A name wider than a line shows
// cut, the cut marked "...". Portable.
//
//   const CNamesTexts left{getText("net_lost_player"), getText("net_lost_players"),
//                          getText("net_names_and"), getText("net_names_more")};
//   const std::string text = namesNotice(names, 0, left, CNamesBox{260, 3, font, measurer});
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/TextFit.h"

namespace Tk3D {

// The game's formats of such a notice.
struct CNamesTexts {
    std::string one;       // one player: "%s has left the game."
    std::string several;   // the list of several: "%s\rhave left the game."
    std::string namesAnd;  // the list but the last name, and the last: "%s and %s"
    std::string namesMore; // the names shown, and how many more: "%s and %d more"
};

// Lines of at most `width` pixels in `font`, at most `lines` of them.
struct CNamesBox {
    int32_t width = 0;
    size_t lines = 1;
    const CTextContent& font;
    UI::ITextMeasurer& measurer;
};

// The notice of `names` and of `unlisted` further players not named there; its lines end with
// CR. Empty without a name. A notice that cannot fit names its first player all the same.
std::string namesNotice(const std::vector<std::string>& names, size_t unlisted, const CNamesTexts& texts,
                        const CNamesBox& box);

} // namespace Tk3D
