/*
 * Builds a pool table out of triangles and runs a Newton world with balls on it. The mesh has
 * three triangle lists, cloth, cushions and wood, and the world's constructor makes each into a
 * tree collision and a body with its own material group, either from the triangles or from bytes
 * serialised by an earlier world. Balls share one sphere and are added frozen at their start; a
 * strike sets one moving, and runShot then steps the world until the balls rest or time is up.
 * Balls that fall through the holes in the cloth are frozen and left out of the speed and rest
 * checks.
 */
#include "platform/newton/tests/PoolTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tk3D::Physics::Testing {

namespace {

struct P {
    float x, y, z;
};
P operator+(P a, P b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
P operator-(P a, P b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
P operator*(P a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
P crossP(P a, P b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dotP(P a, P b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Appends nine floats, the layout the PoolWorld constructor reads back one triangle at a time.
void triangle(std::vector<float>& out, P a, P b, P c)
{
    for (P p : {a, b, c}) {
        out.push_back(p.x);
        out.push_back(p.y);
        out.push_back(p.z);
    }
}

// Quad a b c d (in order around it), wound so that its normal points along facing.
void quad(std::vector<float>& out, P a, P b, P c, P d, P facing)
{
    // Swapping b and d walks the same outline the other way round, which flips the normal. Only
    // the sign of the dot product counts, so facing may be a rough direction.
    if (dotP(crossP(b - a, c - a), facing) < 0)
        std::swap(b, d);
    triangle(out, a, b, c);
    triangle(out, a, c, d);
}

// A rectangle from start to end (along the table edge) and up by height, split into pieces.
void wall(std::vector<float>& out, P start, P end, float height, P facing, int pieces)
{
    for (int i = 0; i < pieces; ++i) {
        // The end of one piece and the start of the next come from the same fraction, so
        // neighbours meet without a gap.
        const P a = start + (end - start) * (static_cast<float>(i) / pieces);
        const P b = start + (end - start) * (static_cast<float>(i + 1) / pieces);
        for (int k = 0; k < 2; ++k) {
            // Two layers, 0 to height / 2 and height / 2 to height. height comes first in the
            // product, so the halves are float divisions.
            const P lo{0, height * k / 2, 0}, hi{0, height * (k + 1) / 2, 0};
            quad(out, a + lo, b + lo, b + hi, a + hi, facing);
        }
    }
}

// A horizontal strip from start to end, reaching out by depth, at height.
void strip(std::vector<float>& out, P start, P end, P out_, float depth, float height, int pieces)
{
    for (int i = 0; i < pieces; ++i) {
        P a = start + (end - start) * (static_cast<float>(i) / pieces);
        P b = start + (end - start) * (static_cast<float>(i + 1) / pieces);
        // Overrides the y of start and end, so callers can pass points at cloth level.
        a.y = b.y = height;
        quad(out, a, b, b + out_ * depth, a + out_ * depth, {0, 1, 0});
    }
}

const P kPockets[6] = {
    {-kHalfWidth, 0, -kHalfLength}, {kHalfWidth, 0, -kHalfLength}, {-kHalfWidth, 0, 0}, {kHalfWidth, 0, 0},
    {-kHalfWidth, 0, kHalfLength},  {kHalfWidth, 0, kHalfLength}};
// Decides which cloth cells are left out; the cushion gaps are set separately.
constexpr float kPocketRadius = 6.5f;

} // namespace

// cells counts the squares across the width and must be above 0; the length gets twice as many.
TableMesh makeTableMesh(int cells)
{
    TableMesh mesh;
    const int nx = cells, nz = 2 * cells;
    const float dx = 2 * kHalfWidth / nx, dz = 2 * kHalfLength / nz;
    for (int i = 0; i < nx; ++i)
        for (int k = 0; k < nz; ++k) {
            const float x0 = -kHalfWidth + i * dx, z0 = -kHalfLength + k * dz;
            // A cell is dropped whole when its centre lies within a pocket's radius, so the edge
            // of a hole is stepped and shifts with the cell size.
            const P centre{x0 + dx / 2, 0, z0 + dz / 2};
            bool hole = false;
            for (const P& p : kPockets) {
                const P d = centre - p;
                hole = hole || d.x * d.x + d.z * d.z < kPocketRadius * kPocketRadius;
            }
            if (hole)
                continue;
            quad(mesh.cloth, {x0, 0, z0}, {x0, 0, z0 + dz}, {x0 + dx, 0, z0 + dz}, {x0 + dx, 0, z0}, {0, 1, 0});
        }

    // Six cushion segments between the pockets, each with its jaws and the rail top behind it.
    struct Segment {
        P start, end, inward;
    };
    const float W = kHalfWidth, L = kHalfLength;
    // The long sides have two segments each, broken by the side pocket at z = 0; the short sides
    // have one.
    const Segment segments[6] = {
        {{-W, 0, -L + kCornerGap}, {-W, 0, -kSideGap}, {1, 0, 0}},
        {{-W, 0, kSideGap}, {-W, 0, L - kCornerGap}, {1, 0, 0}},
        {{W, 0, -L + kCornerGap}, {W, 0, -kSideGap}, {-1, 0, 0}},
        {{W, 0, kSideGap}, {W, 0, L - kCornerGap}, {-1, 0, 0}},
        {{-W + kCornerGap, 0, -L}, {W - kCornerGap, 0, -L}, {0, 0, 1}},
        {{-W + kCornerGap, 0, L}, {W - kCornerGap, 0, L}, {0, 0, -1}},
    };
    for (const Segment& s : segments) {
        const P along = s.end - s.start;
        const float length = std::sqrt(dotP(along, along));
        const P dir = along * (1 / length);
        const P outward = s.inward * -1;
        // Pieces of roughly 2.5 units, at least one: a length of 51 gives 20 pieces of 2.55.
        const int pieces = std::max(1, static_cast<int>(length / 2.5f));
        wall(mesh.cushions, s.start, s.end, kCushionHeight, s.inward, pieces);
        // Jaws: faces flaring back into the rail towards the pockets.
        const P jawStart = s.start + outward * 8 + dir * -4;
        const P jawEnd = s.end + outward * 8 + dir * 4;
        wall(mesh.cushions, jawStart, s.start, kCushionHeight, dir * -1, 3);
        wall(mesh.cushions, s.end, jawEnd, kCushionHeight, dir, 3);
        strip(mesh.wood, s.start, s.end, outward, 12, kCushionHeight, pieces);
    }
    return mesh;
}

// Force callback of each ball. The mass is read from the body, so the acceleration is kGravity
// whatever the mass.
void applyGravity(const NewtonBody* body)
{
    float mass, ixx, iyy, izz;
    NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
    const float force[3] = {0, -mass * kGravity, 0};
    NewtonBodySetForce(body, force);
}

namespace {

// The position carries over from one tree to the next, as all three are read from one stream.
struct Reader {
    const std::vector<unsigned char>* bytes;
    size_t position = 0;
};

void writeBytes(void* handle, const void* data, size_t size)
{
    auto* out = static_cast<std::vector<unsigned char>*>(handle);
    const auto* p = static_cast<const unsigned char*>(data);
    out->insert(out->end(), p, p + size);
}

// Past the end the rest is filled with zeros: with 3 bytes left and 8 asked for, 3 are copied and
// 5 cleared. position never passes the size, so the subtraction cannot wrap.
void readBytes(void* handle, void* data, size_t size)
{
    auto* in = static_cast<Reader*>(handle);
    const size_t n = std::min(size, in->bytes->size() - in->position);
    std::memcpy(data, in->bytes->data() + in->position, n);
    std::memset(static_cast<unsigned char*>(data) + n, 0, size - n);
    in->position += n;
}

// Leaves the ball frozen at its start until strike releases it. Elements 12 to 14 of the matrix
// hold the position.
void resetBall(NewtonWorld* world, Ball& ball)
{
    NewtonWorldFreezeBody(world, ball.body);
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, ball.start[0], ball.start[1], ball.start[2], 1};
    NewtonBodySetMatrix(ball.body, matrix);
    const float zero[3] = {0, 0, 0};
    NewtonBodySetVelocity(ball.body, zero);
    NewtonBodySetOmega(ball.body, zero);
    ball.pocketed = false;
}

} // namespace

// With serialized given, the trees are read from it and mesh is not used; otherwise they are built
// from mesh and their bytes appended to stream.
PoolWorld::PoolWorld(const TableMesh& mesh, const std::vector<unsigned char>* serialized,
                     NewtonAllocMemory allocFunction, NewtonFreeMemory freeFunction,
                     NewtonTreeCollisionCallback treeCallback)
{
    balls.reserve(32); // tests hold references to balls while adding more
    world = NewtonCreate(allocFunction, freeFunction);
    const float lo[3] = {-1000, -1000, -1000}, hi[3] = {1000, 1000, 1000};
    NewtonSetWorldSize(world, lo, hi);
    NewtonSetPlatformArchitecture(world, 2);
    NewtonSetSolverModel(world, 0);
    NewtonSetFrictionModel(world, 0);
    NewtonSetMinimumFrameRate(world, 1.0f);
    ballGroup = NewtonMaterialCreateGroupID(world);
    for (int& g : tableGroups)
        g = NewtonMaterialCreateGroupID(world);
    // In the order cloth, cushions, wood, which tableGroups, parts and the serialised stream
    // share.
    const float elasticity[3] = {0.5f, 0.8f, 0.05f};
    for (int i = 0; i < 3; ++i) {
        NewtonMaterialSetDefaultCollidable(world, ballGroup, tableGroups[i], 1);
        NewtonMaterialSetDefaultFriction(world, ballGroup, tableGroups[i], 0.1f, 0.1f);
        NewtonMaterialSetDefaultElasticity(world, ballGroup, tableGroups[i], elasticity[i]);
    }
    NewtonMaterialSetDefaultCollidable(world, ballGroup, ballGroup, 1);
    NewtonMaterialSetDefaultFriction(world, ballGroup, ballGroup, 0.075f, 0.075f);
    NewtonMaterialSetDefaultElasticity(world, ballGroup, ballGroup, 0.99f);

    const std::vector<float>* parts[3] = {&mesh.cloth, &mesh.cushions, &mesh.wood};
    Reader reader{serialized};
    for (int i = 0; i < 3; ++i) {
        if (serialized) {
            trees[i] = NewtonCreateTreeCollisionFromSerialization(world, treeCallback, readBytes, &reader);
        } else {
            trees[i] = NewtonCreateTreeCollision(world, treeCallback);
            NewtonTreeCollisionBeginBuild(trees[i]);
            const std::vector<float>& tris = *parts[i];
            // Nine floats per triangle, with 12 bytes from one vertex to the next.
            for (size_t k = 0; k + 9 <= tris.size(); k += 9)
                NewtonTreeCollisionAddFace(trees[i], 3, &tris[k], 12, 0);
            NewtonTreeCollisionEndBuild(trees[i], 1);
            NewtonTreeCollisionSerialize(trees[i], writeBytes, &stream);
        }
        NewtonBody* body = NewtonCreateBody(world, trees[i]);
        NewtonBodySetMaterialGroupID(body, tableGroups[i]);
    }
}

// Joints go before the bodies they refer to, bodies before their collision shapes, and the world
// last.
PoolWorld::~PoolWorld()
{
    for (Ball& b : balls)
        delete b.joint;
    NewtonDestroyAllBodies(world);
    if (sphere)
        NewtonReleaseCollision(world, sphere);
    for (NewtonCollision* t : trees)
        if (t)
            NewtonReleaseCollision(world, t);
    NewtonDestroy(world);
}

Ball& PoolWorld::addBall(float x, float z, float height, bool withJoint)
{
    if (!sphere)
        sphere = NewtonCreateSphere(world, kRadius, kRadius, kRadius, nullptr);
    Ball ball;
    ball.body = NewtonCreateBody(world, sphere);
    NewtonBodySetMaterialGroupID(ball.body, ballGroup);
    NewtonBodySetForceAndTorqueCallback(ball.body, applyGravity);
    NewtonBodySetMassMatrix(ball.body, kMass, kInertia, kInertia, kInertia);
    // Damping is off so that only contacts and the optional joint slow a ball down.
    NewtonBodySetLinearDamping(ball.body, 0);
    const float noDamping[3] = {0, 0, 0};
    NewtonBodySetAngularDamping(ball.body, noDamping);
    if (withJoint)
        ball.joint = new DryRollingFriction(ball.body, kRadius, 800.0f / (96.0f * kRadius), 80.0f);
    ball.start[0] = x;
    ball.start[1] = height;
    ball.start[2] = z;
    // The vector keeps a copy, so the reset and the returned reference must use the stored ball,
    // not the local one.
    balls.push_back(ball);
    resetBall(world, balls.back());
    return balls.back();
}

void PoolWorld::resetBalls()
{
    for (Ball& ball : balls)
        resetBall(world, ball);
}

void PoolWorld::rack(int objectBalls)
{
    // Growing past the capacity here invalidates references to balls added earlier.
    balls.reserve(balls.size() + 1 + static_cast<size_t>(objectBalls));
    addBall(0, -kHalfLength / 2);
    const float apex = kHalfLength / 2;
    // Height of an equilateral triangle with side 2 R, so each ball touches its neighbours in the
    // row ahead.
    const float rowStep = 2 * kRadius * std::sqrt(3.0f) / 2;
    // Row r holds r + 1 balls, centred on x = 0; 15 balls fill five rows, while 4 leave one ball
    // in the third.
    for (int row = 0, placed = 0; placed < objectBalls; ++row)
        for (int k = 0; k <= row && placed < objectBalls; ++k, ++placed)
            addBall((k - row / 2.0f) * 2 * kRadius, apex + row * rowStep);
}

void PoolWorld::strike(Ball& ball, const float* velocity, const float* omega)
{
    NewtonBodySetOmega(ball.body, omega);
    NewtonBodySetVelocity(ball.body, velocity);
    NewtonWorldUnfreezeBody(world, ball.body);
}

float PoolWorld::maxSpeed() const
{
    float vmax = 0;
    for (const Ball& b : balls) {
        if (b.pocketed)
            continue;
        float v[3];
        NewtonBodyGetVelocity(b.body, v);
        vmax = std::max(vmax, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    }
    return vmax;
}

// Compares squares with the engine's own freeze thresholds; a ball exactly at one counts as
// moving. True when all balls are pocketed.
bool PoolWorld::allResting() const
{
    for (const Ball& b : balls) {
        if (b.pocketed)
            continue;
        float v[3], w[3], speed2, omega2;
        NewtonBodyGetVelocity(b.body, v);
        NewtonBodyGetOmega(b.body, w);
        NewtonBodyGetFreezeTreshold(b.body, &speed2, &omega2);
        if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] >= speed2 || w[0] * w[0] + w[1] * w[1] + w[2] * w[2] >= omega2)
            return false;
    }
    return true;
}

int PoolWorld::runShot(float limitSeconds, bool stopAtRest)
{
    float dt = 0.005f;
    int steps = 0;
    double t = 0;
    // The last step may run past the limit, so simulatedSeconds can be slightly larger than it.
    while (t < limitSeconds) {
        NewtonUpdate(world, dt);
        t += dt;
        ++steps;
        for (Ball& b : balls) {
            if (b.pocketed)
                continue;
            float m[16];
            NewtonBodyGetMatrix(b.body, m);
            // The cloth is at y = 0, so a centre this low has dropped through a hole. Freezing
            // ends its fall.
            if (m[13] < -2 * kRadius) {
                b.pocketed = true;
                NewtonWorldFreezeBody(world, b.body);
            }
        }
        if (stopAtRest && allResting())
            break;
        const float vmax = maxSpeed();
        // Limits travel to about one radius per step: at 400 R per second dt is 0.0025. With
        // nothing moving, the test avoids a division by zero.
        dt = vmax > 0 ? std::min(0.005f, kRadius / vmax) : 0.005f;
    }
    simulatedSeconds = t;
    return steps;
}

} // namespace Tk3D::Physics::Testing
