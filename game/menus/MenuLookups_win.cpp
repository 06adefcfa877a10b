/*
 * Turns the registry's out-parameter page lookup into a returned pointer.
 */
#include "game/menus/MenuLookups_win.h"

namespace Tk3D {

JPtr<UI::JUIObject> lookupPage(const std::string& name)
{
    JPtr<UI::JUIObject> page;
    UI::getUIObject(name, page);
    return page;
}

} // namespace Tk3D
