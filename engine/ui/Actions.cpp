#include "engine/ui/Actions.h"

namespace Tk3D::UI {

// Each action holds itself while it runs: the navigation raises OnHide, and a handler there may
// release the page that owns the action.

void JUIObjectAction::goMenu(JNode*)
{
    JPtr<JUIObjectAction> keep(this);
    JUIObject::goMenu(target);
}

void JUIObjectAction::showModal(JNode*)
{
    JPtr<JUIObjectAction> keep(this);
    JUIObject::showModal(target);
}

void JUIObjectAction::switchModal(JNode*)
{
    JPtr<JUIObjectAction> keep(this);
    JUIObject::switchModal(target);
}

void JSimpleAction::modalReturn(JNode*)
{
    JPtr<JSimpleAction> keep(this);
    JUIObject::modalReturn();
}

} // namespace Tk3D::UI
