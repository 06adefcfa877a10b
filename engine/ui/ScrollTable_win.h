// JScrollTable: rows of text cells seen through a window of `visibleRows` rows. The game writes
// cells, marks rows active and selects rows; the user scrolls with the up and down buttons, the
// wheel or the scroller, and selects active rows by clicking them. Texts wider than their column
// are cut to it; the full text is kept.
//
//   table->setCellText(row, 0, save.name);       // makes the row, and makes it active
//   table->onChangeSelected.hook(&menu, &CMenu::saveChosen);   // at the next update
//   table->onClickSelected.hook(&menu, &CMenu::loadSave);      // a click on the selected row
//
// The reader of the UI description fills the fields that describe the table (buttons, the row-0
// cells, row step, colours, widths) and ends with clear().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/Group.h"
#include "engine/ui/HandlerList.h"

namespace Tk3D {
class JTextSheet;
}

namespace Tk3D::UI {

class ITextMeasurer;
class JButton;
class JVScroller;

class JScrollTable : public JGroup {
public:
    // The text colour of coloured columns in inactive rows (ARGB): a mid grey.
    static constexpr uint32_t kInactiveColour = 0xFF808080;

    // Shows `text` in a cell, cut to the column's width, and keeps the whole text. A negative row
    // or a column outside the table is refused (false) and changes nothing.
    bool setCellText(int32_t row, int32_t column, const std::string& text);
    // The text index of the cell; grows the texts, row flags and cell rows to cover it and makes
    // the row active. The row and column must be valid (see setCellText).
    int32_t ensureCell(int32_t row, int32_t column);
    // No texts and no rows; no selection; the change is reported at the next update.
    void clear();
    // Selects a row (-1: none); reported by OnChangeSelected at the next update.
    void setSelectedRow(int32_t row);
    // Marks a row active or inactive, making the row flags reach it. A negative row is refused.
    bool setRowActive(int32_t row, bool active);
    // Places the window over the rows and shows, hides and colours the cells.
    void refresh();
    // Buttons, wheel, scroller, row clicks, then OnChangeSelected when the selection moved.
    void update() override;

    int32_t rowCount() const { return columns > 0 ? int32_t(texts.size()) / columns : 0; }
    const std::string& cellText(int32_t row, int32_t column) const;
    JTextSheet* cell(int32_t row, int32_t column) const;

    JPtr<JButton> upButton;
    JPtr<JButton> downButton;
    int32_t firstRow = 0;
    float rowStep[2] = {0, 0};
    std::vector<uint32_t> selectedColours;
    uint32_t inactiveColour = kInactiveColour;
    std::vector<uint32_t> normalColours;
    std::vector<bool> colouredColumns;
    std::vector<JTextSheet*> cells; // row-major; owned by the rows container
    std::vector<std::string> texts; // row-major
    std::vector<bool> rowActive;
    std::vector<int32_t> columnWidths;
    int32_t lastNotifiedRow = -1;
    JGroup* rowsContainer = nullptr;
    JPtr<JVScroller> scroller;
    int32_t visibleRows = 0;
    int32_t columns = 0;
    std::vector<JPtr<JButton>> lineButtons;
    std::vector<JPtr<JButton>> cellButtons;
    int32_t selectedRow = -1;
    int32_t selectedColumn = -1;
    bool clicked = false;
    ITextMeasurer* textMeasurer = nullptr; // null: GDI
    CHandlerList<JNode*> onClickSelected;  // argument: the table
    CHandlerList<JNode*> onChangeSelected; // argument: the table

private:
    bool validCell(int32_t row, int32_t column) const;
    void setCellColour(JTextSheet* sheet, uint32_t colour);
};

} // namespace Tk3D::UI
