/*
 * Runs a text field: typed bytes go one by one through typeIntoLine(), and the result is written
 * back to the shared text value or raised as a button click. The field registers as a dependant of
 * that value, so a text change clears the valid flag, and updateOkButton() recomputes the button
 * only then. validate() starts the watch and onInvalidate() ends it.
 */
#include "engine/ui/InputLine_win.h"

#include "engine/app/TypedCharacters.h"
#include "engine/core/Clock.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/ui/Button.h"
#include "engine/ui/LineEdit.h"
#include "engine/ui/UIObject.h"

namespace Tk3D::UI {

void writeStringValue(JAbstractValue<std::string>& value, const std::string& text)
{
    if (auto* constant = dynamic_cast<JValue<std::string>*>(&value))
        constant->setValue(text);
}

JInputLine::JInputLine() : CDependentObject(true), text(makeJ<JValue<std::string>>(std::string())) {}

JInputLine::~JInputLine()
{
    // The text value can outlive the field and must not keep a pointer to it.
    unwatchText();
}

void JInputLine::read(CStructuredDataText& in, const JUIObject& page)
{
    JSceneGraphObject::invalidate();
    int32_t period = cursorBlinkPeriod;
    // Read into a local, so a refused period leaves the field's own unchanged.
    if (in.readIntIf("cursorBlinkPeriod", period) && period <= 0)
        throw CStructuredDataText::exception(in, "\"cursorBlinkPeriod\" must be above 0");
    cursorBlinkPeriod = period;
    in.expectKey("maxLength");
    maxLength = in.readInt();
    std::string sheetName = name();
    in.readStringIf("textSheet", sheetName);
    JPtr<JTextSheet> sheet;
    page.getNamedControl(sheetName, sheet);
    textSheet = sheet.get();
    // Unlike the text sheet, a missing button is no error; it stays null and is checked before
    // each use.
    page.findNamedControl("ok", okButton);
    page.findNamedControl("cancel", cancelButton);
}

void JInputLine::unwatchText()
{
    if (m_watched)
        CDependentObject::removeDependant(m_watched->dependency(), this);
    m_watched = nullptr;
}

void JInputLine::watchText()
{
    // Ends the former watch first, so that the field is registered with one value at a time.
    unwatchText();
    if (text) {
        m_watched = text.get();
        CDependentObject::addDependant(m_watched->dependency(), this);
    }
    setValid(false);
}

void JInputLine::validate()
{
    JNode::validate();
    watchText();
}

void JInputLine::onInvalidate()
{
    unwatchText();
    JNode::onInvalidate();
}

void JInputLine::updateOkButton()
{
    if (isValid())
        return;
    // With no button or no text there is nothing to set, yet the state still counts as known.
    if (okButton && text)
        okButton->setEnabled(holdsNonSpace(text->getValue()));
    setValid(true);
}

void JInputLine::update()
{
    JPtr<JInputLine> keep(this); // a handler may drop the page
    validateIfChanged();
    // The text value may have been replaced since the last frame.
    if (text.get() != m_watched)
        watchText();
    if (!text)
        return;
    const std::string typed = typedCharacters();
    for (char ch : typed) {
        // Brings the button up to date before each byte: if "a" and Enter arrive in one frame,
        // Enter already finds "ok" enabled.
        updateOkButton();
        std::string edited = text->getValue();
        switch (typeIntoLine(edited, maxLength, uint8_t(ch))) {
        case LineKey::Edited:
            writeStringValue(*text, edited);
            onChangeText.raise(this);
            break;
        case LineKey::Enter:
            // The click handlers receive the input line, not the button, as their argument.
            if (okButton && okButton->isEnabled())
                okButton->onClick.raise(this);
            break;
        case LineKey::Escape:
            if (cancelButton && cancelButton->isEnabled())
                cancelButton->onClick.raise(this);
            break;
        case LineKey::Ignored:
            break;
        }
    }
    // Covers the last typed byte, and changes made elsewhere when nothing was typed.
    updateOkButton();
    JTextSheet::setText(textSheet, lineWithCursor(text->getValue(), frameClock().time, cursorBlinkPeriod), true);
}

} // namespace Tk3D::UI
