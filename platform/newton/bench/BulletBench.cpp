// Our physics layer side by side with Bullet, a different library used here only as a yardstick: the
// same break on both in one process, one engine after the other in every iteration. Both get the
// same table triangles (Bullet as btBvhTriangleMeshShape, one per table part), the same balls (mass,
// radius, inertia), the same restitution and friction per pair of materials, a rolling and a spin
// resistance of the same torque per unit of load, the same resting thresholds, the same 5 ms steps
// and the same table time; balls that drop below the cloth are taken out of the simulation on both.
// Each engine's CPU time (of this thread) is measured separately; the counters give both per shot and
// their ratio.
//   scripts/bench.sh newton_bullet_bench
#include "platform/newton/tests/PoolTable.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

using namespace Tk3D::Physics::Testing;

namespace {

constexpr float kStep = 0.005f;
const float kStrike[3] = {0.3f, 0, 750};

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The rack of PoolWorld::rack: where its balls start.
std::vector<btVector3> rackSpots(int objectBalls)
{
    std::vector<btVector3> spots{{0, kRadius, -kHalfLength / 2}};
    const float apex = kHalfLength / 2, rowStep = 2 * kRadius * std::sqrt(3.0f) / 2;
    for (int row = 0, placed = 0; placed < objectBalls; ++row)
        for (int k = 0; k <= row && placed < objectBalls; ++k, ++placed)
            spots.emplace_back((k - row / 2.0f) * 2 * kRadius, kRadius, apex + row * rowStep);
    return spots;
}

// What a run measured: CPU seconds, and the balls pocketed and still moving at its end.
struct Run {
    double seconds = 0;
    int pocketed = 0, moving = 0;
};

// Our engine: the break stepped at 5 ms for the whole table time.
Run runOurs(const TableMesh& mesh, const std::vector<unsigned char>& stream, int objectBalls, float seconds)
{
    PoolWorld pw(mesh, &stream);
    pw.rack(objectBalls);
    const float w[3] = {0, 0, 0};
    const double start = threadSeconds();
    pw.strike(pw.balls[0], kStrike, w);
    const int steps = static_cast<int>(seconds / kStep + 0.5f);
    for (int i = 0; i < steps; ++i) {
        NewtonUpdate(pw.world, kStep);
        for (Ball& b : pw.balls) {
            float m[16];
            NewtonBodyGetMatrix(b.body, m);
            if (!b.pocketed && m[13] < -2 * kRadius) {
                b.pocketed = true;
                NewtonWorldFreezeBody(pw.world, b.body);
            }
        }
    }
    Run run{threadSeconds() - start};
    for (const Ball& b : pw.balls) {
        run.pocketed += b.pocketed;
        run.moving += !b.pocketed && NewtonBodyGetSleepingState(b.body) == 0;
    }
    return run;
}

// What a contact between two Bullet objects gets: the values of our material pairs.
struct Surface {
    float restitution, friction;
};
const Surface kTableParts[3] = {{0.5f, 0.1f}, {0.8f, 0.1f}, {0.05f, 0.1f}};
const Surface kBallOnBall = {0.99f, 0.075f};
// Our rolling-friction joint holds at most Ixx * 800 / 96 against rolling and 80 M against spin about
// the vertical; per unit of a resting ball's load (M g) that is a length, Bullet's coefficient.
const float kRolling = kInertia * 800.0f / 96.0f / (kMass * kGravity);
const float kSpinning = 80.0f * kMass / (kMass * kGravity);

bool setPairValues(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int partA, int indexA,
                   const btCollisionObjectWrapper* b, int partB, int indexB)
{
    const auto* sa = static_cast<const Surface*>(a->getCollisionObject()->getUserPointer());
    const auto* sb = static_cast<const Surface*>(b->getCollisionObject()->getUserPointer());
    const Surface* s = sa == &kBallOnBall ? sb : sa; // a ball meets a table part, or another ball
    // A ball rolling across the seams of the cloth's triangles would bounce off their edges
    // without Bullet's correction of contacts on internal edges.
    if (sa != &kBallOnBall)
        btAdjustInternalEdgeContacts(cp, a, b, partA, indexA);
    else if (sb != &kBallOnBall)
        btAdjustInternalEdgeContacts(cp, b, a, partB, indexB);
    cp.m_combinedRestitution = s->restitution;
    cp.m_combinedFriction = s->friction;
    cp.m_combinedRollingFriction = kRolling;
    cp.m_combinedSpinningFriction = kSpinning;
    return true;
}

class BulletTable {
public:
    explicit BulletTable(const TableMesh& mesh)
    {
        gContactAddedCallback = setPairValues;
        gDeactivationTime = 10 * kStep; // our bodies freeze after ten resting steps
        world.setGravity({0, -kGravity, 0});
        const std::vector<float>* parts[3] = {&mesh.cloth, &mesh.cushions, &mesh.wood};
        for (int i = 0; i < 3; ++i) {
            auto tris = std::make_unique<btTriangleMesh>();
            const std::vector<float>& t = *parts[i];
            for (size_t k = 0; k + 9 <= t.size(); k += 9)
                tris->addTriangle({t[k], t[k + 1], t[k + 2]}, {t[k + 3], t[k + 4], t[k + 5]},
                                  {t[k + 6], t[k + 7], t[k + 8]});
            auto shape = std::make_unique<btBvhTriangleMeshShape>(tris.get(), true);
            edges.push_back(std::make_unique<btTriangleInfoMap>());
            btGenerateInternalEdgeInfo(shape.get(), edges.back().get());
            auto body = std::make_unique<btRigidBody>(0.0f, nullptr, shape.get());
            body->setUserPointer(const_cast<Surface*>(&kTableParts[i]));
            world.addRigidBody(body.get());
            meshes.push_back(std::move(tris));
            shapes.push_back(std::move(shape));
            bodies.push_back(std::move(body));
        }
    }
    ~BulletTable()
    {
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
    }

    void addBall(const btVector3& at)
    {
        btTransform place;
        place.setIdentity();
        place.setOrigin(at);
        btRigidBody::btRigidBodyConstructionInfo info(kMass, nullptr, &sphere, btVector3(kInertia, kInertia, kInertia));
        info.m_startWorldTransform = place;
        info.m_linearSleepingThreshold = 0.5f; // our freeze speeds: 0.25 and 0.0625 squared
        info.m_angularSleepingThreshold = 0.25f;
        auto body = std::make_unique<btRigidBody>(info);
        body->setUserPointer(const_cast<Surface*>(&kBallOnBall));
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        body->setRollingFriction(kRolling);
        body->setSpinningFriction(kSpinning);
        // A fast ball moves more than its radius in a step: swept against the thin cushions.
        body->setCcdMotionThreshold(0.5f * kRadius);
        body->setCcdSweptSphereRadius(0.9f * kRadius);
        world.addRigidBody(body.get());
        balls.push_back(body.get());
        bodies.push_back(std::move(body));
    }

    Run run(int objectBalls, float seconds)
    {
        for (const btVector3& at : rackSpots(objectBalls))
            addBall(at);
        for (btRigidBody* b : balls)
            b->setActivationState(ISLAND_SLEEPING);
        const double start = threadSeconds();
        balls[0]->setLinearVelocity({kStrike[0], kStrike[1], kStrike[2]});
        balls[0]->activate(true);
        const int steps = static_cast<int>(seconds / kStep + 0.5f);
        for (int i = 0; i < steps; ++i) {
            world.stepSimulation(kStep, 0);
            for (btRigidBody* b : balls)
                if (b->getActivationState() != DISABLE_SIMULATION &&
                    b->getWorldTransform().getOrigin().y() < -2 * kRadius)
                    b->forceActivationState(DISABLE_SIMULATION);
        }
        Run run{threadSeconds() - start};
        for (const btRigidBody* b : balls) {
            run.pocketed += b->getActivationState() == DISABLE_SIMULATION;
            run.moving += b->isActive() && b->getActivationState() != DISABLE_SIMULATION;
        }
        return run;
    }

private:
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btSphereShape sphere{kRadius};
    std::vector<std::unique_ptr<btTriangleMesh>> meshes;
    std::vector<std::unique_ptr<btBvhTriangleMeshShape>> shapes;
    std::vector<std::unique_ptr<btTriangleInfoMap>> edges;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<btRigidBody*> balls;
};

// state.range(0): balls on the table, the cue ball included; range(1): table time in milliseconds.
void BM_BreakSideBySide(benchmark::State& state)
{
    const int objectBalls = static_cast<int>(state.range(0)) - 1;
    const float seconds = static_cast<float>(state.range(1)) / 1000.0f;
    const TableMesh mesh = makeTableMesh();
    const std::vector<unsigned char> stream = PoolWorld(mesh).stream;
    double ours = 0, bullet = 0;
    Run lastOurs, lastBullet;
    for (auto _ : state) {
        lastOurs = runOurs(mesh, stream, objectBalls, seconds);
        ours += lastOurs.seconds;
        BulletTable table(mesh); // built outside the measured steps, as ours
        lastBullet = table.run(objectBalls, seconds);
        bullet += lastBullet.seconds;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = 1000 * ours / n;
    state.counters["bullet_ms"] = 1000 * bullet / n;
    state.counters["bullet/ours"] = ours > 0 ? bullet / ours : 0;
    state.counters["ours_us_ball_step"] = 1e6 * ours / n / (seconds / kStep) / (objectBalls + 1);
    state.counters["bullet_us_ball_step"] = 1e6 * bullet / n / (seconds / kStep) / (objectBalls + 1);
    state.counters["triangles"] = mesh.triangleCount();
    state.counters["ours_pocketed"] = lastOurs.pocketed;
    state.counters["bullet_pocketed"] = lastBullet.pocketed;
    state.counters["ours_moving"] = lastOurs.moving;
    state.counters["bullet_moving"] = lastBullet.moving;
}

} // namespace

BENCHMARK(BM_BreakSideBySide)
    ->ArgsProduct({{2, 9, 16, 32, 64}, {2200, 15000}})
    ->ArgNames({"balls", "table_ms"})
    ->Unit(benchmark::kMillisecond);
