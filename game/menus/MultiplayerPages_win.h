// The multiplayer pages' default session name: "net_sessname_default" formatted with `number`
// through the checked formatter (a text that does not take one integer is shown as it stands).
#pragma once

#include <cstdint>
#include <string>

namespace Tk3D {

std::string defaultSessionName(int32_t number);

} // namespace Tk3D
