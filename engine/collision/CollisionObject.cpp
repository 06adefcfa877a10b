/*
 * Ties collision data to scene nodes and runs the query between two objects. Constructing an
 * object lends the query to the scene services, whose calls arrive at collide; that brings both
 * objects and their data up to date and passes geometry, world matrices and the relative transform
 * to collideGeometry. Results go to the one global context, so a query returns 0 until a caller
 * has set it.
 */
#include "engine/collision/CollisionObject.h"

#include <initializer_list>

#include "engine/collision/CollisionQuery.h"
#include "engine/scene/SceneQueries.h"

namespace Tk3D {

namespace {

collisionQueryContext* g_queryContext = nullptr;

int collideService(JCollisionObject* a, JCollisionObject* b)
{
    return static_cast<int>(JCollisionObject::collide(a, b));
}

// Nodes reach the query through the scene services; the first collision object lends it.
void lendCollideService()
{
    // Each construction stores the same function pointer, so repeating it changes nothing.
    sceneServices().collide = &collideService;
}

} // namespace

collisionQueryContext* getCollisionQueryContext()
{
    return g_queryContext;
}

void setCollisionQueryContext(collisionQueryContext* context)
{
    g_queryContext = context;
}

// --- JCollisionObject ---------------------------------------------------------------------------

JCollisionObject::JCollisionObject(JData* data, JNode* owner) : m_data(data), m_owner(owner)
{
    lendCollideService();
}

JCollisionObject::JCollisionObject(const JCollisionObject& source, CloneMap* map)
    : JNodeComponent(source, map), m_data(cloneComponent(source.m_data.get(), map))
{
    // The owner is looked up only among nodes already cloned; without a match m_owner stays null
    // and validation leaves the world matrix at identity.
    if (map && source.m_owner)
        m_owner = dynamic_cast<JNode*>(map->find(source.m_owner));
    lendCollideService();
}

JCollisionObject::~JCollisionObject() = default;

void JCollisionObject::setData(JData* data)
{
    invalidate();
    m_data = data;
}

void JCollisionObject::validate()
{
    if (m_data)
        m_data->validateIfChanged();
    refreshWorldMatrix();
}

void JCollisionObject::refreshWorldMatrix()
{
    m_world = CMatrix();
    if (m_owner) {
        m_owner->validateIfChanged();
        if (JNode* frame = m_owner->getFrameNode())
            m_world = JNode::relativeMatrix(frame, nullptr);
    }
}

uint32_t JCollisionObject::collide(JCollisionObject* a, JCollisionObject* b)
{
    collisionQueryContext* ctx = g_queryContext;
    if (!ctx || !a || !b)
        return 0;
    // Validation comes before the sides are built, since they copy m_world and point at geometry
    // that validation refills. A malformed block throws from here.
    a->validateIfChanged();
    b->validateIfChanged();
    // The data may have been given a new block since its object last validated.
    for (JCollisionObject* o : {a, b})
        if (o->m_data)
            o->m_data->validateIfChanged();

    // An object without data gives a null geometry, which collideGeometry answers with 0.
    const CCollisionSide sideA{a, a->m_data ? &a->m_data->geometry() : nullptr, a->m_world};
    const CCollisionSide sideB{b, b->m_data ? &b->m_data->geometry() : nullptr, b->m_world};
    return collideGeometry(*ctx, sideA, sideB, JNode::relativeTransform(b->m_owner, a->m_owner));
}

// --- JCollisionObject::JData --------------------------------------------------------------------

JCollisionObject::JData::JData(JClass* block, BlockReader reader) : m_block(block), m_reader(reader) {}

JCollisionObject::JData::JData(const JData& source, CloneMap* map)
    : JNodeComponent(source, map), m_geometry(source.m_geometry), m_block(source.m_block), m_reader(source.m_reader)
{
}

JCollisionObject::JData::~JData() = default;

void JCollisionObject::JData::setDataBlock(JClass* block, BlockReader reader)
{
    invalidate();
    m_block = block;
    m_reader = reader;
}

void JCollisionObject::JData::validate()
{
    m_geometry.clear();
    if (m_block && m_reader)
        m_geometry.read(m_reader(*m_block));
}

void JCollisionObject::JData::onInvalidate()
{
    // Clearing destroys the hulls, so hull pointers handed out earlier, as in contact records, no
    // longer hold after this.
    m_geometry.clear();
    JNodeComponent::onInvalidate();
}

} // namespace Tk3D
