/*
 * Lets the user pick one of a row of integer values by dragging. read() takes the controls and the
 * spacing, validate() lays out one button per value, and update() turns the hovered button's index
 * into the value while any button of the row is captured. The copies live from one validation to
 * the next invalidation.
 */
#include "engine/ui/ScrollBar.h"

#include <algorithm>

#include "engine/text/Format.h"
#include "engine/text/StructuredDataText.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIObject.h"

namespace Tk3D::UI {

int readIntValue(JAbstractValue<int>& value)
{
    return value.getValue();
}

void writeIntValue(JAbstractValue<int>& value, int v)
{
    if (auto* constant = dynamic_cast<JValue<int>*>(&value))
        constant->setValue(v);
}

// The bar starts with a settable value of 0, since update() reads the value without a null test.
JScrollBar::JScrollBar() : value(makeJ<JValue<int>>(0)) {}

JScrollBar::~JScrollBar()
{
    dropStepButtons();
}

void JScrollBar::read(CStructuredDataText& in, const JUIObject& page)
{
    invalidate();
    in.expectKey("barStep");
    in.readFloatGroup(step, 2);
    std::string baseName = name();
    in.readStringIf("baseButton", baseName);
    page.getNamedControl(baseName, baseButton);
    baseIndex = 0;
    in.readIntIf("baseValue", baseIndex);
    std::string lightName = name() + "_light";
    in.readStringIf("light", lightName);
    page.getNamedControl(lightName, light);
    // Without a number of values the row has no end: the key is required.
    int32_t size = 0;
    if (!in.readIntIf("valueSize", size))
        throw CStructuredDataText::exception(in, "Scroll bar \"" + name() + "\" needs \"valueSize\"");
    if (size < 1)
        throw CStructuredDataText::exception(in, "\"valueSize\" must be at least 1");
    // This check has to wait until here, because "baseValue" is read before the number of values
    // is known.
    if (baseIndex < 0 || baseIndex >= size)
        throw CStructuredDataText::exception(in, "\"baseValue\" must be one of the scroll bar's values");
    lastIndex = size - 1;
}

void JScrollBar::validate()
{
    JGroup::validate();
    if (!baseButton || !stepButtons.empty())
        return;
    stepButtons.resize(std::size_t(lastIndex) + 1);
    // With baseIndex 1, lastIndex 4 and a step of (20, 0), index 0 is moved by -20 and index 4 by
    // 60; index 1 is the base button itself.
    for (int32_t i = 0; i <= lastIndex; ++i) {
        const float steps = float(i - baseIndex);
        stepButtons[std::size_t(i)] =
            i == baseIndex
                ? baseButton
                : attachMovedCopy(baseButton.get(), CMatrix::translation(steps * step[0], steps * step[1], 0), this);
    }
}

void JScrollBar::onInvalidate()
{
    dropStepButtons();
    JGroup::onInvalidate();
}

void JScrollBar::dropStepButtons()
{
    for (const JPtr<JButton>& button : stepButtons)
        if (button && button != baseButton)
            detachMovedCopy(button.get(), this);
    stepButtons.clear();
}

void JScrollBar::update()
{
    JPtr<JScrollBar> keep(this);
    JGroup::update();
    validateIfChanged();
    int v = readIntValue(*value);
    dragging = false;
    int candidate = v;
    for (std::size_t i = 0; i < stepButtons.size(); ++i) {
        JPtr<JButton> button = stepButtons[i];
        if (!button)
            continue;
        // Only buttons whose parent is the bar are updated here; a base button placed elsewhere is
        // left to its own parent.
        if (button->getParent() == this)
            button->update();
        dragging = dragging || button->captured;
        // Where regions overlap, the highest hovered index wins; with none hovered the candidate
        // stays the current value.
        if (button->hovered)
            candidate = int(i);
    }
    if (dragging && candidate != v) {
        v = std::clamp(candidate, 0, lastIndex);
        // Written before the event, so that handlers read the new value.
        writeIntValue(*value, v);
        onChangeValue.raise(this);
    }
    if (light)
        light->setTransform(CMatrix::translation(float(v - baseIndex) * step[0], float(v - baseIndex) * step[1], 0));
}

} // namespace Tk3D::UI
