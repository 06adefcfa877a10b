// What a shot can make of the balls: the fastest a ball can move and spin and where a ball in play
// can be while a shot runs, from the game type's masses and radius and the constants of the strike,
// the physics world and the shot's stepping (kept here, where those use them); and how a ball the
// shot leaves at rest lies on the cloth and against what it touches. A received state beyond these
// limits is none a shot can reach, and the stepping never takes a sub-step shorter than the fastest
// possible ball needs.
//
//   const CShotLimits limits = shotLimits(world);
//   if (speed > limits.fastest) refuse();
//
// The limits follow from the energy of one strike. The cue moves at most kMaxCueSpeed and gives the
// cue ball v = 2 S / (1 + mb / mc + 2.5 d²) with the spin 2.5 d v / r (d: the tip's offset, at most
// the radius), so at most e = ½ v² (1 + 2.5 d²) for each unit of its mass, every other ball resting
// on the cloth. Contacts only pass energy on or lose it (elasticities up to 0.99, friction), so no
// ball ever holds more than e and what it gained by falling: from the cloth down to the lowest
// point a ball in play reaches (it is taken off the table below -2 r, at the end of the sub-step
// that took it there, which is at most kMaxSubStep long). Hence the fastest speed, the fastest
// spin (its whole energy turned into spin, with the inertia 0.4 M R² of a ball's body) and the
// highest point (its whole energy turned into height).
//
// Two balls may lie inside each other between sub-steps: a contact that sets a ball moving within a
// sub-step lets it run on into a ball it did not touch when the sub-step began, and the next
// sub-step pushes them apart. So the deepest overlap is what the fastest ball travels in the
// longest sub-step, and the physics' contact tolerance (the overlap it leaves between balls that
// touched).
#pragma once

#include "platform/newton/ContactTolerance.h"

namespace Tk3D {

class JWorld;

// In physics units (centimetres, seconds, radians).
struct CShotLimits {
    float radius = 0;         // a ball's
    float fastest = 0;        // speed of a ball
    float fastestSpin = 0;    // angular speed of a ball
    float lowest = 0;         // height of a ball's centre in play, at least
    float highest = 0;        // and at most
    float roomHalfSize = 0;   // |x|, |y| and |z| of a ball's centre at most: the physics world's
    float deepestOverlap = 0; // of two balls
};

// The limits for balls of mass `ballMass` (kilograms) and radius `ballRadius` (metres) struck by a
// cue of mass `cueMass`.
CShotLimits shotLimits(float ballMass, float ballRadius, float cueMass);
// The limits of the world's game type (its ball mass, ball radius and cue mass).
CShotLimits shotLimits(const JWorld& world);

// The cue's speed at full strength, metres per second (10 x the strength, at most this).
constexpr float kMaxCueSpeed = 5.0f;
// Gravity, metres per second squared.
constexpr float kGravity = 9.81f;
// The physics world's box: this far each side of the origin on every axis, in physics units. A
// body that leaves it stops there.
constexpr float kPhysicsWorldHalfSize = 1000.0f;
// A ball body's inertia about every axis, as a fraction of M R².
constexpr float kBallInertia = 0.4f;

// The longest sub-step of a shot, seconds.
constexpr float kMaxSubStep = 0.005f;
// A resting ball lies on the cloth while the height of its centre differs from its radius by at
// most this fraction of it: the stepping takes a resting ball outside that band off the table.
constexpr float kOnClothBand = 0.01f;
// How far a resting ball may lie inside what it touches (a cushion, the wood, another ball, the
// edge of a pocket's hole it hangs over) or stand off the cloth, in physics units. The physics
// pushes resting contacts apart down to its contact tolerance, and real rest places reach it; twice
// that keeps the rounding of positions that a placement carries in metres clear of the limit.
constexpr float kRestingContact = 2 * Physics::kContactSlop;
// Whether a resting ball of radius `radius` whose centre stands at `height` lies on the cloth.
constexpr bool liesOnCloth(float height, float radius)
{
    return !(height > (1 + kOnClothBand) * radius || height < (1 - kOnClothBand) * radius);
}

// The shortest sub-step, seconds: every sub-step counts at least a millisecond against the frame's
// time (the stepping counts whole milliseconds), whatever the speeds.
constexpr float kMinSubStep = 0.0005f;

// The sub-step of a shot whose fastest ball moves at `largestSpeed`: one that moves it by at most
// its radius, at most kMaxSubStep; never shorter than the fastest ball a shot can give needs, nor
// than kMinSubStep, so that any speed (a corrupted one included) leaves a frame a bounded number
// of sub-steps.
float subStepFor(float largestSpeed, const CShotLimits& limits);

} // namespace Tk3D
