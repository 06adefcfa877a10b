// The messages of a network match as objects: JNMsg, the base of every message the main thread
// takes from the incoming queue; JNMsgStream<N>, a received payload of type N; the eleven received
// messages; the senders; and the process's one incoming queue.
//
//   // network thread, for a received payload (the handler keeps DirectPlay's buffer):
//   if (JPtr<JNMsg> message = JNMsg::create(notification, world.peer))
//       JNMsg::queuePush(std::move(message));
//   // main thread, every frame and between the sub-steps of a shot:
//   JNMsg::pollMessages(world);
//
// Contracts:
// - A received message keeps its bytes in the peer's buffer and a reference to the peer it came
//   from; its destructor gives the buffer back through that peer (ReturnBuffer), whenever it goes.
// - apply() first checks the sender and the phase against the protocol's rules (NetMsgRules.h),
//   then decodes the payload against the receiver's limits and checks what it carries before
//   anything changes: every id against its registry, the player index against the list, the action
//   against the offered ones, the players of a game start against the session. A refused message
//   is dropped (apply answers true, one line in the world's log with its type and sender); nothing
//   thrown by the game escapes apply. Only two kinds answer false and stay first in the queue: a
//   strike during its 400 ms delay and a simulation sync ahead of the local physics step.
// - Senders run on the main thread, never throw, and do nothing without the world's peer; those
//   of the judging computer (sync, simulation sync, ball events) do nothing when the world is not
//   the striker.
// - The queue exists between createQueue and destroyQueue; queuePush takes the caller's only
//   reference (the count of a message is not shared between threads).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/JClass.h"
#include "game/net/IncomingQueue.h"
#include "game/net/MessageBodies.h"
#include "game/pool/NetPeer.h"

namespace Tk3D {

class JWorld;
class JBall;
namespace UI {
class JUIObject;
}
class JBallClass;
class JPocket;

// A copy of the peer's receive notification, its fields in the notification's order.
struct CNetReceive {
    uint32_t size = 0;
    uint32_t sender = 0; // the sending player's id
    uint64_t playerContext = 0;
    const uint8_t* data = nullptr; // the payload: type byte and body
    uint32_t dataSize = 0;
    uint32_t bufferHandle = 0;
    uint32_t flags = 0;
};

// The four ways a message is sent, each to every other player.
enum class NetSendMode : uint8_t {
    Guaranteed, // guaranteed, no loop-back, coalesced; no time-out
    Frequent,   // no loop-back; dropped after three frames' time
    Action,     // guaranteed, no loop-back; no time-out
    Simulation, // non-sequential, no loop-back, low priority, coalesced; dropped after 200 ms
};
struct CNetSendFlags {
    uint32_t flags = 0;
    uint32_t timeoutMs = 0;
};
// The peer's send flags and time-out of a mode; `frameMilliseconds` is the current frame's step
// (the frequent mode's time-out is three of them; none outside a frame).
CNetSendFlags netSendFlags(NetSendMode mode, int32_t frameMilliseconds);

// The engine time (milliseconds) at which a received strike is applied; -1 while none waits.
extern int64_t strikeDueTime;
// How long a received strike waits, in engine milliseconds.
constexpr uint32_t kStrikeDelayMs = 400;
// A received ball within this squared distance (physics units) of its place here keeps its state.
constexpr float kSimSyncTolerance = 0.0001f;
// The furthest a simulation sync may lie ahead of the local physics step: ten minutes of 5 ms
// sub-steps, longer than any shot runs. One further ahead would hold the queue for good.
constexpr int32_t kMaxSimSyncLead = 120000;
// Places of the incoming queue.
constexpr uint32_t kIncomingQueuePlaces = 192;
// The most messages the main thread applies in one engine frame, over all its drains (once per
// frame, and between the sub-steps of a shot): a full queue's worth. A peer that sends faster
// waits on the queue's places (its network thread blocks); the frame's work stays bounded.
constexpr uint32_t kMaxAppliesPerFrame = kIncomingQueuePlaces;

class JNMsg : public JClass {
public:
    // Carries the message out: true when done (or dropped) and it may go, false when it cannot be
    // carried out yet and must stay first in the queue.
    virtual bool apply() = 0;
    // The player id of the computer that sent it, or that a notice of the session tells of; -1
    // for none.
    virtual int32_t sender() const { return -1; }
    // The notice that the computer sender() left the session. The queue applies it ahead of a head
    // that holds (IncomingQueue.h).
    virtual bool isLeave() const { return false; }
    // It goes unapplied because its computer left the session, as the messages of a session that
    // is left go: without a line in the log (nothing was wrong with it). A strike waiting for its
    // time stops waiting.
    virtual void drop() {}
    // False for a notice of the session, which the queue takes without a place (IncomingQueue.h).
    virtual bool takesPlace() const { return !isLeave(); }

    // The message of a received payload, holding a copy of the notification and a reference to
    // `peer`; null for an empty payload or a type byte above 10 (the caller frees the buffer).
    static JPtr<JNMsg> create(const CNetReceive& receive, std::shared_ptr<INetPeer> peer);
    // For a payload create() refused: a message that keeps no buffer and whose apply drops it with
    // one line in the log naming its sender (the network threads write no log).
    static JPtr<JNMsg> createUnreadable(const CNetReceive& receive);

    // ---- Senders (main thread) --------------------------------------------------------------
    // Host: the world's player list with each player's network id (guaranteed).
    static void sendGameStart(JWorld& world);
    // Striker: every registered ball (ascending id), the shot record, then the sync (guaranteed).
    static void sendSync(JWorld& world, bool shotEnded);
    // Makes the world the striker, draws a seed from the random sequence, sends it (guaranteed) and
    // seeds the sequence with it.
    static void sendStrike(JWorld& world);
    // The world's shot record: guaranteed, else frequent.
    static void sendUpdateHitParams(JWorld& world, bool guaranteed);
    // One ball's state record: guaranteed, else frequent.
    static void sendUpdateBall(JWorld& world, const JBall& ball, bool guaranteed);
    // A rule action (action mode). Carried out (performed): the striker then sends the sync of a
    // new turn, another computer waits (kStateWaiting).
    static void sendSpecialAction(JWorld& world, const std::string& name, bool performed);
    // Striker: a ball pocketed (pocket) or off the table (null).
    static void sendBallPocketEvent(JWorld& world, const JBall& ball, const JPocket* pocket);
    // Striker: a centre-line crossing or a cushion hit of a ball of this class.
    static void sendBallLineEvent(JWorld& world, const JBallClass& ballClass, BallLine kind);
    // Striker: two balls of these classes touched.
    static void sendBallTouchEvent(JWorld& world, const JBallClass& a, const JBallClass& b);
    // Striker: the physics step count and every registered ball's body (simulation mode).
    static void sendSimSync(JWorld& world);
    // The body of the simulation sync sendSimSync sends (tests and benchmarks).
    static CSimSyncBody simSyncBody(const JWorld& world);

    // ---- The session (main thread unless said; the Windows half, Session_win.h) ---------------
    // The world's initialise: the incoming queue over the Windows lock and semaphore
    // (createQueue; std::runtime_error when they cannot be made), the poll as the world's network
    // drain, and the TCP/IP device address (none when it cannot be made).
    static void initSession(JWorld& world);
    // The world's release: the session left, the device address released, the queue emptied
    // (every buffer given back) and destroyed.
    static void closeSession(JWorld& world);
    // The host page: a new peer hosts a session named after the typed name and the pending game,
    // publishing the host's choices. CDirectX_Exception when the peer cannot be made, initialised
    // or made host.
    static void hostSession(JWorld& world);
    // The join page: prepared as a player page, then a new peer that joins (not the host); the
    // first search starts at the next poll. CDirectX_Exception as hostSession.
    static void prepareJoin(JWorld& world, UI::JUIObject* page);
    // A new search round; from the refresh button the queue, the hosts found and the session
    // table are emptied first.
    static void enumerateHosts(JWorld& world, bool fromRefresh);
    // Play on the join page: the selected host's choices taken over, this machine's players
    // published, the connection begun and the waiting pop-up shown. Nothing without a selected
    // host in the list.
    static void startJoin(JWorld& world);
    // Ends the session: operations cancelled, the queue emptied around the peer's Close, the hosts
    // forgotten; afterwards no peer, no local player, host and striker again.
    static void leaveSession(JWorld& world);
    // A lobby page hidden: its session table forgotten; the session is left three frames later
    // unless the match started or a join began meanwhile.
    static void onLobbyPageHidden(JWorld& world);
    // The host's "remove" in its lobby: player `index` leaves the match; when it was the last
    // player of a machine that joined, that machine is put out of the session (its copy reads
    // that the host removed it), with a line naming its address.
    static void removeLobbyPlayer(JWorld& world, size_t index);
    // Every frame (and between the sub-steps of a real shot): the scheduled leave, the simulation
    // sync of a running shot, the search rounds, the queue, the connection's result and the
    // session table.
    static void pollNetwork(JWorld& world);
    // DirectPlay's notifications, on its threads (the context is the world). Answers an HRESULT.
    static int32_t messageHandler(void* context, uint32_t messageId, void* message);

    // ---- The incoming queue -----------------------------------------------------------------
    // Creates the queue over `sync` (a lock and a semaphore of kIncomingQueuePlaces places) and
    // installs the world's senders and its drain between sub-steps (pollMessages).
    static void createQueue(JWorld& world, std::unique_ptr<IQueueSync> sync);
    // Empties the queue and destroys it with its sync; the world's senders and drain are removed.
    // Called after the session was left (no producer runs).
    static void destroyQueue(JWorld& world);
    // Whether the queue exists, and its lock (guards the session values the network threads
    // write); null without a queue.
    static bool hasQueue();
    static IQueueSync* queueSync();
    // Network threads: waits for a place, then appends. False, dropping the message, without a
    // queue or once the session is closing.
    static bool queuePush(JPtr<JNMsg> message);
    // Main thread: applies the queued messages in arrival order (see CIncomingQueue::process), at
    // most kMaxAppliesPerFrame in one engine frame (frameClock's frame count); the rest wait for the
    // next frame.
    static void queueProcess();
    // Leaving the session: beginClosing releases every producer blocked on a full queue and turns
    // away later ones; queueEmpty removes every message (answering how many) and gives their
    // places back; queueReopen admits producers again for the next session.
    static void queueBeginClosing();
    static uint32_t queueEmpty();
    static void queueReopen();
    // Main thread, every frame and after every sub-step of a real shot: nothing without a peer;
    // the striker of a running shot sends its simulation sync; then the queue is processed.
    static void pollMessages(JWorld& world);
};

// A received payload of type N: decodes its body and hands it to applyBody.
template <NetMsgType N>
class JNMsgStream : public JNMsg {
public:
    JNMsgStream(const CNetReceive& receive, std::shared_ptr<INetPeer> peer)
        : m_receive(receive), m_peer(std::move(peer))
    {
    }
    ~JNMsgStream() override
    {
        if (m_peer)
            m_peer->returnBuffer(m_receive.bufferHandle);
    }
    JNMsgStream(const JNMsgStream&) = delete;
    JNMsgStream& operator=(const JNMsgStream&) = delete;

    bool apply() final;
    // Applies the decoded body; answers as apply.
    virtual bool applyBody(const CNetBody& body) = 0;
    int32_t sender() const final { return int32_t(m_receive.sender); }
    void drop() final;

    const CNetReceive& receive() const { return m_receive; }

protected:
    // Drops the message: one line in the log with its type and its sender (refuseNetMsg). True.
    bool refuse(const std::string& why) const;

private:
    // The sender and the phase against the protocol's rules, the body decoded, then applyBody.
    bool applyChecked();

    CNetReceive m_receive;
    std::shared_ptr<INetPeer> m_peer;
    bool m_held = false; // its last apply answered false: it is the queue's head and waits
};

// A received payload that is no message (empty, or a type byte above 10): its apply drops it with
// one line in the log naming its sender and what it was.
class JNMsgUnreadable final : public JNMsg {
public:
    JNMsgUnreadable(uint32_t sender, uint32_t size, uint8_t type) : m_sender(sender), m_size(size), m_type(type) {}
    bool apply() override;
    int32_t sender() const override { return int32_t(m_sender); }

private:
    uint32_t m_sender;
    uint32_t m_size; // bytes received
    uint8_t m_type;  // the first of them (when there is one)
};

#define TK_NET_MESSAGE(Name, Type)                                                                                     \
    class Name final : public JNMsgStream<NetMsgType::Type> {                                                          \
    public:                                                                                                            \
        using JNMsgStream::JNMsgStream;                                                                                \
        bool applyBody(const CNetBody& body) override;                                                                 \
    }

TK_NET_MESSAGE(JNMsgGameStart, GameStart);
TK_NET_MESSAGE(JNMsgSync, Sync);
TK_NET_MESSAGE(JNMsgStrike, Strike);
TK_NET_MESSAGE(JNMsgUpdateHitParams, UpdateHitParams);
TK_NET_MESSAGE(JNMsgUpdateBall, UpdateBall);
TK_NET_MESSAGE(JNMsgSpecialAction, SpecialAction);
TK_NET_MESSAGE(JNMsgBallPocketEvent, BallPocketEvent);
TK_NET_MESSAGE(JNMsgBallCenterlineEvent, BallCenterlineEvent);
TK_NET_MESSAGE(JNMsgBallRailEvent, BallRailEvent);
TK_NET_MESSAGE(JNMsgBallTouchEvent, BallTouchEvent);
TK_NET_MESSAGE(JNMsgSimSync, SimSync);

#undef TK_NET_MESSAGE

} // namespace Tk3D
