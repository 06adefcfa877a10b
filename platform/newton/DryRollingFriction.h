// The rolling resistance of a ball: a one-row user joint on the ball's body that opposes its
// rotation. Rolling (rotation about a horizontal axis) is resisted with a torque up to A, spinning
// about the vertical with up to B, mixed axes in proportion; a ball turning slower than 0.04 rad/s
// loses 80% of its spin per step instead, so a nearly still ball stops within a few steps.
#pragma once

#include "platform/newton/CustomJoint.h"

namespace Tk3D {

class DryRollingFriction : public NewtonCustomJoint {
public:
    // radius: R in physics units; A = Ixx x rollingCoefficient x R, B = mass x spinCoefficient, from
    // the body's mass matrix as it is now.
    DryRollingFriction(const NewtonBody* body, float radius, float rollingCoefficient, float spinCoefficient);

    void submitConstraint() override;

    float rollingLimit() const { return m_rollingLimit; }
    float spinLimit() const { return m_spinLimit; }

    // Below this angular speed (rad/s) the spin is damped instead of resisted.
    static constexpr float kStillSpeed = 0.04f;

private:
    float m_rollingLimit;
    float m_spinLimit;
};

} // namespace Tk3D
