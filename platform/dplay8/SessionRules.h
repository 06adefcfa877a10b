// The checks a peer makes on the ids of frames that arrive over a session connection, and where
// the host sends a joiner's message on. A frame that fails a check ends the connection it came on.
// Portable and host-tested.
#pragma once

#include <cstdint>
#include <span>

#include "platform/dplay8/Wire.h"

namespace Tk3D::Net {

// The host's own player; joiners get the ids after it.
inline constexpr uint32_t kFirstPlayerId = 0x00100001;

// Ids the host hands out: first, first + 1, ... An id below `next` was issued at some time in the
// session (its player may have left since); no peer can know a higher one.
struct IssuedIds {
    uint32_t first = 0;
    uint32_t next = 0;
    bool wasIssued(uint32_t id) const { return id >= first && id < next; }
};

// Where the host sends a data frame that the joiner `from` sent.
struct HostRoute {
    bool valid = false;        // false: the frame breaks the rules; the connection ends
    bool deliverHere = false;  // the host's own player receives it
    bool toAllJoiners = false; // every joiner but `from` receives it
    uint32_t toJoiner = 0;     // this joiner alone receives it (0: none)
};

// `joiners` are the ids of the joiners now in the session, `from` among them.
HostRoute routeAtHost(const DataFrame& frame, uint32_t from, uint32_t hostId, std::span<const uint32_t> joiners,
                      IssuedIds issued);

// A joiner accepts a data frame from the host's connection when it comes from another player of
// the session (`others`) and is meant for every player or for the joiner itself.
bool acceptAtJoiner(const DataFrame& frame, uint32_t self, std::span<const uint32_t> others);

// A welcome names the joiner, and lists distinct other players of which exactly one is the host.
bool validWelcome(const WelcomeFrame& welcome);
// A further player must be new, must not be the joiner itself and cannot be a second host.
bool validJoined(const PlayerJoinedFrame& joined, uint32_t self, std::span<const uint32_t> others);
// A player that leaves must be one of the others and not the host (the host ends the session by
// closing the connection instead), with one of the four reasons of a player's end (1 to 4).
bool validLeft(const PlayerLeftFrame& left, uint32_t hostId, std::span<const uint32_t> others);

} // namespace Tk3D::Net
