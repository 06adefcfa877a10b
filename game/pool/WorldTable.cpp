// The world's table: taking a loaded table scene into use (its boxes and pockets), and the test
// whether a ball may stand at a point of it.
#include <cmath>
#include <string>

#include "game/pool/Game.h"
#include "game/pool/Pocket.h"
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

bool JWorld::findFreeBallPosition(const CVector3f& point)
{
    if (!newtonWorld)
        return false;
    // Flat cloth under the ball: six vertical rays around the point must hit the cloth from above
    // with an upward normal.
    const NewtonCollision* cloth = tableCollisions[kCloth];
    if (!cloth)
        return false;
    for (float dx : {-0.01f, 0.0f})
        for (float dz : {-0.01f, 0.0f, 0.01f}) {
            const float x = 100 * (point.x + dx), z = 100 * (point.z + dz);
            const float from[3] = {x, 10, z}, to[3] = {x, -10, z};
            float normal[3] = {0, 0, 0};
            int attribute = 0;
            const float hit = NewtonCollisionRayCast(cloth, from, to, normal, &attribute);
            if (!isFlatClothSample(hit, normal[1]))
                return false;
        }
    // Clear of the cushions and the wood: a sphere a little larger than the ball touches neither.
    if (!placementSphere) {
        const float R = 100.1f * ballRadius;
        placementSphere = NewtonCreateSphere(newtonWorld, R, R, R, nullptr);
    }
    const CMatrix at = CMatrix::translation(100 * point.x, 100 * point.y, 100 * point.z);
    const CMatrix identity;
    for (int part : {kCushions, kWood}) {
        if (!tableCollisions[part])
            continue;
        float contacts[3], normals[3], penetration[1];
        if (NewtonCollisionCollide(newtonWorld, 1, placementSphere, &at._11, tableCollisions[part], &identity._11,
                                   contacts, normals, penetration) > 0)
            return false;
    }
    return true;
}

} // namespace Tk3D
