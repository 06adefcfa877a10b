// The connections a host has accepted that have not joined yet: each costs a socket and the bytes
// read so far, and no thread of its own. They are read on the listener's connection thread,
// limited in number (HostLimits.h). A whole hello from an address the owner refuses is refused at
// once; any other waits in the join line (JoinLine.h) and is offered to the owner in its turn, which
// takes the connection or has no place for it yet; then it waits, and is offered again, until its
// time is up.
#pragma once

#include "platform/dplay8/Socket_win.h"

#include <dplay8.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dplay8/Connection_win.h"
#include "platform/dplay8/HelloReader.h"
#include "platform/dplay8/JoinLine.h"

namespace Tk3D::Net {

// What a joiner reads (its Connect's result) when the host refuses its hello because the host put a
// player of its address out of this session: its own code, so that the joining game can say so; any
// other refusal at the hello is DPNERR_HOSTREJECTEDCONNECTION or the reason's own code.
inline constexpr HRESULT kRefusedAddressResult = DPNERR_NOTALLOWED;

class CGreeter {
public:
    // Takes the connection (`socket` moved from) and true, or false when it has no place for it yet.
    using TakeHello = std::function<bool(CSocket& socket, Endpoint remote, CConnection::Inbound& hello)>;
    // Why every hello from this address is refused, if it is: the host put a player of that
    // address out of its session. The joiner is refused with kRefusedAddressResult.
    using RefusesAddress = std::function<std::optional<std::string>(uint32_t ip)>;

    // `event` is set when one of the sockets has something to read or was closed.
    CGreeter(WSAEVENT event, TakeHello take, RefusesAddress refuses)
        : m_event(event), m_take(std::move(take)), m_refuses(std::move(refuses))
    {
    }
    CGreeter(const CGreeter&) = delete;
    CGreeter& operator=(const CGreeter&) = delete;

    // An accepted (non-blocking) socket: kept, or closed at once with a line when there is no place.
    // What it sent already is read at once.
    void add(CSocket socket, Endpoint remote, Clock::time_point now);
    // Reads what arrived, offers the whole hellos whose turn it is, ends the connections whose
    // time is up. Returns when to come back at the latest.
    Clock::time_point serve(Clock::time_point now);
    size_t size() const { return m_reading.size() + m_waiting.size(); }

private:
    struct Greeted {
        CSocket socket;
        Endpoint remote;
        Clock::time_point deadline;
        CHelloReader reader;
        CJoinLine::Line line = CJoinLine::Line::Newcomers; // where its hello is to wait
    };

    // Reads what the socket holds; false when the connection is done with (ended, refused or in
    // the line).
    bool read(Greeted& g, Clock::time_point now);
    // A whole hello: refused at once, or into the line.
    void lineUp(Greeted g, Clock::time_point now);
    // Offers the hellos of the line whose turn it is, until none is taken.
    void offer(Clock::time_point now);
    // The line for a connection ended here.
    static void logEnded(const Greeted& g, const std::string& why);

    WSAEVENT m_event;
    TakeHello m_take;
    RefusesAddress m_refuses;
    std::vector<Greeted> m_reading;          // hellos not yet whole, oldest first
    std::map<uint64_t, Greeted> m_waiting;   // whole hellos in the line, by their place in it
    CJoinLine m_line;
    bool m_noRoom = false; // the last offers found no place: wait until one is freed
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(kStreamLengthBytes + kMaxHelloFrameBytes);
};

} // namespace Tk3D::Net
