// Who may send each received message, and when: the protocol of a network match as one table,
// checked before a received message touches the game.
//
//   switch (admitNetMsg(NetMsgType::Strike, receive.sender, world, why)) { ... }
//
// The table reads as the protocol: the host starts the match; the computer of the player in turn
// aims (hit parameters), places the ball in hand (ball updates), chooses and performs the offered
// actions and strikes; the computer that struck the shot (the judge) reports the shot's events and
// simulation, ends the shot and begins the next turn (its ball updates and hit parameters lead its
// syncs). A message of a type is taken when one row of that type names its sender and the phase
// of the match here; a row may also say that a message is let go quietly (a simulation sync that
// comes after its shot is normal). Anything else is refused: dropped with one line in the log.
//
// Contracts:
// - The checks read the world and the session view only; they change nothing.
// - What a message carries (ids, indexes, the offered action, the players of a game start) is
//   checked by its apply against the game as it stands, after these rules admitted it.
// - The session view belongs to the main thread: the session's notifications fill it (computers
//   that join and leave, which one hosts), the applied messages move it on (the match started, the
//   judge of the shot, the shot's end taken), and leaving the session forgets it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "game/net/MessageBodies.h"

namespace Tk3D {

class JWorld;

// What this computer knows of the session it plays in.
struct CNetSessionView {
    int32_t hostId = -1;       // the session host's player id; -1 until known
    std::set<int32_t> members; // player ids of the session's computers (this one's too)
    // Where this computer reaches each other computer of the session, as the peer layer's lines
    // write an address ("a.b.c.d:port"), when the session told it.
    std::map<int32_t, std::string> addresses;
    // The computer that judges the current shot when this one does not: the sender of the last
    // strike taken here, the host before the first one.
    int32_t judgeId = -1;
    bool matchStarted = false;          // the host's game start was taken in this session
    bool shotEndTaken = false;          // the judge's end of the current shot was applied here
    std::set<int32_t> pocketedThisShot; // balls the judge reported pocketed or off the table
    // The balls the judge rested on the table since its last sync: its placements lead each sync,
    // every ball where it rests, so each is checked against those placed before it, and at the
    // sync against the balls it left alone.
    std::set<int32_t> restingSinceSync;
    // Every ball the judge placed since its last sync, with its record as it lay here before (the
    // ball's own writer's), where it goes back when the sync refuses its placement.
    std::map<int32_t, std::vector<uint8_t>> placedSinceSync;
};
CNetSessionView& netSessionView();
// Leaving the session: everything forgotten (the count of refusal lines too, after the line that
// sums up those not listed, when there are any).
void resetNetSessionView();
// A computer joined the session (`host`: it hosts it; `address`: where this one reaches it, ""
// when unknown) / left it.
void netMemberJoined(int32_t id, bool host, const std::string& address = {});
void netMemberLeft(int32_t id);
// A computer of the session as every line of the log names it: "player 7 at 10.0.0.2:49152", or
// "player 7" while its address is unknown.
std::string netMachineText(int32_t id);

// The phase of the match here, as the rules see it (one bit each, so that rows list several).
enum NetPhase : uint32_t {
    kPhaseNoMatch = 1u << 0,     // no match runs here (the menus)
    kPhaseLocalTurn = 1u << 1,   // a player of this computer aims, or its computer player plays
    kPhaseRemoteTurn = 1u << 2,  // the player in turn sits at the other computer
    kPhaseWaiting = 1u << 3,     // waiting for the judge's sync of a new turn
    kPhaseOwnShot = 1u << 4,     // a shot runs that this computer judges
    kPhaseShotRunning = 1u << 5, // a shot runs that the other computer judges
    kPhaseShotEnded = 1u << 6,   // that shot's end was taken; the judge's new turn is due
};
constexpr uint32_t kAllNetPhases = (1u << 7) - 1;
NetPhase netPhase(const JWorld& world);
const char* netPhaseText(NetPhase phase);

// Who may send a message.
enum class NetSender : uint8_t {
    Host,         // the session's host, to a computer that joined it
    PlayerInTurn, // the computer of the player in turn, that player not sitting here
    Judge,        // the computer that judges the current shot, this one not judging it
    Anyone,
};
bool isNetSender(NetSender who, int32_t sender, const JWorld& world);
const char* netSenderText(NetSender who);

enum class NetAdmission : uint8_t {
    Take,   // apply it
    Ignore, // let it go quietly
    Refuse, // drop it with a line in the log
};

struct CNetMsgRule {
    NetMsgType type;
    NetSender sender;
    uint32_t phases; // NetPhase bits
    NetAdmission admission;
};
std::span<const CNetMsgRule> netMsgRules();

// The first row of the message's type that names the sender and the phase decides; without one
// the message is refused and `why` says which rule it broke.
NetAdmission admitNetMsg(NetMsgType type, int32_t sender, const JWorld& world, std::string& why);

// The message type as the log names it.
const char* netMsgName(NetMsgType type);
// At most this many refusal lines in one second of engine time, so that a flooding peer cannot
// fill the log; the rest are counted and summed up in one line once that second has ended (at the
// next refusal or the next frame's flushNetRefusals, whichever comes first).
constexpr uint32_t kMaxRefusalLinesPerSecond = 20;
// Drops a refused message: one line in the world's log with its type and its sender (its player id
// and address, netMachineText). Answers true (the message may go).
bool refuseNetMsg(NetMsgType type, uint32_t sender, const std::string& why);
// The same for a received payload that is no message; `what` names it in place of a type.
bool refuseNetPayload(const std::string& what, uint32_t sender, const std::string& why);
// Every frame (the queue's drain): once the second of the last refusals has ended, the line that
// sums up those not listed.
void flushNetRefusals();

} // namespace Tk3D
