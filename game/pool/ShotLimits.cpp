#include "game/pool/ShotLimits.h"

#include <algorithm>
#include <cmath>

#include "game/pool/World.h"

namespace Tk3D {

CShotLimits shotLimits(float ballMass, float ballRadius, float cueMass)
{
    // In double and physics units; u = 1 + 2.5 d² runs from 1 (a centre hit) to 3.5 (the rim).
    const double cueSpeed = double(kMaxCueSpeed) * kToPhysics;
    const double massRatio = double(ballMass) / double(cueMass);
    const double radius = double(kToPhysics) * ballRadius;
    const double g = double(kGravity) * kToPhysics;
    // The strike's energy per unit of mass, ½ (2 S)² u / (u + m)², is largest at u = m, or at the
    // end of u's range nearest to it.
    const double u = std::clamp(massRatio, 1.0, 3.5);
    const double energy = 0.5 * (2 * cueSpeed) * (2 * cueSpeed) * u / ((u + massRatio) * (u + massRatio));
    // f² = 2 e + 2 g (r - lowest) with lowest = -2 r - f kMaxSubStep.
    const double fall = g * kMaxSubStep;
    const double fastest = fall + std::sqrt(fall * fall + 2 * energy + 2 * g * 3 * radius);

    CShotLimits limits;
    limits.radius = kToPhysics * ballRadius; // as the stepping computes it
    limits.fastest = float(fastest);
    limits.fastestSpin = float(fastest / (radius * std::sqrt(double(kBallInertia))));
    limits.lowest = float(-2 * radius - fastest * kMaxSubStep);
    limits.highest = float(radius + energy / g);
    limits.roomHalfSize = kPhysicsWorldHalfSize;
    limits.deepestOverlap = float(fastest * kMaxSubStep + Physics::kContactSlop);
    return limits;
}

CShotLimits shotLimits(const JWorld& world)
{
    return shotLimits(world.ballMass, world.ballRadius, world.cueMass);
}

float subStepFor(float largestSpeed, const CShotLimits& limits)
{
    // Not a number, or faster than any ball can be: as the fastest.
    const float speed = largestSpeed <= limits.fastest ? largestSpeed : limits.fastest;
    const float step = speed * kMaxSubStep > limits.radius ? limits.radius / speed : kMaxSubStep;
    return std::max(step, kMinSubStep);
}

} // namespace Tk3D
