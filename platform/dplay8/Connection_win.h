// One session connection over TCP and its two threads:
//  - the socket thread connects (joiner side), writes queued frames (several small ones in one
//    send), reads and splits the byte stream into frames, answers and watches keep-alives, and
//    stops reading while the frames it has read wait for delivery (TCP's flow control then holds
//    the sender back);
//  - the delivery thread hands each frame to the owner, in order, then tells it how the
//    connection ended. The owner's notifications run there, so a slow handler only slows this
//    connection's reading. A handler that still holds a frame when the connection has ended and
//    the limits' endDeliveryWait has passed is not waited for: the socket thread tells the end
//    then, while that frame's handler runs on, and the frames read but not handed on are dropped.
// Frames that do not decode, or that are longer than the connection lets the peer send yet, end
// the connection (End::Violation), and so does a peer that goes quiet in the middle of a frame.
#pragma once

#include "platform/dplay8/Socket_win.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dplay8/ThreadGroup.h"
#include "platform/dplay8/Wire.h"

namespace Tk3D::Net {

using Clock = std::chrono::steady_clock;
using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

struct ConnectionLimits {
    std::chrono::milliseconds connectTimeout{5000}; // TCP connection attempt
    // The first frame: the hello after accepting, or the host's answer after connecting.
    std::chrono::milliseconds firstFrameTimeout{10000};
    // A peer whose process or network has gone sends nothing: a keep-alive goes out after a second
    // without sending, so five seconds without a byte from the peer mean that it is gone.
    std::chrono::milliseconds keepAliveInterval{1000}; // a keep-alive after this long without sending
    std::chrono::milliseconds silenceTimeout{5000};    // nothing received this long: the peer is gone
    std::chrono::milliseconds stallTimeout{30000};     // the peer reads nothing of what we send
    std::chrono::milliseconds finishTimeout{1000};     // a graceful end waits this long for the peer
    // After the end, how long a handler that holds a frame may keep the end from being told.
    std::chrono::milliseconds endDeliveryWait{1000};
    size_t maxQueuedBytes = 1024 * 1024; // frames waiting to be sent
    size_t maxInboundBytes = 512 * 1024; // frames read, waiting for delivery
    // The longest frame the peer may announce until allowFullFrames (a longer one is a violation).
    uint32_t maxFrameBytes = kMaxStreamFrameBytes;
};

class CConnection : public std::enable_shared_from_this<CConnection> {
public:
    enum class End {
        Goodbye,   // the peer said goodbye
        Lost,      // the peer closed or reset the connection
        Violation, // the peer broke the wire format or the session's rules
        TimedOut,  // no connection, no first frame, or silence past the limits
        Refused,   // the connection attempt failed
        Local,     // this side ended it
    };

    struct Inbound {
        std::shared_ptr<std::vector<uint8_t>> bytes; // the frame; a DataFrame's payload points into it
        StreamFrame frame;
    };

    class Owner {
    public:
        // On the delivery thread, in arrival order. Keep-alives and goodbyes are not handed on.
        virtual void onFrame(CConnection& connection, Inbound& inbound) = 0;
        // Once: on the delivery thread after the last onFrame, or, when an onFrame still runs past
        // the limits' endDeliveryWait after the end, on the socket thread while it runs on.
        virtual void onEnd(CConnection& connection, End end) = 0;

    protected:
        ~Owner() = default;
    };

    // Takes over a socket accepted from `remote` (the address accept gave: a peer that has reset
    // the connection since has none the socket could tell). `first`: the peer's first frame when it
    // was read already; it is delivered first, and no time-out for a first frame applies. Null when
    // the threads cannot start (the group stops).
    static std::shared_ptr<CConnection> accept(CSocket socket, Endpoint remote, Owner& owner, CThreadGroup& threads,
                                               const ConnectionLimits& limits = {},
                                               std::optional<Inbound> first = std::nullopt);
    // Connects to `remote` from `localIp` (0: any) and sends `hello` first.
    static std::shared_ptr<CConnection> connect(Endpoint remote, uint32_t localIp, Bytes hello, Owner& owner,
                                                CThreadGroup& threads, const ConnectionLimits& limits = {});

    enum class SendResult { Queued, Dropped, Closed };
    // Queues a frame. While the queue is full a guaranteed frame waits for room (or the end of the
    // connection) and any other frame is dropped; a frame whose deadline passes before its first
    // byte is written is dropped too.
    SendResult send(Bytes frame, bool guaranteed, std::optional<Clock::time_point> deadline = std::nullopt);
    // Queues a session frame of the layer's own: never dropped, never waits.
    void sendControl(Bytes frame);
    // Drops the frames not yet begun.
    void cancelQueued();
    // Ends the connection gracefully: frames not begun are dropped, `goodbye` follows the frame
    // being written, then the connection closes (End::Local).
    void finish(Bytes goodbye);
    // Closes once everything queued is written (End::Local).
    void closeAfterQueued();
    // Closes at once; frames read but not delivered are dropped. `detail` says what happened.
    void abort(End why, std::string detail = {});
    // From now on the peer may send frames up to kMaxStreamFrameBytes (the limits' maxFrameBytes
    // applies before).
    void allowFullFrames() { m_frameLimit = kMaxStreamFrameBytes; }
    // What ended the connection, in words (for the log); empty until the end and after an end by a
    // goodbye or by this side.
    std::string endDetail() const;
    // Whether the connection has ended or is ending at this side's wish.
    bool ended() const;

    void queueInfo(size_t& frames, size_t& bytes) const;
    // True for the joiner's connection to its host, false for a connection the host accepted.
    bool outgoing() const { return m_connecting; }
    Endpoint remote() const { return m_remote; }
    Endpoint local() const;

    // Owner's bookkeeping, guarded by the owner's own lock.
    uint32_t playerId = 0;
    bool greeted = false;    // the host has seen its hello
    bool turnedAway = false; // the host ended it to make room; it is gone in a moment
    bool putOut = false;     // the host's application put its player out; it is gone in a moment

private:
    struct OutFrame {
        Bytes bytes;
        size_t offset = 0;
        bool guaranteed = true;
        std::optional<Clock::time_point> deadline;
    };

    CConnection(Owner& owner, const ConnectionLimits& limits)
        : m_owner(owner), m_limits(limits), m_frameLimit(limits.maxFrameBytes)
    {
    }
    bool startThreads(CThreadGroup& threads);
    void socketMain();
    void deliveryMain();
    bool connectSocket(End& end, std::string& detail, bool& connectedAtOnce);
    bool readAvailable(End& end, std::string& detail);
    bool writeQueued(End& end, std::string& detail);
    void endWith(End end);
    void wake() { m_wake.set(); }

    Owner& m_owner;
    const ConnectionLimits m_limits;
    CSocket m_socket;
    bool m_connecting = false;
    bool m_firstFrameRead = false; // given to accept
    Endpoint m_remote;
    uint32_t m_localIp = 0;
    CEvent m_wake{false};

    mutable std::mutex m_mutex;
    std::condition_variable m_room;    // space in the send queue, or the end
    std::condition_variable m_inReady; // a frame or the end for the delivery thread
    std::deque<OutFrame> m_out;
    size_t m_outBytes = 0;
    std::deque<Inbound> m_in;
    size_t m_inBytes = 0;
    std::optional<End> m_end;   // set by the socket thread when it stops
    std::optional<End> m_abort; // asked by another thread
    bool m_endTold = false;     // onEnd has been called, or is being called
    std::condition_variable m_endClaimed;
    std::string m_endDetail;
    bool m_discardInbound = false;
    bool m_cancelQueued = false;
    Bytes m_goodbye; // finish asked
    bool m_closeAfterQueued = false;
    Endpoint m_localEndpoint;

    std::atomic<uint32_t> m_frameLimit;

    // Socket thread only.
    CStreamAssembler m_assembler;
    std::vector<uint8_t> m_chunk;
    bool m_connected = false;
    bool m_writeBlocked = false;
    Clock::time_point m_blockedSince;
    Clock::time_point m_lastReceive;
    Clock::time_point m_lastSend;
    std::optional<Clock::time_point> m_firstFrameDeadline;
};

} // namespace Tk3D::Net
