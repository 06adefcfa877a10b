// The help page: its lines ("line_0" .. "line_9" of "page_ingame_help") written when it shows,
// with the names of the keys bound at that moment. A page without some of the lines shows the
// others.
#include <string>
#include <vector>

#include "engine/sheets/TextSheet_win.h"
#include "game/input/ActionMap_win.h"
#include "game/menus/HelpLines.h"
#include "game/menus/MenuLookups_win.h"
#include "game/pool/World.h"

namespace Tk3D {

void JWorld::bindHelpPage()
{
    lookupPage("page_ingame_help")->onShow.hook(this, &JWorld::onShowHelpPage);
}

void JWorld::onShowHelpPage(JNode*)
{
    JPtr<UI::JUIObject> page = lookupPage("page_ingame_help");
    const std::vector<std::string> lines = helpLines(&getActionKeyNameOfCode);
    for (size_t i = 0; i < lines.size(); ++i) {
        JPtr<JTextSheet> line;
        if (page->findNamedControl("line_" + std::to_string(i), line))
            JTextSheet::setText(line.get(), lines[i], true);
    }
}

} // namespace Tk3D
