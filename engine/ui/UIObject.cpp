#include "engine/ui/UIObject.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/app/PointerInput.h"
#include "engine/app/TypedCharacters.h"
#include "engine/core/ClassName.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/ViewState.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIRoot.h"

namespace Tk3D::UI {

namespace {

constexpr unsigned long kAllBits = ~0ul;

// The message of a lookup error: the first "%s" is the name, the second the class.
std::string lookupMessage(const char* format, const std::string& name, const std::type_info* type)
{
    std::string message = format;
    const std::string values[2] = {name, type ? className(*type) : std::string()};
    std::size_t from = 0;
    for (const std::string& value : values) {
        const std::size_t at = message.find("%s", from);
        if (at == std::string::npos)
            break;
        message.replace(at, 2, value);
        from = at + value.size();
    }
    return message;
}

// The pages whose hiding is under way, so that pages linking each other are hidden once.
std::vector<const JUIObject*>& pagesBeingHidden()
{
    static std::vector<const JUIObject*> pages;
    return pages;
}

} // namespace

JUIObject::JAction::~JAction() = default;

JUIObject::JUIObject()
{
    setHandler(static_cast<Handler>(&JUIObject::handleEvent));
    setMask(2, kAllBits, 0, 1);
}

JUIObject::~JUIObject()
{
    CUIState& ui = uiState();
    std::erase_if(ui.controlRegistry, [this](const auto& entry) { return entry.second == this; });
    std::erase(ui.modalStack, static_cast<JNode*>(this));
}

void JUIObject::throwControlError(const char* format, const std::string& name, const std::type_info* type)
{
    throw JUIObject::exception(lookupMessage(format, name, type));
}

void throwUIObjectError(const char* format, const std::string& name, const std::type_info* type)
{
    throw UI::exception(lookupMessage(format, name, type));
}

void JUIObject::update()
{
    // A handler may release this page (or the whole UI); it lives until its update returns.
    JPtr<JUIObject> keep(this);
    CUIState& ui = uiState();
    const int32_t frame = uiFrameNumber();
    // Updated in the frame before (or already in this one): still the same visible run.
    if (lastUpdateFrame != frame - 1 && lastUpdateFrame != frame) {
        fireOnShow(this);
        setMask(2, kAllBits, 0, 1);
    }
    lastUpdateFrame = frame;
    validateWaitingChildren();
    if (isModalTop(this))
        ui.inputFree = true;
    if (ui.inputFree)
        runShortcuts();
    JGroup::update();
    if (isModalTop(this))
        ui.inputFree = false;
}

// --- validation of hidden pages ---------------------------------------------------------------------
// The pages of a description that are not shown at first (the other pages of each submenu, the
// pop-ups) hold most of its layers: their textures are made when the page is first shown.

bool JUIObject::isHiddenPage()
{
    if (!isVisible())
        return true;
    // Before its first update a submenu has not hidden its other pages yet.
    auto* submenu = dynamic_cast<JSubMenu*>(getParent());
    return submenu && submenu->indexOfChild(this) != submenu->currentPage;
}

void JUIObject::setChanged(bool changed)
{
    if (!changed && isHiddenPage()) {
        if (isChanged()) {
            m_childrenWaiting = true;
            JNode::setChanged(false); // the page alone
        }
        return;
    }
    if (!changed)
        m_childrenWaiting = false;
    JGroup::setChanged(changed);
}

void JUIObject::onInvalidate()
{
    m_childrenWaiting = false;
    JGroup::onInvalidate();
}

void JUIObject::validateWaitingChildren()
{
    if (!m_childrenWaiting)
        return;
    m_childrenWaiting = false;
    JGroup::setChanged(false);
}

void JUIObject::render(bool soundFlag, IRenderContext* context)
{
    validateIfChanged();
    validateWaitingChildren();
    JGroup::render(soundFlag, context);
}

int JUIObject::handleEvent()
{
    validateIfChanged();
    if (m_childrenWaiting) {
        if (isHiddenPage())
            return 0;              // a submenu's other page before the submenu's first update: never drawn
        validateWaitingChildren(); // shown since the last frame (a page shown modally)
    }
    return JGroup::handleEvent();
}

void JUIObject::runShortcuts()
{
    const std::string typed = typedCharacters(); // a handler may type or clear
    for (const char c : typed) {
        auto it = shortcuts.find(static_cast<int8_t>(c));
        if (it == shortcuts.end() || !it->second)
            continue;
        JPtr<JButton> button = it->second;
        if (button->isEnabled())
            button->fireOnClick(this);
    }
}

void JUIObject::detachChild(JNode* child)
{
    if (child) {
        auto own = controls.find(child->name());
        if (own != controls.end() && own->second == child)
            controls.erase(own);
        auto& registry = getControlMap();
        auto registered = registry.find(child->name());
        if (registered != registry.end() && registered->second == child)
            registry.erase(registered);
    }
    JGroup::detachChild(child);
}

const std::vector<JPtr<JUIObject>>& JUIObject::getLinkedPages()
{
    if (!linkNames.empty() && linkedPages.empty()) {
        std::vector<JPtr<JUIObject>> pages(linkNames.size());
        for (std::size_t i = 0; i < linkNames.size(); ++i)
            getUIObject(linkNames[i], pages[i]);
        linkedPages = std::move(pages);
        linkNames.clear();
    }
    return linkedPages;
}

void JUIObject::hideTree(JNode* node)
{
    if (!node || !node->isVisible())
        return;
    JPtr<JNode> keep(node);
    if (auto* page = dynamic_cast<JUIObject*>(node)) {
        auto& hiding = pagesBeingHidden();
        if (std::find(hiding.begin(), hiding.end(), page) != hiding.end())
            return; // linked back from a page it links: already being hidden
        hiding.push_back(page);
        struct CDone {
            std::vector<const JUIObject*>& hiding;
            ~CDone() { hiding.pop_back(); }
        } done{hiding};
        page->fireOnHide(nullptr);
        page->setMask(2, 0, 0, 1);
        const std::vector<JPtr<JUIObject>> linked = page->getLinkedPages();
        for (const JPtr<JUIObject>& other : linked) {
            hideTree(other.get());
            other->setVisible(false);
            other->setActive(false);
        }
        hideChildren(page);
        return;
    }
    if (auto* group = dynamic_cast<JGroup*>(node))
        hideChildren(group);
}

void JUIObject::hideChildren(JGroup* group)
{
    for (std::size_t i = 0; i < group->getNumChildren(); ++i)
        hideTree(group->getChild(i));
}

// --- navigation ----------------------------------------------------------------------------------

void JUIObject::goMenu(const std::string& name)
{
    JPtr<JUIObject> page;
    getUIObject(name, page);
    JNode* child = page.get();
    for (JNode* parent = child->getParent(); parent; child = parent, parent = parent->getParent()) {
        auto* submenu = dynamic_cast<JSubMenu*>(parent);
        if (!submenu || submenu->getNumChildren() == 0)
            continue;
        const int index = submenu->indexOfChild(child);
        if (index >= 0)
            submenu->currentPage = index;
    }
}

void JUIObject::showModal(const std::string& name)
{
    JPtr<JUIObject> page;
    getUIObject(name, page);
    page->setActive(true);
    page->setVisible(true);
    page->setMask(2, kAllBits, 0, 1);
    pushModal(page.get());
}

void JUIObject::modalReturn()
{
    CUIState& ui = uiState();
    // The topmost page: a button holding the mouse may stand above it, and is no page.
    auto top = std::find_if(ui.modalStack.rbegin(), ui.modalStack.rend(),
                            [](JNode* entry) { return dynamic_cast<JUIObject*>(entry) != nullptr; });
    if (top == ui.modalStack.rend()) {
        if (ui.postQuit)
            ui.postQuit(0);
        return;
    }
    JPtr<JUIObject> page = static_cast<JUIObject*>(*top);
    ui.modalStack.erase(std::next(top).base());
    hideTree(page.get());
    page->setActive(false);
    page->setVisible(false);
    page->setMask(2, 0, 0, 1);
}

void JUIObject::switchModal(const std::string& name)
{
    const std::string target = name; // the caller's string may go with a page that OnHide releases
    modalReturn();
    showModal(target);
}

// --- submenus and the root -------------------------------------------------------------------------

void JSubMenu::update()
{
    JPtr<JSubMenu> keep(this);
    std::vector<std::pair<JPtr<JUIObject>, bool>> linked; // in the order first met
    for (std::size_t i = 0; i < getNumChildren(); ++i) {
        JPtr<JNode> child = getChild(i);
        const bool current = static_cast<int32_t>(i) == currentPage;
        if (!current)
            hideTree(child.get());
        child->setActive(current);
        child->setVisible(current);
        child->setMask(2, current ? kAllBits : 0, 0, 1);
        if (auto* page = dynamic_cast<JUIObject*>(child.get())) {
            for (const JPtr<JUIObject>& other : page->linkedPages) {
                auto it = std::find_if(linked.begin(), linked.end(), [&](const auto& e) { return e.first == other; });
                if (it == linked.end())
                    linked.emplace_back(other, current);
                else
                    it->second = it->second || current;
            }
        }
    }
    for (const auto& [page, shown] : linked) {
        page->setActive(shown);
        page->setVisible(shown);
        page->setMask(2, shown ? kAllBits : 0, 0, 1);
    }
    JUIObject::update();
}

void JUIRoot::update()
{
    JPtr<JUIRoot> keep(this);
    CUIState& ui = uiState();
    ui.inputFree = ui.modalStack.empty();
    const PointerState& pointer = pointerInput().current;
    constexpr float kFar = 3.4028235e38f;
    const bool hit = dispatchEvent(this, 1, {pointer.x, pointer.y, kFar}, {pointer.x, pointer.y, -kFar}) != 0;
    ui.hoveredNode = hit ? sceneQueries().eventHit : nullptr;
    JUIObject::update();
}

JPtr<JUIRoot> JUIRoot::getRoot()
{
    return uiState().root;
}

void JUIRoot::reset(bool notify)
{
    CUIState& ui = uiState();
    JPtr<JUIRoot> old = std::move(ui.root);
    if (old && notify)
        old->setChanged(true);
    // Pages that link each other hold each other: the links go with the UI.
    for (const auto& [name, page] : ui.controlRegistry)
        if (page)
            page->linkedPages.clear();
    ui.controlRegistry.clear();
    ui.modalStack.clear();
    ui.hoveredNode = nullptr;
}

// --- state, registry and the modal stack -----------------------------------------------------------

CUIState& uiState()
{
    // Never destroyed: pages released at the end of the process still leave it.
    static CUIState* state = new CUIState;
    return *state;
}

int32_t uiFrameNumber()
{
    return static_cast<int32_t>(renderFrameNumber());
}

void registerControl(JUIObject* parent, JNode* control)
{
    if (!control || control->name().empty())
        return;
    if (auto* page = dynamic_cast<JUIObject*>(control)) {
        getControlMap()[control->name()] = page;
        return;
    }
    if (parent)
        parent->controls[control->name()] = control;
}

bool isModalTop(const JNode* node)
{
    const auto& stack = uiState().modalStack;
    return !stack.empty() && stack.back() == node;
}

void pushModal(JNode* node)
{
    uiState().modalStack.push_back(node);
}

bool removeModalEntry(JNode* node)
{
    auto& stack = uiState().modalStack;
    auto it = std::find(stack.rbegin(), stack.rend(), node);
    if (it == stack.rend())
        return false;
    stack.erase(std::next(it).base());
    return true;
}

} // namespace Tk3D::UI
