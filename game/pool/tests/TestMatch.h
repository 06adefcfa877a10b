// A small match set up without a test framework, for the fuzz target and the benchmark: the
// game's data in memory with the test table and ball, a world using the table, players, and a
// game of `classCount` ball classes with one ball each (ids 0 to classCount - 1), out of play.
#pragma once

#include <cstdint>
#include <memory>

#include "game/pool/Game.h"
#include "game/pool/World.h"
#include "game/pool/tests/TestResources.h"

namespace Tk3D::Testing {

// Puts every registered ball in play: ball 0 at the "front" mark, the others a rack of rows along
// z from the "back" mark, 2.01 radii apart.
void rackInRows(JWorld& world);

class CTestMatch {
public:
    CTestMatch(int classCount, int playerCount);
    ~CTestMatch();
    CTestMatch(const CTestMatch&) = delete;
    CTestMatch& operator=(const CTestMatch&) = delete;

    // Puts every ball in play (rackInRows).
    void rack() { rackInRows(*world); }
    // Replaces the game by a nine-ball match (the shipped "9ball" script) racked with `seed`: its
    // own classes and balls, the cue ball in hand for the break.
    void startNineBall(uint32_t seed);

    CTestGameResources data;
    JPtr<JWorld> world;
    JPtr<JGame> game;
};

} // namespace Tk3D::Testing
