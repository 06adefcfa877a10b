// The user-joint interface: joints and the rows their callbacks add during a step.
#include "platform/newton/src/World.h"

using namespace Tk3D::Physics;

namespace Tk3D::Physics {

// The joint leaves the world's list before its destructor runs, and its memory goes last, so the
// destructor can still read the joint and its user data.
void destroyJoint(NewtonWorld& world, NewtonJoint* joint)
{
    for (int i = 0; i < world.joints.size(); ++i)
        if (world.joints[i] == joint) {
            world.joints.removeAt(i);
            break;
        }
    if (joint->destructor)
        joint->destructor(joint);
    world.allocator.destroy(joint);
}

} // namespace Tk3D::Physics

namespace {

// The newest row belongs to this joint only while the joint is the one submitting and has added a
// row. Otherwise the result is null and the setters below do nothing, rather than changing another
// joint's row.
JointRow* lastRow(const NewtonJoint* joint)
{
    NewtonWorld& world = *joint->world;
    if (world.submittingJoint != joint || joint->rowCount == 0)
        return nullptr;
    return &world.rows.back();
}

} // namespace

extern "C" {

NewtonJoint* NewtonConstraintCreateUserJoint(const NewtonWorld* world, int maxDOF, NewtonUserBilateralCallBack callback,
                                             const NewtonBody* childBody, const NewtonBody* parentBody)
{
    NewtonWorld* w = mut(world);
    auto* joint = w->allocator.create<NewtonJoint>();
    joint->world = w;
    joint->child = mut(childBody);
    joint->parent = mut(parentBody);
    joint->maxDOF = maxDOF;
    joint->callback = callback;
    w->joints.push(joint);
    return joint;
}

void NewtonDestroyJoint(const NewtonWorld* world, const NewtonJoint* joint)
{
    if (joint)
        destroyJoint(*mut(world), mut(joint));
}

void NewtonJointSetUserData(const NewtonJoint* joint, void* userData)
{
    mut(joint)->userData = userData;
}
void* NewtonJointGetUserData(const NewtonJoint* joint)
{
    return joint->userData;
}
void NewtonJointSetDestructor(const NewtonJoint* joint, NewtonConstraintDestructor destructor)
{
    mut(joint)->destructor = destructor;
}

void NewtonUserJointAddAngularRow(const NewtonJoint* joint, dFloat relativeAngle, const dFloat* pin)
{
    NewtonJoint* j = mut(joint);
    NewtonWorld& world = *j->world;
    // Rows are taken only from the submitting joint and only up to maxDOF: with maxDOF 3, a fourth
    // call adds nothing.
    if (world.submittingJoint != j || j->rowCount >= j->maxDOF)
        return;
    const Vec3 axis = loadFresh3(pin).normalized();
    // Filled where it lies: a row made on the stack and copied in would be read back in wide loads
    // right after its narrow stores.
    JointRow& row = world.rows.append();
    // Starts from the defaults: no acceleration set and force bounds of -1e30 and 1e30, which hold
    // until the setters narrow them.
    row = JointRow();
    // A missing body is stored as -1, the row's mark for no solver body.
    row.a = j->child ? j->child->solverIndex : -1;
    row.b = j->parent ? j->parent->solverIndex : -1;
    row.angularA = axis;
    row.angularB = axis;
    row.relativeAngle = relativeAngle;
    ++j->rowCount;
}

void NewtonUserJointSetRowAcceleration(const NewtonJoint* joint, dFloat acceleration)
{
    if (JointRow* row = lastRow(joint)) {
        row->acceleration = acceleration;
        // The flag tells an acceleration explicitly set to 0 from one never set.
        row->accelerationSet = true;
    }
}

void NewtonUserJointSetRowMinimumFriction(const NewtonJoint* joint, dFloat friction)
{
    if (JointRow* row = lastRow(joint))
        row->minForce = minf(friction, 0.0f);
}

void NewtonUserJointSetRowMaximumFriction(const NewtonJoint* joint, dFloat friction)
{
    if (JointRow* row = lastRow(joint))
        row->maxForce = maxf(friction, 0.0f);
}

} // extern "C"
