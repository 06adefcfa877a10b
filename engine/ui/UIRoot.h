// The loaded user interface: the root and the submenus, the registry of named pages, the modal
// stack, the frame's input state, the page lookups and the navigation between pages.
//
//   JPtr<JUIRoot> root = JUIRoot::create(description); // replaces the whole UI
//   JUIObject::goMenu("main");                         // switches every submenu above "main"
//   JUIObject::showModal("options");                   // only "options" takes input now
//   JUIObject::modalReturn();                          // back; with no modal page: quit
//
// Frame protocol: the root's update finds the node under the mouse, then every page updates with
// `inputFree` telling whether this frame's mouse and keys are still to be taken. Only the top
// modal page (or the button holding the mouse) gets them. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "engine/ui/UIObject.h"

namespace Tk3D::UI {

class JUIRoot;

// A set of alternative pages (its children), of which the one at `currentPage` is shown.
class JSubMenu : public JUIObject {
public:
    // Shows the current child and the pages it links, hides the others, then updates as a page.
    void update() override;

    int32_t currentPage = 0;
};

class JUIRoot : public JUIObject {
public:
    // Finds the node under the mouse, opens the frame's input, then updates as a page.
    void update() override;

    // The current root, or null.
    static JPtr<JUIRoot> getRoot();
    // Empties the page registry (dropping the registered pages' links to each other) and the
    // modal stack, and releases the root, after marking its whole tree changed when `notify` is
    // set. A root whose update is running stays alive until that update returns.
    static void reset(bool notify);
    // A new UI: reset, a new root made current, the whole description read as its body, the root
    // registered under "". `source` is the description's resolved resource name: the file names
    // in it are taken from its folder (none: the resource root). A failed read throws; the UI
    // read so far stays.
    static JPtr<JUIRoot> create(CStructuredDataText& description, const std::string& source = std::string());
    // Opens the description file `name` from `folder` (the device half, UIDescription_win.cpp) and
    // creates the UI from it. A missing file raises the resource error.
    static JPtr<JUIRoot> load(const std::string& name, const char* folder);
};

// The state of the loaded UI (one instance, owned by the module).
struct CUIState {
    std::map<std::string, JUIObject*, CNameLess> controlRegistry; // named pages; the root under ""
    std::deque<JNode*> modalStack; // modal pages and the button holding the mouse; the back is the top
    bool inputFree = false;        // this frame's mouse and keys are not taken yet
    JNode* hoveredNode = nullptr;  // the frontmost hit area under the mouse this frame
    // Posts the quit message (modalReturn with no modal page open); installQuitMessage() of
    // Localize_win.h sets the window's. Null: nothing is posted.
    void (*postQuit)(int exitCode) = nullptr;
    JPtr<JUIRoot> root;
};

CUIState& uiState();
inline std::map<std::string, JUIObject*, CNameLess>& getControlMap()
{
    return uiState().controlRegistry;
}
// The engine frame number that pages and buttons stamp their updates with.
int32_t uiFrameNumber();

// The page registered under `name`, converted to T. Throws UI::exception when the name is
// absent, its entry null, or the page is no T.
template <class T>
void getUIObject(const std::string& name, JPtr<T>& out);

// Registers a control just attached to `parent`: a named page in the page registry, any other
// named control in the parent's controls. A later entry of the same name replaces the earlier.
void registerControl(JUIObject* parent, JNode* control);

// The modal stack. Which control takes input follows the top entry.
bool isModalTop(const JNode* node);
void pushModal(JNode* node);
// Removes the topmost entry of `node`, wherever it stands; false when it has none.
bool removeModalEntry(JNode* node);

// --- implementation ----------------------------------------------------------------------------

[[noreturn]] void throwUIObjectError(const char* format, const std::string& name, const std::type_info* type);

template <class T>
void getUIObject(const std::string& name, JPtr<T>& out)
{
    const auto& registry = getControlMap();
    auto it = registry.find(name);
    if (it == registry.end())
        throwUIObjectError("No such uiobject - \"%s\"", name, nullptr);
    if (!it->second)
        throwUIObjectError("UIObject \"%s\" is NULL", name, nullptr);
    T* object = dynamic_cast<T*>(it->second);
    if (!object)
        throwUIObjectError("Can't cast object \"%s\" to \"%s\"", name, &typeid(T));
    out = object;
}

} // namespace Tk3D::UI
