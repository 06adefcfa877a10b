// Column groups of scroll tables: several columns laid out from the text layer of the group's
// first column. A group of kind Row holds n columns, column j of the group shifted by j times
// (x, y); a group of kind Grid holds n x m columns, n per row, column j shifted by
// ((j mod n) x, (j div n) y). Groups follow one another in column order.
//
//   { count 2 shift 100 0   count 2 3 shift { 50 20 } }   // 2 + 6 columns
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace Tk3D {
class CStructuredDataText;
}

namespace Tk3D::UI {

struct CColumnGroup {
    enum class Kind : int32_t { Row = 1, Grid = 2 };
    Kind kind = Kind::Row;
    int32_t n = 1;
    int32_t m = 1;
    float x = 0, y = 0;

    int64_t size() const { return kind == Kind::Grid ? int64_t(n) * m : n; }
};

// One item: "count" n [m] "shift" x y (x y bare or in a section). A second count is read when the
// token after n begins with a digit. Counts below 1 are refused with the reader's position.
CColumnGroup readColumnGroup(CStructuredDataText& in);
// Items up to the end of the current section, appended to `groups`; returns their columns in
// all. A total beyond 32 bits is refused with the reader's position.
int32_t readColumnGroups(std::vector<CColumnGroup>& groups, CStructuredDataText& in);
// The first column of the group holding `column`; -1 for a column beyond the last group.
int32_t columnGroupStart(const std::vector<CColumnGroup>& groups, int32_t column);
// The column's offset from the first column of its group (zero beyond the last group).
CVector3f columnGroupOffset(const std::vector<CColumnGroup>& groups, int32_t column);

} // namespace Tk3D::UI
