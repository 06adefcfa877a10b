/*
 * Passes traversals from a group to its children and combines their answers or stops at one. Loops
 * that use a Walk register with m_walks, so a child that changes the list shifts their position
 * instead of breaking them. Rendering, picking, point, collision and event calls test the bounds
 * first, when there are any, and a miss skips the subtree. Queries share their filters and results
 * through sceneQueries(). A child may be listed here yet name another parent; update, invalidation
 * and the destructor pass such a child by.
 */
#include "engine/scene/Group.h"

#include <stdexcept>
#include <unordered_set>

#include "engine/scene/SceneQueries.h"

namespace Tk3D {

namespace {

// Restores the query polytope when a collision query's box test ends.
struct CQueryPolytopeScope {
    explicit CQueryPolytopeScope(JBoundingPolytope* polytope) : saved(sceneQueries().queryPolytope)
    {
        // cullTest of the other node reads this polytope, so it has to be in place before that
        // call and gone after it, even when the call throws.
        sceneQueries().queryPolytope = polytope;
    }
    ~CQueryPolytopeScope() { sceneQueries().queryPolytope = saved; }
    JPtr<JBoundingPolytope> saved;
};

} // namespace

JGroup::JGroup()
{
    setHandler(static_cast<Handler>(&JGroup::handleEvent));
}

JGroup::JGroup(const JGroup& source, CloneMap* map) : JNode(source, map)
{
    setHandler(static_cast<Handler>(&JGroup::handleEvent));
    m_bounds.cloneFrom(source.m_bounds, map);
    m_children.reserve(source.m_children.size());
    for (const JPtr<JNode>& child : source.m_children) {
        JPtr<JSceneGraphObject> copy = child->clone(map);
        JNode* node = static_cast<JNode*>(copy.get());
        m_children.emplace_back(node);
        attachChild(node);
    }
}

JGroup::~JGroup()
{
    for (const JPtr<JNode>& child : m_children) {
        // Children that name this group as parent must not keep a pointer to it once it is gone;
        // one attached elsewhere keeps its parent and context.
        if (child->getParent() != this)
            continue;
        child->invalidate();
        child->setParent(nullptr);
        if (getContext())
            child->clearContext();
    }
}

void JGroup::onInvalidate()
{
    CIndexCursors::Walk walk(m_walks);
    while (walk.index < m_children.size()) {
        JPtr<JNode> child = m_children[walk.index++];
        if (child->getParent() == this)
            child->invalidate();
    }
    JNode::onInvalidate();
}

void JGroup::setChanged(bool changed)
{
    if (!changed) {
        // The group's validation validates its parent first, and the parent's validation passes
        // to its children, this group among them: that inner call must not validate the children
        // against this group before its own validation has finished.
        if (m_validating)
            return;
        m_validating = true;
        // The destructor resets the flag even when the validation throws; otherwise later
        // setChanged(false) calls would return early for good.
        struct CDone {
            bool& flag;
            ~CDone() { flag = false; }
        } done{m_validating};
        JNode::setChanged(false);
    } else {
        JNode::setChanged(true);
    }
    // Copes with a child that shrinks the list: if five entries become two while i is 4, indices 3
    // and 2 are passed over and the loop goes on at 1.
    for (std::size_t i = m_children.size(); i-- > 0;) {
        if (i >= m_children.size())
            continue;
        JPtr<JNode> child = m_children[i];
        child->setChanged(changed);
    }
}

// --- children ------------------------------------------------------------------------------------

bool JGroup::subtreeContains(const JNode* node) const
{
    if (node == this)
        return true;
    std::vector<const JGroup*> pending{this};
    std::unordered_set<const JGroup*> seen{this};
    while (!pending.empty()) {
        const JGroup* group = pending.back();
        pending.pop_back();
        for (const JPtr<JNode>& child : group->m_children) {
            if (child.get() == node)
                return true;
            if (auto* childGroup = dynamic_cast<const JGroup*>(child.get()))
                if (seen.insert(childGroup).second)
                    pending.push_back(childGroup);
        }
    }
    return false;
}

void JGroup::appendChild(const JPtr<JNode>& child)
{
    insertChildAt(m_children.size(), child);
}

void JGroup::insertChildAt(std::size_t index, const JPtr<JNode>& child)
{
    if (index > m_children.size())
        throw std::out_of_range("child index out of range");
    if (!child)
        throw std::invalid_argument("a group cannot hold a null child");
    if (auto* childGroup = dynamic_cast<JGroup*>(child.get()); childGroup && childGroup->subtreeContains(this))
        throw std::invalid_argument("a group cannot contain itself");
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(index), child);
    // A walk about to visit entry 3 moves to 4 when something is inserted at 1, but stays at 3 for
    // an insertion at 3 and so visits the new child next.
    m_walks.inserted(index);
}

void JGroup::addChild(JNode* child)
{
    // Appending first means a null or cyclic child is refused before its parent or context is
    // touched.
    appendChild(JPtr<JNode>(child));
    attachChild(child);
}

void JGroup::removeChildAt(std::size_t index)
{
    if (index >= m_children.size())
        throw std::out_of_range("child index out of range");
    JPtr<JNode> child = m_children[index];
    if (child->getParent() == this)
        detachChild(child.get());
    // The detach may have changed the list; erase the entry that was asked for.
    auto it = m_children.begin() + static_cast<std::ptrdiff_t>(index);
    // If the child has moved, the entry found by identity is erased instead; if the detach already
    // removed it, nothing is left to do.
    if (index >= m_children.size() || it->get() != child.get()) {
        const int now = indexOfChild(child.get());
        if (now < 0)
            return;
        index = static_cast<std::size_t>(now);
        it = m_children.begin() + now;
    }
    m_children.erase(it);
    m_walks.erased(index);
}

int JGroup::removeChild(JNode* child)
{
    const int index = indexOfChild(child);
    if (index >= 0)
        removeChildAt(static_cast<std::size_t>(index));
    return index;
}

int JGroup::indexOfChild(JNode* child) const
{
    for (std::size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i].get() == child)
            return static_cast<int>(i);
    return -1;
}

void JGroup::attachChild(JNode* child)
{
    // Invalidating before the parent changes drops the frame node and matrix links derived from
    // the old parent; the next validation takes them from the new one.
    child->invalidate();
    child->setParent(this);
    if (void* context = getContext())
        child->setContext(context);
}

void JGroup::detachChild(JNode* child)
{
    child->invalidate();
    child->setParent(nullptr);
    if (getContext())
        child->clearContext();
}

// --- traversals ----------------------------------------------------------------------------------

void JGroup::update()
{
    CIndexCursors::Walk walk(m_walks);
    while (walk.index < m_children.size()) {
        // The index advances before the call, so a child that removes itself is already passed:
        // child 2 runs with index 3, its removal sets the index to 2, and the former child 3 is
        // next.
        JPtr<JNode> child = m_children[walk.index++];
        if (child->isActive() && child->getParent() == this)
            child->update();
    }
}

void JGroup::render(bool soundFlag, IRenderContext* context)
{
    if (m_children.empty())
        return;
    validateIfChanged();
    if (hasBounds()) {
        // The polytope is given in the space of the group's frame, so the bounds need no
        // transform. Null means there is no view volume to test against, and the group is drawn.
        JBoundingPolytope* view = getViewPolytope(getFrameNode());
        if (view && !view->testBox(getBounds(), 0xFFFFFFFFu))
            return;
    }
    CLightScope lights(this, context != nullptr);
    CIndexCursors::Walk walk(m_walks);
    while (walk.index < m_children.size()) {
        JPtr<JNode> child = m_children[walk.index++];
        // A child listed here but attached to another parent is still drawn, with its sound flag
        // off.
        if (child->isVisible())
            child->render(soundFlag && child->getParent() == this, context);
    }
}

bool JGroup::cullTest(unsigned planeMask)
{
    if (!hasBounds())
        return true;
    JBoundingPolytope* query = sceneQueries().queryPolytope.get();
    if (!query)
        return true;
    JNode* frame = getFrameNode();
    if (!frame)
        return query->testBox(getBounds(), planeMask);
    // The query polytope is in world space. transformPlanes works in place, so a copy is moved
    // into the frame; with row-vector points, planes go from world to frame by the transposed
    // world matrix, with no inverse.
    JBoundingPolytope inFrame(*query);
    inFrame.transformPlanes(frame->getWorldMatrix().transposed());
    return inFrame.testBox(getBounds(), planeMask);
}

// Both dispatch directions meet here. A group with its own collision object first hands itself to
// the other node's collidesWithSubtree; if that is a group too, it tests the two objects and then
// its children against this one. Afterwards this group's children are tested against the other
// node. Results are combined by OR.
int JGroup::collide(JNode* other, bool subtreeDispatch)
{
    CSceneQueries& q = sceneQueries();
    const bool bounded = hasBounds();
    if (bounded) {
        JPtr<JBoundingPolytope> box(new JBoundingPolytope(getBounds()));
        if (JNode* frame = getFrameNode())
            box->transformPlanes(frame->getInverseWorldMatrix().transposed());
        bool passes;
        {
            CQueryPolytopeScope scope(box.get());
            const std::size_t planes = box->planes().size();
            // One bit per plane: six planes give 0x3F. Shifting a 32-bit value by 32 is undefined,
            // hence the separate case.
            const unsigned all = planes >= 32 ? 0xFFFFFFFFu : (1u << planes) - 1;
            // cullTest comes last, after the cheap tests. An eventMask of 0 lets no node pass
            // here, while handleEvent takes 0 as no filter.
            passes = other && other != q.excludedNode && (other->getMask(2) & q.eventMask) != 0 && other->cullTest(all);
        }
        if (!passes)
            return 0;
    }
    int result = 0;
    if (subtreeDispatch) {
        JCollisionObject* mine = getCollisionObject();
        JCollisionObject* theirs = other ? other->getCollisionObject() : nullptr;
        if (mine && theirs && sceneServices().collide)
            result = sceneServices().collide(mine, theirs);
    } else if (getCollisionObject() && other) {
        result = other->collidesWithSubtree(this);
    }
    CIndexCursors::Walk walk(m_walks);
    while (walk.index < m_children.size()) {
        JPtr<JNode> child = m_children[walk.index++];
        if (q.childFilterMask != 0 && (child->getMask(2) & q.childFilterMask) == 0)
            continue;
        result |= child->collidesWith(other);
    }
    if (bounded && other)
        other->flushPending();
    return result;
}

int JGroup::collidesWith(JNode* other)
{
    return collide(other, false);
}

int JGroup::collidesWithSubtree(JNode* other)
{
    return collide(other, true);
}

void JGroup::flushPending()
{
    // The size is read again each round, so nodes added during a flush are flushed too.
    for (std::size_t i = 0; i < m_pending.size(); ++i)
        m_pending[i]->flushPending();
    m_pending.clear();
}

void JGroup::setContext(void* context)
{
    JNode::setContext(context);
    CIndexCursors::Walk walk(m_walks);
    while (walk.index < m_children.size()) {
        JPtr<JNode> child = m_children[walk.index++];
        child->setContext(context);
    }
}

void JGroup::clearContext()
{
    {
        CIndexCursors::Walk walk(m_walks);
        while (walk.index < m_children.size()) {
            JPtr<JNode> child = m_children[walk.index++];
            child->clearContext();
        }
    }
    JNode::clearContext();
}

void JGroup::setMask(int index, unsigned long value, int op, unsigned flags)
{
    JNode::setMask(index, value, op, flags);
    if (!(flags & 2))
        return;
    CIndexCursors::Walk walk(m_walks);
    while (walk.index < m_children.size()) {
        JPtr<JNode> child = m_children[walk.index++];
        // Flags 3 is the child and what lies below it, without the upward bit 4, so the call does
        // not climb back here. With op 3, an exclusive or, a second visit would undo the first.
        child->setMask(index, value, op, 3);
    }
}

void JGroup::setMaskValue(int index, JAbstractValue<unsigned long>* value, unsigned flags)
{
    JNode::setMaskValue(index, value, flags);
    if (!(flags & 2))
        return;
    CIndexCursors::Walk walk(m_walks);
    while (walk.index < m_children.size()) {
        JPtr<JNode> child = m_children[walk.index++];
        child->setMaskValue(index, value, 3);
    }
}

void JGroup::pick(const CVector3f& from, const CVector3f& to, bool enabled)
{
    CSceneQueries& q = sceneQueries();
    q.pickResult = nullptr;
    if ((getMask(2) & q.pickMask) == 0 || !enabled)
        return;
    if (hasBounds()) {
        // The copies serve the bounds test alone; the children get the original world-space points
        // and convert them with their own frames.
        CVector3f a = from, b = to;
        if (JNode* frame = getFrameNode()) {
            const CMatrix& toFrame = frame->getInverseWorldMatrix();
            a = toFrame.transformCoord(from);
            b = toFrame.transformCoord(to);
        }
        const CBoundingBoxf& box = getBounds();
        if (!box.contains(a) && !box.contains(b) && !box.intersectSegment(a, b))
            return;
    }
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        JPtr<JNode> child = m_children[i];
        child->pick(from, to, true);
        // JNode::pick and JGroup::pick clear pickResult on entry, so what they leave here is this
        // child's own result. The first hit in list order ends the search.
        if (q.pickResult)
            return;
    }
}

int JGroup::containsPoint(const CVector3f& point)
{
    if (hasBounds()) {
        JNode* frame = getFrameNode();
        const CVector3f p = frame ? frame->getInverseWorldMatrix().transformCoord(point) : point;
        if (!getBounds().contains(p))
            return 0;
    }
    int result = 0;
    CIndexCursors::Walk walk(m_walks);
    while (walk.index < m_children.size()) {
        JPtr<JNode> child = m_children[walk.index++];
        result |= child->containsPoint(point);
    }
    return result;
}

void JGroup::computeBounds(CBoundingBoxf& box)
{
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        JPtr<JNode> child = m_children[i];
        if (child->hasTransform()) {
            // A fresh box collects the child in its own space before its transform is applied: x
            // from 0 to 1, moved by 5, extends the group's box by 5 to 6. Without a transform, the
            // child already shares the group's space.
            CBoundingBoxf own;
            child->computeBounds(own);
            if (own.isNonEmpty())
                box.extendByTransformedBox(own, child->getTransform());
        } else {
            child->computeBounds(box);
        }
    }
}

void JGroup::collectCollisionObjects(CollisionObjectSet& set)
{
    JNode::collectCollisionObjects(set);
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        JPtr<JNode> child = m_children[i];
        child->collectCollisionObjects(set);
    }
}

int JGroup::handleEvent()
{
    const CSceneQueries& q = sceneQueries();
    if (hasBounds()) {
        CVector3f from = q.eventFrom, to = q.eventTo;
        if (JNode* frame = getFrameNode()) {
            const CMatrix& toFrame = frame->getInverseWorldMatrix();
            from = toFrame.transformCoord(from);
            to = toFrame.transformCoord(to);
        }
        if (!getBounds().intersectSegment(from, to))
            return 0;
    }
    for (std::size_t i = m_children.size(); i-- > 0;) {
        if (i >= m_children.size())
            continue;
        JPtr<JNode> child = m_children[i];
        if (!child->getHandler())
            continue;
        if (q.eventMask != 0 && (child->getMask(2) & q.eventMask) == 0)
            continue;
        if (const int handled = child->fireHandler())
            return handled;
    }
    return 0;
}

} // namespace Tk3D
