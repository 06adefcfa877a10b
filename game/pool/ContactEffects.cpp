/*
 * Routes the physics library's contact callbacks to effect objects, which turn them into sounds
 * and reports to the game. setContactEffect records a pair of material groups and registers its
 * effect as the callbacks' user data. An effect is shared by the contacts of its pairs: begin
 * resets its maxima, process raises them and end reads them, so the calls must come in that order.
 * pushMaterialState mutes the effects and popMaterialState brings them back, both by installing
 * other callbacks for the recorded pairs.
 */
#include "game/pool/ContactEffects.h"

#include <utility>

#include "game/pool/Ball.h"
#include "game/pool/BallClass.h"
#include "game/pool/Game.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

constexpr float kToScene = 0.01f;
// Contacts not faster than this (m/s) are silent.
constexpr float kSilentSpeed = 0.01f;

JContactEffect* effectOf(const NewtonMaterial* material)
{
    return static_cast<JContactEffect*>(NewtonMaterialGetMaterialPairUserData(material));
}

JBall* ballOf(const NewtonBody* body)
{
    // Any user data found is read as a JBall, so a body that is not a ball must carry none;
    // contactEnd relies on the null to tell the two apart.
    return body ? static_cast<JBall*>(NewtonBodyGetUserData(body)) : nullptr;
}

void installCallbacks(const JWorld& world, const JWorld::CContactPair& pair, bool live)
{
    // Both variants count contact points, so muting stops the sounds and reports but not
    // contactCount.
    if (live)
        NewtonMaterialSetCollisionCallback(world.newtonWorld, pair.group0, pair.group1, pair.effect, onContactBegin,
                                           onContactProcess, onContactEnd);
    else
        NewtonMaterialSetCollisionCallback(world.newtonWorld, pair.group0, pair.group1, pair.effect, nullptr,
                                           onContactProcessQuiet, nullptr);
}

} // namespace

// ---- The effects ---------------------------------------------------------------------------------

void JContactEffect::contactBegin(const NewtonBody* b0, const NewtonBody* b1)
{
    maxNormalSpeed = 0;
    maxTangentSpeed = 0;
    body0 = b0;
    body1 = b1;
}

void JContactEffect::contactProcess(const NewtonMaterial* material, const NewtonContact* contact)
{
    float position[3], normal[3];
    NewtonMaterialGetContactPositionAndNormal(material, position, normal);
    const CVector3f point(position[0] * kToScene, position[1] * kToScene, position[2] * kToScene);
    const float n = NewtonMaterialGetContactNormalSpeed(material, contact) * kToScene;
    if (n > maxNormalSpeed) {
        maxNormalSpeed = n;
        contactPoint = point;
    }
    const float t0 = NewtonMaterialGetContactTangentSpeed(material, contact, 0) * kToScene;
    const float t1 = NewtonMaterialGetContactTangentSpeed(material, contact, 1) * kToScene;
    const float t = t0 > t1 ? t0 : t1;
    // This can move the point away from the hardest impact: normal 0.5 and tangent 0.1, then
    // normal 0.2 and tangent 0.3, plays the sound at the second point with the loudness of the
    // first.
    if (t > maxTangentSpeed) {
        maxTangentSpeed = t;
        contactPoint = point;
    }
}

void JContactEffect::contactEnd()
{
    if (!isRealPlay())
        return;
    // An impact at 1.01 m/s leaves 1.0 here and plays at volume 0.4.
    const float v = maxNormalSpeed - kSilentSpeed;
    if (v > 0)
        JWorld::instance().effects().playSound(sound,
                                               CMatrix::translation(contactPoint.x, contactPoint.y, contactPoint.z),
                                               0.4f * v);
}

void JBallRailContact::contactEnd()
{
    // The test is against zero, not kSilentSpeed, and comes before the base call, so a hit too
    // soft to hear, or one outside real play, is still reported.
    if (maxNormalSpeed > 0) {
        JBall* ball = ballOf(body0);
        if (!ball)
            ball = ballOf(body1);
        if (JGame* game = getCurrentGame(); ball && game)
            game->reportRail(*ball->ballClass());
    }
    JContactEffect::contactEnd();
}

void JBallBallContact::contactEnd()
{
    JBall* a = ballOf(body0);
    JBall* b = ballOf(body1);
    if (maxNormalSpeed > 0 && a && b) {
        JBallClass* first = a->ballClass();
        JBallClass* second = b->ballClass();
        // Sorting by id makes the report independent of the library's body order: ids 9 and 1
        // arrive as 1 and 9.
        if (second->getId() < first->getId())
            std::swap(first, second);
        if (JGame* game = getCurrentGame())
            game->reportTouch(*first, *second);
    }
    JContactEffect::contactEnd();
}

// ---- The callbacks -------------------------------------------------------------------------------

int onContactBegin(const NewtonMaterial* material, const NewtonBody* b0, const NewtonBody* b1)
{
    effectOf(material)->contactBegin(b0, b1);
    return 1;
}

int onContactProcess(const NewtonMaterial* material, const NewtonContact* contact)
{
    effectOf(material)->contactProcess(material, contact);
    ++JWorld::instance().contactCount;
    return 1;
}

void onContactEnd(const NewtonMaterial* material)
{
    effectOf(material)->contactEnd();
}

int onContactProcessQuiet(const NewtonMaterial* material, const NewtonContact* contact)
{
    ++JWorld::instance().contactCount;
    return 1;
}

// ---- The world's contact state -------------------------------------------------------------------

void JWorld::createContactEffects()
{
    // These references keep the old effects alive until the function ends, so the live callbacks
    // never point at a released effect while the pairs are moved one by one.
    const JPtr<JContactEffect> oldRail = ballRailContact, oldBall = ballBallContact;
    ballRailContact = makeJ<JBallRailContact>();
    ballBallContact = makeJ<JBallBallContact>();
    // Pairs of a live physics world move to the new effects, so that no callback reaches a released one.
    for (CContactPair& pair : contactPairs) {
        // A pair whose effect is not the old rail effect gets the ball-ball one, so a third kind
        // of effect would need its own case here.
        pair.effect = pair.effect == oldRail.get() ? ballRailContact.get() : ballBallContact.get();
        installCallbacks(*this, pair, !contactsMuted);
    }
}

void JWorld::setContactEffect(JContactEffect* effect, int group0, int group1)
{
    // A pair added while muted is only recorded; popMaterialState installs its callbacks later.
    contactPairs.push_back({group0, group1, effect});
    if (!contactsMuted)
        installCallbacks(*this, contactPairs.back(), true);
}

void JWorld::releaseContactEffects()
{
    // This forgets the pairs without touching the library's callbacks, and clears the mute so that
    // pairs added next start live.
    contactPairs.clear();
    contactsMuted = false;
}

void JWorld::pushMaterialState()
{
    // The mute is a flag, not a depth: two pushes in a row are undone by one pop.
    if (contactsMuted)
        return;
    for (const CContactPair& pair : contactPairs)
        installCallbacks(*this, pair, false);
    contactsMuted = true;
}

void JWorld::popMaterialState()
{
    if (!contactsMuted)
        return;
    for (const CContactPair& pair : contactPairs)
        installCallbacks(*this, pair, true);
    contactsMuted = false;
}

} // namespace Tk3D
