// A pool table for the tests and the benchmark, in physics units (centimetres): cloth with six pocket
// holes, cushions and wooden rail tops as three triangle trees, balls with the rolling-friction joint
// (the game's own joint) and gravity, and a shot loop with the step rule of the game (at most 5 ms, at most one
// radius).
#pragma once

#include "platform/newton/DryRollingFriction.h"
#include "platform/newton/Newton.h"

#include <vector>

namespace Tk3D::Physics::Testing {

constexpr float kRadius = 2.8575f; // R
constexpr float kMass = 17.0f;     // M
constexpr float kInertia = 0.4f * kMass * kRadius * kRadius;
constexpr float kGravity = 981.0f;
constexpr float kHalfWidth = 63.5f;   // cloth along x
constexpr float kHalfLength = 127.0f; // cloth along z
constexpr float kCushionHeight = 5.0f;
// Where the cushions end, jaws flaring back from there into the rails: this far along each rail from
// a corner, and either side of the side pockets' centre line.
constexpr float kCornerGap = 8.0f;
constexpr float kSideGap = 7.0f;

// Triangles of a table part, 9 floats each.
struct TableMesh {
    std::vector<float> cloth, cushions, wood;
    int triangleCount() const { return static_cast<int>((cloth.size() + cushions.size() + wood.size()) / 9); }
};
// cells: cloth grid cells along x (twice as many along z).
TableMesh makeTableMesh(int cells = 24);

void applyGravity(const NewtonBody* body);

struct Ball {
    NewtonBody* body = nullptr;
    DryRollingFriction* joint = nullptr;
    bool pocketed = false;
    float start[3] = {0, 0, 0};
};

class PoolWorld {
public:
    // Builds the world and the table; with a stream, the trees are read back from it instead.
    // treeCallback: given to the trees (a tree with one is searched triangle by triangle).
    explicit PoolWorld(const TableMesh& mesh, const std::vector<unsigned char>* serialized = nullptr,
                       NewtonAllocMemory allocFunction = nullptr, NewtonFreeMemory freeFunction = nullptr,
                       NewtonTreeCollisionCallback treeCallback = nullptr);
    ~PoolWorld();
    PoolWorld(const PoolWorld&) = delete;
    PoolWorld& operator=(const PoolWorld&) = delete;

    NewtonWorld* world = nullptr;
    int ballGroup = 0;
    int tableGroups[3] = {0, 0, 0};
    NewtonCollision* trees[3] = {nullptr, nullptr, nullptr};
    NewtonCollision* sphere = nullptr;
    std::vector<Ball> balls;
    std::vector<unsigned char> stream; // the trees as serialised when built from the mesh

    // A ball at rest on the cloth at (x, z), frozen like the game's new bodies.
    Ball& addBall(float x, float z, float height = kRadius, bool withJoint = true);
    // The cue ball at z = -kHalfLength / 2 and objectBalls balls racked in a triangle from
    // z = kHalfLength / 2 (rows of one, two, three ... balls).
    void rack(int objectBalls = 15);
    void strike(Ball& ball, const float* velocity, const float* omega);
    // Every ball back where it was added, frozen and at rest, as before a trial shot.
    void resetBalls();
    // Steps like the game until every ball rests or limitSeconds of table time; returns the steps.
    int runShot(float limitSeconds, bool stopAtRest = true);
    bool allResting() const;
    float maxSpeed() const;
    double simulatedSeconds = 0;
};

} // namespace Tk3D::Physics::Testing
