/*
 * Opens the statistics page for a game type, keeps its table in the world's device members and
 * lends that table to the rules through an adapter.
 */
#include "game/world/StatsPage_win.h"

#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/UIRoot.h"
#include "game/world/MenuRules.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D {

namespace {

// The rules' score table over the statistics page's table.
class CStatsScoreTable : public IScoreTable {
public:
    void setCellText(int row, int column, const std::string& text) override { table->setCellText(row, column, text); }
    void setSelectedRow(int row) override { table->setSelectedRow(row); }

    UI::JScrollTable* table = nullptr;
};

} // namespace

void showStatsPage(JWorld& world, const std::string& gameType)
{
    const std::string name = statsPageName(gameType);
    UI::JUIObject::goMenu(name);
    JPtr<UI::JUIObject> page;
    UI::getUIObject(name, page);
    page->getNamedControl("curPlayer", worldDevice(world).statsTable);
}

IScoreTable* statsScoreTable(JWorld& world)
{
    if (!world.device || !world.device->statsTable)
        return nullptr;
    // One adapter serves all calls and is pointed at the current table each time. It holds a plain
    // pointer, so callers should fetch it again after the table is released or replaced.
    static CStatsScoreTable adapter;
    adapter.table = world.device->statsTable.get();
    return &adapter;
}

void releaseStatsTable(JWorld& world)
{
    if (world.device)
        world.device->statsTable.reset();
}

} // namespace Tk3D
