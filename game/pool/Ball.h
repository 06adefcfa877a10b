// JBall: one physical ball of the table: its scene node (a group under the world's ball group),
// its physics body with the rolling-friction joint, and its place in play. Balls are created by
// the rules once per match, after the registries were emptied, and named by id in saved games and
// network messages.
//
// In play: a ball is in play when it has a node and, during a trial shot, was not taken out of
// play in that trial (isBallInPlay). Real play moves nodes; a trial shot moves only the trial
// position and marks removed balls with the trial's serial, so the scene never changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/bytes/ByteReader.h"
#include "engine/bytes/ByteWriter.h"
#include "engine/core/Math.h"
#include "engine/scene/Group.h"
#include "game/pool/IdRegistry.h"
#include "game/pool/TableLine.h"
#include "platform/newton/DryRollingFriction.h"
#include "platform/newton/Newton.h"

namespace Tk3D {

class JBallClass;

class JBall : public JIDClass<JBall> {
public:
    // Registers the ball under `id` and appends it to the class's balls; it starts out of play.
    JBall(int32_t id, JBallClass* ballClass);
    ~JBall() override;

    JPtr<JBallClass> getClass() const;
    JBallClass* ballClass() const { return m_class.get(); }

    // The ball's scene group (null while out of play in real play) and its own "BallMtl".
    JGroup* getNode() const { return m_node.get(); }
    JSceneGraphObject* getMaterial() const { return m_material.get(); }

    // Puts the ball in play with `transform` (scene units, the ball group's frame): a new node
    // holding a clone of the class model scaled to the ball radius, a body when the physics world
    // exists, an entry in the world's ball list. A ball in play only moves there.
    void createNode(const CMatrix& transform);
    // Takes the ball out of play (nothing when it is not in the world's ball list): real play
    // drops the node, a trial marks the ball with the trial's serial; the body goes.
    void removeBody();
    // Moves a ball in play to `point`, keeping its rotation; its body follows, frozen at rest.
    void updateBody(const CVector3f& point);
    // Places the ball on the cloth at `point` (its height becomes the radius), in real play on the
    // authoritative peer only; a ball out of play gets a new node, with a random orientation when
    // asked (two draws of the random sequence).
    void setTransform(CVector3f point, bool randomOrientation);
    // Places the ball at `point` when the game's ball-position test and the world's free-position
    // test accept it; true when placed.
    bool tryPlaceAt(const CVector3f& point);
    // Takes the ball out of play and spots it at `spot` (height: the radius), or else at the
    // nearest place behind it along z where it touches a blocking ball, or else in front; with no
    // place free it stays out of play.
    void respot(const CVector3f& spot);
    // respot at the world's table mark "back".
    void respotAtBack();

    // The ball's centre: its trial position during a trial shot, else the translation of its
    // node's world transform (the origin without a node).
    CVector3f getPosition() const;

    // ---- Geometry of the computer player's search (positions read as getPosition, the other
    // balls being those of the world's ball list) ----------------------------------------------
    // The two edge lines from this ball towards `point`: from its centre at the angles +-a off the
    // direction to the point (sin a = 2r / distance, at most 1), each as long as the distance
    // times cos a, so that they pass 2r from the point. Another ball blocks an edge line when its
    // centre lies within 2r across the line and within the line's length along it, or within 2r
    // of the point; a ball on the point itself (within 0.001) is ignored.
    // Whether neither edge line is blocked.
    bool isPathClear(const CVector3f& point) const;
    // Whether both edge lines are blocked; with a line, every other ball is first mirrored across
    // it (the path behind a cushion).
    bool isPathBlocked(const CVector3f& point, const CTableLine* line = nullptr) const;
    // Whether no other ball's centre lies nearer than 2.01 r to `point` in the table plane.
    bool isPositionFree(const CVector3f& point) const;
    bool isCurrentPositionFree() const { return isPositionFree(getPosition()); }

    // The ball-state record: one byte, 1 in play (isBallInPlay) or 0; in play then the node's
    // transform, 16 little-endian floats in row order. 1 or 65 bytes, unaligned.
    void writeState(CByteWriter& out) const;
    // Reads a record written by writeState and applies it: 0 takes a ball in play out of play, 1
    // puts the ball in play at the transform. A record that is short, has an in-play byte other
    // than 0 or 1, or a transform that is not finite is refused (CStateError, or CByteReadError
    // when short) and changes nothing; the reader then stays where it was.
    void applyUpdate(CByteReader& in);

    // The physics body and its joint: made by the world's physics set-up, gone with the world.
    NewtonBody* body = nullptr;
    std::unique_ptr<DryRollingFriction> rollingJoint;

    // Shot simulation.
    int32_t side = 0;           // -1 or +1: the side of the centre line last seen on; 0 until seen
    CVector3f trialPosition;    // the centre during a trial shot
    int32_t removalSerial = -1; // the trial serial in which the ball was taken out of play
    CVector3f previewPosition;  // aiming preview
    int32_t previewStep = -2;

private:
    JPtr<JGroup> m_node;
    JPtr<JSceneGraphObject> m_material;
    JPtr<JBallClass> m_class;
};

// Whether the ball is on the table in the current simulation: it has a node and, during a trial
// shot, was not taken out of play in that trial. A ball without a physics body is still in play,
// so that rules judged without a physics world see the table as it is.
bool isBallInPlay(const JBall& ball);
// The same for the ball of that id; false when there is none.
bool isBallIdInPlay(int32_t id);
// Every registered ball as " id:in play:x,y,z" (1 or 0, metres to a tenth of a millimetre), in id
// order: the ball lines of the debug traces, which two machines compare after each shot.
std::string ballStatesText();

} // namespace Tk3D
