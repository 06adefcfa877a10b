// JRadioGroup: buttons of a page of which one is selected; the selected item shows its marker
// "<button>_select". The group does not update its buttons (their own parents do); it reads
// their clicks.
//
//   group->setSelected(settings.table, false); // -1 or an item; anything else is ignored
//   group->onChangeSelected.hook(&menu, &CMenu::tableChosen);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/Node.h"
#include "engine/ui/HandlerList.h"

namespace Tk3D {
class CStructuredDataText;
}

namespace Tk3D::UI {

class JButton;
class JUIObject;

class JRadioGroup : public JNode {
public:
    struct CItem {
        JPtr<JButton> button; // may be null
        JPtr<JNode> marker;   // may be null
    };

    // Reads the body of the group's section: one button name per token, up to the section's end.
    // Empties the items first; found markers are hidden. A nested section is refused.
    void read(CStructuredDataText& in, const JUIObject& page);

    // Selects `index` (-1: none) and shows only its marker; with `notify`, raises
    // OnChangeSelected. Selecting the selected item does nothing; an index that is neither -1 nor
    // an item is ignored.
    void setSelected(int32_t index, bool notify);
    // Selects the first item whose button exists and is enabled; none such keeps the selection.
    void selectFirstEnabled(bool notify);
    // False for an index outside the items or an item without button; else the button's state.
    bool isItemEnabled(int32_t index) const;
    // The first item whose button is named `name` (whatever its case); -1 for none.
    int32_t itemNamed(const std::string& name) const;
    // A click on an item that is not selected selects it and raises OnChangeSelected.
    void update() override;

    int32_t previousSelection = -1;
    int32_t selected = -1;
    std::vector<CItem> items;
    CHandlerList<JNode*> onChangeSelected; // argument: the group
};

} // namespace Tk3D::UI
