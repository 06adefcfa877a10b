// JPrevNextLine: a chooser among texts with a "previous" and a "next" button ("<name>_prev",
// "<name>_next", both optional) and the text sheet "layers\<name>" that shows the current text.
// The game fills `items`, sets `selected` and may clear `manageButtons` directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/Node.h"
#include "engine/ui/HandlerList.h"

namespace Tk3D {
class JTextSheet;
}

namespace Tk3D::UI {

class JButton;
class JUIObject;

class JPrevNextLine : public JNode {
public:
    // Takes the buttons and the text line of the chooser named `name` from `page`; a missing text
    // line throws JUIObject::exception.
    JPrevNextLine(const std::string& name, const JUIObject& page);

    // The buttons' clicks, their enabled states, the clamp to the items, the text, then
    // OnChangeSelected when the selection moved. An empty list hides the line and stands at -1.
    void update() override;

    JTextSheet* textLine = nullptr; // owned by the page
    JPtr<JButton> previousButton;
    JPtr<JButton> nextButton;
    bool manageButtons = true;
    int32_t previousSelection = 0;
    bool clicked = false; // a button changed the selection once; never cleared here
    std::vector<std::string> items;
    int32_t selected = 0;
    CHandlerList<JNode*> onChangeSelected; // argument: the chooser
};

} // namespace Tk3D::UI
