// The action objects that a UI description hooks to events. Each ignores the event's argument.
//
//   auto action = makeJ<JUIObjectAction>("options");
//   page->actions.push_back(action);                               // the page owns its actions
//   button->onClick.hook(action.get(), &JUIObjectAction::showModal);
#pragma once

#include <string>

#include "engine/ui/UIObject.h"

namespace Tk3D::UI {

// Navigation to a named page.
class JUIObjectAction : public JUIObject::JAction {
public:
    explicit JUIObjectAction(std::string target) : target(std::move(target)) {}

    void goMenu(JNode*);
    void showModal(JNode*);
    void switchModal(JNode*);

    std::string target;
};

// Leaves the top modal page.
class JSimpleAction : public JUIObject::JAction {
public:
    void modalReturn(JNode*);
};

} // namespace Tk3D::UI
