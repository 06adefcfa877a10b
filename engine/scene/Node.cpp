/*
 * Finds the frame node that places a node, which is the nearest one up the parent chain with a
 * transform of its own, and caches matrices on that frame. World matrices are recomputed on
 * request after a dependency link has invalidated them; camera-relative matrices and view
 * polytopes are instead stamped with the render frame number and the camera's frame. A null frame
 * stands for world space. Masks, collision, picking and event dispatch get their single-node
 * behaviour here, which JGroup extends to children.
 */
#include "engine/scene/Node.h"

#include <stdexcept>
#include <string>

#include "engine/scene/Camera.h"
#include "engine/scene/MatrixUtil.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/ViewState.h"

namespace Tk3D {

namespace {

const CMatrix kIdentity;

// The active camera's frame node (validating the camera first), or null without camera.
JNode* cameraFrame()
{
    JCamera* camera = activeCamera();
    if (!camera)
        return nullptr;
    // Null thus means no active camera or a camera placed directly in world space; callers treat a
    // null frame as the camera's own in either case.
    return camera->getFrameNode();
}

} // namespace

// Mask 2 starts at 0, so a new node is passed over by a nonzero event mask until a matching bit is
// set.
JNode::JNode(JAbstractValue<CMatrix>* transform)
    : m_masks{CValueProperty<unsigned long>(0ul), CValueProperty<unsigned long>(0xFFFFFFFFul),
              CValueProperty<unsigned long>(0ul), CValueProperty<unsigned long>(0xFFFFFFFFul)},
      m_transform(CMatrix(), transform), m_velocity(CVector3f(), nullptr), m_visible(true), m_active(true)
{
}

JNode::JNode(const JNode& source, CloneMap* map) : JSceneGraphObject(source, map)
{
    m_transform.cloneFrom(source.m_transform, map);
    m_velocity.cloneFrom(source.m_velocity, map);
    m_visible.cloneFrom(source.m_visible, map);
    m_active.cloneFrom(source.m_active, map);
    // A shared mask marked duplicateOnClone is duplicated for every node, not shared among clones.
    for (int i = 0; i < kMaskCount; ++i)
        m_masks[i].cloneFrom(source.m_masks[i], nullptr);
    for (const JPtr<JNode>& light : source.m_lights) {
        JPtr<JSceneGraphObject> lightCopy = light->clone(map);
        if (sceneServices().addLitNode)
            sceneServices().addLitNode(static_cast<JNode*>(lightCopy.get()), this);
    }
}

// A reference into the subtree being cloned has to lead to the clone, while one pointing outside
// it stays with the original. The node counts as inside when it or one of its ancestors is in the
// map.
JPtr<JNode> cloneNodeReference(JNode* node, CloneMap* map)
{
    if (!node || !map)
        return JPtr<JNode>(node);
    for (JNode* n = node; n; n = n->getParent())
        if (map->find(n))
            return JPtr<JNode>(static_cast<JNode*>(node->clone(map).get()));
    return JPtr<JNode>(node);
}

JNode::~JNode()
{
    if (!isExiting())
        unlinkMatrixCaches();
}

void JNode::validate()
{
    // The parent goes first because both frame pointers are copied from it. With A (transform)
    // over B (none) over C (transform), B's frame is A, C's frame is C and C's parent frame is A.
    if (m_parent)
        m_parent->validateIfChanged();
    m_frameNode = hasTransform() ? this : (m_parent ? m_parent->m_frameNode : nullptr);
    m_parentFrame = m_parent ? m_parent->m_frameNode : nullptr;
    m_polytopeStamp.filled = false;
    if (hasTransform()) {
        m_toCamera.filled = false;
        m_fromCamera.filled = false;
        JAbstractValue<CMatrix>* transform = getTransformValue();
        transform->validateIfChanged();
        // Old links go before new ones are made, so no cache stays tied to a former transform or
        // parent. The new links run from the transform and the parent's world matrix to m_world,
        // and from there to m_inverseWorld.
        unlinkMatrixCaches();
        m_linkedTransform = &transform->dependency();
        CDependentObject::addDependant(*m_linkedTransform, &m_world);
        if (m_parentFrame) {
            m_linkedParentWorld = &m_parentFrame->m_world;
            CDependentObject::addDependant(*m_linkedParentWorld, &m_world);
        }
        CDependentObject::addDependant(m_world, &m_inverseWorld);
        m_world.invalidate();
        m_world.setValid(false);
        m_inverseWorld.setValid(false);
    }
}

void JNode::onInvalidate()
{
    m_lightScope.effectiveLights.clear();
    if (!isExiting())
        unlinkMatrixCaches();
    m_frameNode = nullptr;
    m_parentFrame = nullptr;
}

void JNode::unlinkMatrixCaches()
{
    if (m_linkedTransform)
        CDependentObject::removeDependant(*m_linkedTransform, &m_world);
    if (m_linkedParentWorld)
        CDependentObject::removeDependant(*m_linkedParentWorld, &m_world);
    // Runs even when no link was made, as on the first validation, so removeDependant has to
    // accept an absent pair.
    CDependentObject::removeDependant(m_world, &m_inverseWorld);
    m_linkedTransform = nullptr;
    m_linkedParentWorld = nullptr;
}

int JNode::collidesWith(JNode* other)
{
    JCollisionObject* mine = getCollisionObject();
    JCollisionObject* theirs = other ? other->getCollisionObject() : nullptr;
    if (mine && theirs && sceneServices().collide)
        return sceneServices().collide(mine, theirs);
    return 0;
}

void JNode::pick(const CVector3f&, const CVector3f&, bool)
{
    // A plain node is never hit; clearing the result keeps JGroup::pick from taking an older one
    // for this child's.
    sceneQueries().pickResult = nullptr;
}

void JNode::collectCollisionObjects(CollisionObjectSet& set)
{
    if (JCollisionObject* object = getCollisionObject())
        set.insert(object);
}

// --- masks -------------------------------------------------------------------------------------

void JNode::checkMaskIndex(int index)
{
    if (index < 0 || index >= kMaskCount)
        throw std::out_of_range("mask index " + std::to_string(index) + " is not between 0 and 3");
}

unsigned long JNode::getMask(int index) const
{
    checkMaskIndex(index);
    return m_masks[index].get();
}

JAbstractValue<unsigned long>* JNode::getMaskValue(int index) const
{
    checkMaskIndex(index);
    return m_masks[index].object();
}

bool JNode::isMaskShared(int index) const
{
    checkMaskIndex(index);
    return m_masks[index].isShared();
}

const CValueProperty<unsigned long>& JNode::maskProperty(int index) const
{
    checkMaskIndex(index);
    return m_masks[index];
}

void JNode::setMaskOnThis(int index, unsigned long value, int op)
{
    // With a current mask of 0xC and a value of 0xA, op 0 gives 0xA, op 1 0xE, op 2 0x8 and op 3
    // 0x6; any other op changes nothing. The index is not checked here, so callers check it first.
    const unsigned long current = m_masks[index].get();
    unsigned long mask;
    switch (op) {
    case 0:
        mask = value;
        break;
    case 1:
        mask = current | value;
        break;
    case 2:
        mask = current & value;
        break;
    case 3:
        mask = current ^ value;
        break;
    default:
        return;
    }
    m_masks[index].set(*this, mask);
}

void JNode::bindMaskOnThis(int index, JAbstractValue<unsigned long>* value)
{
    m_masks[index].bind(*this, value);
}

void JNode::setMask(int index, unsigned long value, int op, unsigned flags)
{
    checkMaskIndex(index);
    // Bit 1 means this node, bit 4 the parents. The parent gets 5, so the change climbs to the
    // root without bit 2, which would spread it down into siblings.
    if (flags & 1)
        setMaskOnThis(index, value, op);
    if ((flags & 4) && m_parent)
        m_parent->setMask(index, value, op, 5);
}

void JNode::setMaskValue(int index, JAbstractValue<unsigned long>* value, unsigned flags)
{
    checkMaskIndex(index);
    if (flags & 1)
        bindMaskOnThis(index, value);
    if ((flags & 4) && m_parent)
        m_parent->setMaskValue(index, value, 5);
}

// --- events --------------------------------------------------------------------------------------

int JNode::fireHandler()
{
    if (!m_handler)
        return 0;
    const unsigned long eventMask = sceneQueries().eventMask;
    if (eventMask != 0 && (getMask(2) & eventMask) == 0)
        return 0;
    return (this->*m_handler)();
}

// --- frames and world matrices -------------------------------------------------------------------

JNode* JNode::getFrameNode()
{
    validateIfChanged();
    return m_frameNode;
}

JNode* JNode::getParentFrame()
{
    validateIfChanged();
    return m_parentFrame;
}

void JNode::updateWorldMatrix()
{
    // The node has to be validated and have a transform of its own. Setting the flag before the
    // inputs are read lets an invalidation raised meanwhile stand.
    m_world.setValid(true);
    CMatrix world = getTransform();
    if (JNode* parentFrame = m_parentFrame) {
        parentFrame->validateIfChanged();
        if (!parentFrame->m_world.isValid())
            parentFrame->updateWorldMatrix();
        // Points are row vectors, so the own transform is on the left: an origin moved by 1, below
        // a parent that scales by 2 and then moves by 5, lands at 7.
        world = world * parentFrame->m_world.matrix;
    }
    m_world.matrix = world;
}

const CMatrix& JNode::getWorldMatrix()
{
    validateIfChanged();
    if (!m_frameNode)
        return kIdentity;
    if (m_frameNode != this)
        return m_frameNode->getWorldMatrix();
    if (!m_world.isValid())
        updateWorldMatrix();
    return m_world.matrix;
}

const CMatrix& JNode::getInverseWorldMatrix()
{
    validateIfChanged();
    if (!m_frameNode)
        return kIdentity;
    if (m_frameNode != this)
        return m_frameNode->getInverseWorldMatrix();
    if (!m_inverseWorld.isValid()) {
        m_inverseWorld.setValid(true);
        const CMatrix& world = getWorldMatrix();
        invertOrCollapse(world, m_inverseWorld.matrix);
    }
    return m_inverseWorld.matrix;
}

CMatrix JNode::relativeMatrix(JNode* frameA, JNode* frameB)
{
    if (!frameA && !frameB)
        return CMatrix();
    if (!frameA)
        return frameB->getInverseWorldMatrix();
    if (!frameB)
        return frameA->getWorldMatrix();
    // From A to the world, then from the world into B: with unrotated, unscaled frames at x = 5
    // and x = 2, A's origin is at 3 in B.
    return frameA->getWorldMatrix() * frameB->getInverseWorldMatrix();
}

CMatrix JNode::relativeTransform(JNode* a, JNode* b)
{
    JNode* frameA = a ? a->getFrameNode() : nullptr;
    JNode* frameB = b ? b->getFrameNode() : nullptr;
    if (frameA == frameB)
        return CMatrix();
    return relativeMatrix(frameA, frameB);
}

CVector3f JNode::getNodePositionIn(JNode* node, JNode* other)
{
    const CMatrix m = relativeTransform(node, other);
    // Row 3 holds the translation, the origin of the node's frame seen from the other's. A node
    // without a transform therefore reports the position of the frame above it.
    return CVector3f(m(3, 0), m(3, 1), m(3, 2));
}

// --- camera-relative caches ------------------------------------------------------------------------

const CMatrix* JNode::getToCameraMatrix(JNode* frame)
{
    JNode* camFrame = cameraFrame();
    // Tested before the null case, so a null frame with a null camera frame also gives null.
    // Callers have to read null as the identity.
    if (frame == camFrame)
        return nullptr;
    if (!frame)
        return &viewState().view;
    frame->refreshToCamera();
    return &frame->m_toCamera.value;
}

void JNode::refreshToCamera()
{
    validateIfChanged();
    JNode* camFrame = cameraFrame();
    const uint32_t frameNumber = renderFrameNumber();
    if (m_toCamera.filled && m_toCamera.frame == frameNumber && m_toCamera.camera == camFrame)
        return;
    m_toCamera.filled = true;
    m_toCamera.frame = frameNumber;
    m_toCamera.camera = camFrame;
    CMatrix m = getTransform();
    if (m_parentFrame) {
        // A null parent matrix means the parent is the camera's own frame, so the own transform is
        // already relative to the camera.
        if (const CMatrix* parent = getToCameraMatrix(m_parentFrame))
            m = m * *parent;
    } else {
        m = m * viewState().view;
    }
    m_toCamera.value = m;
}

const CMatrix* JNode::getFromCameraMatrix(JNode* frame)
{
    JNode* camFrame = cameraFrame();
    if (frame == camFrame)
        return nullptr;
    if (!frame)
        return &viewState().cameraToWorld;
    frame->refreshFromCamera();
    return &frame->m_fromCamera.value;
}

void JNode::refreshFromCamera()
{
    validateIfChanged();
    JNode* camFrame = cameraFrame();
    const uint32_t frameNumber = renderFrameNumber();
    if (m_fromCamera.filled && m_fromCamera.frame == frameNumber && m_fromCamera.camera == camFrame)
        return;
    m_fromCamera.filled = true;
    m_fromCamera.frame = frameNumber;
    m_fromCamera.camera = camFrame;
    // The inverse is taken from the to-camera matrix, which has to be current first. The
    // determinant is stored along with it, so getToCameraDeterminant goes through this method too.
    refreshToCamera();
    m_toCameraDeterminant = invertOrCollapse(m_toCamera.value, m_fromCamera.value);
}

float JNode::getToCameraDeterminant(JNode* frame)
{
    JNode* camFrame = cameraFrame();
    if (frame == camFrame)
        return 1.0f;
    if (!frame)
        return viewState().viewDeterminant;
    frame->refreshFromCamera();
    return frame->m_toCameraDeterminant;
}

JBoundingPolytope* JNode::getViewPolytope(JNode* frame)
{
    JNode* camFrame = cameraFrame();
    // This pointer and the world-space one come from the view state and may be null; a frame's own
    // polytope never is.
    if (frame == camFrame)
        return viewState().cameraSpacePolytope.get();
    if (!frame)
        return viewState().worldSpacePolytope.get();
    frame->refreshViewPolytope();
    return &frame->m_viewPolytope;
}

void JNode::refreshViewPolytope()
{
    validateIfChanged();
    JNode* camFrame = cameraFrame();
    const uint32_t frameNumber = renderFrameNumber();
    if (m_polytopeStamp.filled && m_polytopeStamp.frame == frameNumber && m_polytopeStamp.camera == camFrame)
        return;
    m_polytopeStamp.filled = true;
    m_polytopeStamp.frame = frameNumber;
    m_polytopeStamp.camera = camFrame;
    m_viewPolytope = *viewState().cameraSpacePolytope;
    // Planes go from camera space into this frame by the transposed to-camera matrix, no inverse
    // needed; null means both spaces are the same.
    if (const CMatrix* toCamera = getToCameraMatrix(this))
        m_viewPolytope.transformPlanes(toCamera->transposed());
}

} // namespace Tk3D
