// The key page: the first fourteen actions with the controls they are bound to. Selecting a row
// starts a capture (every row greyed, the row asking for the new control); the frame's input ends
// it through the world's clearKeyCell and onKeyCaptured, which reach the page here.
#include "engine/text/TextTable.h"
#include "engine/ui/ScrollTable_win.h"
#include "game/input/ActionMap_win.h"
#include "game/input/Actions.h"
#include "game/pool/World.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D {

namespace {

constexpr int32_t kListedActions = 14;

void setAllRowsActive(UI::JScrollTable& table, bool active)
{
    for (int32_t row = 0; row < table.rowCount(); ++row)
        table.setRowActive(row, active);
}

class CKeyPageSink final : public IKeyCaptureSink {
public:
    explicit CKeyPageSink(JWorld& world) : m_world(world) {}

    void clearKeyCell(int32_t row) override
    {
        if (row >= 0 && m_world.device && m_world.device->keyTable)
            m_world.device->keyTable->setCellText(row, 1, std::string());
    }

    // A capture that ends while no row is selected leaves the devices in capture mode until the
    // game next takes the input for play.
    void onKeyCaptured() override
    {
        if (isActionMapMode())
            return;
        setInputCaptured(false);
        UI::JScrollTable* table = m_world.device ? m_world.device->keyTable.get() : nullptr;
        if (!table || table->selectedRow < 0)
            return;
        const int32_t row = table->selectedRow;
        setUpInputDevices(true);
        setAllRowsActive(*table, true);
        table->setCellText(row, 1, getActionControlName(row));
        table->setSelectedRow(-1);
    }

private:
    JWorld& m_world;
};

} // namespace

void JWorld::onShowKeyPage(JNode*)
{
    UI::JScrollTable* table = device ? device->keyTable.get() : nullptr;
    if (!table)
        return;
    table->clear();
    for (int32_t i = 0; i < kListedActions; ++i) {
        table->setCellText(i, 0, getActionName(i));
        table->setCellText(i, 1, getActionControlName(i));
    }
    table->setSelectedRow(-1);
}

void JWorld::onKeyRowSelect(JNode*)
{
    UI::JScrollTable* table = device ? device->keyTable.get() : nullptr;
    if (!table || !isActionMapMode() || table->selectedRow < 0)
        return;
    const int32_t row = table->selectedRow;
    if (!keyPage)
        keyPage = std::make_unique<CKeyPageSink>(*this);
    // The prompt first: writing a cell makes its row active, and every row is greyed.
    table->setCellText(row, 1, getText("mapkey"));
    setAllRowsActive(*table, false);
    setUpInputDevices(false);
    setInputCaptured(true);
    keyTableRow = row;
}

} // namespace Tk3D
