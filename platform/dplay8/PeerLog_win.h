// The peer layer's lines in the program's error log (engine/app/ErrorLog_win.h): connections
// ended because their peer broke the rules or never joined, connections turned away, and searches
// left unanswered, each with the peer's address. A flooding peer could fill the log, so at most
// kMaxPeerLogLinesPerSecond lines go in one second; the rest are counted by the address of their
// peer and summed up in one line when that second has ended (PeerLineTally.h). The game's own lines
// about a peer name its address in the same form (addressText).
#pragma once

#include <cstdint>
#include <string>

#include "platform/dplay8/Endpoint.h"

struct IDirectPlay8Address;

namespace Tk3D::Net {

inline constexpr uint32_t kMaxPeerLogLinesPerSecond = 10;

// A line about the peer at `peerIp` (0: about no address). Any thread.
void logPeerLine(uint32_t peerIp, const std::string& text);
// How many lines were left out and wait for the line that sums them up (written once their second
// has ended).
uint64_t peerLinesLeftOut();

// "a.b.c.d:port"
std::string endpointText(Endpoint e);
// The same text of any address object that names a TCP/IP host and port (GetPeerAddress gives
// one), read through its interface; "" when it names none.
std::string addressText(IDirectPlay8Address* address);

} // namespace Tk3D::Net
