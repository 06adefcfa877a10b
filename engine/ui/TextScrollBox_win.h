// JTextScrollBox: a window of `visibleLines` lines over a longer text, scrolled by the buttons
// "<name>_up" and "<name>_down" (held: one line at once, then one more each time 300 ms have
// passed), by the wheel over "<name>_area" and by the scroller "<name>_scroll" on
// "<name>_scroll_line". The lines are copies of the page's text layer "<name>", which is hidden;
// they sit in a group of their own that takes the layer's place and moves to scroll.
//
//   box->setText(rules);          // broken into lines of the box's width, shown from the top
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/Group.h"

namespace Tk3D {
class CStructuredDataText;
class JTextSheet;
} // namespace Tk3D

namespace Tk3D::UI {

class ITextMeasurer;
class JButton;
class JUIObject;
class JVScroller;

class JTextScrollBox : public JGroup {
public:
    static constexpr int32_t kRepeatDelay = 300; // milliseconds between steps of a held button

    // Takes the buttons, the template line and the scroller from `page` and reads "size" (two
    // integers: the width in pixels and the visible lines). Without "size" the width comes from
    // the area button's bounds and the visible lines from its height and the template's line
    // height; a box without either fails. Errors carry the reader's position.
    void read(CStructuredDataText& in, const JUIObject& page);

    // Breaks `text` into lines of the box's width in the template's font, makes one line node per
    // line and shows the window from the first line.
    void setText(const std::string& text);
    // The window placed and shown after a change of lines or of the first line.
    void refresh();
    // Children, held buttons, wheel, scroller, then the window.
    void update() override;

    JPtr<JButton> upButton;
    JPtr<JButton> downButton;
    JPtr<JButton> areaButton;
    int32_t width = 0;
    int32_t visibleLines = 0;
    int32_t firstLine = 0;
    float lineHeight = 0;
    std::vector<std::string> lines;
    bool repeating = false;
    uint32_t repeatTime = 0;
    JGroup* linesContainer = nullptr; // owned by the template line's parent
    JPtr<JTextSheet> templateLine;
    std::vector<JNode*> lineNodes; // owned by the lines container
    JPtr<JVScroller> scroller;
    ITextMeasurer* textMeasurer = nullptr; // null: GDI
};

} // namespace Tk3D::UI
