// JButton: the push button of the user interface. It follows the left mouse button over its hit
// area (`region`), shows one of four looks through its state pictures, holds the mouse while
// pressed (it is then on the modal stack) and raises OnClick when press and release both happen
// over it. Buttons are made from the hit areas of a PSD scene by buildButtons:
//
//   addSceneToPage(page, menuScene);  // the path "play" becomes the button "play", with the
//                                     // layers "play", "play_over", "play_press", "play_disabled"
//
// JOwnerVis draws one state picture at the place its layer had in the PSD's drawing order, while
// the owning button is visible.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/scene/Group.h"
#include "engine/scene/Scene.h"
#include "engine/ui/HandlerList.h"

namespace Tk3D::UI {

class JUIObject;

class JButton : public JGroup {
public:
    enum class Look { Idle, Over, Pressed, Disabled };

    // Enabled, pickable, without region or pictures.
    JButton();
    // A copy without region and pictures, with no click and no handlers; a shared enabled value
    // stays shared, a private one is copied.
    JButton(const JButton& source, CloneMap* map);
    // Leaves the modal stack.
    ~JButton() override;
    TK3D_SCENE_CLONE(JButton)

    // After a change of place: as a group, then a press in progress ends without click.
    void validate() override;
    // One frame, in this order: children, validate, enabled, hover, release, press, look, click.
    void update() override;
    // Draws nothing: the pictures are drawn by their JOwnerVis.
    void render(bool soundFlag, IRenderContext* context) override {}

    bool isEnabled() const { return m_enabled.get(); }
    // Sets a private enabled value; a shared one is replaced by a private one (copy on write).
    void setEnabled(bool enabled) { m_enabled.set(*this, enabled); }
    void setEnabledValue(JAbstractValue<bool>* value) { m_enabled.bind(*this, value); }
    bool isEnabledShared() const { return m_enabled.isShared(); }

    JPtr<JNode> getRegion() const { return m_region; }
    JPtr<JNode> getNormalLayer() const { return m_normal; }
    JPtr<JNode> getOverLayer() const { return m_over; }
    JPtr<JNode> getPressLayer() const { return m_press; }
    JPtr<JNode> getDisabledLayer() const { return m_disabled; }
    bool overReplacesNormal() const { return m_overReplaces; }
    bool pressReplacesNormal() const { return m_pressReplaces; }
    bool disabledReplacesNormal() const { return m_disabledReplaces; }
    // The setters mark the button changed first.
    void setRegion(JNode* region) { store(m_region, JPtr<JNode>(region)); }
    void setNormalLayer(JNode* layer) { store(m_normal, JPtr<JNode>(layer)); }
    void setOverLayer(JNode* layer) { store(m_over, JPtr<JNode>(layer)); }
    void setPressLayer(JNode* layer) { store(m_press, JPtr<JNode>(layer)); }
    void setDisabledLayer(JNode* layer) { store(m_disabled, JPtr<JNode>(layer)); }
    void setOverReplacesNormal(bool replaces) { store(m_overReplaces, replaces); }
    void setPressReplacesNormal(bool replaces) { store(m_pressReplaces, replaces); }
    void setDisabledReplacesNormal(bool replaces) { store(m_disabledReplaces, replaces); }

    // The look applied by the last update.
    Look look() const { return m_look; }
    void fireOnClick(JNode* arg);

    // What other controls read.
    int32_t clickFrame = -2;      // engine frame of the last completed click
    bool captured = false;        // pressed here and still held; on the modal stack meanwhile
    bool pressedNow = false;      // shows the pressed look this frame
    bool takesInput = false;      // takes this frame's mouse input
    bool hovered = false;         // the region is the node under the mouse this frame
    CHandlerList<JNode*> onClick; // argument: the button, the page of a shortcut, the input line

private:
    template <class T>
    void store(T& field, T value)
    {
        invalidate();
        field = std::move(value);
    }
    void endCapture();
    void applyLook(Look look);

    JPtr<JNode> m_region;
    JPtr<JNode> m_normal;
    JPtr<JNode> m_over;
    JPtr<JNode> m_press;
    JPtr<JNode> m_disabled;
    bool m_overReplaces = false;
    bool m_pressReplaces = false;
    bool m_disabledReplaces = false;
    CValueProperty<bool> m_enabled{true};
    Look m_look = Look::Idle;
};

// A group that draws its children only while its owner is visible. The pictures it draws belong
// to the owning button (their parent), which alone validates them.
class JOwnerVis : public JGroup {
public:
    void render(bool soundFlag, IRenderContext* context) override;
    // A change still reaches the pictures; a validation does not. Validated from here, a picture
    // could be validated while its button is itself half-way through its validation (the button
    // validates its parent first, and the parent passes validation on to this group), and would
    // keep the button's frame as it was before: no place on the screen, so it never showed.
    void setChanged(bool changed) override;

    JPtr<JNode> owner;
};

// Puts a loaded scene on a page: appends it, copies the scene's named nodes into the page's
// controls where the name is free, and makes its buttons.
void addSceneToPage(JUIObject* page, JScene* scene);
// Turns every pickable hit area under `node` into a button named after it, with the state
// pictures "Layers\<name>", "_over", "_press" and "_disabled" (each preferring its "_r" form,
// which replaces the normal picture), and enters the button in the page's controls.
void buildButtons(JUIObject* page, JScene* scene, JNode* node);
// An invisible copy of `base` moved by `shift`: a copy of its hit area, moved too, joins the hit
// area's parent; the copy is attached to `owner` (its parent, though not among its children), which
// updates it itself. Lists of rows and value rows are made of such copies.
JPtr<JButton> attachMovedCopy(JButton* base, const CMatrix& shift, JGroup* owner);
// Undoes attachMovedCopy: the copy's hit area leaves its parent and the copy its owner.
void detachMovedCopy(JButton* copy, JGroup* owner);
// Makes every direct child of a group visible; returns the node.
JNode* showLayerChildren(JNode* node);
// Moves a picture into a button: a clone becomes the button's child, the source is hidden,
// deactivated and unpickable, and a JOwnerVis drawing the clone takes the source's place in its
// parent. Returns the clone (null for a null node).
JPtr<JNode> attachLayer(JButton* button, JNode* node);

} // namespace Tk3D::UI
