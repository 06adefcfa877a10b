// Building a scroll table from its description and the parts of its page's PSD scene.
#include <cmath>

#include "engine/core/NameCompare.h"
#include "engine/scene/Bounds.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/text/Format.h"
#include "engine/text/StructuredDataText.h"
#include "engine/ui/Button.h"
#include "engine/ui/ColumnGroups.h"
#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/UIObject.h"
#include "engine/ui/VScroller.h"

namespace Tk3D::UI {

namespace {

[[noreturn]] void refuseTable(const CStructuredDataText& in, const std::string& message)
{
    throw CStructuredDataText::exception(in, message);
}

std::string cellLayerName(const std::string& table, int32_t row, int32_t column)
{
    return formatString("Layers\\%s_%d_%d", table.c_str(), int(row), int(column));
}

// Moves a cell from wherever it stands into the rows container.
void moveIntoRows(JPictureSheet* cell, JGroup* rows)
{
    // Removal from the parent may drop the last other reference, so the cell is held until the
    // container has it.
    JPtr<JPictureSheet> keep(cell);
    if (auto* parent = dynamic_cast<JGroup*>(cell->getParent()))
        parent->removeChild(cell);
    rows->addChild(cell);
}

JPtr<JPictureSheet> cloneSheet(JPictureSheet* sheet)
{
    return JPtr<JPictureSheet>(static_cast<JPictureSheet*>(sheet->clone().get()));
}

} // namespace

// Follows the key order of the description, then builds from row 0 outwards: buttons first, then
// cells row by row, then colours taken from the finished cells. Later steps index the arrays
// filled by earlier ones, so the order matters.
void JScrollTable::read(CStructuredDataText& in, const JUIObject& page)
{
    invalidate();
    in.expectKey("columns");
    columns = in.readInt();
    if (columns < 1)
        refuseTable(in, "\"columns\" must be at least 1");

    // The width of the row-0 line button, unless columns give their own.
    int32_t defaultWidth = -1;
    JPtr<JButton> line0;
    if (page.findNamedControl(name() + "_line_0", line0) && line0->getRegion()) {
        CBoundingBoxf box;
        line0->getRegion()->computeBounds(box);
        // Rounded to whole units: a region from 12.2 to 211.9 gives a width of 200. Without a line
        // button or its region the default stays -1.
        defaultWidth = int32_t(std::lround(box.max.x - box.min.x));
    }
    columnWidths.assign(std::size_t(columns), defaultWidth);
    int32_t index = 0;
    while (in.readIntIf("column", index)) {
        if (index < 0 || index >= columns)
            refuseTable(in, formatString("Column %d lies outside the table's %d columns", int(index), int(columns)));
        in.expectKey("width");
        // A column named twice keeps the last width given.
        columnWidths[std::size_t(index)] = in.readInt();
    }

    std::vector<CColumnGroup> groups;
    if (in.state() == CStructuredDataText::kSection) {
        in.beginSection();
        const int32_t total = readColumnGroups(groups, in);
        in.endSection();
        if (total < 1 || total > columns)
            refuseTable(in,
                        formatString("The column groups hold %d columns; the table has %d", int(total), int(columns)));
        // The groups' total replaces the column count, and everything below is laid out with it.
        // With 6 columns declared and groups holding 4, the table has 4 columns and the last two
        // widths go unused.
        columns = total;
    }

    // Zeroed first, so a description without "rowOffset" gives a step of (0, 0) and not the one of
    // an earlier read.
    rowStep[0] = rowStep[1] = 0;
    if (in.state() == CStructuredDataText::kElement && equalsIgnoringCase(in.token(), "rowOffset")) {
        in.nextToken();
        if (in.state() == CStructuredDataText::kSection)
            in.readFloatGroup(rowStep, 2);
        else
            rowStep[1] = in.readFloat();
    }
    in.expectKey("visibleRows");
    visibleRows = in.readInt();
    if (visibleRows < 1)
        refuseTable(in, "\"visibleRows\" must be at least 1");

    upButton = nullptr;
    downButton = nullptr;
    page.findNamedControl(name() + "_up", upButton);
    page.findNamedControl(name() + "_down", downButton);

    // The rows container takes the place of the first cell's layer in the scene.
    JPtr<JPictureSheet> firstCell;
    page.getNamedControl(cellLayerName(name(), 0, 0), firstCell);
    JPtr<JGroup> rows = makeJ<JGroup>();
    // The container joins the first cell's own parent, so the cells' transforms keep their meaning
    // once they move into it. If that parent is no group, the table itself holds the container.
    if (auto* parent = dynamic_cast<JGroup*>(firstCell->getParent()))
        parent->addChild(rows.get());
    else
        addChild(rows.get());
    rowsContainer = rows.get();

    // Row 0's buttons: one per row, or one per cell.
    lineButtons.clear();
    cellButtons.clear();
    JPtr<JButton> lineButton;
    if (page.findNamedControl(formatString("%s_line_%d", name().c_str(), 0), lineButton)) {
        // A line button settles the mode: cell buttons are then not looked up, and cellButtons
        // stays empty. Slot 0 holds the page's button and the other slots are filled in the row
        // loop.
        lineButtons.assign(std::size_t(visibleRows), nullptr);
        lineButtons[0] = lineButton;
    } else {
        for (int32_t c = 0; c < columns; ++c) {
            JPtr<JButton> cellButton;
            if (!page.findNamedControl(formatString("%s_cell_%d_%d", name().c_str(), 0, int(c)), cellButton))
                continue;
            // Sized at the first button found, so an empty list means that row 0 has no cell
            // buttons at all. The layout is row-major: with 3 columns, row 2 column 1 is slot 7.
            if (cellButtons.empty())
                cellButtons.assign(std::size_t(visibleRows) * std::size_t(columns), nullptr);
            cellButtons[std::size_t(c)] = cellButton;
        }
        // Every column of row 0 is the model for the rows below, so a gap is refused as soon as
        // there is a second row; a single row may have gaps.
        if (!cellButtons.empty() && visibleRows > 1)
            for (int32_t c = 0; c < columns; ++c)
                if (!cellButtons[std::size_t(c)])
                    refuseTable(in, formatString("The rows of \"%s\" are copied, but column %d has no cell button",
                                                 name().c_str(), int(c)));
    }

    cells.clear();
    cells.reserve(std::size_t(visibleRows) * std::size_t(columns));
    for (int32_t r = 0; r < visibleRows; ++r) {
        // Measured from row 0 and not from the row above: with a step of (0, 18), row 3 is moved
        // by 54.
        const CMatrix shift = CMatrix::translation(float(r) * rowStep[0], float(r) * rowStep[1], 0);
        if (r > 0 && !lineButtons.empty())
            lineButtons[std::size_t(r)] = attachMovedCopy(lineButtons[0].get(), shift, this);
        if (r > 0 && !cellButtons.empty())
            for (int32_t c = 0; c < columns; ++c)
                cellButtons[std::size_t(r) * std::size_t(columns) + std::size_t(c)] =
                    attachMovedCopy(cellButtons[std::size_t(c)].get(), shift, this);

        CMatrix groupBase = CMatrix::identity();
        for (int32_t c = 0; c < columns; ++c) {
            JPtr<JPictureSheet> cell;
            // Rows 0 and 1 come from the page's layers; row 1 also serves as the colour sample
            // below. Later rows are cloned from row 0.
            if (r < 2) {
                const int32_t start = groups.empty() ? c : columnGroupStart(groups, c);
                JPtr<JPictureSheet> layer;
                page.getNamedControl(cellLayerName(name(), r, start), layer);
                // Only the first column of a group has a layer. Columns are visited in rising
                // order, so groupBase already holds that layer's transform when the group's other
                // columns are placed relative to it.
                if (groups.empty() || c == start) {
                    cell = layer;
                    groupBase = layer->getTransform();
                } else {
                    cell = cloneSheet(layer.get());
                    const CVector3f offset = columnGroupOffset(groups, c);
                    cell->setTransform(groupBase * CMatrix::translation(offset.x, offset.y, offset.z));
                }
            } else {
                // The cells of row 0 are already in the list at this point, so the column number
                // alone finds the model.
                JPictureSheet* model = cells[std::size_t(c)];
                cell = cloneSheet(model);
                cell->setTransform(model->getTransform() * shift);
            }
            // Every cell shows an image of its own, empty until the game writes the cell.
            if (auto* text = dynamic_cast<JTextSheet*>(cell.get()))
                JTextSheet::setText(text, "", false);
            moveIntoRows(cell.get(), rowsContainer);
            // The list holds plain pointers; the container's reference is what keeps the cell
            // alive. Pushing in row and column order gives the row-major layout that the rest of
            // the table indexes.
            cells.push_back(cell.get());
        }
    }

    // Colours: the sample row's text colour for the selected row, row 0's for the others.
    selectedColours.assign(std::size_t(columns), 0);
    normalColours.assign(std::size_t(columns), 0);
    colouredColumns.assign(std::size_t(columns), false);
    // With one visible row, row 0 is its own sample, and the selected and normal colours come out
    // the same.
    const std::size_t sampleRow = visibleRows > 1 ? 1 : 0;
    for (int32_t c = 0; c < columns; ++c) {
        JPictureSheet* sample = cells[sampleRow * std::size_t(columns) + std::size_t(c)];
        JPictureSheet* first = cells[std::size_t(c)];
        if (auto* text = dynamic_cast<JTextSheet*>(sample); text && text->textImage()) {
            auto* firstText = dynamic_cast<JTextSheet*>(first);
            if (!firstText || !firstText->textImage())
                refuseTable(in, formatString("Column %d of \"%s\" is a text in row 1 but not in row 0", int(c),
                                             name().c_str()));
            // Only columns marked here are recoloured by refresh(); picture columns keep their
            // look.
            colouredColumns[std::size_t(c)] = true;
            selectedColours[std::size_t(c)] = text->textImage()->color;
            normalColours[std::size_t(c)] = firstText->textImage()->color;
        } else {
            sample->setTransform(first->getTransform() * CMatrix::translation(rowStep[0], rowStep[1], 0));
        }
    }

    JPtr<JVScroller> candidate = makeJ<JVScroller>();
    // A scroller whose init fails is dropped, and update() then works without one.
    scroller = candidate->init(page, name()) ? candidate : nullptr;
    // Must come last: it calls refresh(), which needs the columns, the cells and the container.
    // With no texts yet, it hides every cell and puts the window at row 0.
    clear();
}

} // namespace Tk3D::UI
