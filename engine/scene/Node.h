// JNode: the base of everything in the scene tree. It owns the local transform (a value object that
// may be shared or animated), visibility and activity, four bit masks, an event handler, and the
// caches of derived matrices (world, inverse world, camera-relative) and of the view polytope.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/core/DependentObject.h"
#include "engine/core/Math.h"
#include "engine/scene/Bounds.h"
#include "engine/scene/NodeSet.h"
#include "engine/scene/RenderForward.h"
#include "engine/scene/Value.h"

namespace Tk3D {

class JCamera;
class JCollisionObject;
class JGroup;
class JNode;

using CollisionObjectSet = std::unordered_set<JCollisionObject*>;

// A matrix cache that takes part in value invalidation: its valid flag is cleared by the values
// and caches it depends on.
struct CMatrixCache : CDependentObject {
    CMatrix matrix;
};

// Light-scope bookkeeping of a node, maintained by the lighting code.
struct CLightScopeState {
    std::vector<JNode*> effectiveLights; // lights in force inside this node's scope
    JNode* scopeNode = nullptr;
    unsigned nesting = 0;
    JNode* savedScope = nullptr;
};

class JNode : public JSceneGraphObject {
public:
    TK3D_ALIGNED_NEW

    // The node's event handler: called on the node, non-zero means handled.
    using Handler = int (JNode::*)();

    static constexpr int kMaskCount = 4;

    explicit JNode(JAbstractValue<CMatrix>* transform = nullptr);
    JNode(const JNode& source, CloneMap* map);
    ~JNode() override;

    // Scene-graph protocol.
    void validate() override;
    void onInvalidate() override;
    TK3D_SCENE_CLONE(JNode)

    // Virtual operations of nodes (groups and other node classes override them).
    virtual int collidesWith(JNode* other);
    virtual int collidesWithSubtree(JNode* other) { return 0; }
    virtual int reserved() { return 0; }
    virtual bool cullTest(unsigned planeMask) { return false; }
    virtual void flushPending() {}
    virtual void setContext(void* context) { m_context = context; }
    virtual void clearContext() { m_context = nullptr; }
    // index 0-3; flags bit 1 this node, bit 2 the children (groups), bit 4 the ancestors;
    // op 0 set, 1 OR, 2 AND, 3 XOR. An index outside 0-3 throws std::out_of_range.
    virtual void setMask(int index, unsigned long value, int op, unsigned flags);
    virtual void setMaskValue(int index, JAbstractValue<unsigned long>* value, unsigned flags);
    virtual void update() {}
    virtual void render(bool soundFlag, IRenderContext* context) {}
    virtual int containsPoint(const CVector3f& point) { return 0; }
    virtual void pick(const CVector3f& from, const CVector3f& to, bool enabled);
    virtual void computeBounds(CBoundingBoxf& box) {}
    virtual JCollisionObject* getCollisionObject() { return nullptr; }
    // Static scenery: appends the corners of the triangles the node draws as static meshes (three
    // per triangle, in the node's own space, children not included) and answers true; a node that
    // draws no static meshes answers false. Needs no device.
    virtual bool collectStaticTriangles(std::vector<CVector3f>& corners) { return false; }
    virtual void collectCollisionObjects(CollisionObjectSet& set);

    // Tree links (set by groups).
    JNode* getParent() const { return m_parent; }
    void setParent(JNode* parent) { m_parent = parent; }
    void* getContext() const { return m_context; }

    // Properties.
    bool hasTransform() const { return m_transform.hasObject(); }
    JAbstractValue<CMatrix>* getTransformValue() const { return m_transform.object(); }
    // The current local matrix (identity without a transform value).
    const CMatrix& getTransform() const { return m_transform.get(); }
    void setTransform(const CMatrix& m) { m_transform.set(*this, m); }
    void setTransformValue(JAbstractValue<CMatrix>* value) { m_transform.bind(*this, value); }
    bool isTransformShared() const { return m_transform.isShared(); }

    JAbstractValue<CVector3f>* getVelocityValue() const { return m_velocity.object(); }
    const CVector3f& getVelocity() const { return m_velocity.get(); }
    void setVelocity(const CVector3f& v) { m_velocity.set(*this, v); }
    void setVelocityValue(JAbstractValue<CVector3f>* value) { m_velocity.bind(*this, value); }

    bool isVisible() const { return m_visible.get(); }
    void setVisible(bool visible) { m_visible.set(*this, visible); }
    void setVisibleValue(JAbstractValue<bool>* value) { m_visible.bind(*this, value); }
    JAbstractValue<bool>* getVisibleValue() const { return m_visible.object(); }

    bool isActive() const { return m_active.get(); }
    void setActive(bool active) { m_active.set(*this, active); }
    void setActiveValue(JAbstractValue<bool>* value) { m_active.bind(*this, value); }
    JAbstractValue<bool>* getActiveValue() const { return m_active.object(); }

    // Mask `index` (0-3, else std::out_of_range): current value and value object.
    unsigned long getMask(int index) const;
    JAbstractValue<unsigned long>* getMaskValue(int index) const;
    bool isMaskShared(int index) const;

    // The properties themselves (value object and shared flag), for writers.
    const CValueProperty<CMatrix>& transformProperty() const { return m_transform; }
    const CValueProperty<unsigned long>& maskProperty(int index) const;
    const CValueProperty<bool>& visibleProperty() const { return m_visible; }

    // Frames and matrices.
    JNode* getFrameNode();
    JNode* getParentFrame();
    // Marks the world cache valid and recomputes it: local transform times the parent frame's world.
    void updateWorldMatrix();
    // The world matrix of this node's frame node (identity without one), brought up to date.
    const CMatrix& getWorldMatrix();
    const CMatrix& getInverseWorldMatrix();
    CMatrixCache& worldCache() { return m_world; }
    CMatrixCache& inverseWorldCache() { return m_inverseWorld; }

    // Maps coordinates of frame a into frame b; null stands for world space.
    static CMatrix relativeMatrix(JNode* frameA, JNode* frameB);
    // The same for the frames of two nodes; the identity when both share one frame.
    static CMatrix relativeTransform(JNode* a, JNode* b);
    // The origin of `node`'s frame in the frame of `other` (null: world space).
    static CVector3f getNodePositionIn(JNode* node, JNode* other);

    // Camera-relative matrices of a frame node (null: world space), cached per rendered frame and
    // active camera. Null means the identity (the camera's own frame).
    static const CMatrix* getToCameraMatrix(JNode* frame);
    static const CMatrix* getFromCameraMatrix(JNode* frame);
    static float getToCameraDeterminant(JNode* frame);
    // The view volume expressed in a frame (null: world space).
    static JBoundingPolytope* getViewPolytope(JNode* frame);

    // The node's velocity as seen from the active camera (filled by camera activation).
    const CVector3f& getCameraSpaceVelocity() const { return m_cameraVelocity.value; }

    // Events.
    void setHandler(Handler handler) { m_handler = handler; }
    Handler getHandler() const { return m_handler; }
    // 0 without handler or when a dispatch is running and mask 2 shares no bit with its mask;
    // otherwise the handler's result.
    int fireHandler();

    // Lights and light scopes (maintained by the lighting code).
    CNodeSet& lights() { return m_lights; }
    CLightScopeState& lightScope() { return m_lightScope; }

protected:
    void setMaskOnThis(int index, unsigned long value, int op);
    void bindMaskOnThis(int index, JAbstractValue<unsigned long>* value);

private:
    friend class JCamera;

    template <class T>
    struct CStamped {
        T value{};
        uint32_t frame = 0;
        JNode* camera = nullptr;
        bool filled = false;
    };

    void refreshToCamera();
    void refreshFromCamera();
    void refreshViewPolytope();
    void unlinkMatrixCaches();
    static void checkMaskIndex(int index);

    JNode* m_parent = nullptr;
    JNode* m_frameNode = nullptr;
    JNode* m_parentFrame = nullptr;
    CNodeSet m_lights;
    CLightScopeState m_lightScope;
    CMatrixCache m_world;
    CMatrixCache m_inverseWorld;
    // Links made by validate, remembered so that onInvalidate removes exactly these.
    CDependentObject* m_linkedTransform = nullptr;
    CDependentObject* m_linkedParentWorld = nullptr;
    void* m_context = nullptr;
    CStamped<CMatrix> m_toCamera;
    CStamped<CMatrix> m_fromCamera;
    float m_toCameraDeterminant = 1.0f;
    CStamped<CVector3f> m_cameraVelocity;
    CStamped<int> m_polytopeStamp;
    JBoundingPolytope m_viewPolytope;
    CValueProperty<unsigned long> m_masks[kMaskCount];
    Handler m_handler = nullptr;
    CValueProperty<CMatrix> m_transform;
    CValueProperty<CVector3f> m_velocity;
    CValueProperty<bool> m_visible;
    CValueProperty<bool> m_active;
};

// What a copy made by a clone operation refers to in place of `node`: the node's clone when the
// node lies in the subtree being cloned (it or an ancestor has been entered in the clone map), made
// now when it has not been made yet; otherwise the node itself. Null stays null.
JPtr<JNode> cloneNodeReference(JNode* node, CloneMap* map);

} // namespace Tk3D
