/*
 * Keeps a table's texts, row flags and cell sheets as arrays indexed by row, and shows a window of
 * them by moving the container of all cells. Writing grows the arrays, but only refresh() places
 * the window and sets visibility and colours, so it has to run after cells or flags are written.
 * update() gathers scrolling and clicks into one refresh, then reports a selection that differs
 * from the last one reported.
 */
#include "engine/ui/ScrollTable_win.h"

#include <algorithm>
#include <limits>

#include "engine/app/PointerInput.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/ui/Button.h"
#include "engine/ui/GdiTextMeasurer_win.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/VScroller.h"

namespace Tk3D::UI {

namespace {
// cellText() returns a reference, so its empty answer needs a string that outlives the call.
const std::string kNoText;
} // namespace

// With 4 columns the limit is row 536870910, whose last index, 2147483643, still fits. The column
// count is tested first, so the division never meets zero.
bool JScrollTable::validCell(int32_t row, int32_t column) const
{
    // Rows past the last whole row of int32 indices would overflow the text index.
    return columns > 0 && row >= 0 && column >= 0 && column < columns &&
           row < std::numeric_limits<int32_t>::max() / columns;
}

const std::string& JScrollTable::cellText(int32_t row, int32_t column) const
{
    if (!validCell(row, column) || std::size_t(row) * std::size_t(columns) + std::size_t(column) >= texts.size())
        return kNoText;
    return texts[std::size_t(row) * std::size_t(columns) + std::size_t(column)];
}

JTextSheet* JScrollTable::cell(int32_t row, int32_t column) const
{
    // Meaningless for a negative row or column, but it is used only after validCell() has accepted
    // both.
    const std::size_t index = std::size_t(row) * std::size_t(columns) + std::size_t(column);
    return validCell(row, column) && index < cells.size() ? dynamic_cast<JTextSheet*>(cells[index]) : nullptr;
}

int32_t JScrollTable::ensureCell(int32_t row, int32_t column)
{
    const std::size_t width = std::size_t(columns);
    const std::size_t index = std::size_t(row) * width + std::size_t(column);
    if (texts.size() <= index)
        texts.resize((std::size_t(row) + 1) * width);
    if (rowActive.size() <= std::size_t(row))
        rowActive.resize(std::size_t(row) + 1, false);
    rowActive[std::size_t(row)] = true;
    // New rows of cells are copies of the first row, each moved down by the row step.
    while (cells.size() >= width && cells.size() / width < texts.size() / width) {
        // Row 0 must exist as the model, otherwise no cells are made. With 5 rows of cells and
        // texts for 7, this makes rows 5 and 6.
        const std::size_t newRow = cells.size() / width;
        const CMatrix shift = CMatrix::translation(float(newRow) * rowStep[0], float(newRow) * rowStep[1], 0);
        for (std::size_t c = 0; c < width; ++c) {
            JPictureSheet* source = cells[c];
            auto* parent = source ? dynamic_cast<JGroup*>(source->getParent()) : nullptr;
            if (!parent) {
                // A placeholder keeps the row-major positions right and lets the loop reach its
                // end.
                cells.push_back(nullptr);
                continue;
            }
            JPtr<JPictureSheet> copy(static_cast<JPictureSheet*>(source->clone().get()));
            if (auto* text = dynamic_cast<JTextSheet*>(copy.get()))
                JTextSheet::setText(text, "", false); // an image of its own
            parent->addChild(copy.get());
            copy->setTransform(source->getTransform() * shift);
            cells.push_back(copy.get());
        }
    }
    return int32_t(index);
}

bool JScrollTable::setCellText(int32_t row, int32_t column, const std::string& text)
{
    if (!validCell(row, column))
        return false;
    const int32_t index = ensureCell(row, column);
    // Stored whole before any cutting, and also for a picture cell, which has no sheet to show it.
    texts[std::size_t(index)] = text;
    JTextSheet* sheet = cell(row, column);
    if (!sheet || !sheet->textImage())
        return true;
    const int32_t width = std::size_t(column) < columnWidths.size() ? columnWidths[std::size_t(column)] : 0;
    ITextMeasurer& measurer = textMeasurer ? *textMeasurer : gdiTextMeasurer();
    // Every cell shows an image of its own (the reader gives it one): a cell that shows the text
    // already keeps its picture, so that a table written again with the same rows draws no glyph
    // again.
    JTextSheet::setText(sheet, fitTextToWidth(text, width, *sheet->textImage(), measurer), true);
    return true;
}

void JScrollTable::clear()
{
    texts.clear();
    rowActive.clear();
    // lastNotifiedRow is left alone, so the next update() reports the lost selection only if a row
    // had been reported before.
    selectedRow = -1;
    clicked = false;
    refresh();
}

void JScrollTable::setSelectedRow(int32_t row)
{
    // The row is not checked against the table, and the window does not scroll to it. Changing the
    // selection and setting it back before the next update raises no event.
    selectedRow = row;
    refresh();
}

bool JScrollTable::setRowActive(int32_t row, bool active)
{
    if (row < 0 || (columns > 0 && row >= std::numeric_limits<int32_t>::max() / columns))
        return false;
    // Only the flags grow: a row without texts does not count in rowCount(), so its flag may be
    // set before its cells are written.
    if (rowActive.size() <= std::size_t(row))
        rowActive.resize(std::size_t(row) + 1, false);
    rowActive[std::size_t(row)] = active;
    return true;
}

void JScrollTable::setCellColour(JTextSheet* sheet, uint32_t colour)
{
    JTextSheetImage* image = sheet->textImage();
    // An unchanged colour returns early, since each invalidation costs a redraw of the text.
    if (!image || image->color == colour)
        return;
    image->color = colour;
    image->invalidate(); // its glyphs are drawn again
}

void JScrollTable::refresh()
{
    const int32_t rows = rowCount();
    // The last full window comes first, then zero for tables shorter than the window: 10 rows seen
    // through 4 turn a firstRow of 8 into 6, while 3 rows give -1 and then 0.
    if (rows < firstRow + visibleRows)
        firstRow = rows - visibleRows;
    if (firstRow < 0)
        firstRow = 0;
    if (rowsContainer)
        rowsContainer->setTransform(
            CMatrix::translation(-float(firstRow) * rowStep[0], -float(firstRow) * rowStep[1], 0));
    if (columns <= 0)
        return;
    const int32_t cellRows = int32_t(cells.size()) / columns;
    // There can be more rows of cells than rows of texts, as the reader builds the whole window in
    // advance; cells past the last text row are hidden.
    const int32_t end = std::min(firstRow + visibleRows, rows);
    for (int32_t r = 0; r < cellRows; ++r) {
        const bool shown = r >= firstRow && r < end;
        const bool active = std::size_t(r) < rowActive.size() && rowActive[std::size_t(r)];
        for (int32_t c = 0; c < columns; ++c) {
            JPictureSheet* picture = cells[std::size_t(r * columns + c)];
            if (!picture)
                continue;
            picture->setVisible(shown);
            auto* sheet = dynamic_cast<JTextSheet*>(picture);
            // Hidden cells keep their old colour; they get the right one when a later refresh
            // brings them into the window.
            if (!sheet || !shown || std::size_t(c) >= colouredColumns.size() || !colouredColumns[std::size_t(c)])
                continue;
            // Inactive takes precedence over selected, so a selected row that is inactive is still
            // drawn in this colour.
            uint32_t colour = inactiveColour;
            if (active) {
                const std::vector<uint32_t>& colours = r == selectedRow ? selectedColours : normalColours;
                if (std::size_t(c) >= colours.size())
                    continue;
                colour = colours[std::size_t(c)];
            }
            setCellColour(sheet, colour);
        }
    }
}

void JScrollTable::update()
{
    // Handlers raised below may release the table; this reference keeps it alive to the end.
    JPtr<JScrollTable> keep(this);
    JGroup::update();
    const int32_t frame = uiFrameNumber();
    const int32_t rows = rowCount();
    int32_t newFirst = firstRow;
    if (upButton) {
        if (upButton->clickFrame == frame)
            newFirst -= 1;
        // Tested against the position after this frame's click, so the arrow is disabled as soon
        // as the top is reached.
        upButton->setEnabled(newFirst > 0);
    }
    if (downButton) {
        if (downButton->clickFrame == frame)
            newFirst += 1;
        downButton->setEnabled(newFirst < rows - visibleRows);
    }
    const int32_t wheel = pointerInput().current.wheel;
    if (wheel != 0) {
        const std::vector<JPtr<JButton>>& hits = lineButtons.empty() ? cellButtons : lineButtons;
        const bool over = std::any_of(hits.begin(), hits.end(), [](const JPtr<JButton>& b) { return b && b->hovered; });
        // A positive wheel value moves towards the first row, and the wheel counts only while the
        // mouse is over one of the row buttons.
        if (over)
            newFirst -= wheel;
    }
    newFirst = std::max(std::min(newFirst, rows - visibleRows), 0);
    bool changed = newFirst != firstRow;
    firstRow = newFirst;
    if (scroller)
        changed = scroller->update(firstRow, visibleRows, rows) || changed;

    // Row clicks. The copies of the first row's buttons are updated here every frame, so that a
    // press on them always ends; their clicks count only while nothing else moved the rows.
    const bool perLine = !lineButtons.empty();
    const int32_t perRow = perLine ? 1 : columns;
    for (int32_t r = 0; r < visibleRows; ++r) {
        for (int32_t i = 0; i < perRow; ++i) {
            const std::size_t index = std::size_t(r) * std::size_t(perRow) + std::size_t(i);
            const std::vector<JPtr<JButton>>& buttons = perLine ? lineButtons : cellButtons;
            if (index >= buttons.size() || !buttons[index])
                continue;
            JPtr<JButton> button = buttons[index];
            if (r > 0 && button->getParent() == this)
                button->update();
            // Once the window has moved, r + firstRow no longer names the row the user saw under
            // the mouse. A click that selects a row also sets changed, so at most one new row is
            // selected per frame.
            if (changed || button->clickFrame != frame)
                continue;
            // Buttons belong to window positions, not to table rows: position 2 with firstRow 5 is
            // row 7.
            const int32_t row = r + firstRow;
            if (row >= rows || std::size_t(row) >= rowActive.size() || !rowActive[std::size_t(row)])
                continue;
            if (row == selectedRow) {
                onClickSelected.raise(this);
                continue;
            }
            selectedRow = row;
            if (!perLine)
                selectedColumn = i;
            clicked = true;
            changed = true;
        }
    }
    // Before the event, so that handlers find the cells already showing the new selection.
    if (changed)
        refresh();
    if (selectedRow != lastNotifiedRow) {
        onChangeSelected.raise(this);
        // Taken after the handlers, so a row selected by a handler counts as reported and raises
        // no second event.
        lastNotifiedRow = selectedRow;
    }
}

} // namespace Tk3D::UI
