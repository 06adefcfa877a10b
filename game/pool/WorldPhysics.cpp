// The physics world of a shot: the library's world with its settings, one material group for the
// balls and one per table part with the contact parameters of every pair, the table's tree
// collisions (built from its triangles once per table, afterwards read back from their serialised
// bytes), and one sphere body per ball in play with its rolling-friction joint and gravity.
//
// Units: physics units are scene units x 100 (centimetres); positions and velocities are scaled
// by 100 on the way in and by 0.01 on the way out, angular velocities not at all.
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "game/pool/Ball.h"
#include "game/pool/Game.h"
#include "game/pool/ShotLimits.h"
#include "game/pool/World.h"
#include "platform/newton/DryRollingFriction.h"

namespace Tk3D {

namespace {

// The contact parameters of the ball group with each table part, and of balls with balls.
struct CPairParameters {
    float staticFriction;
    float kineticFriction;
    float elasticity;
};
// Rows are indexed by part number, as are kTablePartNames, tableMaterials and tableCollisions, so
// a new order has to be made in all of them.
constexpr CPairParameters kTablePairs[kTablePartCount] = {{0.1f, 0.1f, 0.5f}, {0.1f, 0.1f, 0.8f}, {0.1f, 0.1f, 0.05f}};
constexpr CPairParameters kBallPair = {0.075f, 0.075f, 0.99f};

// The memory of the physics world: the runtime's allocation.
void* physicsAlloc(int size)
{
    // Failure throws instead of returning null, and the block has to go back through the matching
    // ::operator delete in physicsFree.
    return ::operator new(size_t(size));
}

void physicsFree(void* block)
{
    ::operator delete(block);
}

void serializeToBuffer(void* stream, const void* data, size_t size)
{
    if (size == 0)
        return;
    auto& s = *static_cast<JWorld::CCollisionStream*>(stream);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Pieces are appended with no lengths or markers between them, so reading back depends on the
    // library asking for the same sizes in the same order.
    s.bytes.insert(s.bytes.end(), bytes, bytes + size);
}

// Reads the next bytes of the stream; bytes past its end read as zeros (the library then finds no
// valid tree and gives none).
void deserializeFromBuffer(void* stream, void* data, size_t size)
{
    if (size == 0)
        return;
    auto& s = *static_cast<JWorld::CCollisionStream*>(stream);
    // The comparison comes first because readPosition may already lie past the end, where the
    // unsigned subtraction would wrap to a huge count. With 10 bytes left and 16 asked for, 10 are
    // copied, 6 are zeroed and the position still advances by 16, so the next call finds 0
    // available.
    const size_t available = s.readPosition <= s.bytes.size() ? s.bytes.size() - s.readPosition : 0;
    const size_t n = size < available ? size : available;
    if (n)
        std::memcpy(data, s.bytes.data() + s.readPosition, n);
    std::memset(static_cast<uint8_t*>(data) + n, 0, size - n);
    s.readPosition += size;
}

void ballForceCallback(const NewtonBody* body)
{
    float mass = 0, ixx = 0, iyy = 0, izz = 0;
    NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
    // The library takes a force, not an acceleration, so gravity is multiplied by the mass read
    // back from the body; heavy and light balls then fall alike.
    const float force[3] = {0, -mass * kGravity * kToPhysics, 0};
    NewtonBodySetForce(body, force);
}

void setPair(const NewtonWorld* world, int group0, int group1, const CPairParameters& p)
{
    NewtonMaterialSetDefaultCollidable(world, group0, group1, 1);
    NewtonMaterialSetDefaultFriction(world, group0, group1, p.staticFriction, p.kineticFriction);
    NewtonMaterialSetDefaultElasticity(world, group0, group1, p.elasticity);
}

} // namespace

// With the table built and a world alive, an unforced call keeps that world and only switches the
// material state; otherwise the world is torn down and made anew. Forcing does not by itself read
// the triangles again: while tableBuilt is set, the trees come from the stream. Both ways end by
// placing the balls.
void JWorld::initPhysics(bool mute, bool forceRebuild)
{
    if (tableBuilt && !forceRebuild && newtonWorld) {
        if (mute)
            pushMaterialState();
        else
            popMaterialState();
    } else {
        destroyPhysics();
        newtonWorld = NewtonCreate(physicsAlloc, physicsFree);
        ++physicsBuildCount;
        const float minimum[3] = {-kPhysicsWorldHalfSize, -kPhysicsWorldHalfSize, -kPhysicsWorldHalfSize};
        const float maximum[3] = {kPhysicsWorldHalfSize, kPhysicsWorldHalfSize, kPhysicsWorldHalfSize};
        NewtonSetWorldSize(newtonWorld, minimum, maximum);
        NewtonSetPlatformArchitecture(newtonWorld, 2);
        NewtonSetSolverModel(newtonWorld, 0);
        NewtonSetFrictionModel(newtonWorld, 0);
        NewtonSetMinimumFrameRate(newtonWorld, 1.0f);
        if (mute)
            pushMaterialState();

        ballMaterial = NewtonMaterialCreateGroupID(newtonWorld);
        for (int& group : tableMaterials)
            group = NewtonMaterialCreateGroupID(newtonWorld);
        for (int part = 0; part < kTablePartCount; ++part) {
            setPair(newtonWorld, ballMaterial, tableMaterials[part], kTablePairs[part]);
            if (part == kCushions && ballRailContact)
                setContactEffect(ballRailContact.get(), ballMaterial, tableMaterials[part]);
        }
        setPair(newtonWorld, ballMaterial, ballMaterial, kBallPair);
        if (ballBallContact)
            setContactEffect(ballBallContact.get(), ballMaterial, ballMaterial);

        // The table: from its triangles on the first build, else from the serialised trees, which
        // lie in the stream in part order (a part the table lacks is missing in both passes).
        if (!tableBuilt)
            collisionStream.bytes.clear();
        collisionStream.readPosition = 0;
        for (int part = 0; part < kTablePartCount; ++part) {
            JNode* node = table ? table->getNamedNode(kTablePartNames[part]) : nullptr;
            if (!node)
                continue;
            NewtonCollision* tree = nullptr;
            if (!tableBuilt) {
                tree = NewtonCreateTreeCollision(newtonWorld, nullptr);
                NewtonTreeCollisionBeginBuild(tree);
                buildTableCollision(tree, nullptr, node);
                NewtonTreeCollisionEndBuild(tree, 1);
                NewtonTreeCollisionSerialize(tree, serializeToBuffer, &collisionStream);
            } else {
                tree = NewtonCreateTreeCollisionFromSerialization(newtonWorld, nullptr, deserializeFromBuffer,
                                                                  &collisionStream);
            }
            tableCollisions[part] = tree;
            // A tree that could not be read back is null, and its part then gets no body. The body
            // is given neither mass nor matrix: without mass it stays immovable, and its triangles
            // were stored in world placement already.
            if (tree) {
                NewtonBody* body = NewtonCreateBody(newtonWorld, tree);
                NewtonBodySetMaterialGroupID(body, tableMaterials[part]);
            }
        }
        collisionStream.readPosition = 0;
        tableBuilt = true;
    }

    // Balls that kept their body in a kept world do not get a second one: createBallBody moves the
    // body to its node and stops it.
    for (const auto& [id, ball] : JIDClass<JBall>::registry())
        if (isBallInPlay(*ball))
            createBallBody(*ball);
    physicsStepCount = 0;
}

// Tears down in order of dependence: contact effects and joints, then bodies, then shapes, and
// last the world they live in. tableBuilt and the serialised bytes are left alone, so the next
// initPhysics can restore the table without its triangles.
void JWorld::destroyPhysics()
{
    if (!newtonWorld)
        return;
    releaseContactEffects();
    const auto dropBody = [](JBall& ball) {
        ball.rollingJoint.reset();
        ball.body = nullptr;
    };
    for (const JPtr<JBall>& ball : balls)
        dropBody(*ball);
    // initPhysics gives bodies to balls from the registry, so the registry is walked as well as
    // the list; a ball met in both loops is merely cleared twice.
    for (const auto& [id, ball] : JIDClass<JBall>::registry())
        dropBody(*ball);
    NewtonDestroyAllBodies(newtonWorld);
    for (NewtonCollision** collision : {&ballSphere, &placementSphere, &tableCollisions[kCloth],
                                        &tableCollisions[kCushions], &tableCollisions[kWood]}) {
        // The pointer is nulled after the release so that createBallBody makes a new sphere in the
        // next world instead of using one from this world.
        if (*collision)
            NewtonReleaseCollision(newtonWorld, *collision);
        *collision = nullptr;
    }
    NewtonDestroy(newtonWorld);
    newtonWorld = nullptr;
}

// Drops the shared spheres so that the next body is made with the new radius. Bodies that exist
// are not changed here, and createBallBody only repositions them, so the new mass and size reach
// them through recreateBallBodies or a new world.
void JWorld::setBallShape(float mass, float radius)
{
    ballMass = mass;
    ballRadius = radius;
    cushionLinesReady = false;
    for (NewtonCollision** sphere : {&ballSphere, &placementSphere}) {
        if (*sphere && newtonWorld)
            NewtonReleaseCollision(newtonWorld, *sphere);
        *sphere = nullptr;
    }
}

void JWorld::createBallBody(JBall& ball)
{
    if (!newtonWorld || !ball.getNode())
        return;
    const float R = kToPhysics * ballRadius;
    if (!ball.body) {
        // One sphere shape serves all balls and is made when the first body needs it, after a new
        // world or a changed radius.
        if (!ballSphere)
            ballSphere = NewtonCreateSphere(newtonWorld, R, R, R, nullptr);
        const float M = kToPhysics * ballMass;
        // Mass and radius are both scaled by 100, so the inertia is 100 x 100 x 100 = 1,000,000
        // times its value in scene units. A sphere has the same inertia about each axis.
        const float I = kBallInertia * M * R * R;
        ball.body = NewtonCreateBody(newtonWorld, ballSphere);
        NewtonBodySetUserData(ball.body, &ball);
        NewtonBodySetForceAndTorqueCallback(ball.body, ballForceCallback);
        NewtonBodySetMassMatrix(ball.body, M, I, I, I);
        NewtonBodySetLinearDamping(ball.body, 0);
        const float noDamping[3] = {0, 0, 0};
        NewtonBodySetAngularDamping(ball.body, noDamping);
        NewtonBodySetMaterialGroupID(ball.body, ballMaterial);
        // The joint is built from the same R as the sphere, so body and joint have to be replaced
        // together when the radius changes.
        ball.rollingJoint = std::make_unique<DryRollingFriction>(ball.body, R, 800.0f / (96.0f * R), 80.0f);
    }
    NewtonWorldFreezeBody(newtonWorld, ball.body);
    // Works on a copy, so the node keeps its scene units. Only the translation is scaled, 0.5
    // becoming 50; scaling the rotation part too would hand the library a matrix that is no longer
    // a pure rotation.
    CMatrix m = ball.getNode()->getTransform();
    m._41 *= kToPhysics;
    m._42 *= kToPhysics;
    m._43 *= kToPhysics;
    NewtonBodySetMatrix(ball.body, &m._11);
    const float zero[3] = {0, 0, 0};
    NewtonBodySetVelocity(ball.body, zero);
    NewtonBodySetOmega(ball.body, zero);
}

void JWorld::recreateBallBodies()
{
    if (!newtonWorld)
        return;
    for (const JPtr<JBall>& ball : balls) {
        // The joint is attached to the body, so it goes first, while that body still exists.
        ball->rollingJoint.reset();
        if (ball->body)
            NewtonDestroyBody(newtonWorld, ball->body);
        ball->body = nullptr;
    }
    for (const JPtr<JBall>& ball : balls)
        createBallBody(*ball);
}

void JWorld::rebuildBallBody(JBall& ball)
{
    // An existing body is kept: createBallBody then only puts it at the node's position, at rest.
    instance().createBallBody(ball);
}

// Adds the node's own triangles, then those of its descendants. The caller brackets the whole
// recursion with the library's begin and end of the build.
void JWorld::buildTableCollision(const NewtonCollision* tree, JNode* reference, JNode* node)
{
    std::vector<CVector3f> corners;
    if (node->collectStaticTriangles(corners) && !corners.empty()) {
        const CMatrix placement = JNode::relativeTransform(node, reference) *
                                  CMatrix::scaling(kToPhysics, kToPhysics, kToPhysics);
        // A mirroring transform turns the winding of each triangle round, and with it the side the
        // face points to; exchanging two corners turns it back.
        const bool mirrored = placement.determinant() < 0;
        // Corners come in threes, and an incomplete last triangle is skipped: 7 corners give 2
        // faces.
        for (size_t t = 0; t + 3 <= corners.size(); t += 3) {
            CVector3f p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = placement.transformCoord(corners[t + size_t(k)]);
            if (mirrored)
                std::swap(p[0], p[2]);
            const float face[9] = {p[0].x, p[0].y, p[0].z, p[1].x, p[1].y, p[1].z, p[2].x, p[2].y, p[2].z};
            NewtonTreeCollisionAddFace(tree, 3, face, 12, 0);
        }
    }
    // The reference is passed on unchanged because relativeTransform already covers the ancestors
    // in between; passing this node instead would lose its own placement.
    if (auto* group = dynamic_cast<JGroup*>(node))
        for (size_t i = 0; i < group->getNumChildren(); ++i)
            buildTableCollision(tree, reference, group->getChild(i));
}

} // namespace Tk3D
