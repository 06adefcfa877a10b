// The help page's lines: the localised texts "help_1" .. "help_10", each a format given the names
// of the keys bound now to the actions it speaks of, so that the page follows a change of keys.
//
//   for (const std::string& line : helpLines([](uint32_t code) { return keyNameOf(code); })) ...
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tk3D {

constexpr int32_t kHelpLineCount = 10;

// The lines in order; `keyName` names the control bound to an action's application code ("" when
// unbound, which shows as "-").
std::vector<std::string> helpLines(const std::function<std::string(uint32_t code)>& keyName);

} // namespace Tk3D
