/*
 * Ties a C++ object to a library joint through the joint's user data, so the static callbacks can
 * reach the object and either of the two can go first.
 */
#include "platform/newton/CustomJoint.h"

NewtonCustomJoint::NewtonCustomJoint(int maxDOF, const NewtonBody* child, const NewtonBody* parent)
    : m_joint(nullptr), m_body0(child), m_body1(parent), m_world(NewtonBodyGetWorld(child)), m_maxDOF(maxDOF)
{
    m_joint = NewtonConstraintCreateUserJoint(m_world, maxDOF, &NewtonCustomJoint::submitCallback, child, parent);
    NewtonJointSetUserData(m_joint, this);
    NewtonJointSetDestructor(m_joint, &NewtonCustomJoint::destructorCallback);
}

NewtonCustomJoint::~NewtonCustomJoint()
{
    if (m_joint) {
        // Cleared first, since NewtonDestroyJoint would otherwise run destructorCallback on an
        // object already being destroyed.
        NewtonJointSetDestructor(m_joint, nullptr);
        NewtonDestroyJoint(m_world, m_joint);
        m_joint = nullptr;
    }
}

void NewtonCustomJoint::submitCallback(const NewtonJoint* joint)
{
    static_cast<NewtonCustomJoint*>(NewtonJointGetUserData(joint))->submitConstraint();
}

void NewtonCustomJoint::destructorCallback(const NewtonJoint* joint)
{
    auto* self = static_cast<NewtonCustomJoint*>(NewtonJointGetUserData(joint));
    self->m_joint = nullptr;
}
