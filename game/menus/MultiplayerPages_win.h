// The multiplayer pages' default session name: "net_sessname_default" formatted with `number`
// through the checked formatter (a text that does not take one integer is shown as it stands).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/menus/NamesNotice.h"

namespace Tk3D {

namespace UI {
class JUIObject;
}

std::string defaultSessionName(int32_t number);

// The page or pop-up registered as `name`, or null (no lookup error).
UI::JUIObject* registeredPage(const std::string& name);

// Hides the note that the other machine's players left the match (on the way back to the start
// menu).
void hidePartnerLeftNote();

// The room of a text laid out from its anchor (its first baseline's start, at `anchorX`,
// `anchorY`) in `box` (its layer's, in the same pixels): lines as wide as the box right of the
// anchor, and as many as fit from the first baseline down to the box's bottom.
CNamesBox namesBoxOf(const CTextContent& font, const CTextRect& box, float anchorX, float anchorY,
                     UI::ITextMeasurer& measurer);

// What a pop-up or note says of players by name in the game's words: the text of `oneKey` with
// the one name, or that of `severalKey` with the names that fit (namesNotice: "net_names_and"
// joins the last two, "net_names_more" counts those not shown, among them the `unlisted` further
// players).
std::string playersNotice(const char* oneKey, const char* severalKey, const std::vector<std::string>& names,
                          size_t unlisted, const CNamesBox& box);

} // namespace Tk3D
