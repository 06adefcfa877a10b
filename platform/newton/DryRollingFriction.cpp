/*
 * Above the still speed, one angular row along the current spin axis asks for a full stop within
 * the step, and its torque bounds turn that into dry friction.
 */
#include "platform/newton/DryRollingFriction.h"

#include <cmath>

namespace Tk3D {

DryRollingFriction::DryRollingFriction(const NewtonBody* body, float radius, float rollingCoefficient,
                                       float spinCoefficient)
    : NewtonCustomJoint(1, body, nullptr)
{
    float mass = 0, ixx = 0, iyy = 0, izz = 0;
    NewtonBodyGetMassMatrix(body, &mass, &ixx, &iyy, &izz);
    m_rollingLimit = ixx * rollingCoefficient * radius;
    m_spinLimit = mass * spinCoefficient;
}

void DryRollingFriction::submitConstraint()
{
    float omega[3];
    NewtonBodyGetOmega(m_body0, omega);
    const float w = std::sqrt(omega[0] * omega[0] + omega[1] * omega[1] + omega[2] * omega[2]);
    // Returning here also keeps w = 0 out of the division below.
    if (w <= kStillSpeed) {
        for (float& c : omega)
            c *= 0.2f;
        NewtonBodySetOmega(m_body0, omega);
        return;
    }
    const float pin[3] = {omega[0] / w, omega[1] / w, omega[2] / w};
    NewtonUserJointAddAngularRow(m_joint, 0, pin);
    // With w = 2 and a 0.005 s step this asks for -400 rad/s^2.
    NewtonUserJointSetRowAcceleration(m_joint, -w / NewtonGetTimeStep(m_world));
    const float vertical = std::fabs(pin[1]);
    // A pin with vertical 0.6 gets 0.4 of the rolling limit plus 0.6 of the spin limit.
    const float limit = (1 - vertical) * m_rollingLimit + vertical * m_spinLimit;
    NewtonUserJointSetRowMinimumFriction(m_joint, -limit);
    NewtonUserJointSetRowMaximumFriction(m_joint, limit);
}

} // namespace Tk3D
