/*
 * Shows part of a long text as a stack of cloned line sheets and scrolls it by moving the group
 * that holds them. Reading the description must come first, since it finds the template line,
 * creates that group and settles the width and line height that setting a text relies on. The
 * first visible line is the shared scroll position: the per-frame update gathers input into a new
 * value, limits it, and has the window placed again when it changed.
 */
#include "engine/ui/TextScrollBox_win.h"

#include <algorithm>
#include <cmath>

#include "engine/app/PointerInput.h"
#include "engine/core/Clock.h"
#include "engine/core/NameCompare.h"
#include "engine/scene/Bounds.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/text/Format.h"
#include "engine/text/StructuredDataText.h"
#include "engine/ui/Button.h"
#include "engine/ui/GdiTextMeasurer_win.h"
#include "engine/ui/UIObject.h"
#include "engine/ui/VScroller.h"

namespace Tk3D::UI {

namespace {

// Two integers, bare or in a section of their own.
void readIntPair(CStructuredDataText& in, int32_t (&out)[2])
{
    // Accepts both size 300 10 and size { 300 10 }; the state is saved because reading moves the
    // reader on.
    const bool inSection = in.state() == CStructuredDataText::kSection;
    if (inSection)
        in.beginSection();
    out[0] = in.readInt();
    out[1] = in.readInt();
    if (inSection)
        in.endSection();
}

} // namespace

void JTextScrollBox::read(CStructuredDataText& in, const JUIObject& page)
{
    invalidate();
    // The three buttons may stay null, so later code tests them before use; the template line is
    // used without a test right after its lookup.
    page.findNamedControl(name() + "_up", upButton);
    page.findNamedControl(name() + "_down", downButton);
    page.findNamedControl(name() + "_area", areaButton);
    page.getNamedControl(name(), templateLine);
    templateLine->setVisible(false);
    if (auto* parent = dynamic_cast<JGroup*>(templateLine->getParent())) {
        // The local JPtr holds the group until the parent has it; linesContainer is a plain
        // pointer afterwards. When the template's parent is no JGroup it stays null and setText
        // makes no line nodes.
        JPtr<JGroup> container = makeJ<JGroup>();
        parent->addChild(container.get());
        linesContainer = container.get();
    }
    ITextMeasurer& measurer = textMeasurer ? *textMeasurer : gdiTextMeasurer();
    lineHeight = templateLine->textImage() ? float(measurer.lineHeight(*templateLine->textImage())) : 0.0f;

    // Recognised only as the first entry of the body.
    if (in.state() == CStructuredDataText::kElement && equalsIgnoringCase(in.token(), "size")) {
        in.nextToken();
        int32_t size[2] = {0, 0};
        readIntPair(in, size);
        width = size[0];
        visibleLines = size[1];
    } else {
        if (!areaButton || !areaButton->getRegion())
            throw UI::exception(
                formatString("Can't determine size of text area for  \"%s\" textscrollbox control", name().c_str()));
        CBoundingBoxf box;
        areaButton->getRegion()->computeBounds(box);
        width = int32_t(std::lround(box.max.x - box.min.x));
        // A font whose lines are less than a pixel apart cannot measure the area in lines.
        const long step = std::lround(lineHeight);
        if (step < 1)
            throw CStructuredDataText::exception(in, formatString("The lines of \"%s\" are less than a pixel apart",
                                                                  name().c_str()));
        visibleLines = int32_t(long(std::floor(box.max.y - box.min.y)) / step);
    }
    // Kept only if init succeeds, so a null scroller means the box works without one.
    JPtr<JVScroller> candidate = makeJ<JVScroller>();
    if (candidate->init(page, name()))
        scroller = candidate;
}

void JTextScrollBox::setText(const std::string& text)
{
    // The old nodes leave the container before the list of plain pointers to them is cleared.
    for (JNode* node : lineNodes)
        if (linesContainer)
            linesContainer->removeChild(node);
    lineNodes.clear();
    lines.clear();
    firstLine = 0;
    if (templateLine && templateLine->textImage()) {
        ITextMeasurer& measurer = textMeasurer ? *textMeasurer : gdiTextMeasurer();
        lines = breakTextIntoLines(text, width, *templateLine->textImage(), measurer);
    }
    if (linesContainer) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Cloning the template gives the line its look; only the text and the position are
            // then replaced.
            JPtr<JTextSheet> line(static_cast<JTextSheet*>(templateLine->clone().get()));
            JTextSheet::setText(line.get(), lines[i], false);
            line->setTransform(CMatrix::translation(0, float(i) * lineHeight, 0));
            linesContainer->addChild(line.get());
            lineNodes.push_back(line.get());
        }
    }
    refresh();
}

void JTextScrollBox::refresh()
{
    if (linesContainer && templateLine)
        linesContainer->setTransform(templateLine->getTransform() *
                                     CMatrix::translation(0, -float(firstLine) * lineHeight, 0));
    for (std::size_t i = 0; i < lineNodes.size(); ++i) {
        const auto line = int64_t(i);
        // Lines outside the window are hidden whole, not clipped; the 64-bit sum cannot overflow.
        lineNodes[i]->setVisible(line >= firstLine && line < int64_t(firstLine) + visibleLines);
    }
}

void JTextScrollBox::update()
{
    // Holds a reference to the box for the whole call, in case something run by the children's
    // update releases the last other one.
    JPtr<JTextScrollBox> keep(this);
    JGroup::update();
    int32_t newFirst = firstLine;
    const uint32_t now = frameClock().time;
    auto hold = [&](int32_t step) {
        if (!repeating) {
            repeating = true;
            repeatTime = now;
            // A press steps at once and starts the timer. Pressed at 1000, the button steps again
            // in the first frame after 1300; the unsigned difference stays right when the clock
            // wraps around.
            newFirst += step;
        } else if (int32_t(now - repeatTime) > kRepeatDelay) {
            newFirst += step;
            repeatTime = now;
        }
    };
    if (upButton && upButton->pressedNow)
        hold(-1);
    else if (downButton && downButton->pressedNow)
        hold(1);
    else
        repeating = false;

    const auto total = int32_t(lines.size());
    // Worked out again on each update, so the buttons follow a new text without help from setText.
    const bool scrolls = total > visibleLines;
    if (upButton)
        upButton->setEnabled(scrolls);
    if (downButton)
        downButton->setEnabled(scrolls);
    const int32_t wheel = pointerInput().current.wheel;
    if (areaButton && areaButton->hovered && wheel != 0)
        newFirst -= wheel;
    // The outer max must come last: with 5 lines in a window of 10 the upper limit is -5, and the
    // result has to be 0. With 20 lines in a window of 6 the last position is 14.
    newFirst = std::max(std::min(newFirst, total - visibleLines), 0);
    const bool moved = scroller && scroller->update(newFirst, visibleLines, total);
    if (moved || newFirst != firstLine) {
        firstLine = newFirst;
        refresh();
    }
}

} // namespace Tk3D::UI
