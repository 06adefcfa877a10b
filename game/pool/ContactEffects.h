// Contact effects: the physics library reports the contacts of a material pair (begin, one call per
// contact point, end) to the pair's effect, which keeps the strongest impact of the contact and, at
// its end, plays the effect's sound there in real play (volume 0.4 x (normal speed - 0.01), silent
// up to 0.01 m/s) and tells the rules what happened: JBallRailContact reports the ball's class as a
// rail hit, JBallBallContact the two classes as a touch, the lower class id first.
//
// Speeds and the contact point are in scene units (the library's values x 0.01).
#pragma once

#include <string>

#include "engine/core/JClass.h"
#include "engine/core/Math.h"
#include "platform/newton/Newton.h"

namespace Tk3D {

class JContactEffect : public JClass {
public:
    // `soundName`: the sound-event list the effect plays from ("ball_rail", "ball_ball").
    explicit JContactEffect(std::string soundName) : sound(std::move(soundName)) {}

    // A new contact of two bodies (the library's order): the maxima start at 0.
    virtual void contactBegin(const NewtonBody* b0, const NewtonBody* b1);
    // One contact point: keeps the largest normal and tangent speeds and the point of the latest
    // maximum.
    virtual void contactProcess(const NewtonMaterial* material, const NewtonContact* contact);
    // The contact is over: the sound, in real play only.
    virtual void contactEnd();

    std::string sound;
    const NewtonBody* body0 = nullptr;
    const NewtonBody* body1 = nullptr;
    CVector3f contactPoint;
    float maxNormalSpeed = 0;
    float maxTangentSpeed = 0;
};

class JBallRailContact : public JContactEffect {
public:
    JBallRailContact() : JContactEffect("ball_rail") {}
    // Reports the ball's class to the rules (JGame::reportRail) when the ball came at the cushion,
    // then plays the sound.
    void contactEnd() override;
};

class JBallBallContact : public JContactEffect {
public:
    JBallBallContact() : JContactEffect("ball_ball") {}
    // Reports the two classes (lower id first) to the rules (JGame::reportTouch) when the balls came
    // together, then plays the sound.
    void contactEnd() override;
};

// The callbacks installed for the pairs: live ones pass the contacts to the pair's effect and count
// the points; the quiet one only counts.
int onContactBegin(const NewtonMaterial* material, const NewtonBody* b0, const NewtonBody* b1);
int onContactProcess(const NewtonMaterial* material, const NewtonContact* contact);
void onContactEnd(const NewtonMaterial* material);
int onContactProcessQuiet(const NewtonMaterial* material, const NewtonContact* contact);

} // namespace Tk3D
