/*
 * Decides whether a received message may act now and logs the refused ones. admitNetMsg reduces
 * the world and the shared session view to one phase, then looks in kRules for a row whose type,
 * sender and phase all fit. Membership, host and judge ids live in that view, which the join and
 * leave functions here and the applied messages change, so one message's verdict depends on those
 * applied before it. Refusals pass through a counter that limits log lines per second of the frame
 * clock.
 */
#include "game/net/NetMsgRules.h"

#include "engine/core/Clock.h"
#include "game/pool/Game.h"
#include "game/pool/Player.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

using enum NetMsgType;
using enum NetSender;
using enum NetAdmission;

// The judge's syncs: its ball updates and hit parameters lead the end of a shot and the beginning
// of every turn it starts (the match's first, after a shot, after a performed action).
constexpr uint32_t kJudgeSyncPhases = kPhaseShotRunning | kPhaseShotEnded | kPhaseWaiting;

// clang-format off
constexpr CNetMsgRule kRules[] = {
    // type                 sender         phases                                   admission
    {GameStart,           Host,          kPhaseNoMatch,                           Take},
    {UpdateHitParams,     PlayerInTurn,  kPhaseRemoteTurn,                        Take},
    {UpdateHitParams,     Judge,         kJudgeSyncPhases,                        Take},
    {UpdateBall,          PlayerInTurn,  kPhaseRemoteTurn,                        Take}, // ball in hand
    {UpdateBall,          Judge,         kJudgeSyncPhases,                        Take},
    {SpecialAction,       PlayerInTurn,  kPhaseRemoteTurn,                        Take},
    {Strike,              PlayerInTurn,  kPhaseRemoteTurn,                        Take},
    {BallPocketEvent,     Judge,         kPhaseShotRunning,                       Take},
    {BallCenterlineEvent, Judge,         kPhaseShotRunning,                       Take},
    {BallRailEvent,       Judge,         kPhaseShotRunning,                       Take},
    {BallTouchEvent,      Judge,         kPhaseShotRunning,                       Take},
    {SimSync,             Judge,         kPhaseShotRunning,                       Take},
    // A simulation sync overtaken by the end of its shot, or one of a shot that never ran here.
    {SimSync,             Anyone,        kAllNetPhases & ~(kPhaseShotRunning | kPhaseOwnShot), Ignore},
    // The end of the shot (flag 1) while it runs; a new turn (flag 0) after it or after an action.
    {Sync,                Judge,         kPhaseShotRunning | kPhaseShotEnded | kPhaseWaiting, Take},
};
// clang-format on

const char* const kNetMsgNames[kNetMsgTypeCount] = {
    "game start",        "sync",       "strike",      "hit parameters", "ball update", "special action", "pocket event",
    "centre line event", "rail event", "touch event", "simulation sync"};

// The log budget of one clock second: `lines` counts refusals written out, `unlisted` those merely
// counted once the cap is reached.
struct CRefusalLines {
    uint32_t second = 0;
    uint32_t lines = 0;
    uint32_t unlisted = 0;
};
CRefusalLines refusalLines;

// The line that sums up the refusals of refusalLines' second that were not listed.
void writeUnlistedRefusals()
{
    if (refusalLines.unlisted > 0)
        JWorld::instance().effects().writeLog("Network messages dropped: " + std::to_string(refusalLines.unlisted) +
                                              " more in one second, not listed");
    refusalLines.unlisted = 0;
}

} // namespace

// One view for the whole process, built on first use and handed out by reference, so a caller's
// change is seen at once by the phase and sender checks.
CNetSessionView& netSessionView()
{
    static CNetSessionView view;
    return view;
}

void resetNetSessionView()
{
    // Assigned over rather than replaced, so references already taken to the view stay valid. Host
    // and judge are forgotten with the rest.
    netSessionView() = CNetSessionView();
    // Must come before the counters are cleared, or the refusals counted but not listed would
    // vanish from the log.
    writeUnlistedRefusals();
    refusalLines = CRefusalLines();
}

// The type's number is the index, so kNetMsgNames has to keep the order of NetMsgType.
const char* netMsgName(NetMsgType type)
{
    return size_t(type) < kNetMsgTypeCount ? kNetMsgNames[size_t(type)] : "unknown message";
}

bool refuseNetMsg(NetMsgType type, uint32_t sender, const std::string& why)
{
    return refuseNetPayload(netMsgName(type), sender, why);
}

// Returns true even when nothing is logged: to the queue a refused message is finished, while
// false would hold it for another try.
bool refuseNetPayload(const std::string& what, uint32_t sender, const std::string& why)
{
    // Closes an older second first, so its unlisted count is not charged to the new one and this
    // refusal meets a fresh budget.
    flushNetRefusals();
    if (refusalLines.lines >= kMaxRefusalLinesPerSecond) {
        ++refusalLines.unlisted;
        return true;
    }
    ++refusalLines.lines;
    JWorld::instance().effects().writeLog("Network message dropped (" + what + " from " +
                                          netMachineText(int32_t(sender)) + "): " + why);
    return true;
}

// Also called from queueProcess, so the summary of a burst appears even if no further refusal
// follows it.
void flushNetRefusals()
{
    // Whole seconds: times 5000 to 5999 share second 5, and 6000 opens second 6. Only a difference
    // is tested, so a clock that wraps to a smaller value opens a new second too.
    const uint32_t second = frameClock().time / 1000;
    if (second == refusalLines.second)
        return;
    writeUnlistedRefusals();
    refusalLines = {second, 0, 0};
}

void netMemberJoined(int32_t id, bool host, const std::string& address)
{
    CNetSessionView& view = netSessionView();
    view.members.insert(id);
    // A member that is not the host leaves a known host id as it was; likewise an empty address
    // below keeps the one stored earlier.
    if (host)
        view.hostId = id;
    if (!address.empty())
        view.addresses[id] = address;
}

void netMemberLeft(int32_t id)
{
    CNetSessionView& view = netSessionView();
    view.members.erase(id);
    view.addresses.erase(id);
    // -1 means nobody: isNetSender then matches no sender as host, or as judge below, until an id
    // is set again.
    if (view.hostId == id)
        view.hostId = -1;
    if (view.judgeId == id)
        view.judgeId = -1;
}

std::string netMachineText(int32_t id)
{
    const CNetSessionView& view = netSessionView();
    const auto address = view.addresses.find(id);
    std::string text = "player " + std::to_string(uint32_t(id)); // as the session numbers it
    if (address != view.addresses.end())
        text += " at " + address->second;
    return text;
}

// Each phase is a single bit, so that a rule can join several in one mask.
NetPhase netPhase(const JWorld& world)
{
    // Checked before the state, which means nothing for messages without a game and players.
    if (!getCurrentGame() || JPlayer::getPlayers().empty())
        return kPhaseNoMatch;
    switch (world.state) {
    case kStateAiming:
    case kStatePickingTargets:
    case kStateAIThinking:
    case kStateAICue:
        return kPhaseLocalTurn;
    case kStateRemoteTurn:
        return kPhaseRemoteTurn;
    case kStateWaiting:
        return kPhaseWaiting;
    case kStateShotRunning:
        if (world.striker)
            return kPhaseOwnShot;
        // Applying the judge's closing sync sets the flag and the next strike clears it. While the
        // state still reads as running, this split refuses a second end of the same shot but
        // admits the new turn.
        return netSessionView().shotEndTaken ? kPhaseShotEnded : kPhaseShotRunning;
    default:
        return kPhaseNoMatch;
    }
}

// Clauses that complete "not taken while ..." in admitNetMsg.
const char* netPhaseText(NetPhase phase)
{
    switch (phase) {
    case kPhaseNoMatch:
        return "no match runs";
    case kPhaseLocalTurn:
        return "a player of this computer is in turn";
    case kPhaseRemoteTurn:
        return "the other computer's player is in turn";
    case kPhaseWaiting:
        return "the judging computer's new turn is awaited";
    case kPhaseOwnShot:
        return "this computer judges the shot";
    case kPhaseShotRunning:
        return "a shot runs";
    case kPhaseShotEnded:
        return "the shot has ended";
    }
    return "?";
}

bool isNetSender(NetSender who, int32_t sender, const JWorld& world)
{
    const CNetSessionView& view = netSessionView();
    switch (who) {
    case Host:
        // On the host itself no sender counts as host, so a game start from another computer is
        // refused there.
        return !world.sessionHost && view.hostId != -1 && sender == view.hostId;
    case PlayerInTurn: {
        const JPlayer::PlayerList& players = JPlayer::getPlayers();
        const int32_t index = JPlayer::getCurrentIndex();
        if (index < 0 || size_t(index) >= players.size())
            return false;
        const JPlayer& player = *players[size_t(index)];
        // A local player's turn matches no sender, nor does a remote player whose network id is 0.
        return player.isRemote() && player.getNetworkId() != 0 && player.getNetworkId() == sender;
    }
    case Judge:
        // While this computer is the striker it judges the shot itself, so nobody else passes as
        // judge, even if judgeId still names one.
        return !world.striker && view.judgeId != -1 && sender == view.judgeId;
    case Anyone:
        return true;
    }
    return false;
}

const char* netSenderText(NetSender who)
{
    switch (who) {
    case Host:
        return "the host";
    case PlayerInTurn:
        return "the computer of the player in turn";
    case Judge:
        return "the computer that judges the shot";
    case Anyone:
        return "any computer";
    }
    return "?";
}

std::span<const CNetMsgRule> netMsgRules()
{
    return kRules;
}

// A type may have several rows, and the first that fits in both sender and phase decides. `why` is
// written only on refusal. A SimSync from a computer other than the judge during kPhaseShotRunning
// fails the judge's row by sender and the Anyone row by phase, so it is refused as sent by the
// wrong computer.
NetAdmission admitNetMsg(NetMsgType type, int32_t sender, const JWorld& world, std::string& why)
{
    const NetPhase phase = netPhase(world);
    const CNetMsgRule* senderRow = nullptr; // the first row that names the sender
    const CNetMsgRule* firstRow = nullptr;
    for (const CNetMsgRule& rule : kRules) {
        if (rule.type != type)
            continue;
        if (!firstRow)
            firstRow = &rule;
        if (!isNetSender(rule.sender, sender, world))
            continue;
        if (rule.phases & phase)
            return rule.admission;
        // Ignore rows are left out: Anyone fits every sender, and would turn a wrong sender into a
        // complaint about the phase.
        if (!senderRow && rule.admission == Take)
            senderRow = &rule;
    }
    if (senderRow)
        why = std::string("not taken while ") + netPhaseText(phase);
    else
        why = std::string("only ") + (firstRow ? netSenderText(firstRow->sender) : "no computer") + " sends it";
    return Refuse;
}

} // namespace Tk3D
