// The connections a host has accepted whose hello has not arrived whole: each costs a socket and
// the bytes read so far, and no thread of its own. They are read on the listener's connection
// thread, limited in number (HostLimits.h), and a whole hello is offered to the owner, which takes
// the connection or has no place for it yet; then it waits, and is offered again, until its time
// is up.
#pragma once

#include "platform/dplay8/Socket_win.h"

#include <functional>
#include <vector>

#include "platform/dplay8/Connection_win.h"
#include "platform/dplay8/HelloReader.h"

namespace Tk3D::Net {

class CGreeter {
public:
    // Takes the connection (`socket` moved from) and true, or false when it has no place for it yet.
    using TakeHello = std::function<bool(CSocket& socket, Endpoint remote, CConnection::Inbound& hello)>;

    // `event` is set when one of the sockets has something to read or was closed.
    CGreeter(WSAEVENT event, TakeHello take) : m_event(event), m_take(std::move(take)) {}
    CGreeter(const CGreeter&) = delete;
    CGreeter& operator=(const CGreeter&) = delete;

    // An accepted (non-blocking) socket: kept, or closed at once with a line when there is no place.
    // What it sent already is read at once.
    void add(CSocket socket, Endpoint remote, Clock::time_point now);
    // Reads what arrived, offers whole hellos, ends the connections whose time is up. Returns when
    // to come back at the latest.
    Clock::time_point serve(Clock::time_point now);
    size_t size() const { return m_waiting.size(); }

private:
    struct Waiting {
        CSocket socket;
        Endpoint remote;
        Clock::time_point deadline;
        CHelloReader reader;
    };

    // Reads what the socket holds and offers a whole hello; false when the connection is done with
    // (taken over or ended).
    bool readAndOffer(Waiting& w);
    // The line for a connection ended here.
    static void logEnded(const Waiting& w, const std::string& why);

    WSAEVENT m_event;
    TakeHello m_take;
    std::vector<Waiting> m_waiting; // oldest first
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(kStreamLengthBytes + kMaxHelloFrameBytes);
};

} // namespace Tk3D::Net
