// JUIObject: a page of the user interface. A page is a group whose children are drawn and updated
// as any group's; it knows its named controls, its keyboard shortcuts, the action objects hooked
// to its events and the pages linked to it, and it raises OnShow and OnHide.
//
//   JPtr<JButton> play;
//   page->getNamedControl("play", play);            // throws JUIObject::exception when absent
//   play->onClick.hook(&menu, &CMenu::startGame);
//   JUIObject::showModal("options");                // pages by name, see UIRoot.h
//
// Navigation (goMenu, showModal, modalReturn, switchModal) and the page registry live in UIRoot.h.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/NameCompare.h"
#include "engine/scene/Group.h"
#include "engine/ui/HandlerList.h"

namespace Tk3D {
class CStructuredDataText;
}

namespace Tk3D::UI {

class JButton;

// The errors of the user interface's lookups.
class exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JUIObject : public JGroup {
public:
    class exception : public UI::exception {
    public:
        using UI::exception::exception;
    };

    // The base of the receivers that a UI description hooks to events; the page owns them.
    class JAction : public JClass {
    public:
        ~JAction() override = 0;
    };

    // Empty, never updated, pickable (pick mask all bits set).
    JUIObject();
    // Leaves the page registry and the modal stack.
    ~JUIObject() override;

    // One frame: OnShow after a frame without update, modal focus, shortcuts, then the children.
    void update() override;
    // Draws the children as a group does, after validating them when they wait (see setChanged).
    void render(bool soundFlag, IRenderContext* context) override;
    // Validating a hidden page (not visible, or not the current page of its submenu) validates
    // the page alone: its children, with the textures of their layers, wait until the page is
    // first updated or drawn. A shown page validates its whole subtree as any group.
    void setChanged(bool changed) override;
    // A changed page decides again at its next validation whether its children wait.
    void onInvalidate() override;
    // True while the children of this hidden page wait to be validated.
    bool childrenWaitForShow() const { return m_childrenWaiting; }
    // Drops the child's entries from this page's controls and from the page registry when they
    // name this very child, then detaches it as a group does.
    void detachChild(JNode* child) override;
    // Reads the page's body from a UI description (UIDescription.h): entries up to the end of the
    // current section or of the text. A page without name then lends its controls to `parent`
    // (where their names are free).
    virtual void readBody(JUIObject* parent, CStructuredDataText& in);

    // The named control, converted to T. Throws JUIObject::exception when the name is absent, its
    // entry null, or the control is no T.
    template <class T>
    void getNamedControl(const std::string& name, JPtr<T>& out) const;
    // The same for optional parts: an absent name or a null entry gives false and leaves `out`
    // alone; a control of another class throws.
    template <class T>
    bool findNamedControl(const std::string& name, JPtr<T>& out) const;

    // The pages linked by name, resolved on the first call (an unknown name throws UI::exception).
    const std::vector<JPtr<JUIObject>>& getLinkedPages();

    // Navigation by registered page name; unknown names throw UI::exception.
    // Every submenu above the page makes the branch holding it current (applied at its update).
    static void goMenu(const std::string& name);
    // Shows the page, makes it pickable and pushes it on the modal stack (twice when shown twice).
    static void showModal(const std::string& name);
    // Hides the topmost modal page and takes it off the stack; with no modal page open, posts
    // the quit message (exit code 0).
    static void modalReturn();
    // modalReturn, then showModal.
    static void switchModal(const std::string& name);

    // Hides a visible node: a page raises OnHide, becomes unpickable and hides its linked pages;
    // then the children of a group, in order.
    static void hideTree(JNode* node);

    void fireOnShow(JNode* arg) { onShow.raise(arg); }
    void fireOnHide(JNode* arg) { onHide.raise(arg); }

    std::map<int8_t, JButton*> shortcuts;              // typed character to button (not owned)
    std::vector<JPtr<JAction>> actions;                // receivers of this page's hooks
    int32_t lastUpdateFrame = -2;                      // engine frame of the last update
    std::vector<std::string> linkNames;                // unresolved linked pages
    std::map<std::string, JNode*, CNameLess> controls; // named controls that are not pages (not owned)
    std::vector<JPtr<JUIObject>> linkedPages;
    CHandlerList<JNode*> onShow; // argument: the page
    CHandlerList<JNode*> onHide; // argument: null

    // The event handler of pages: the children from last to first, as a group's. A hidden page
    // whose children wait has never been drawn, so nothing of it can be hit; a page shown since
    // the last frame validates its children first.
    int handleEvent();

private:
    bool isHiddenPage();
    void validateWaitingChildren();
    void runShortcuts();
    static void hideChildren(JGroup* group);
    [[noreturn]] static void throwControlError(const char* format, const std::string& name,
                                               const std::type_info* type = nullptr);

    bool m_childrenWaiting = false; // hidden when validated: the children are still changed
};

template <class T>
void JUIObject::getNamedControl(const std::string& name, JPtr<T>& out) const
{
    auto it = controls.find(name);
    if (it == controls.end())
        throwControlError("No such control - \"%s\"", name);
    if (!it->second)
        throwControlError("Control \"%s\" is NULL", name);
    T* control = dynamic_cast<T*>(it->second);
    if (!control)
        throwControlError("Can't cast control \"%s\" to \"%s\"", name, &typeid(T));
    out = control;
}

template <class T>
bool JUIObject::findNamedControl(const std::string& name, JPtr<T>& out) const
{
    auto it = controls.find(name);
    if (it == controls.end() || !it->second)
        return false;
    T* control = dynamic_cast<T*>(it->second);
    if (!control)
        throwControlError("Can't cast object \"%s\" to \"%s\"", name, &typeid(T));
    out = control;
    return true;
}

} // namespace Tk3D::UI
