// The multiplayer pages' default session name: "net_sessname_default" formatted with `number`
// through the checked formatter (a text that does not take one integer is shown as it stands).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// What a pop-up or note says of players who left: the text of `oneKey` with the one name, or that
// of `severalKey` with the names listed ("net_names_and" joins the last two, commas the rest;
// a line break follows every kNamesPerLine-th name).
constexpr size_t kNamesPerLine = 3;
std::string playersLeftText(const char* oneKey, const char* severalKey, const std::vector<std::string>& names);

} // namespace Tk3D
