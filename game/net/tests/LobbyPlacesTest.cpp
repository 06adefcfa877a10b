#include <gtest/gtest.h>

#include "game/net/LobbyPlaces.h"

namespace Tk3D {
namespace {

// Machines that knock at a nine-ball lobby of 8 places, 6 taken, before the main thread takes
// their players in: each holds what is free, the next finds nothing left, and what a machine
// held is free again once it is taken or gone.
TEST(LobbyPlaces, MachinesKnockingAtOnceNeverHoldTheSamePlace)
{
    CLobbyPlaces places;
    places.count(6, 8);
    EXPECT_EQ(places.hold(11, 1), "");
    EXPECT_EQ(places.hold(12, 3), "") << "one of its three players finds the last place";
    EXPECT_EQ(places.held(), 2u);
    EXPECT_EQ(places.hold(13, 1), "no place for its players: the lobby holds 8 of 8");
    EXPECT_EQ(places.held(), 2u);

    // The first machine's player was taken into the match: the count has it now.
    places.release(11);
    places.count(7, 8);
    EXPECT_EQ(places.hold(13, 1), "no place for its players: the lobby holds 8 of 8");
    // The second machine left before its players were taken.
    places.release(12);
    EXPECT_EQ(places.hold(13, 1), "");
    // A machine that knocks again holds once.
    EXPECT_EQ(places.hold(13, 1), "");
    EXPECT_EQ(places.held(), 1u);
}

// Without a lobby (no hosted session, or its match has begun) nothing is held and nobody refused.
TEST(LobbyPlaces, WithoutALobbyNothingIsHeldOrRefused)
{
    CLobbyPlaces places;
    EXPECT_EQ(places.hold(11, 2), "");
    places.count(2, 2);
    EXPECT_NE(places.hold(11, 1), "");
    places.count(0, 2);
    EXPECT_EQ(places.hold(11, 2), "");
    places.close();
    EXPECT_EQ(places.held(), 0u);
    EXPECT_EQ(places.hold(12, 5), "");
    EXPECT_EQ(places.held(), 0u);
}

} // namespace
} // namespace Tk3D
