// Collision objects in the scene: JCollisionObject::JData holds the hulls and box tree of a model,
// read lazily from its collision data block; JCollisionObject places that data at its owner node
// and answers the pairwise query between two objects. Queries run only while a caller has set a
// query context; without one they find nothing.
#pragma once

#include <cstdint>
#include <span>

#include "engine/collision/CollisionContext.h"
#include "engine/collision/CollisionGeometry.h"
#include "engine/core/Math.h"
#include "engine/scene/Node.h"
#include "engine/scene/SceneGraphObject.h"

#ifdef _WIN32
#include "engine/resource/MappedMemory_win.h"
#endif

namespace Tk3D {

class JCollisionObject : public JNodeComponent {
public:
    TK3D_ALIGNED_NEW

    class JData;
    class JEncounter;
    // A contact record: the key of a contact is its depth (-1 for a pair already in contact).
    using ColInfo = CCollisionContact;
    // What an encounter keeps per pair of hulls, in the pair cache of its query context.
    using Encounter = CPairState;

    // Keeps the data (counted) and the owner (not counted; may be null).
    JCollisionObject(JData* data, JNode* owner);
    // Clone copy: the data is shared unless it asks to be duplicated; the owner is the clone of the
    // source's owner when the clone map already holds one, else none.
    JCollisionObject(const JCollisionObject& source, CloneMap* map);
    ~JCollisionObject() override;

    // Marks the object changed, then replaces the data.
    void setData(JData* data);
    JData* getData() const { return m_data.get(); }
    JNode* getOwner() const { return m_owner; }
    // The owner frame's world matrix as of the last validation; identity without an owner frame.
    const CMatrix& getWorldMatrix() const { return m_world; }

    void validate() override;
    // Recomputes the cached world matrix from the owner's frame.
    void refreshWorldMatrix();
    TK3D_SCENE_CLONE(JCollisionObject)

    // The bitwise or of (mask of hull A & mask of hull B) over the intersecting hull pairs of the
    // two objects, with one record per pair appended to the current query context's results; 0
    // when nothing intersects or no query context is set.
    static uint32_t collide(JCollisionObject* a, JCollisionObject* b);

private:
    JPtr<JData> m_data;
    JNode* m_owner = nullptr;
    CMatrix m_world;
};

class JCollisionObject::JData : public JNodeComponent {
public:
    using Convex = CCollisionConvex;
    using BBoxNode = CCollisionNode;
    // The bytes of a block object; called when the data validates, so a mapped block can map late.
    using BlockReader = std::span<const uint8_t> (*)(JClass& block);

    JData() = default;
    JData(JClass* block, BlockReader reader);
    // Clone copy: a full duplicate that reads the same block.
    JData(const JData& source, CloneMap* map);
    ~JData() override;

    // Marks the object changed (which empties it), then installs the block.
    void setDataBlock(JClass* block, BlockReader reader);
#ifdef _WIN32
    explicit JData(JMappedMemory* block) : JData(block, &mappedBytes) {}
    void setDataBlock(JMappedMemory* block)
    {
        setDataBlock(block, &mappedBytes);
    }
#endif

    // Rebuilds the hulls and the tree from the block. A block that does not hold a well-formed
    // collision data block throws std::out_of_range and leaves the data empty.
    void validate() override;
    // Empties the hulls and the tree, then spreads the change.
    void onInvalidate() override;
    TK3D_SCENE_CLONE(JData)

    const CCollisionGeometry& geometry() const
    {
        return m_geometry;
    }
    const std::vector<Convex>& hulls() const
    {
        return m_geometry.hulls();
    }
    const BBoxNode* root() const
    {
        return m_geometry.root();
    }
    JClass* getDataBlock() const
    {
        return m_block.get();
    }
    // The bytes of the block (empty without one).
    std::span<const uint8_t> blockBytes() const
    {
        return m_block && m_reader ? m_reader(*m_block) : std::span<const uint8_t>();
    }

private:
#ifdef _WIN32
    static std::span<const uint8_t> mappedBytes(JClass& block)
    {
        JMappedMemory& memory = static_cast<JMappedMemory&>(block);
        const uint8_t* data = static_cast<const JMappedMemory&>(memory).getData();
        return data ? std::span<const uint8_t>(data, memory.getSize()) : std::span<const uint8_t>();
    }
#endif

    CCollisionGeometry m_geometry;
    JPtr<JClass> m_block;
    BlockReader m_reader = nullptr;
};

// The query context of the caller that is running collision queries now (null: none). The caller
// owns the context, advances its query stamp per pass and empties its results.
collisionQueryContext* getCollisionQueryContext();
void setCollisionQueryContext(collisionQueryContext* context);

// Sets a query context for the lifetime of the scope and restores the previous one after.
class CCollisionQueryScope {
public:
    explicit CCollisionQueryScope(collisionQueryContext& context) : m_previous(getCollisionQueryContext())
    {
        setCollisionQueryContext(&context);
    }
    ~CCollisionQueryScope() { setCollisionQueryContext(m_previous); }
    CCollisionQueryScope(const CCollisionQueryScope&) = delete;
    CCollisionQueryScope& operator=(const CCollisionQueryScope&) = delete;

private:
    collisionQueryContext* m_previous;
};

} // namespace Tk3D
