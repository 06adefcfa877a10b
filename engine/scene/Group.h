// JGroup: the node with children. It implements the traversals of the scene graph (update, render
// with culling and light scopes, masks, picking, point and collision queries, event dispatch and
// bounds). The child list may change while a traversal runs: walks keep indices that follow
// removals, and a group never becomes its own descendant.
#pragma once

#include <vector>

#include "engine/scene/Node.h"

namespace Tk3D {

class JGroup : public JNode {
public:
    JGroup();
    JGroup(const JGroup& source, CloneMap* map);
    ~JGroup() override;

    void onInvalidate() override;
    void setChanged(bool changed) override;
    TK3D_SCENE_CLONE(JGroup)

    int collidesWith(JNode* other) override;
    int collidesWithSubtree(JNode* other) override;
    bool cullTest(unsigned planeMask) override;
    void flushPending() override;
    void setContext(void* context) override;
    void clearContext() override;
    void setMask(int index, unsigned long value, int op, unsigned flags) override;
    void setMaskValue(int index, JAbstractValue<unsigned long>* value, unsigned flags) override;
    void update() override;
    void render(bool soundFlag, IRenderContext* context) override;
    int containsPoint(const CVector3f& point) override;
    void pick(const CVector3f& from, const CVector3f& to, bool enabled) override;
    void computeBounds(CBoundingBoxf& box) override;
    void collectCollisionObjects(CollisionObjectSet& set) override;
    // Invalidates the child, makes this group its parent and passes on the group's context.
    virtual void attachChild(JNode* child);
    // Invalidates the child, clears its parent and its context.
    virtual void detachChild(JNode* child);

    // Appends a child (without attaching it). A child that is this group or contains it in its
    // subtree would make the graph cyclic: it is refused with std::invalid_argument.
    void appendChild(const JPtr<JNode>& child);
    // Inserts a child at `index` (0 to the child count; past it std::out_of_range), without
    // attaching it; the same refusals as appendChild. Running walks keep their place.
    void insertChildAt(std::size_t index, const JPtr<JNode>& child);
    // appendChild, then attachChild.
    void addChild(JNode* child);
    // Detaches the child when it names this group as parent, then erases it; running walks keep
    // their place. An index past the end throws std::out_of_range.
    void removeChildAt(std::size_t index);
    // Removes the first occurrence; returns its former index or -1.
    int removeChild(JNode* child);
    int indexOfChild(JNode* child) const;
    std::size_t getNumChildren() const { return m_children.size(); }
    JNode* getChild(std::size_t index) const { return m_children.at(index).get(); }
    // True when `node` is this group or lies anywhere below it.
    bool subtreeContains(const JNode* node) const;

    bool hasBounds() const { return m_bounds.hasObject(); }
    const CBoundingBoxf& getBounds() const { return m_bounds.get(); }
    void setBounds(const CBoundingBoxf& box) { m_bounds.set(*this, box); }
    void setBoundsValue(JAbstractValue<CBoundingBoxf>* value) { m_bounds.bind(*this, value); }
    JAbstractValue<CBoundingBoxf>* getBoundsValue() const { return m_bounds.object(); }
    const CValueProperty<CBoundingBoxf>& boundsProperty() const { return m_bounds; }

    // Nodes whose flushPending runs at the end of a collision query.
    std::vector<JNode*>& pendingList() { return m_pending; }

    // The event handler every group installs: the children from last to first get the event.
    int handleEvent();

private:
    int collide(JNode* other, bool subtreeDispatch);

    std::vector<JPtr<JNode>> m_children;
    CIndexCursors m_walks;
    std::vector<JNode*> m_pending;
    CValueProperty<CBoundingBoxf> m_bounds;
    bool m_validating = false; // setChanged(false) of this group is validating it
};

} // namespace Tk3D
