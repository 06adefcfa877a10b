// JScrollBar: a row of equally spaced values. The base button shows the pictures; every other
// value gets an invisible copy of it, moved by `step` per index, and dragging over the row picks
// the value under the mouse. The light node stands at the current value.
//
//   bar->value->setValue(3);                     // moves the light at the next update, no event
//   bar->onChangeValue.hook(&menu, &CMenu::volumeChanged); // raised by dragging only
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/Group.h"
#include "engine/scene/Value.h"
#include "engine/ui/HandlerList.h"

namespace Tk3D {
class CStructuredDataText;
}

namespace Tk3D::UI {

class JButton;
class JUIObject;

class JScrollBar : public JGroup {
public:
    JScrollBar();
    ~JScrollBar() override;

    // Reads the keys "barStep" (two numbers), "baseButton", "baseValue", "light" and "valueSize",
    // in this order, taking the controls from `page`. "valueSize" is required and at least 1;
    // "baseValue" must be one of the values. Errors carry the reader's position.
    void read(CStructuredDataText& in, const JUIObject& page);

    // Makes the copies of the base button, one per value other than the base index.
    void validate() override;
    // Drops the copies, so that the next validate makes them again.
    void onInvalidate() override;
    // Children, the copies, the drag, then the light.
    void update() override;

    int32_t lastIndex = 0;
    int32_t baseIndex = 0;
    float step[2] = {0, 0};
    JPtr<JButton> baseButton;
    JPtr<JNode> light;
    JPtr<JAbstractValue<int>> value;
    std::vector<JPtr<JButton>> stepButtons;
    bool dragging = false;
    CHandlerList<JNode*> onChangeValue; // argument: the scroll bar

private:
    void dropStepButtons();
};

// Reads the value of an integer value object (its cache made current first).
int readIntValue(JAbstractValue<int>& value);
// Sets an integer value object; one made elsewhere that cannot be set is left alone.
void writeIntValue(JAbstractValue<int>& value, int v);

} // namespace Tk3D::UI
