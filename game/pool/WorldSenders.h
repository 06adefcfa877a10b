// The messages the simulation sends to the other computer of a network match. The world reaches
// them through this one seam (JWorld::senders), which the network layer fills with its senders
// when the world is set up (game/net), so the simulation stays free of the session. Each does
// nothing without a session; those of the judging computer also do nothing on the other one.
//
// The default (JWorld without installed senders) sends nothing.
#pragma once

#include <string>

namespace Tk3D {

class JBall;
class JBallClass;
class JPocket;

// The two kinds of line events of a ball.
enum class BallLine { CenterLine, Rail };

class IWorldSenders {
public:
    virtual ~IWorldSenders() = default;

    // Ball events of the shot being judged here.
    virtual void sendBallPocketEvent(const JBall& ball, const JPocket* pocket) {}
    virtual void sendBallLineEvent(const JBallClass& ballClass, BallLine kind) {}
    virtual void sendBallTouchEvent(const JBallClass& a, const JBallClass& b) {}
    // A rule action the player selected (performed false) or carried out.
    virtual void sendSpecialAction(const std::string& name, bool performed) {}
    // The world's shot record; guaranteed delivery, else the frequent mode that may lose it.
    virtual void sendUpdateHitParams(bool guaranteed) {}
    // One ball's state record (the ball in hand while it moves, or placed by the rules).
    virtual void sendUpdateBall(const JBall& ball, bool guaranteed) {}
    // The strike: a new seed from the process's random sequence, sent, then seeded with, so that
    // both computers draw the same numbers from the strike on. This computer judges the shot.
    virtual void sendStrike() {}
    // Every ball's state, the shot record, then the end of the shot (true) or a new turn (false).
    virtual void sendSync(bool shotEnded) {}
};

} // namespace Tk3D
