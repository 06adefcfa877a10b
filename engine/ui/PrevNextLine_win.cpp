/*
 * Steps a selection through a list of texts with two buttons and shows the selected one. Each
 * update applies clicks, sets the buttons, clamps the selection and only then raises the change.
 */
#include "engine/ui/PrevNextLine_win.h"

#include "engine/sheets/TextSheet_win.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIObject.h"
#include "engine/ui/UIRoot.h"

namespace Tk3D::UI {

JPrevNextLine::JPrevNextLine(const std::string& name, const JUIObject& page)
{
    setName(name);
    invalidate();
    page.findNamedControl(name + "_prev", previousButton);
    page.findNamedControl(name + "_next", nextButton);
    JPtr<JTextSheet> line;
    page.getNamedControl("layers\\" + name, line);
    textLine = line.get();
}

void JPrevNextLine::update()
{
    JPtr<JPrevNextLine> keep(this);
    previousSelection = selected;
    const int32_t frame = uiFrameNumber();
    // Comparing frame numbers makes a click count only in its own frame.
    if (previousButton && previousButton->clickFrame == frame) {
        --selected;
        clicked = true;
    }
    if (nextButton && nextButton->clickFrame == frame) {
        ++selected;
        clicked = true;
    }
    const auto count = int32_t(items.size());
    if (manageButtons) {
        if (previousButton)
            previousButton->setEnabled(selected > 0);
        if (nextButton)
            nextButton->setEnabled(selected < count - 1);
    }
    if (selected < 0)
        selected = 0;
    // An empty list ends at -1, which hides the line below.
    if (selected >= count)
        selected = count - 1;
    if (textLine) {
        if (selected >= 0) {
            JTextSheet::setText(textLine, items[std::size_t(selected)], true);
            textLine->setVisible(true);
        } else {
            textLine->setVisible(false);
        }
    }
    // Compared after clamping, so a click past either end raises nothing.
    if (selected != previousSelection)
        onChangeSelected.raise(this);
}

} // namespace Tk3D::UI
