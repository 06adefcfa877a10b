// The game's rigid-body physics layer: a C-style interface on opaque handles, in the shape of the
// calls the game makes (world, materials with per-pair contact callbacks, sphere and triangle-tree
// collisions, bodies, user joints, ray casts and collision queries).
//
// Conventions
// - Units are the caller's; the game works in centimetres, kilograms and seconds.
// - Matrices are 16 floats, row-vector convention: rows 0 to 2 are the body's local x, y and z axes
//   in world space and row 3 is the translation (a point p maps to p x M).
// - Vectors are 3 floats. Angular velocity ("omega") is in world space, radians per second.
// - Everything runs on the calling thread. Callbacks run inside NewtonUpdate or inside the query
//   that names them; they must not create or destroy bodies, joints or worlds.
// - The same calls in the same order give the same results bit for bit on one build.
//
// Behaviour the game relies on, described where it is defined: contact model (NewtonUpdate),
// material pairs (NewtonMaterialSetCollisionCallback), freezing (NewtonBodySetFreezeTreshold),
// user joints (NewtonConstraintCreateUserJoint and CustomJoint.h).
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef float dFloat;

typedef struct NewtonWorld NewtonWorld;
typedef struct NewtonBody NewtonBody;
typedef struct NewtonCollision NewtonCollision;
typedef struct NewtonJoint NewtonJoint;
typedef struct NewtonMaterial NewtonMaterial;
typedef struct NewtonContact NewtonContact;

// Memory of one world: every block the world, its collisions, bodies and joints use comes from here.
typedef void* (*NewtonAllocMemory)(int sizeInBytes);
typedef void (*NewtonFreeMemory)(void* block);

// Byte streams of the tree-collision format: the bytes are written and read back in one order.
typedef void (*NewtonSerialize)(void* serializeHandle, const void* buffer, size_t size);
typedef void (*NewtonDeserialize)(void* serializeHandle, void* buffer, size_t size);

// Called once per step for every awake body that has it; sets the step's force and torque.
typedef void (*NewtonApplyForceAndTorque)(const NewtonBody* body);

// Contact callbacks of a material pair. Begin returns 0 to drop the pair's contacts for this step;
// process runs once per contact point and returns 0 to drop that point.
typedef int (*NewtonContactBegin)(const NewtonMaterial* material, const NewtonBody* body0, const NewtonBody* body1);
typedef int (*NewtonContactProcess)(const NewtonMaterial* material, const NewtonContact* contact);
typedef void (*NewtonContactEnd)(const NewtonMaterial* material);

// Ray casts through a world: the filter sees each body hit, nearest first within that body, with
// the hit's normal, the face attribute (0 for spheres) and the hit fraction along the ray; it returns
// the fraction beyond which further hits are not wanted (0 ends the cast, 1 keeps all).
typedef dFloat (*NewtonWorldRayFilterCallback)(const NewtonBody* body, const dFloat* hitNormal, int collisionID,
                                               void* userData, dFloat intersectParam);
// Optional: returns 0 to skip a body before it is tested.
typedef unsigned (*NewtonWorldRayPrefilterCallback)(const NewtonBody* body, const NewtonCollision* collision,
                                                    void* userData);

// Called for every face of a tree collision that touches a body in a step (3 indices into the
// tree's vertices).
typedef void (*NewtonTreeCollisionCallback)(const NewtonBody* treeBody, const NewtonBody* body, const dFloat* vertices,
                                            int vertexStrideInBytes, int indexCount, const int* indexArray);

// User joints: the callback adds the joint's rows for the step; the destructor runs when the joint
// is destroyed, also when its body or the world is destroyed first.
typedef void (*NewtonUserBilateralCallBack)(const NewtonJoint* joint);
typedef void (*NewtonConstraintDestructor)(const NewtonJoint* joint);

// ---- World ----------------------------------------------------------------------------------------
// Null callbacks mean the C runtime's malloc and free.
NewtonWorld* NewtonCreate(NewtonAllocMemory allocFunction, NewtonFreeMemory freeFunction);
// Destroys every body, joint and collision of the world, then the world.
void NewtonDestroy(const NewtonWorld* world);
void NewtonDestroyAllBodies(const NewtonWorld* world);
// Bodies whose position leaves this box are frozen where they are. Default: +-1000 on every axis.
void NewtonSetWorldSize(const NewtonWorld* world, const dFloat* minPoint, const dFloat* maxPoint);
// Accepted for compatibility; every architecture computes the same results.
void NewtonSetPlatformArchitecture(const NewtonWorld* world, int mode);
// 0: exact (the contact and joint solver iterates until converged, up to 64 passes);
// n > 0: at most n passes.
void NewtonSetSolverModel(const NewtonWorld* world, int model);
// 0: exact Coulomb friction (circular cone); 1: the same (kept for compatibility).
void NewtonSetFrictionModel(const NewtonWorld* world, int model);
// A NewtonUpdate longer than 1 / frameRate seconds is split into equal sub-steps no longer than that.
void NewtonSetMinimumFrameRate(const NewtonWorld* world, dFloat frameRate);
// Advances the world by timestep seconds (a step of any length; the game uses at most 5 ms).
// One step: force callbacks; contacts found for every awake body including those closing within the
// step (no tunnelling at any step length); material callbacks; impacts resolved pair by pair with
// restitution and Coulomb friction at their time of impact; gravity and forces applied; joint
// callbacks; resting contacts and joint rows solved; positions integrated; freezing.
void NewtonUpdate(const NewtonWorld* world, dFloat timestep);
// The length of the step in progress (inside callbacks), else of the last step.
dFloat NewtonGetTimeStep(const NewtonWorld* world);
void NewtonWorldFreezeBody(const NewtonWorld* world, const NewtonBody* body);
void NewtonWorldUnfreezeBody(const NewtonWorld* world, const NewtonBody* body);
void NewtonWorldRayCast(const NewtonWorld* world, const dFloat* p0, const dFloat* p1,
                        NewtonWorldRayFilterCallback filter, void* userData, NewtonWorldRayPrefilterCallback prefilter);

// ---- Materials --------------------------------------------------------------------------------------
// Group 0 is the default group of every body. A pair of groups that was never set is collidable with
// static friction 0.9, kinetic friction 0.5, elasticity 0.4 and no callbacks.
int NewtonMaterialCreateGroupID(const NewtonWorld* world);
void NewtonMaterialSetDefaultCollidable(const NewtonWorld* world, int id0, int id1, int state);
void NewtonMaterialSetDefaultFriction(const NewtonWorld* world, int id0, int id1, dFloat staticFriction,
                                      dFloat kineticFriction);
void NewtonMaterialSetDefaultElasticity(const NewtonWorld* world, int id0, int id1, dFloat elasticCoef);
// Installs the pair's callbacks (begin and end may be null, all three null removes them) and user
// data. Once per step for every pair of bodies in contact: begin (body0 in group id0 as given here),
// process for each contact point, end. A pair of bodies has at most one contact point per surface it
// touches (coplanar triangles of a tree count as one surface).
void NewtonMaterialSetCollisionCallback(const NewtonWorld* world, int id0, int id1, void* userData,
                                        NewtonContactBegin begin, NewtonContactProcess process, NewtonContactEnd end);
// Inside the callbacks of a pair:
void* NewtonMaterialGetMaterialPairUserData(const NewtonMaterial* material);
// Approach speed along the normal at the start of the step; positive when the bodies approach.
dFloat NewtonMaterialGetContactNormalSpeed(const NewtonMaterial* material, const NewtonContact* contact);
// Relative sliding speed along tangent 0 (the direction of sliding, so never negative) and tangent 1.
dFloat NewtonMaterialGetContactTangentSpeed(const NewtonMaterial* material, const NewtonContact* contact, int index);
// Of the contact being processed: the point (on the surface of body1) and the normal (pointing from
// body1 towards body0); zeros outside the process callback.
void NewtonMaterialGetContactPositionAndNormal(const NewtonMaterial* material, dFloat* position, dFloat* normal);

// ---- Collisions -------------------------------------------------------------------------------------
// Reference counted: a new collision holds one reference, each body using it another.
// A sphere; the three radii must be equal (a sphere, not an ellipsoid: radiusX is used). The offset
// matrix (or null) places the sphere's centre in the body; only its translation counts.
NewtonCollision* NewtonCreateSphere(const NewtonWorld* world, dFloat radiusX, dFloat radiusY, dFloat radiusZ,
                                    const dFloat* offsetMatrix);
// A static mesh of triangles, built face by face. Faces collide on both sides.
NewtonCollision* NewtonCreateTreeCollision(const NewtonWorld* world, NewtonTreeCollisionCallback userCallback);
void NewtonTreeCollisionBeginBuild(const NewtonCollision* treeCollision);
// A convex polygon of vertexCount points (fanned into triangles) with its attribute.
void NewtonTreeCollisionAddFace(const NewtonCollision* treeCollision, int vertexCount, const dFloat* vertexPtr,
                                int strideInBytes, int faceAttribute);
// optimize != 0 merges equal vertices; the faces stay as added.
void NewtonTreeCollisionEndBuild(const NewtonCollision* treeCollision, int optimize);
// The tree as bytes of this library's own format, written in one pass; read back by the function
// below, which consumes exactly the bytes written, so several trees can follow one another.
void NewtonTreeCollisionSerialize(const NewtonCollision* treeCollision, NewtonSerialize serializeFunction,
                                  void* serializeHandle);
// Null when the bytes are not a serialised tree.
NewtonCollision* NewtonCreateTreeCollisionFromSerialization(const NewtonWorld* world,
                                                            NewtonTreeCollisionCallback userCallback,
                                                            NewtonDeserialize deserializeFunction,
                                                            void* serializeHandle);
void NewtonReleaseCollision(const NewtonWorld* world, const NewtonCollision* collision);
// Ray from p0 to p1 in the collision's own coordinates: the hit fraction (0 to 1) of the nearest hit,
// its normal (facing the ray's start) and face attribute; 1.2 when nothing is hit.
dFloat NewtonCollisionRayCast(const NewtonCollision* collision, const dFloat* p0, const dFloat* p1, dFloat* normal,
                              int* attribute);
// Contacts between two collisions placed by their matrices: up to maxSize points (3 floats each),
// normals (pointing from B towards A) and penetrations (positive when overlapping). Returns the count.
// Pairs with a sphere only; two trees never collide.
int NewtonCollisionCollide(const NewtonWorld* world, int maxSize, const NewtonCollision* collisionA,
                           const dFloat* matrixA, const NewtonCollision* collisionB, const dFloat* matrixB,
                           dFloat* contacts, dFloat* normals, dFloat* penetration);

// ---- Bodies -----------------------------------------------------------------------------------------
// A new body is static (no mass), awake, at the identity matrix, in group 0.
NewtonBody* NewtonCreateBody(const NewtonWorld* world, const NewtonCollision* collision);
void NewtonDestroyBody(const NewtonWorld* world, const NewtonBody* body);
NewtonWorld* NewtonBodyGetWorld(const NewtonBody* body);
NewtonCollision* NewtonBodyGetCollision(const NewtonBody* body);
void NewtonBodySetUserData(const NewtonBody* body, void* userData);
void* NewtonBodyGetUserData(const NewtonBody* body);
void NewtonBodySetMaterialGroupID(const NewtonBody* body, int id);
// Mass 0 makes the body static. The inertias are about the body's local axes. Only sphere bodies can
// have mass; a tree body stays static.
void NewtonBodySetMassMatrix(const NewtonBody* body, dFloat mass, dFloat Ixx, dFloat Iyy, dFloat Izz);
void NewtonBodyGetMassMatrix(const NewtonBody* body, dFloat* mass, dFloat* Ixx, dFloat* Iyy, dFloat* Izz);
void NewtonBodySetForceAndTorqueCallback(const NewtonBody* body, NewtonApplyForceAndTorque callback);
// Inside the force callback: the step's force and torque. Outside a step nothing is kept: forces act
// only through the callback.
void NewtonBodySetForce(const NewtonBody* body, const dFloat* force);
void NewtonBodySetTorque(const NewtonBody* body, const dFloat* torque);
// Linear damping d: the velocity is multiplied by max(0, 1 - d * dt) every step; angular damping per
// world axis likewise. Both 0 by default.
void NewtonBodySetLinearDamping(const NewtonBody* body, dFloat linearDamp);
void NewtonBodySetAngularDamping(const NewtonBody* body, const dFloat* angularDamp);
void NewtonBodySetMatrix(const NewtonBody* body, const dFloat* matrix);
void NewtonBodyGetMatrix(const NewtonBody* body, dFloat* matrix);
void NewtonBodySetVelocity(const NewtonBody* body, const dFloat* velocity);
void NewtonBodyGetVelocity(const NewtonBody* body, dFloat* velocity);
void NewtonBodySetOmega(const NewtonBody* body, const dFloat* omega);
void NewtonBodyGetOmega(const NewtonBody* body, dFloat* omega);
// Freezing: a body whose squared speed stays below speed2 and squared angular speed below omega2 for
// framesCount consecutive steps, together with every body it touches, is frozen: its velocities
// become zero and it is not stepped until a moving body touches it, NewtonWorldUnfreezeBody is called
// or it is given a new mass. Defaults: speed2 0.25 (0.5 units/s), omega2 0.0625 (0.25 rad/s),
// 10 steps. Setting a velocity does not wake a frozen body.
void NewtonBodySetFreezeTreshold(const NewtonBody* body, dFloat freezeSpeed2, dFloat freezeOmega2, int framesCount);
void NewtonBodyGetFreezeTreshold(const NewtonBody* body, dFloat* freezeSpeed2, dFloat* freezeOmega2);
int NewtonBodyGetSleepingState(const NewtonBody* body); // 1 when frozen

// ---- User joints ------------------------------------------------------------------------------------
// A joint of up to maxDOF rows on child (and parent, or null for the world). The callback runs once
// per step while the child is awake, after forces and impacts, before the solver.
NewtonJoint* NewtonConstraintCreateUserJoint(const NewtonWorld* world, int maxDOF, NewtonUserBilateralCallBack callback,
                                             const NewtonBody* childBody, const NewtonBody* parentBody);
void NewtonDestroyJoint(const NewtonWorld* world, const NewtonJoint* joint);
void NewtonJointSetUserData(const NewtonJoint* joint, void* userData);
void* NewtonJointGetUserData(const NewtonJoint* joint);
void NewtonJointSetDestructor(const NewtonJoint* joint, NewtonConstraintDestructor destructor);
// Inside the callback: a row constraining the relative rotation about the pin (world space). Its
// default drives the relative angle to 0 within the step, without force limits.
void NewtonUserJointAddAngularRow(const NewtonJoint* joint, dFloat relativeAngle, const dFloat* pin);
// The relative angular acceleration the last row asks for (rad/s^2).
void NewtonUserJointSetRowAcceleration(const NewtonJoint* joint, dFloat acceleration);
// The bounds of the last row's torque (the row holds only while it needs no more than that).
void NewtonUserJointSetRowMinimumFriction(const NewtonJoint* joint, dFloat friction);
void NewtonUserJointSetRowMaximumFriction(const NewtonJoint* joint, dFloat friction);

#ifdef __cplusplus
}
#endif
