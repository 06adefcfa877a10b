// The readers of game-state blocks (the base's, nine-ball's and billiard's), ball-state records and object ids
// over arbitrary bytes, on a match with ball classes 0 to 9, their balls, six pockets and three
// players. The first byte chooses the reader; whatever is accepted must write back to the bytes it came from (after
// applying what it read), and whatever is refused must leave the cursor where it was. An accepted game state
// then begins a turn, as a saved game's load does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "engine/bytes/ByteReader.h"
#include "engine/bytes/ByteWriter.h"
#include "game/pool/Billiard.h"
#include "game/pool/NineBall.h"
#include "game/pool/RefReaders.h"
#include "game/pool/tests/TestMatch.h"

using namespace Tk3D;

namespace {

Testing::CTestMatch& match()
{
    static Testing::CTestMatch m(10, 3);
    return m;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

template <class Read>
void refused(CByteReader& in, Read read)
{
    const size_t start = in.position();
    try {
        read();
    } catch (const std::runtime_error&) {
        check(in.position() == start);
        throw;
    }
}

// A nine-ball game on the same match (it reads only the script's header).
JGame_9Ball& nineBall()
{
    match();
    static JPtr<JGame_9Ball> game = makeJ<JGame_9Ball>("match");
    return *game;
}

// A billiard game on the same match.
JGame_Billiard& billiard()
{
    match();
    static JPtr<JGame_Billiard> game = makeJ<JGame_Billiard>("match");
    return *game;
}

// A turn of `game` begins as after a saved game's load, the world passing through the waiting state
// into aiming: the turn's start reads the sets the block gave.
void startTurn(JGame& game)
{
    JWorld& world = *match().world;
    setCurrentGame(&game);
    world.setState(kStateWaiting);
    world.setState(kStateAiming);
    setCurrentGame(match().game.get());
}

// Loads a block and starts a turn; once accepted, what it saves loads back and saves the same bytes.
void loadAndRoundTrip(JGame& game, CByteReader& in)
{
    refused(in, [&] { game.load(in); });
    startTurn(game);
    CByteWriter out;
    game.save(out);
    CByteReader again(out.bytes());
    game.load(again);
    CByteWriter twice;
    game.save(twice);
    check(twice.bytes() == out.bytes());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    JGame& game = *match().game;
    CByteReader in(data + 2, size - 2);
    try {
        switch (data[0] % 5) {
        case 0: // a game state
            loadAndRoundTrip(game, in);
            break;
        case 3: // a nine-ball state
            loadAndRoundTrip(nineBall(), in);
            check(in.atEnd());
            break;
        case 4: // a billiard state
            loadAndRoundTrip(billiard(), in);
            check(in.atEnd());
            break;
        case 1: { // a ball record
            JBall& ball = *findBall(data[1] % 10);
            refused(in, [&] { ball.applyUpdate(in); });
            CByteWriter out;
            ball.writeState(out);
            check(out.bytes().size() == in.position());
            check(in.position() == 1 || std::equal(out.bytes().begin(), out.bytes().end(), data + 2));
            break;
        }
        case 2: // ids
            while (!in.atEnd()) {
                switch (data[1] % 3) {
                case 0:
                    refused(in, [&] { readBallClassRef(in); });
                    break;
                case 1:
                    refused(in, [&] { readBallRef(in); });
                    break;
                default:
                    refused(in, [&] { readPocketRef(in); });
                    break;
                }
            }
            break;
        }
    } catch (const std::runtime_error&) {
        // refused, the cursor checked
    }
    return 0;
}
