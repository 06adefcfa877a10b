// The typed lookups the menus bind through: pages by name from the page registry, controls by
// name from their page. Both compare names whatever their case and raise the user interface's
// lookup errors ("No such uiobject - ...", "Can't cast control ... to ...", ...) naming what is
// missing or mistyped.
//
//   JPtr<UI::JButton> play;
//   getPageControl("common_game_players", "play", play);
#pragma once

#include <string>

#include "engine/ui/UIObject.h"
#include "engine/ui/UIRoot.h"

namespace Tk3D {

// The registered page `name`.
JPtr<UI::JUIObject> lookupPage(const std::string& name);

// The control `control` of page `page`, converted to T.
template <class T>
void getPageControl(const std::string& page, const std::string& control, JPtr<T>& out)
{
    lookupPage(page)->getNamedControl(control, out);
}

} // namespace Tk3D
