// JScrollTable: rows of text cells seen through a window of `visibleRows` rows. The game writes
// cells, marks rows active and selects rows; the user scrolls with the up and down buttons, the
// wheel or the scroller, and selects active rows by clicking them. Texts wider than their column
// are cut to it; the full text is kept.
//
//   table->setCellText(row, 0, save.name);       // makes the row, and makes it active
//   table->onChangeSelected.hook(&menu, &CMenu::saveChosen);   // at the next update
//   table->onClickSelected.hook(&menu, &CMenu::loadSave);      // a click on the selected row
//
// read() builds the table from its description and the page's PSD parts: the row-0 buttons (one
// "<name>_line_0" per row, or "<name>_cell_0_<c>" per cell) copied for every visible row, the text
// layers "Layers\<name>_<r>_<c>" of rows 0 and 1 (copied for later rows, and for the columns of
// column groups), the colours of the sample row, the arrows and the scroller; it ends with clear().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/Group.h"
#include "engine/ui/HandlerList.h"

namespace Tk3D {
class CStructuredDataText;
class JPictureSheet;
class JTextSheet;
} // namespace Tk3D

namespace Tk3D::UI {

class ITextMeasurer;
class JButton;
class JUIObject;
class JVScroller;

class JScrollTable : public JGroup {
public:
    // The text colour of coloured columns in inactive rows (ARGB): a mid grey.
    static constexpr uint32_t kInactiveColour = 0xFF808080;

    // Reads "columns", "column" i "width" w (repeatable), a section of column groups
    // (ColumnGroups.h), "rowOffset" (one float: (0, f); or two in a section) and "visibleRows",
    // in this order, and builds the rows from `page`. A description breaking the table's limits
    // (no rows or columns, a column outside the table, groups of more columns than "columns", a
    // row-0 cell button missing where rows are copied, a sample text cell whose row-0 cell is no
    // text) fails with the reader's position.
    void read(CStructuredDataText& in, const JUIObject& page);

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
    // The text sheet of a cell; null for a picture cell or a cell outside the table.
    JTextSheet* cell(int32_t row, int32_t column) const;

    JPtr<JButton> upButton;
    JPtr<JButton> downButton;
    int32_t firstRow = 0;
    float rowStep[2] = {0, 0};
    std::vector<uint32_t> selectedColours;
    uint32_t inactiveColour = kInactiveColour;
    std::vector<uint32_t> normalColours;
    std::vector<bool> colouredColumns;
    std::vector<JPictureSheet*> cells; // row-major; owned by the rows container
    std::vector<std::string> texts;    // row-major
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
