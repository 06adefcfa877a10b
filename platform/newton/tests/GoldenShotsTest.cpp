// The outcome of a fixed set of shots on the test table, kept as a golden table: every ball's final
// position, velocity and spin, and the touches, cushion hits and pocketings in the order they
// happened. A change to the physics layer that is meant to make it faster must leave this table as
// it is, bit for bit. Floats are written in hexadecimal so that the file holds them exactly.
//
// After a deliberate change of behaviour the table is written anew with
//   TK_GOLDEN_WRITE=1 build/host/platform/newton/newton_tests --gtest_filter='GoldenShots.*'
#include "platform/newton/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Tk3D::Physics::Testing;

namespace GoldenTable {

const char* const kGoldenFile = TK_TEST_DATA_DIR "/GoldenShots.txt";

std::string hex(float f)
{
    char text[32];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(f));
    return text;
}

int indexOf(const NewtonBody* body)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(NewtonBodyGetUserData(body))) - 1;
}

// The touches and cushion hits of a shot, as the game's contact effects see them: per pair of bodies
// and step, the fastest approach among its contact points, reported when it exceeds 0.
struct Recorder {
    std::ostringstream* out = nullptr;
    const int* step = nullptr;
    bool rail = false;
    const NewtonBody* b0 = nullptr;
    const NewtonBody* b1 = nullptr;
    float fastest = 0;
};

int beginPair(const NewtonMaterial* material, const NewtonBody* b0, const NewtonBody* b1)
{
    auto* r = static_cast<Recorder*>(NewtonMaterialGetMaterialPairUserData(material));
    r->b0 = b0;
    r->b1 = b1;
    r->fastest = 0;
    return 1;
}

int processContact(const NewtonMaterial* material, const NewtonContact* contact)
{
    auto* r = static_cast<Recorder*>(NewtonMaterialGetMaterialPairUserData(material));
    r->fastest = std::max(r->fastest, NewtonMaterialGetContactNormalSpeed(material, contact));
    return 1;
}

void endPair(const NewtonMaterial* material)
{
    auto* r = static_cast<Recorder*>(NewtonMaterialGetMaterialPairUserData(material));
    if (!(r->fastest > 0))
        return;
    const int step = *r->step + 1; // the step being taken
    if (r->rail) {
        const int ball = indexOf(indexOf(r->b0) >= 0 ? r->b0 : r->b1);
        *r->out << "event " << step << " rail " << ball << " " << hex(r->fastest) << "\n";
    } else {
        const int a = indexOf(r->b0), b = indexOf(r->b1);
        *r->out << "event " << step << " touch " << std::min(a, b) << " " << std::max(a, b) << " " << hex(r->fastest)
                << "\n";
    }
}

struct Shot {
    const char* name;
    std::function<void(PoolWorld&)> place; // puts the balls on the table; ball 0 is the cue ball
    float velocity[3];
    float omega[3];
    float seconds;
};

// The fifteen balls of the break and the cue ball, as the rack leaves them.
void rack15(PoolWorld& pw)
{
    pw.rack();
}

// The nine balls of a nine-ball rack (a diamond) and the cue ball.
void rack9(PoolWorld& pw)
{
    pw.addBall(0, -kHalfLength / 2);
    const float apex = kHalfLength / 2, rowStep = 2 * kRadius * std::sqrt(3.0f) / 2;
    const int rowSizes[5] = {1, 2, 3, 2, 1};
    for (int row = 0; row < 5; ++row)
        for (int k = 0; k < rowSizes[row]; ++k)
            pw.addBall((k - (rowSizes[row] - 1) / 2.0f) * 2 * kRadius, apex + row * rowStep);
}

// Where the balls of the break come to rest, for the shots played after it.
std::vector<std::array<float, 3>> afterBreak(const TableMesh& mesh)
{
    PoolWorld pw(mesh);
    pw.rack();
    const float v[3] = {0.3f, 0, 750}, w[3] = {0, 0, 0};
    pw.strike(pw.balls[0], v, w);
    pw.runShot(15.0f);
    std::vector<std::array<float, 3>> spots;
    for (const Ball& b : pw.balls)
        if (!b.pocketed) {
            const State s = stateOf(b.body);
            spots.push_back({s.position[0], s.position[1], s.position[2]});
        }
    return spots;
}

// A shot with a direction, speed and tip offset drawn from a seeded generator (the same numbers on
// every platform: the engine's raw output, not a distribution).
Shot randomShot(const char* name, uint32_t seed, std::function<void(PoolWorld&)> place)
{
    std::mt19937 random(seed);
    auto unit = [&] { return static_cast<float>(random() >> 8) / 16777216.0f; };
    const float yaw = 6.2831853f * unit(), speed = 50 + 650 * unit();
    const float sx = unit() - 0.5f, sy = unit() - 0.5f;
    Shot shot{name, std::move(place), {speed * std::sin(yaw), 0, speed * std::cos(yaw)}, {0, 0, 0}, 15.0f};
    const float spin = 2.5f * speed / kRadius;
    shot.omega[0] = spin * sy * std::cos(yaw);
    shot.omega[1] = 0;
    shot.omega[2] = -spin * sx * std::sin(yaw) - spin * sy * std::sin(yaw) * 0.5f;
    return shot;
}

void noteFace(const NewtonBody*, const NewtonBody*, const dFloat*, int, int, const int*) {}

// fullSearch: the trees get a callback, which has every contact found triangle by triangle.
std::string play(const TableMesh& mesh, const std::vector<unsigned char>& stream, const Shot& shot,
                 bool fullSearch = false)
{
    std::ostringstream out;
    PoolWorld pw(mesh, &stream, nullptr, nullptr, fullSearch ? noteFace : nullptr);
    int steps = 0;
    Recorder touches{&out, &steps, false}, rails{&out, &steps, true};
    NewtonMaterialSetCollisionCallback(pw.world, pw.ballGroup, pw.ballGroup, &touches, beginPair, processContact,
                                       endPair);
    NewtonMaterialSetCollisionCallback(pw.world, pw.ballGroup, pw.tableGroups[1], &rails, beginPair, processContact,
                                       endPair);
    shot.place(pw);
    for (size_t i = 0; i < pw.balls.size(); ++i)
        NewtonBodySetUserData(pw.balls[i].body, reinterpret_cast<void*>(static_cast<intptr_t>(i + 1)));
    out << "shot " << shot.name << " balls " << pw.balls.size() << "\n";
    pw.strike(pw.balls[0], shot.velocity, shot.omega);

    // The game's loop (PoolWorld::runShot) one step at a time, so that events carry their step.
    float dt = 0.005f;
    double t = 0;
    while (t < shot.seconds) {
        NewtonUpdate(pw.world, dt);
        t += dt;
        ++steps;
        for (size_t i = 0; i < pw.balls.size(); ++i) {
            Ball& b = pw.balls[i];
            if (b.pocketed)
                continue;
            const State s = stateOf(b.body);
            if (s.position[1] < -2 * kRadius) {
                b.pocketed = true;
                NewtonWorldFreezeBody(pw.world, b.body);
                out << "event " << steps << " pocket " << i << "\n";
            }
        }
        if (pw.allResting())
            break;
        const float vmax = pw.maxSpeed();
        dt = vmax > 0 ? std::min(0.005f, kRadius / vmax) : 0.005f;
    }
    out << "steps " << steps << "\n";
    for (size_t i = 0; i < pw.balls.size(); ++i) {
        const State s = stateOf(pw.balls[i].body);
        out << "ball " << i;
        for (const float* v : {s.position, s.velocity, s.omega})
            for (int k = 0; k < 3; ++k)
                out << " " << hex(v[k]);
        out << "\n";
    }
    return out.str();
}

std::vector<Shot> shots(const TableMesh& mesh)
{
    const auto spots = afterBreak(mesh);
    auto afterBreakPlace = [spots](PoolWorld& pw) {
        for (const auto& p : spots)
            pw.addBall(p[0], p[2], p[1]);
    };
    std::vector<Shot> list = {
        {"break", rack15, {0.3f, 0, 750}, {0, 0, 0}, 15.0f},
        {"break-trial", rack15, {0.3f, 0, 750}, {0, 0, 0}, 2.2f},
        {"break-spin", rack15, {-12, 0, 820}, {-40, 6, 3}, 15.0f},
        {"soft-break", rack15, {1.5f, 0, 260}, {25, 0, 0}, 15.0f},
        {"nine-ball-break", rack9, {0.2f, 0, 700}, {0, 0, 0}, 15.0f},
        {"nine-ball-trial", rack9, {-0.4f, 0, 640}, {-20, 0, 0}, 2.2f},
        {"bank", [](PoolWorld& pw) { pw.addBall(-20, -60); }, {300, 0, 180}, {0, 15, 0}, 15.0f},
        {"corner-pot",
         [](PoolWorld& pw) {
             pw.addBall(-30, 80);
             pw.addBall(-kHalfWidth + 12, kHalfLength - 12);
         },
         {-90, 0, 123},
         {0, 0, 0},
         15.0f},
    };
    list.push_back(randomShot("after-break-1", 1, afterBreakPlace));
    list.push_back(randomShot("after-break-7", 7, afterBreakPlace));
    list.push_back(randomShot("after-break-12345", 12345, afterBreakPlace));
    list.push_back(randomShot("rack-3", 3, rack15));
    list.push_back(randomShot("nine-5", 5, rack9));
    return list;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The test table and its trees serialised, from which every shot's world is built as the game
// rebuilds its table.
struct BuiltTable {
    TableMesh mesh = makeTableMesh();
    std::vector<unsigned char> stream = PoolWorld(mesh).stream;
};

} // namespace GoldenTable

TEST(GoldenShots, OutcomesMatchTheGoldenTable)
{
    using namespace GoldenTable;
    const BuiltTable table;
    std::string actual;
    for (const Shot& shot : shots(table.mesh))
        actual += play(table.mesh, table.stream, shot);

    if (std::getenv("TK_GOLDEN_WRITE")) {
        std::ofstream(kGoldenFile, std::ios::binary) << actual;
        GTEST_SKIP() << "golden table written to " << kGoldenFile;
    }
    std::ifstream in(kGoldenFile, std::ios::binary);
    ASSERT_TRUE(in) << kGoldenFile;
    std::ostringstream golden;
    golden << in.rdbuf();
    const auto want = linesOf(golden.str()), got = linesOf(actual);
    // Bit for bit: the first line that differs names the shot and what changed.
    std::string shot;
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "<end>", g = i < got.size() ? got[i] : "<end>";
        if (w.rfind("shot ", 0) == 0)
            shot = w;
        ASSERT_EQ(w, g) << "line " << i + 1 << " of " << shot;
    }
    // The table is not trivial: some shots pot balls, and balls hit the cushions.
    EXPECT_NE(golden.str().find(" pocket "), std::string::npos);
    EXPECT_NE(golden.str().find(" rail "), std::string::npos);
}

// The shortcuts of the contact search (flat stretches of a tree, the clear middle of the table, what
// a ball remembers between steps) give exactly the contacts of the search triangle by triangle.
TEST(GoldenShots, ShortcutsOfTheContactSearchChangeNothing)
{
    using namespace GoldenTable;
    const BuiltTable table;
    for (const Shot& shot : shots(table.mesh)) {
        SCOPED_TRACE(shot.name);
        const auto fast = linesOf(play(table.mesh, table.stream, shot));
        const auto full = linesOf(play(table.mesh, table.stream, shot, true));
        ASSERT_EQ(fast.size(), full.size());
        for (size_t i = 0; i < fast.size(); ++i)
            ASSERT_EQ(fast[i], full[i]) << "line " << i + 1;
    }
}
