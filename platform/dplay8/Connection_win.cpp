/*
 * Moves frames between an owner and one TCP stream through two queues guarded by m_mutex. send and
 * sendControl fill m_out, which socketMain empties through writeQueued; readAvailable fills m_in,
 * which deliveryMain empties into onFrame. Once the threads run, socketMain alone touches the
 * socket: the other calls change state under the lock and wake it to act on its next pass. When
 * its loop stops it closes the socket and sets m_end, and whichever thread first sets m_endTold
 * makes the single onEnd call.
 */
#include "platform/dplay8/Connection_win.h"

#include <algorithm>

namespace Tk3D::Net {

namespace {

// Bounds the WSABUF array writeQueued keeps on its stack; frames past the sixteenth go out on the
// next turn of its loop.
constexpr size_t kMaxBuffersPerSend = 16;
constexpr size_t kReadChunk = 64 * 1024;

// Encoded once and shared by the queues of all connections. Several socket threads may call this
// first at the same moment, which the initialization of a function-local static allows.
const Bytes& keepAliveFrame()
{
    static const Bytes frame = std::make_shared<const std::vector<uint8_t>>(encodeFrame(KeepAliveFrame{}));
    return frame;
}

} // namespace

std::shared_ptr<CConnection> CConnection::accept(CSocket socket, Endpoint remote, Owner& owner, CThreadGroup& threads,
                                                 const ConnectionLimits& limits, std::optional<Inbound> first)
{
    // The constructor is private, so make_shared cannot be used; the shared_ptr must exist before
    // startThreads calls shared_from_this.
    std::shared_ptr<CConnection> c(new CConnection(owner, limits));
    // No lock is needed for these fields, because neither thread runs yet. The size is taken
    // before the frame is moved away, and m_firstFrameRead keeps socketMain from arming the
    // first-frame deadline.
    if (first) {
        c->m_inBytes = first->bytes->size();
        c->m_in.push_back(std::move(*first));
        c->m_firstFrameRead = true;
    }
    c->m_remote = remote;
    c->m_localEndpoint = localEndpoint(socket.get());
    c->m_socket = std::move(socket);
    if (!c->startThreads(threads))
        return nullptr;
    return c;
}

std::shared_ptr<CConnection> CConnection::connect(Endpoint remote, uint32_t localIp, Bytes hello, Owner& owner,
                                                  CThreadGroup& threads, const ConnectionLimits& limits)
{
    std::shared_ptr<CConnection> c(new CConnection(owner, limits));
    c->m_connecting = true;
    c->m_remote = remote;
    c->m_localIp = localIp;
    // Port 0 lets the system pick the local port. A socket that could not be opened is noticed in
    // socketMain, so that failure reaches the owner as onEnd with End::Refused, not as a null
    // result here.
    c->m_socket = openBound(SOCK_STREAM, Endpoint{localIp, 0});
    c->m_outBytes = hello->size();
    // Queued before the threads start, so no other frame can get ahead of the hello; it waits in
    // m_out until the socket is connected.
    c->m_out.push_back(OutFrame{std::move(hello), 0, true, std::nullopt});
    if (!c->startThreads(threads))
        return nullptr;
    return c;
}

// Each thread's closure holds a shared_ptr, so the connection lives until both main functions have
// returned, even if the owner lets go earlier. The owner itself is held by reference and must
// outlive both threads.
bool CConnection::startThreads(CThreadGroup& threads)
{
    auto self = shared_from_this();
    if (!threads.start([self] { self->socketMain(); }))
        return false;
    if (!threads.start([self] { self->deliveryMain(); })) {
        // The socket thread already runs and has to be stopped. With no delivery thread to claim
        // the end, it calls onEnd itself after endDeliveryWait, although the caller gets null.
        abort(End::Local);
        return false;
    }
    return true;
}

CConnection::SendResult CConnection::send(Bytes frame, bool guaranteed, std::optional<Clock::time_point> deadline)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Tested again after each wait, since the connection may have begun to end while the
        // caller was blocked.
        if (m_end || m_abort || m_goodbye || m_closeAfterQueued)
            return SendResult::Closed;
        // An empty queue takes a frame of any size, otherwise one larger than maxQueuedBytes would
        // wait forever. With the default limit of 1048576 and 1048000 bytes queued, a frame of 576
        // bytes still fits and one of 577 does not.
        if (m_out.empty() || m_outBytes + frame->size() <= m_limits.maxQueuedBytes)
            break;
        if (!guaranteed)
            return SendResult::Dropped;
        // The deadline does not cut this wait short; writeQueued compares it only once the frame
        // is queued.
        m_room.wait(lock);
    }
    m_outBytes += frame->size();
    m_out.push_back(OutFrame{std::move(frame), 0, guaranteed, deadline});
    lock.unlock();
    wake();
    return SendResult::Queued;
}

// Passes over maxQueuedBytes but still counts its bytes, so control frames can lift m_outBytes
// above the limit and keep ordinary sends waiting longer. Once the connection is ending the frame
// is discarded silently.
void CConnection::sendControl(Bytes frame)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_end || m_abort || m_goodbye || m_closeAfterQueued)
            return;
        m_outBytes += frame->size();
        m_out.push_back(OutFrame{std::move(frame), 0, true, std::nullopt});
    }
    wake();
}

// Only raises a flag; socketMain does the dropping on its next pass and spares a frame that is
// partly written.
void CConnection::cancelQueued()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelQueued = true;
    }
    wake();
}

// The first goodbye stays and later ones are ignored. Setting it makes send answer Closed at once,
// and the notify releases senders blocked on a full queue so that they see it.
void CConnection::finish(Bytes goodbye)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_goodbye)
            m_goodbye = std::move(goodbye);
    }
    m_room.notify_all();
    wake();
}

void CConnection::closeAfterQueued()
{
    {
        std::lock_guard lock(m_mutex);
        // New frames are refused from here on, while those already queued still go out, within
        // finishTimeout of the pass in which socketMain first sees the flag.
        m_closeAfterQueued = true;
    }
    m_room.notify_all();
    wake();
}

void CConnection::abort(End why, std::string detail)
{
    {
        std::lock_guard lock(m_mutex);
        // The first abort decides the reason and the text; a later one changes neither.
        if (!m_abort) {
            m_abort = why;
            m_endDetail = std::move(detail);
        }
        // Hides the frames still in m_in from deliveryMain, which then waits for m_end. A handler
        // already running is not interrupted.
        m_discardInbound = true;
    }
    m_room.notify_all();
    m_inReady.notify_all();
    wake();
}

void CConnection::queueInfo(size_t& frames, size_t& bytes) const
{
    std::lock_guard lock(m_mutex);
    frames = m_out.size();
    // A partly written frame counts with its full size until its last byte has been taken by the
    // socket.
    bytes = m_outBytes;
}

std::string CConnection::endDetail() const
{
    std::lock_guard lock(m_mutex);
    return m_endDetail;
}

bool CConnection::ended() const
{
    std::lock_guard lock(m_mutex);
    // Already true after abort, while the threads are still stopping. finish and closeAfterQueued
    // do not make it true until socketMain has set m_end.
    return m_end || m_abort || m_endTold;
}

// For an outgoing connection this is the default endpoint until the connection is made; the lock
// is needed because socketMain writes it then.
Endpoint CConnection::local() const
{
    std::lock_guard lock(m_mutex);
    return m_localEndpoint;
}

bool CConnection::connectSocket(End& end, std::string& detail, bool& connectedAtOnce)
{
    const sockaddr_in a = toSockaddr(m_remote);
    connectedAtOnce = ::connect(m_socket.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    if (connectedAtOnce)
        return true;
    // WSAEventSelect has made the socket non-blocking, so WSAEWOULDBLOCK is the normal answer and
    // means the attempt is under way.
    if (const int error = WSAGetLastError(); error != WSAEWOULDBLOCK) {
        end = End::Refused;
        detail = "no connection (error " + std::to_string(error) + ")";
        return false;
    }
    return true; // completion arrives as FD_CONNECT
}

// Reads what the socket holds while there is room for it. Returns false when the connection must
// end (`end` says why); stops early, returning true, when the frames read fill the inbound queue.
bool CConnection::readAvailable(End& end, std::string& detail)
{
    // A member, so that its storage is reused from one read to the next.
    std::vector<uint8_t>& chunk = m_chunk;
    for (;;) {
        // A connection that may send only small frames yet is read in small pieces.
        chunk.resize(std::min<size_t>(kReadChunk, kStreamLengthBytes + m_frameLimit));
        {
            std::lock_guard lock(m_mutex);
            // Tested before each recv, not for each frame, so the frames completed by one read may
            // carry m_inBytes past the limit. What stays in the socket is read once deliveryMain
            // has made room.
            if (m_inBytes >= m_limits.maxInboundBytes)
                return true;
        }
        const int n = recv(m_socket.get(), reinterpret_cast<char*>(chunk.data()), static_cast<int>(chunk.size()), 0);
        // The chunk is never empty, so zero can only mean that the peer has closed its sending
        // side.
        if (n == 0) {
            end = End::Lost;
            detail = receiveEndedText(0);
            return false;
        }
        if (n < 0) {
            const int error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK)
                return true;
            end = End::Lost;
            detail = receiveEndedText(error);
            return false;
        }
        m_assembler.append(std::span<const uint8_t>(chunk.data(), static_cast<size_t>(n)));
        // Any byte counts as a sign of life, be it part of a frame or a keep-alive.
        m_lastReceive = Clock::now();
        // Taken after the bytes: a peer sends its first large frame only after the owner allowed it.
        const uint32_t frameLimit = m_frameLimit;
        for (;;) {
            std::vector<uint8_t> frame;
            const CStreamAssembler::Status status = m_assembler.next(frame, frameLimit);
            // The beginning of an unfinished frame stays in the assembler until later bytes
            // complete it.
            if (status == CStreamAssembler::Status::NeedMore)
                break;
            if (status == CStreamAssembler::Status::BadLength) {
                end = End::Violation;
                detail = m_assembler.refusedLengthText(frameLimit);
                return false;
            }
            // The bytes go on the heap before decoding and travel with the decoded frame, because
            // a DataFrame's payload points into them.
            auto bytes = std::make_shared<std::vector<uint8_t>>(std::move(frame));
            WireError error;
            std::optional<StreamFrame> decoded = decodeStreamFrame(*bytes, &error);
            if (!decoded) {
                end = End::Violation;
                detail = refusedFrameText(bytes->size(), error);
                return false;
            }
            // Skipped before the first-frame deadline is reset, so a peer that sends nothing but
            // keep-alives still runs into that deadline.
            if (std::holds_alternative<KeepAliveFrame>(*decoded))
                continue;
            // Frames read ahead of the goodbye are already in m_in and are still delivered; what
            // follows it is not looked at.
            if (std::holds_alternative<GoodbyeFrame>(*decoded)) {
                end = End::Goodbye;
                return false;
            }
            m_firstFrameDeadline.reset();
            {
                std::lock_guard lock(m_mutex);
                m_inBytes += bytes->size();
                m_in.push_back(Inbound{std::move(bytes), std::move(*decoded)});
            }
            m_inReady.notify_one();
        }
    }
}

// Writes queued frames until the socket would block. Returns false when the connection must end.
bool CConnection::writeQueued(End& end, std::string& detail)
{
    // The flag survives between calls: after a blocked send nothing is tried until socketMain sees
    // FD_WRITE.
    while (!m_writeBlocked) {
        WSABUF buffers[kMaxBuffersPerSend];
        DWORD count = 0;
        {
            std::lock_guard lock(m_mutex);
            const Clock::time_point now = Clock::now();
            // Frames that missed their deadline before their first byte went out are dropped.
            for (auto it = m_out.begin(); it != m_out.end();) {
                // A frame with bytes already sent must be completed whatever its deadline, since
                // the peer has begun to read it and would take the next frame for its remainder.
                if (it->offset == 0 && it->deadline && *it->deadline < now) {
                    m_outBytes -= it->bytes->size();
                    it = m_out.erase(it);
                } else {
                    ++it;
                }
            }
            // The buffers are used after the lock is released. That holds because only the socket
            // thread removes entries from m_out; other threads merely append, and each entry keeps
            // its bytes alive.
            for (const OutFrame& f : m_out) {
                if (count == kMaxBuffersPerSend)
                    break;
                buffers[count].buf = const_cast<char*>(reinterpret_cast<const char*>(f.bytes->data() + f.offset));
                buffers[count].len = static_cast<ULONG>(f.bytes->size() - f.offset);
                ++count;
            }
        }
        // Expired frames may have freed space even when nothing is left to send.
        m_room.notify_all();
        if (count == 0)
            return true;
        DWORD sent = 0;
        if (WSASend(m_socket.get(), buffers, count, &sent, 0, nullptr, nullptr) != 0) {
            const int error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK) {
                m_writeBlocked = true;
                // Starts the stall timer, which socketMain compares with stallTimeout for as long
                // as the socket stays blocked.
                m_blockedSince = Clock::now();
                return true;
            }
            end = End::Lost;
            detail = "connection error " + std::to_string(error) + " while sending";
            return false;
        }
        m_lastSend = Clock::now();
        {
            std::lock_guard lock(m_mutex);
            size_t left = sent;
            // Spreads the count sent over the frames in order. With frames of 100 and 50 bytes and
            // 120 sent, the first is removed, the second gets offset 20, and m_outBytes falls from
            // 150 to 50, because a frame is only subtracted once complete.
            while (left > 0 && !m_out.empty()) {
                OutFrame& f = m_out.front();
                const size_t rest = f.bytes->size() - f.offset;
                if (left < rest) {
                    f.offset += left;
                    break;
                }
                left -= rest;
                m_outBytes -= f.bytes->size();
                m_out.pop_front();
            }
        }
        m_room.notify_all();
    }
    return true;
}

// Sets up the socket, then loops: take requests from other threads, read, write, check timers,
// sleep. Leaving the loop for whatever reason leads to the same closing steps, with end and detail
// holding the cause.
void CConnection::socketMain()
{
    // These values stand when the setup below fails and the loop is never entered.
    End end = m_connecting ? End::Refused : End::Lost;
    std::string detail = "no socket";
    WSAEVENT socketEvent = WSACreateEvent();
    // WSAEventSelect comes before the connect attempt, both to make the socket non-blocking and so
    // that FD_CONNECT is recorded.
    bool running = m_socket.valid() && socketEvent != WSA_INVALID_EVENT &&
                   WSAEventSelect(m_socket.get(), socketEvent, FD_READ | FD_WRITE | FD_CLOSE | FD_CONNECT) == 0;
    Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> connectDeadline;
    if (running && m_connecting) {
        bool connectedAtOnce = false;
        running = connectSocket(end, detail, connectedAtOnce);
        m_connected = connectedAtOnce;
        if (!connectedAtOnce)
            connectDeadline = now + m_limits.connectTimeout;
    } else {
        m_connected = running;
    }
    if (m_connected && m_connecting) {
        std::lock_guard lock(m_mutex);
        m_localEndpoint = localEndpoint(m_socket.get());
    }
    m_lastReceive = m_lastSend = now;
    // A joiner's allowance includes the time to connect: with the defaults 5 s plus 10 s, so 15 s
    // from the start, against 10 s for an accepted connection.
    if (!m_firstFrameRead)
        m_firstFrameDeadline = now + (m_connecting ? m_limits.connectTimeout : Clock::duration::zero()) +
                               m_limits.firstFrameTimeout;
    // Once set, it also marks that the graceful end has begun, so the goodbye is queued only once.
    std::optional<Clock::time_point> finishDeadline;
    bool readingPaused = false;
    bool peerClosed = false;
    bool shutDown = false;

    while (running) {
        now = Clock::now();
        // What other threads asked for.
        bool closeWhenWritten = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_abort) {
                end = *m_abort;
                detail.clear(); // the one who aborted said why
                break;
            }
            // Only the front frame can be partly written, so at most that one remains.
            auto dropNotBegun = [this] {
                for (auto it = m_out.begin(); it != m_out.end();) {
                    if (it->offset == 0) {
                        m_outBytes -= it->bytes->size();
                        it = m_out.erase(it);
                    } else {
                        ++it;
                    }
                }
            };
            if (m_cancelQueued) {
                m_cancelQueued = false;
                dropNotBegun();
            }
            // Runs after the cancel above, which would otherwise drop the goodbye too. Setting
            // m_closeAfterQueued here makes the next test start the finish timer in the same pass.
            if (m_goodbye && !finishDeadline) {
                dropNotBegun();
                m_outBytes += m_goodbye->size();
                m_out.push_back(OutFrame{m_goodbye, 0, true, std::nullopt});
                m_closeAfterQueued = true;
            }
            if (m_closeAfterQueued && !finishDeadline)
                finishDeadline = now + m_limits.finishTimeout;
            closeWhenWritten = m_closeAfterQueued;
        }
        m_room.notify_all();

        if (m_connected) {
            if (!peerClosed) {
                bool room;
                {
                    std::lock_guard lock(m_mutex);
                    room = m_inBytes < m_limits.maxInboundBytes;
                }
                if (room) {
                    if (readingPaused) {
                        readingPaused = false;
                        m_lastReceive = now; // time spent waiting for delivery is not silence
                    }
                    End readEnd = End::Lost;
                    std::string readDetail;
                    if (!readAvailable(readEnd, readDetail)) {
                        // During a graceful end the peer's closing is the expected answer, so it
                        // leads to End::Local below; a goodbye or a violation still ends the
                        // connection under its own reason.
                        if (readEnd == End::Lost && closeWhenWritten) {
                            peerClosed = true;
                        } else {
                            end = readEnd;
                            detail = std::move(readDetail);
                            break;
                        }
                    }
                } else {
                    readingPaused = true;
                }
            }
            if (!writeQueued(end, detail))
                break;
            // Closes only the sending side once the queue is empty. The peer can then read to the
            // last byte and close in turn, which the test below waits for until finishDeadline.
            if (closeWhenWritten && !shutDown) {
                std::lock_guard lock(m_mutex);
                if (m_out.empty()) {
                    shutdown(m_socket.get(), SD_SEND);
                    shutDown = true;
                }
            }
            if (closeWhenWritten && (peerClosed || (finishDeadline && now >= *finishDeadline))) {
                end = End::Local;
                break;
            }
            // Timers.
            if (m_firstFrameDeadline && now >= *m_firstFrameDeadline) {
                end = End::TimedOut;
                detail = std::string(m_connecting ? "no answer from the host" : "no hello") + " within " +
                         secondsText(m_limits.firstFrameTimeout);
                break;
            }
            if (!readingPaused && !peerClosed && now - m_lastReceive >= m_limits.silenceTimeout) {
                // A peer that stops inside a frame broke off what it sent; one between frames is
                // gone (its process or its network).
                const bool insideFrame = m_assembler.pending() > 0;
                end = insideFrame ? End::Violation : End::TimedOut;
                detail = (insideFrame ? m_assembler.partialFrameText() + " received, then nothing for "
                                      : std::string("nothing received for ")) +
                         secondsText(m_limits.silenceTimeout);
                break;
            }
            if (m_writeBlocked && now - m_blockedSince >= m_limits.stallTimeout) {
                end = End::TimedOut;
                detail = "nothing of ours read for " + secondsText(m_limits.stallTimeout);
                break;
            }
            // Nothing may follow the goodbye, hence no keep-alive while closing. Setting
            // m_lastSend prevents a second one being queued, and continue goes back to the top so
            // that it is written without sleeping first.
            if (!closeWhenWritten && now - m_lastSend >= m_limits.keepAliveInterval) {
                std::lock_guard lock(m_mutex);
                if (m_out.empty()) {
                    m_outBytes += keepAliveFrame()->size();
                    m_out.push_back(OutFrame{keepAliveFrame(), 0, true, std::nullopt});
                    m_lastSend = now;
                    continue;
                }
            }
        } else if (connectDeadline && now >= *connectDeadline) {
            end = End::TimedOut;
            detail = "no connection within " + secondsText(m_limits.connectTimeout);
            break;
        }

        // Sleep until the socket or another thread has something, or the next timer.
        Clock::time_point next = now + std::chrono::seconds(1);
        // Pulls the wake-up time forward. If the last send was 300 ms ago, the default keep-alive
        // is due in 700 ms, and the thread sleeps that long unless another timer is nearer.
        auto earlier = [&next](Clock::time_point t) { next = std::min(next, t); };
        if (!m_connected && connectDeadline)
            earlier(*connectDeadline);
        if (m_firstFrameDeadline)
            earlier(*m_firstFrameDeadline);
        if (finishDeadline)
            earlier(*finishDeadline);
        // A keep-alive is due only when it can be written; a blocked socket waits for FD_WRITE.
        if (!m_writeBlocked && !closeWhenWritten)
            earlier(m_lastSend + m_limits.keepAliveInterval);
        if (!readingPaused)
            earlier(m_lastReceive + m_limits.silenceTimeout);
        if (m_writeBlocked)
            earlier(m_blockedSince + m_limits.stallTimeout);
        const HANDLE handles[2] = {socketEvent, m_wake.get()};
        // At least once a second.
        WaitForMultipleObjects(2, handles, FALSE, std::min<DWORD>(waitMillisecondsUntil(next, now), 1000));
        WSANETWORKEVENTS events{};
        // This call also clears the recorded events and resets socketEvent. FD_READ and FD_CLOSE
        // need no branch here, because the next pass tries to read anyway.
        if (WSAEnumNetworkEvents(m_socket.get(), socketEvent, &events) == 0) {
            if (events.lNetworkEvents & FD_CONNECT) {
                if (events.iErrorCode[FD_CONNECT_BIT] != 0) {
                    end = End::Refused;
                    detail = "no connection (error " + std::to_string(events.iErrorCode[FD_CONNECT_BIT]) + ")";
                    break;
                }
                // The next pass begins reading and writes the waiting hello.
                m_connected = true;
                std::lock_guard lock(m_mutex);
                m_localEndpoint = localEndpoint(m_socket.get());
            }
            if (events.lNetworkEvents & FD_WRITE)
                m_writeBlocked = false;
        }
    }

    m_socket.close();
    if (socketEvent != WSA_INVALID_EVENT)
        WSACloseEvent(socketEvent);
    {
        std::lock_guard lock(m_mutex);
        m_end = end;
        if (end == End::Goodbye || end == End::Local)
            detail.clear();
        // An empty text leaves in place what abort has stored.
        if (!detail.empty())
            m_endDetail = std::move(detail);
    }
    m_room.notify_all();
    m_inReady.notify_all();
    // The delivery thread tells the end once it has handed on what was read. A handler that holds
    // a frame (its queue full behind a message of this peer's that waits) would keep the end from
    // the owner for as long: past the wait it is told here, and what was not handed on is dropped.
    {
        std::unique_lock lock(m_mutex);
        // m_endTold changes only under m_mutex, so exactly one thread claims the end. If the
        // delivery thread does so in time, this thread has nothing left to tell.
        if (m_endClaimed.wait_for(lock, m_limits.endDeliveryWait, [this] { return m_endTold; }))
            return;
        m_endTold = true;
        m_discardInbound = true;
        m_in.clear();
        m_inBytes = 0;
    }
    m_inReady.notify_all();
    // Called without the lock, so the owner may use this connection's methods from its handler.
    m_owner.onEnd(*this, end);
}

// Frames queued before the end are still handed on after m_end is set, unless they are to be
// discarded; the end is claimed only when none remain.
void CConnection::deliveryMain()
{
    End end;
    for (;;) {
        Inbound item;
        {
            std::unique_lock lock(m_mutex);
            m_inReady.wait(lock, [this] { return (!m_in.empty() && !m_discardInbound) || m_end || m_endTold; });
            if (m_endTold)
                return; // the socket thread told the end while a frame was held
            if (!m_in.empty() && !m_discardInbound) {
                // The socket thread needs waking only when the count crosses the limit. With the
                // limit at 524288, going from 530000 to 526000 wakes nobody, while going on to
                // 522000 does; without this, reading could stay paused for up to a second.
                const bool wasFull = m_inBytes >= m_limits.maxInboundBytes;
                item = std::move(m_in.front());
                m_in.pop_front();
                m_inBytes -= item.bytes->size();
                if (wasFull && m_inBytes < m_limits.maxInboundBytes)
                    wake();
            } else {
                m_in.clear();
                m_inBytes = 0;
                // m_end is certain to be set here: with no deliverable frame and m_endTold false,
                // nothing else lets the wait above finish.
                end = *m_end;
                m_endTold = true;
                break;
            }
        }
        // The lock is released first, so the handler can call send, and a slow one does not block
        // the socket thread.
        m_owner.onFrame(*this, item);
    }
    // Comes before onEnd so that the socket thread can leave without waiting for the owner's
    // handler.
    m_endClaimed.notify_all();
    m_owner.onEnd(*this, end);
}

} // namespace Tk3D::Net
