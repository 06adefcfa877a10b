/*
 * Runs the push buttons frame by frame and builds them from the hit areas of a loaded scene. In
 * each update a button compares its region with the node under the mouse, follows the press
 * through the modal stack, shows the pictures of its look and then raises its click. Buttons share
 * the UI state's `inputFree` flag: the one that takes the mouse clears it, so buttons updated
 * later in the frame get no input unless they are on top of the modal stack. When a scene is
 * built, hit areas and pictures are cloned into the button, while proxies left in the old places
 * draw the clones in the scene's order.
 */
#include "engine/ui/Button.h"

#include "engine/app/PointerInput.h"
#include "engine/ui/UIRoot.h"

namespace Tk3D::UI {

namespace {

constexpr unsigned long kAllButtonBits = ~0ul;

void showLayer(JNode* layer, bool visible)
{
    if (layer)
        layer->setVisible(visible);
}

// The layer of the first of the two names that the scene holds, after showLayerChildren; tells
// whether it was the replacing one.
JNode* findStateLayer(JScene* scene, const std::string& replacing, const std::string& plain, bool& replaces)
{
    JPtr<JNode> found;
    // Also ends up false when neither name exists; the result is then null and the button simply
    // lacks that picture.
    replaces = scene->getNamedNodeAs(replacing.c_str(), found);
    if (!replaces)
        scene->getNamedNodeAs(plain.c_str(), found);
    return found ? showLayerChildren(found.get()) : nullptr;
}

} // namespace

JButton::JButton()
{
    setMask(2, kAllButtonBits, 0, 1);
}

// The press state is not taken over either: a copy of a held button starts with `captured` false,
// as it has no entry of its own on the modal stack.
JButton::JButton(const JButton& source, CloneMap* map)
    : JGroup(source, map), m_overReplaces(source.m_overReplaces), m_pressReplaces(source.m_pressReplaces),
      m_disabledReplaces(source.m_disabledReplaces)
{
    m_enabled.cloneFrom(source.m_enabled, map);
}

JButton::~JButton()
{
    // The entry refers to this object, so it must not outlast it.
    if (captured)
        removeModalEntry(this);
}

void JButton::validate()
{
    JGroup::validate();
    // The setters mark the button as changed, so giving it a new region or picture during a press
    // also ends that press at the next update, without a click.
    endCapture();
}

void JButton::endCapture()
{
    if (!captured)
        return;
    removeModalEntry(this); // its own entry: a page shown modally meanwhile stays open
    captured = false;
}

void JButton::update()
{
    // A click handler may release this button (or the whole UI); it lives until its update returns.
    JPtr<JButton> keep(this);
    CUIState& ui = uiState();
    // Children go first, so a button nested in this one has the first chance to take the mouse.
    JGroup::update();
    if (isChanged())
        JSceneGraphObject::setChanged(false); // clears the flag and validates this button alone
    pressedNow = false;
    // Being disabled in mid-press drops the press without a click. `inputFree` is not touched, so
    // a disabled button does not keep the mouse from others.
    if (!isEnabled()) {
        endCapture();
        applyLook(Look::Disabled);
        return;
    }
    const int32_t frame = uiFrameNumber();
    // The null test matters: without a region, the button would count as hovered whenever no node
    // is under the mouse.
    hovered = m_region && m_region.get() == ui.hoveredNode;
    // On top of the modal stack the button gets input even with the mouse elsewhere; a held button
    // needs this to keep the mouse until the release.
    takesInput = isModalTop(this) || (ui.inputFree && hovered);
    const PointerInput& pointer = pointerInput();
    // The release is handled before the look is chosen, so in that frame the button already shows
    // Over, not Pressed. Pressed in frame 10 and released over the region in frame 14, it gets
    // clickFrame 14 and fires in this same update; released elsewhere, it just lets go.
    if (captured && pointer.previous.left && !pointer.current.left) {
        if (hovered)
            clickFrame = frame;
        endCapture();
    }
    Look look = Look::Idle;
    if (takesInput) {
        if (hovered) {
            // Needs the button to go down in this very frame: a mouse dragged onto the region with
            // the button already held does not press it.
            if (!pointer.previous.left && pointer.current.left && !captured) {
                pushModal(this);
                captured = true;
            }
            // A held button shows Idle while the mouse is off the region and Pressed again once it
            // returns, as the capture lasts until the release.
            look = captured ? Look::Pressed : Look::Over;
            pressedNow = captured;
        }
        ui.inputFree = false;
        // Without a press picture the Over look stands in. `pressedNow` was set before this and
        // stays true, so other controls still see the press.
        if (look == Look::Pressed && !m_press)
            look = Look::Over;
    }
    // The look is applied before the handlers run, since they may change or release the button.
    applyLook(look);
    if (clickFrame == frame)
        fireOnClick(this);
}

// The normal picture stays visible under a state picture unless that state replaces it: a layer
// found as "play_over" is drawn over "play", one found as "play_over_r" instead of it.
void JButton::applyLook(Look look)
{
    m_look = look;
    bool normal = true;
    switch (look) {
    case Look::Idle:
        break;
    case Look::Over:
        normal = !m_overReplaces;
        break;
    case Look::Pressed:
        normal = !m_pressReplaces;
        break;
    case Look::Disabled:
        normal = !m_disabledReplaces;
        break;
    }
    showLayer(m_normal.get(), normal);
    showLayer(m_over.get(), look == Look::Over);
    showLayer(m_press.get(), look == Look::Pressed);
    showLayer(m_disabled.get(), look == Look::Disabled);
}

void JButton::fireOnClick(JNode* arg)
{
    // Callers other than update() hold no reference for the button, so it takes its own while the
    // handlers run.
    JPtr<JButton> keep(this);
    onClick.raise(arg);
}

void JOwnerVis::render(bool soundFlag, IRenderContext* context)
{
    if (owner && owner->isVisible())
        JGroup::render(soundFlag, context);
}

void JOwnerVis::setChanged(bool changed)
{
    if (changed)
        JGroup::setChanged(true);
    else
        JNode::setChanged(false);
}

// --- building buttons from a scene -----------------------------------------------------------------

void addSceneToPage(JUIObject* page, JScene* scene)
{
    page->addChild(scene);
    // emplace leaves a control of the same name alone, whereas buildButtons assigns: the hit area
    // "play" entered here gives way to the button "play".
    for (const auto& [name, node] : scene->namedNodes)
        page->controls.emplace(name, node.get());
    buildButtons(page, scene, scene);
}

void buildButtons(JUIObject* page, JScene* scene, JNode* node)
{
    // A node whose pick bit is clear cuts off its whole subtree. Existing buttons are passed over,
    // so buttons appended during the walk are not processed again.
    if (!node || dynamic_cast<JButton*>(node) || !(node->getMask(2) & 1))
        return;
    if (auto* group = dynamic_cast<JGroup*>(node)) {
        // The walk changes the group: buttons are appended, proxies inserted where a source was.
        for (std::size_t i = 0; i < group->getNumChildren(); ++i)
            buildButtons(page, scene, group->getChild(i));
        return;
    }
    auto* parent = dynamic_cast<JGroup*>(node->getParent());
    if (!parent)
        return; // a hit area outside any group has no place for its button
    JPtr<JNode> area(node);
    JPtr<JButton> button = makeJ<JButton>();
    button->setName(area->name());
    parent->addChild(button.get());
    // The region is the clone, not the original area, which attachLayer makes unpickable.
    button->setRegion(attachLayer(button.get(), area.get()).get());
    const std::string& name = button->name();
    if (!name.empty()) {
        const std::string base = "Layers\\" + name;
        JPtr<JNode> normal;
        scene->getNamedNodeAs(base.c_str(), normal);
        button->setNormalLayer(attachLayer(button.get(), normal ? showLayerChildren(normal.get()) : nullptr).get());
        // Each findStateLayer call overwrites this, so it must be stored in the button before the
        // next look is searched.
        bool replaces = false;
        JNode* over = findStateLayer(scene, base + "_over_r", base + "_over", replaces);
        button->setOverReplacesNormal(replaces);
        button->setOverLayer(attachLayer(button.get(), over).get());
        JNode* press = findStateLayer(scene, base + "_press_r", base + "_press", replaces);
        button->setPressReplacesNormal(replaces);
        button->setPressLayer(attachLayer(button.get(), press).get());
        JNode* disabled = findStateLayer(scene, base + "_disabled_r", base + "_disabled", replaces);
        button->setDisabledReplacesNormal(replaces);
        button->setDisabledLayer(attachLayer(button.get(), disabled).get());
    }
    page->controls[name] = button.get();
}

JPtr<JButton> attachMovedCopy(JButton* base, const CMatrix& shift, JGroup* owner)
{
    // The copy comes without region and pictures, so the region is copied separately below. If the
    // base has no region, or one outside any group, the copy gets none and cannot be hovered or
    // pressed.
    JPtr<JButton> copy(static_cast<JButton*>(base->clone().get()));
    JPtr<JNode> region = base->getRegion();
    if (auto* regionParent = region ? dynamic_cast<JGroup*>(region->getParent()) : nullptr) {
        JPtr<JNode> regionCopy(static_cast<JNode*>(region->clone().get()));
        regionParent->addChild(regionCopy.get());
        regionCopy->setTransform(region->getTransform() * shift);
        copy->setRegion(regionCopy.get());
    }
    copy->setTransform(base->getTransform() * shift);
    owner->attachChild(copy.get());
    return copy;
}

void detachMovedCopy(JButton* copy, JGroup* owner)
{
    // Left behind, the copy's hit area would take the mouse from whatever lies under it.
    if (JPtr<JNode> region = copy->getRegion())
        if (auto* parent = dynamic_cast<JGroup*>(region->getParent()))
            parent->removeChild(region.get());
    // A copy that has meanwhile moved to another parent is left there.
    if (copy->getParent() == owner)
        owner->detachChild(copy);
}

JNode* showLayerChildren(JNode* node)
{
    if (auto* group = dynamic_cast<JGroup*>(node))
        for (std::size_t i = 0; i < group->getNumChildren(); ++i)
            group->getChild(i)->setVisible(true);
    return node;
}

JPtr<JNode> attachLayer(JButton* button, JNode* node)
{
    if (!node)
        return nullptr;
    JPtr<JNode> source(node);
    // Cloned before the source is hidden and made unpickable, so that the clone does not inherit
    // those settings.
    JPtr<JNode> clone(static_cast<JNode*>(source->clone().get()));
    button->addChild(clone.get());
    source->setVisible(false);
    source->setActive(false);
    // Clears the bit that buildButtons tests, so the walk does not make a second button when it
    // meets the source again.
    source->setMask(2, 0, 0, 1);
    auto* parent = dynamic_cast<JGroup*>(source->getParent());
    // Stays -1 for a source without a parent group: the clone still joins the button, but no proxy
    // is placed, and since the button draws nothing itself the picture is not shown.
    const int index = parent ? parent->indexOfChild(source.get()) : -1;
    JPtr<JOwnerVis> proxy = makeJ<JOwnerVis>();
    proxy->owner = button;
    proxy->appendChild(clone); // drawn here, but its parent stays the button
    if (index >= 0) {
        parent->insertChildAt(static_cast<std::size_t>(index), proxy);
        // The insertion gives the proxy its place in the drawing order; this makes the group its
        // parent.
        parent->attachChild(proxy.get());
    }
    return clone;
}

} // namespace Tk3D::UI
