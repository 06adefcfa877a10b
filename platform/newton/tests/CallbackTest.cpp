// Contacts reported per material pair: begin, process per point, end, with the pair's user data.
#include "platform/newton/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tk3D::Physics::Testing;

namespace {

// One recorded callback. Each kind fills only part of it: begin sets the bodies, process the
// speeds, position and normal, end nothing but the kind, so the rest stays null or zero.
struct Event {
    char kind; // 'b', 'p', 'e'
    const NewtonBody* body0 = nullptr;
    const NewtonBody* body1 = nullptr;
    float normalSpeed = 0, tangent0 = 0, tangent1 = 0;
    float position[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
};

// Handed to the engine as the pair's user data and found again by each callback, so it must stay
// alive while the world is stepped. beginResult is what onBegin answers; 0 refuses the pair.
struct Recorder {
    std::vector<Event> events;
    int beginResult = 1;
};

// The event is stored before the answer is given, so a refused pair still leaves its 'b'.
int onBegin(const NewtonMaterial* material, const NewtonBody* body0, const NewtonBody* body1)
{
    auto* r = static_cast<Recorder*>(NewtonMaterialGetMaterialPairUserData(material));
    Event e;
    e.kind = 'b';
    e.body0 = body0;
    e.body1 = body1;
    r->events.push_back(e);
    return r->beginResult;
}

// Reads the contact's values while the engine is in the callback and keeps copies, since the
// checks run after the step. Returning 1 keeps the contact.
int onProcess(const NewtonMaterial* material, const NewtonContact* contact)
{
    auto* r = static_cast<Recorder*>(NewtonMaterialGetMaterialPairUserData(material));
    Event e;
    e.kind = 'p';
    e.normalSpeed = NewtonMaterialGetContactNormalSpeed(material, contact);
    e.tangent0 = NewtonMaterialGetContactTangentSpeed(material, contact, 0);
    e.tangent1 = NewtonMaterialGetContactTangentSpeed(material, contact, 1);
    NewtonMaterialGetContactPositionAndNormal(material, e.position, e.normal);
    r->events.push_back(e);
    return 1;
}

void onEnd(const NewtonMaterial* material)
{
    auto* r = static_cast<Recorder*>(NewtonMaterialGetMaterialPairUserData(material));
    Event e;
    e.kind = 'e';
    r->events.push_back(e);
}

// One letter per event in order of arrival, so a single cushion hit reads bpe.
std::string kinds(const Recorder& r)
{
    std::string s;
    for (const Event& e : r.events)
        s += e.kind;
    return s;
}

} // namespace

TEST(Callbacks, CushionHitFiresBeginProcessAndEndOnce)
{
    for (bool reversed : {false, true}) {
        PoolWorld pw(makeTableMesh());
        Recorder rec;
        const int cushion = pw.tableGroups[1];
        if (reversed)
            NewtonMaterialSetCollisionCallback(pw.world, cushion, pw.ballGroup, &rec, onBegin, onProcess, onEnd);
        else
            NewtonMaterialSetCollisionCallback(pw.world, pw.ballGroup, cushion, &rec, onBegin, onProcess, onEnd);
        Ball& ball = pw.addBall(20, 30);
        // Spin that matches rolling: the bottom of the ball moves at 150 + (-150 / R) * R = 0, so
        // it does not start out sliding on the cloth.
        const float v[3] = {150, 0, 0}, w[3] = {0, 0, -150 / kRadius};
        pw.strike(ball, v, w);
        // Until the ball is back at the middle, having hit the cushion once.
        stepUntil(pw.world, 5, [&] { return stateOf(ball.body).position[0] < 0; });
        ASSERT_EQ(kinds(rec), "bpe");
        const Event& begin = rec.events[0];
        const Event& process = rec.events[1];
        // Body 0 is from the pair's first group as registered.
        EXPECT_EQ(reversed ? begin.body1 : begin.body0, ball.body);
        EXPECT_EQ(NewtonBodyGetUserData(reversed ? begin.body0 : begin.body1), nullptr);
        // Bounds of 115 and 150: the ball may lose some speed on the cloth before it arrives, but
        // gains none.
        EXPECT_GT(process.normalSpeed, 0.9f * 150 - 20);
        EXPECT_LT(process.normalSpeed, 150.0f);
        EXPECT_NEAR(process.position[0], kHalfWidth, 0.05f);
        EXPECT_NEAR(process.position[1], kRadius, 0.05f);
        // The normal points from body 1 to body 0.
        EXPECT_NEAR(process.normal[0], reversed ? 1.0f : -1.0f, 1e-4f);
        // The rolling spin moves the contact point straight down the cushion face; the first
        // tangent carries all of that slip and the second none.
        EXPECT_NEAR(process.tangent1, 0, 1e-6f);
        EXPECT_GE(process.tangent0, 0);
    }
}

TEST(Callbacks, BeginAndEndBracketEachPairOfABreak)
{
    PoolWorld pw(makeTableMesh());
    Recorder balls, rails, quiet;
    NewtonMaterialSetCollisionCallback(pw.world, pw.ballGroup, pw.ballGroup, &balls, onBegin, onProcess, onEnd);
    NewtonMaterialSetCollisionCallback(pw.world, pw.ballGroup, pw.tableGroups[1], &rails, onBegin, onProcess, onEnd);
    // Process only, as in the game's quiet state: begin and end may be null.
    NewtonMaterialSetCollisionCallback(pw.world, pw.ballGroup, pw.tableGroups[0], &quiet, nullptr, onProcess, nullptr);
    pw.rack();
    const float v[3] = {0, 0, 700}, w[3] = {0, 0, 0};
    pw.strike(pw.balls[0], v, w);
    pw.runShot(15);
    for (const Recorder* r : {&balls, &rails}) {
        const std::string s = kinds(*r);
        ASSERT_FALSE(s.empty());
        // Every begin is followed by one or more process and one end.
        bool open = false;
        int points = 0;
        for (char c : s) {
            if (c == 'b') {
                // A begin inside an open pair would mean that two pairs were interleaved.
                EXPECT_FALSE(open);
                open = true;
                points = 0;
            } else if (c == 'p') {
                EXPECT_TRUE(open);
                ++points;
            } else {
                EXPECT_TRUE(open);
                EXPECT_GE(points, 1);
                open = false;
            }
        }
        EXPECT_FALSE(open);
    }
    // An empty string would pass this too, hence the check for events that follows.
    EXPECT_EQ(kinds(quiet).find_first_not_of('p'), std::string::npos);
    EXPECT_FALSE(quiet.events.empty());
    // The cue ball's hit on the apex ball is reported with its speed.
    float strongest = 0;
    for (const Event& e : balls.events)
        strongest = std::max(strongest, e.normalSpeed);
    EXPECT_GT(strongest, 650.0f);
}

TEST(Callbacks, BeginReturningZeroDropsThePairsContacts)
{
    PoolWorld pw(floorMesh());
    Recorder rec;
    rec.beginResult = 0;
    NewtonMaterialSetCollisionCallback(pw.world, pw.ballGroup, pw.tableGroups[0], &rec, onBegin, onProcess, onEnd);
    Ball& ball = pw.addBall(0, 0, 10);
    const float zero[3] = {0, 0, 0};
    // Zero velocities: the strike is only there to unfreeze the ball, so that gravity acts on it.
    pw.strike(ball, zero, zero);
    stepUntil(pw.world, 0.5f, [] { return false; });
    EXPECT_LT(stateOf(ball.body).position[1], -50.0f); // fell through
    // Only begins may show up: neither process nor end is called for a pair that was refused.
    EXPECT_EQ(kinds(rec).find_first_not_of('b'), std::string::npos);
}

TEST(Callbacks, NonCollidablePairsNeverTouch)
{
    PoolWorld pw(floorMesh());
    // Set after the constructor, which makes the ball and cloth groups collidable, so this value
    // is the one in force.
    NewtonMaterialSetDefaultCollidable(pw.world, pw.ballGroup, pw.tableGroups[0], 0);
    Ball& ball = pw.addBall(0, 0, 10);
    const float zero[3] = {0, 0, 0};
    pw.strike(ball, zero, zero);
    stepUntil(pw.world, 0.5f, [] { return false; });
    EXPECT_LT(stateOf(ball.body).position[1], -50.0f);
}
