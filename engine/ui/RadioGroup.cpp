/*
 * Turns a page's buttons into a one-of-many choice. update() finds a click by comparing each
 * button's clickFrame with the current frame number, so the group must be updated in the frame of
 * the click. Every change goes through setSelected(), which swaps the markers and records the
 * previous selection before handlers run.
 */
#include "engine/ui/RadioGroup.h"

#include "engine/core/NameCompare.h"
#include "engine/text/StructuredDataText.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIObject.h"
#include "engine/ui/UIRoot.h"

namespace Tk3D::UI {

void JRadioGroup::read(CStructuredDataText& in, const JUIObject& page)
{
    items.clear();
    while (in.state() != CStructuredDataText::kNone) {
        const std::string name = in.getToken();
        CItem item;
        page.findNamedControl(name, item.button);
        if (page.findNamedControl(name + "_select", item.marker))
            item.marker->setVisible(false);
        // An item whose button was not found is still added, so indices follow the order of the
        // names in the description.
        items.push_back(std::move(item));
    }
}

void JRadioGroup::setSelected(int32_t index, bool notify)
{
    // Game code and saved settings pass indices: one that names no item leaves the group alone.
    if (index < -1 || index >= int32_t(items.size()))
        return;
    previousSelection = selected;
    if (index == selected)
        return;
    // The inner call finishes the change before the event: going from 1 to 3, a handler sees
    // previousSelection 1 and selected 3.
    if (notify) {
        setSelected(index, false);
        onChangeSelected.raise(this);
        return;
    }
    if (selected >= 0 && items[std::size_t(selected)].marker)
        items[std::size_t(selected)].marker->setVisible(false);
    selected = index;
    if (index >= 0 && items[std::size_t(index)].marker)
        items[std::size_t(index)].marker->setVisible(true);
}

void JRadioGroup::selectFirstEnabled(bool notify)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (isItemEnabled(int32_t(i))) {
            setSelected(int32_t(i), notify);
            return;
        }
}

int32_t JRadioGroup::itemNamed(const std::string& name) const
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].button && equalsIgnoringCase(items[i].button->getName(), name))
            return int32_t(i);
    return -1;
}

bool JRadioGroup::isItemEnabled(int32_t index) const
{
    if (index < 0 || index >= int32_t(items.size()) || !items[std::size_t(index)].button)
        return false;
    return items[std::size_t(index)].button->isEnabled();
}

void JRadioGroup::update()
{
    // A handler may release the group; this reference keeps it alive until the loop ends.
    JPtr<JRadioGroup> keep(this);
    previousSelection = selected;
    const int32_t frame = uiFrameNumber();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Held by value, because a handler may change the items during the loop.
        const JPtr<JButton> button = items[i].button;
        if (!button || button->clickFrame != frame)
            continue;
        previousSelection = selected;
        if (int32_t(i) != selected) {
            setSelected(int32_t(i), false);
            onChangeSelected.raise(this);
        }
    }
}

} // namespace Tk3D::UI
