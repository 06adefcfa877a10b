// JInputLine: the one-line text field of the menus. Each update takes the characters typed since
// the last frame (typedCharacters()), edits `text` by the rules of LineEdit.h, keeps the page's
// "ok" button enabled only while the text holds more than spaces, turns Enter and Escape into
// clicks of "ok" and "cancel", and shows the text with a blinking "|" in its text sheet.
//
//   line->onChangeText.hook(&menu, &CMenu::nameChanged);   // after each edit
//   writeStringValue(*line->text, profile.name);           // the game may set the text
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/DependentObject.h"
#include "engine/scene/Node.h"
#include "engine/scene/Value.h"
#include "engine/ui/HandlerList.h"

namespace Tk3D {
class CStructuredDataText;
class JTextSheet;
} // namespace Tk3D

namespace Tk3D::UI {

class JButton;
class JUIObject;

class JInputLine : public JNode, public CDependentObject {
public:
    static constexpr int32_t kDefaultBlinkPeriod = 500;

    // An empty text; the ok button's state counts as known until the text is watched.
    JInputLine();
    ~JInputLine() override;

    // Reads "cursorBlinkPeriod" (milliseconds, above 0), "maxLength" (required) and "textSheet"
    // (default: the line's own name) in this order, and takes the text sheet and the buttons
    // "ok" and "cancel" (both optional) from `page`. Errors carry the reader's position.
    void read(CStructuredDataText& in, const JUIObject& page);

    // Starts watching the text: a change of it makes the ok button's state stale.
    void validate() override;
    void onInvalidate() override;
    // The typed characters, the ok button, then the shown text.
    void update() override;
    // Enables the ok button exactly when the text holds more than spaces, once per text change.
    void updateOkButton();

    using JSceneGraphObject::invalidate;

    int32_t cursorBlinkPeriod = kDefaultBlinkPeriod; // milliseconds, above 0
    int32_t maxLength = 0;
    JTextSheet* textSheet = nullptr; // not owned: a part of the page's scene
    JPtr<JAbstractValue<std::string>> text;
    JPtr<JButton> okButton;
    JPtr<JButton> cancelButton;
    CHandlerList<JNode*> onChangeText; // argument: the input line

private:
    void watchText();
    void unwatchText();
    JAbstractValue<std::string>* m_watched = nullptr;
};

// Sets a string value object; one made elsewhere that cannot be set is left alone.
void writeStringValue(JAbstractValue<std::string>& value, const std::string& text);

} // namespace Tk3D::UI
