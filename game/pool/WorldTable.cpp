// The world's table: taking a loaded table scene into use (its boxes and pockets), and the tests
// whether a ball may be put at a point of it, or rest there.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/pool/Game.h"
#include "game/pool/Pocket.h"
#include "game/pool/ShotLimits.h"
#include "game/pool/TargetMaths.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

// The box of a node in world coordinates (empty for a node without bounds).
CBoundingBoxf worldBoxOf(JNode& node)
{
    CBoundingBoxf own;
    node.computeBounds(own);
    node.validateIfChanged();
    return transformedBox(own, node.getWorldMatrix());
}

// As many contacts as the physics reports for one pair of collisions.
constexpr int kPairContacts = 8;

// How deep a sphere centred at `centre` (physics units) lies inside the table's `part` at its
// deepest contact; negative when it touches nothing of it (or the table has no such part).
float deepestInside(const JWorld& world, const NewtonCollision* sphere, const CVector3f& centre, TablePart part)
{
    const NewtonCollision* surface = world.tableCollisions[part];
    if (!surface || !sphere)
        return -1;
    const CMatrix at = CMatrix::translation(centre.x, centre.y, centre.z);
    const CMatrix identity;
    float points[3 * kPairContacts], normals[3 * kPairContacts], depths[kPairContacts];
    const int count = NewtonCollisionCollide(world.newtonWorld, kPairContacts, sphere, &at._11, surface, &identity._11,
                                             points, normals, depths);
    float deepest = -1;
    for (int i = 0; i < count; ++i)
        deepest = std::max(deepest, depths[i]);
    return deepest;
}

} // namespace

void JWorld::setTableScene(JScene* newTable)
{
    table = newTable;
    tableBuilt = false;
    cushionLinesReady = false;
    JIDClass<JPocket>::registry().clear();
    tableBox = CBoundingBoxf::empty();
    clothBox = CBoundingBoxf::empty();
    ballGroup->setTransformValue(nullptr);
    if (!table)
        return;
    table->setChanged(false);
    table->computeBounds(tableBox);
    if (JNode* cloth = table->getNamedNode(kTablePartNames[kCloth]))
        clothBox = worldBoxOf(*cloth);
    for (const auto& [id, node] : tablePocketNodes(*table))
        makeJ<JPocket>(id, node); // the registry keeps it
    // The balls lie in the table's frame.
    if (table->hasTransform())
        ballGroup->setTransformValue(table->getTransformValue());
}

std::string JWorld::tableSceneName(const JGame* game, int32_t style)
{
    static const char* const styles[] = {"_gotik", "", "_sovr"};
    if (style < 0 || style > 2)
        return {};
    return (game ? game->getTableName() : std::string("stol_pool")) + styles[style] + ".scn";
}

const char* JWorld::tableStandRefusal(const CVector3f& point, BallStand stand)
{
    const NewtonCollision* cloth = tableCollisions[kCloth];
    if (!newtonWorld || !cloth)
        return "no table here to stand on";
    const CVector3f at = point * kToPhysics;
    if (stand == BallStand::Placed) {
        // Flat cloth under the ball: six vertical rays around the point must hit the cloth from
        // above with an upward normal.
        for (float dx : {-0.01f, 0.0f})
            for (float dz : {-0.01f, 0.0f, 0.01f}) {
                const float x = kToPhysics * (point.x + dx), z = kToPhysics * (point.z + dz);
                const float from[3] = {x, 10, z}, to[3] = {x, -10, z};
                float normal[3] = {0, 0, 0};
                int attribute = 0;
                const float hit = NewtonCollisionRayCast(cloth, from, to, normal, &attribute);
                if (!isFlatClothSample(hit, normal[1]))
                    return "off flat cloth";
            }
        // Clear of the cushions and the wood: a sphere a little larger than the ball touches neither.
        if (!placementSphere) {
            const float R = 100.1f * ballRadius;
            placementSphere = NewtonCreateSphere(newtonWorld, R, R, R, nullptr);
        }
        if (deepestInside(*this, placementSphere, at, kCushions) > 0)
            return "against a cushion";
        if (deepestInside(*this, placementSphere, at, kWood) > 0)
            return "against the wood";
        return nullptr;
    }

    // As the stepping leaves a resting ball in play, resting on the cloth: the cloth within
    // kRestingContact of its sphere (over a pocket's hole only while it hangs on the hole's edge),
    // and the cushions and the wood no deeper inside it than that.
    if (!liesOnCloth(point.y, ballRadius))
        return "not lying on the cloth";
    if (!ballSphere) {
        const float R = kToPhysics * ballRadius;
        ballSphere = NewtonCreateSphere(newtonWorld, R, R, R, nullptr);
    }
    if (!(deepestInside(*this, ballSphere, at - CVector3f(0, kRestingContact, 0), kCloth) > 0))
        return "off the cloth";
    if (deepestInside(*this, ballSphere, at, kCushions) > kRestingContact)
        return "inside a cushion";
    if (deepestInside(*this, ballSphere, at, kWood) > kRestingContact)
        return "inside the wood";
    return nullptr;
}

} // namespace Tk3D
