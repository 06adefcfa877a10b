// Base class of user joints written in C++: a joint of up to maxDOF rows on a child body and an
// optional parent body (null: the world). Each step the library calls submitConstraint, which adds
// the step's rows with NewtonUserJointAddAngularRow and the row setters of Newton.h.
//
// Ownership: the owner deletes the object; that destroys the library joint. When the body or the
// world goes first, the library joint is destroyed with it and the object stays, inert, until its
// owner deletes it (joint() is then null).
#pragma once

#include "platform/newton/Newton.h"

class NewtonCustomJoint {
public:
    NewtonCustomJoint(int maxDOF, const NewtonBody* child, const NewtonBody* parent);
    virtual ~NewtonCustomJoint();

    NewtonCustomJoint(const NewtonCustomJoint&) = delete;
    NewtonCustomJoint& operator=(const NewtonCustomJoint&) = delete;

    // Adds the joint's rows for the step in progress.
    virtual void submitConstraint() = 0;

    const NewtonJoint* joint() const { return m_joint; }
    const NewtonBody* body0() const { return m_body0; }
    const NewtonBody* body1() const { return m_body1; }
    const NewtonWorld* world() const { return m_world; }
    int maxDOF() const { return m_maxDOF; }

protected:
    NewtonJoint* m_joint;
    const NewtonBody* m_body0;
    const NewtonBody* m_body1;
    const NewtonWorld* m_world;
    int m_maxDOF;

private:
    static void submitCallback(const NewtonJoint* joint);
    static void destructorCallback(const NewtonJoint* joint);
};
