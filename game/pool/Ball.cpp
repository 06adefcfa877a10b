/*
 * Creates, moves, respots and removes the balls of a table and turns their state into text and
 * binary records. A ball is in the world's list and the ball group only after createNode has built
 * its node; removeBody takes it out again. Placement runs from tryPlaceAt or respot through
 * setTransform to createNode or updateBody. Real play and trial simulation share the same objects:
 * in a trial, positions come from trialPosition and a removal is a stamp with the current
 * simulationSerial, so the node survives.
 */
#include "game/pool/Ball.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "game/pool/BallClass.h"
#include "game/pool/Game.h"
#include "game/pool/StateError.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

// 2 pi / 32767: one draw of the random sequence as an angle.
constexpr float kRandomAngle = 0.00019175345369149f;

bool isInWorldList(const JWorld& world, const JBall* ball)
{
    return std::find(world.balls.begin(), world.balls.end(), ball) != world.balls.end();
}

} // namespace

// In real play the node alone decides. In a trial a ball also counts as out while its stamp equals
// simulationSerial, so a new serial ends that removal without any reset.
bool isBallInPlay(const JBall& ball)
{
    return ball.getNode() && (isRealPlay() || ball.removalSerial != simulationSerial);
}

// Walks the id registry rather than the world's list, so balls out of play are written too, with
// flag 0. Each entry starts with a space, as in " 3:1:0.5000,0.2500,1.0000".
std::string ballStatesText()
{
    std::string out;
    for (const auto& [id, ball] : JIDClass<JBall>::registry()) {
        char text[96];
        const CVector3f at = ball->getPosition();
        std::snprintf(text, sizeof text, " %d:%d:%.4f,%.4f,%.4f", int(id), isBallInPlay(*ball) ? 1 : 0, at.x, at.y,
                      at.z);
        out += text;
    }
    return out;
}

bool isBallIdInPlay(int32_t id)
{
    const JBall* ball = JIDClass<JBall>::find(id);
    return ball && isBallInPlay(*ball);
}

// The class keeps a plain pointer to the ball, which the destructor must take out again. A null
// class throws before either the class list or the registry is touched.
JBall::JBall(int32_t id, JBallClass* ballClass) : JIDClass(id), m_class(ballClass)
{
    if (!ballClass)
        throw std::invalid_argument("A ball needs its ball class");
    ballClass->m_balls.push_back(this);
    enterRegistry();
}

JBall::~JBall()
{
    std::vector<JBall*>& classBalls = m_class->m_balls;
    classBalls.erase(std::remove(classBalls.begin(), classBalls.end(), this), classBalls.end());
    // The joint is released before the body is destroyed.
    rollingJoint.reset();
    if (body)
        NewtonDestroyBody(NewtonBodyGetWorld(body), body);
}

JPtr<JBallClass> JBall::getClass() const
{
    return m_class;
}

// Calling this for a ball that already has a node only moves it and updates its body; joining the
// group and the world's list happens once, with a new node, so neither gets duplicates.
void JBall::createNode(const CMatrix& transform)
{
    JWorld& world = JWorld::instance();
    if (m_node) {
        m_node->setTransform(transform);
        if (world.newtonWorld)
            world.createBallBody(*this);
        return;
    }
    // The look: a clone of the class model with a "BallMtl" of the ball's own, scaled from the
    // model's unit radius to the ball's.
    JPtr<JScene> look = static_pointer_cast<JScene>(m_class->getModel()->clone());
    auto material = look->namedMaterials.find(kBallMaterialName);
    // A plain pointer into the cloned look, which removeBody clears together with the node. It
    // stays null when the model has no such material.
    m_material = material == look->namedMaterials.end() ? nullptr : material->second.get();
    const float r = world.ballRadius;
    look->setTransform(CMatrix::scaling(r, r, r));

    JPtr<JGroup> node = makeJ<JGroup>();
    node->addChild(look.get());
    node->setTransform(transform);
    m_node = node;
    if (world.newtonWorld)
        world.createBallBody(*this);
    world.ballGroup->addChild(node.get());
    world.balls.emplace_back(this);
}

// Does nothing for a ball not in the world's list, so a second call is harmless and the erase at
// the end is sure to find its entry.
void JBall::removeBody()
{
    JWorld& world = JWorld::instance();
    if (!isInWorldList(world, this))
        return;
    const JPtr<JBall> keep(this); // the world's list may hold the last reference
    if (isRealPlay()) {
        if (auto* parent = dynamic_cast<JGroup*>(m_node->getParent()))
            parent->removeChild(m_node.get());
        m_node = nullptr;
        m_material = nullptr;
    } else {
        removalSerial = simulationSerial;
    }
    rollingJoint.reset();
    if (body) {
        NewtonDestroyBody(world.newtonWorld, body);
        body = nullptr;
    }
    world.balls.erase(std::find(world.balls.begin(), world.balls.end(), this));
}

// Overwrites only the translation, so the ball keeps its orientation.
void JBall::updateBody(const CVector3f& point)
{
    if (!m_node)
        return;
    CMatrix m = m_node->getTransform();
    m._41 = point.x;
    m._42 = point.y;
    m._43 = point.z;
    m_node->setTransform(m);
    JWorld& world = JWorld::instance();
    if (world.newtonWorld)
        world.createBallBody(*this);
}

// Acts only in real play and with a striker present. The height passed in is replaced by the ball
// radius, and randomOrientation matters only for a ball that is not yet in play.
void JBall::setTransform(CVector3f point, bool randomOrientation)
{
    JWorld& world = JWorld::instance();
    if (!isRealPlay() || !world.striker)
        return;
    point.y = world.ballRadius;
    if (isBallInPlay(*this)) {
        updateBody(point);
        return;
    }
    CMatrix m;
    if (randomOrientation) {
        // Two separate statements fix the order of the draws, which a single expression would
        // leave open. A draw of 16384 gives about 3.1417 radians, half a turn.
        const float aboutX = float(nextRandom()) * kRandomAngle;
        const float aboutY = float(nextRandom()) * kRandomAngle;
        m = CMatrix::rotationX(aboutX) * CMatrix::rotationY(aboutY);
    }
    m._41 = point.x;
    m._42 = point.y;
    m._43 = point.z;
    createNode(m);
}

bool JBall::tryPlaceAt(const CVector3f& point)
{
    if (!JGame::canPlaceBall(point) || !JWorld::instance().findFreeBallPosition(point))
        return false;
    setTransform(point, true);
    return true;
}

// Tries the spot itself, then the touching places along z. If none is free, the ball stays out of
// play.
void JBall::respot(const CVector3f& spot)
{
    // Taking the ball out first keeps it from blocking its own spot and makes setTransform build a
    // new node.
    removeBody();
    JWorld& world = JWorld::instance();
    const float r = world.ballRadius;
    CVector3f candidate = spot;
    candidate.y = r;
    const auto placeAt = [&](const CVector3f& p) {
        if (!JGame::canPlaceBall(p) || !world.findFreeBallPosition(p))
            return false;
        setTransform(p, true);
        return true;
    };
    if (placeAt(candidate))
        return;

    // Places along z where the ball would touch a ball in play: behind the spot nearest first,
    // then in front nearest first.
    const float d = 2.002f * r;
    std::vector<float> behind, inFront;
    for (const JPtr<JBall>& other : world.balls) {
        if (!isBallInPlay(*other))
            continue;
        const CVector3f q = other->getPosition();
        const float dx = candidate.x - q.x;
        if (std::fabs(dx) >= d)
            continue;
        // Half the z span that the other ball blocks on this line, by Pythagoras. With r = 1, d is
        // 2.002; a ball at dx = 0 and z = 5 gives the places 7.002 and 2.998, just clear of
        // contact.
        const float reach = std::sqrt(d * d - dx * dx);
        if (q.z + reach > candidate.z)
            behind.push_back(q.z + reach);
        if (q.z - reach < candidate.z)
            inFront.push_back(q.z - reach);
    }
    std::sort(behind.begin(), behind.end());
    std::sort(inFront.begin(), inFront.end(), std::greater<float>());
    for (const std::vector<float>* zs : {&behind, &inFront})
        for (float z : *zs) {
            CVector3f p = candidate;
            p.z = z;
            if (placeAt(p))
                return;
        }
}

void JBall::respotAtBack()
{
    respot(JWorld::instance().getMarkPosition("back"));
}

CVector3f JBall::getPosition() const
{
    if (!isRealPlay())
        return trialPosition;
    if (!m_node)
        return {};
    const CMatrix& m = m_node->getWorldMatrix();
    return {m._41, m._42, m._43};
}

void JBall::writeState(CByteWriter& out) const
{
    const bool inPlay = isBallInPlay(*this);
    out.u8(inPlay ? 1 : 0);
    if (!inPlay)
        return;
    // Writes the node's own transform, the same one createNode sets when the record is read back,
    // whereas getPosition uses the world matrix.
    const CMatrix& m = m_node->getTransform();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out.f32(m.m[row][column]);
}

// Reads what writeState wrote: a byte, then sixteen floats row by row if it is 1. The ball changes
// only after the whole record has been read and checked, and a refused record leaves the reader at
// its start.
void JBall::applyUpdate(CByteReader& in)
{
    const size_t start = in.position();
    const auto refuse = [&](const std::string& why) {
        in.seek(start);
        throw CStateError("Ball record of ball " + std::to_string(getId()) + ": " + why);
    };
    const uint8_t inPlay = in.u8();
    if (inPlay > 1)
        refuse("in-play byte " + std::to_string(inPlay) + " is neither 0 nor 1");
    if (inPlay == 0) {
        if (isBallInPlay(*this))
            removeBody();
        return;
    }
    CMatrix m;
    try {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                m.m[row][column] = in.f32();
    } catch (...) {
        in.seek(start);
        throw;
    }
    // A NaN or infinity must be stopped here, before createNode hands the matrix to the node and
    // the physics body.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (!std::isfinite(m.m[row][column]))
                refuse("the transform holds a value that is not a finite number");
    createNode(m);
}

} // namespace Tk3D
