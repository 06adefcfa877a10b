/*
 * Judges decoded frames by the ids in them and keeps no state: the caller passes its present view
 * of the session with each call. The host runs a joiner's data frame through routeAtHost, while a
 * joiner applies acceptAtJoiner to data and the valid functions to news of who is in the session.
 * Both data checks refuse flag bits outside kDataKnownFlags.
 */
#include "platform/dplay8/SessionRules.h"

#include <algorithm>

namespace Tk3D::Net {

namespace {

bool contains(std::span<const uint32_t> ids, uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

HostRoute routeAtHost(const DataFrame& frame, uint32_t from, uint32_t hostId, std::span<const uint32_t> joiners,
                      IssuedIds issued)
{
    HostRoute route;
    // A fresh route has valid false, so returning it refuses the frame. The sender named in the
    // frame must be the joiner whose connection brought it, which keeps one joiner from speaking
    // for another.
    if (frame.sender != from || (frame.flags & ~kDataKnownFlags) != 0 || frame.target == from)
        return route;
    if (frame.target == 0) {
        route.deliverHere = true;
        route.toAllJoiners = true;
    } else if (frame.target == hostId) {
        route.deliverHere = true;
    } else if (contains(joiners, frame.target)) {
        route.toJoiner = frame.target;
    } else if (!issued.wasIssued(frame.target)) {
        // With first 10 and next 13, target 13 is refused here, while 12 gives a valid route
        // without a receiver if that player has gone.
        return route; // an id no peer was ever told of
    }
    // A player that has just left is a race, not a fault: the frame goes nowhere.
    route.valid = true;
    return route;
}

bool acceptAtJoiner(const DataFrame& frame, uint32_t self, std::span<const uint32_t> others)
{
    return (frame.flags & ~kDataKnownFlags) == 0 && frame.sender != self && contains(others, frame.sender) &&
           (frame.target == 0 || frame.target == self);
}

bool validWelcome(const WelcomeFrame& welcome)
{
    if (welcome.playerId == 0)
        return false;
    int hosts = 0;
    for (size_t i = 0; i < welcome.players.size(); ++i) {
        const PlayerEntry& p = welcome.players[i];
        if (p.id == 0 || p.id == welcome.playerId)
            return false;
        for (size_t j = 0; j < i; ++j)
            if (welcome.players[j].id == p.id)
                return false;
        hosts += p.host ? 1 : 0;
    }
    // An empty list fails too, since it counts no host.
    return hosts == 1;
}

bool validJoined(const PlayerJoinedFrame& joined, uint32_t self, std::span<const uint32_t> others)
{
    const uint32_t id = joined.player.id;
    return id != 0 && id != self && !joined.player.host && !contains(others, id);
}

bool validLeft(const PlayerLeftFrame& left, uint32_t hostId, std::span<const uint32_t> others)
{
    return left.playerId != hostId && contains(others, left.playerId) && left.reason >= 1 && left.reason <= 4;
}

} // namespace Tk3D::Net
