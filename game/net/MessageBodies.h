// The application messages two copies of the game exchange in a network match, as values: one
// struct per message body, its encoder and its bounded decoder. A payload is one type byte (0 to
// 10) followed by the body of that type; no body carries its length, each is read by its layout.
//
//   std::vector<uint8_t> payload = encodePayload(CStrikeBody{seed});
//   CNetDecoded got = decodePayload(received, {.maxPlayers = game.maxPlayers});
//   if (!got.body) drop(got.refusal);
//
// Contracts:
// - Integers and floats are 4 little-endian bytes, unaligned; floats are IEEE single precision.
//   A text is its bytes and one zero byte. A table object (ball, ball class, pocket) is its 32-bit
//   registry id, -1 for none. Ids are not resolved here: the receiver resolves them through its
//   registries when it applies the message, and drops a message naming an id it does not hold.
// - Decoding never reads past the received bytes and never throws. A payload is refused whole when
//   it is shorter than its layout, a text has no zero byte, a float is not finite, a count or name
//   is over its limit, a flag of a ball record is neither 0 nor 1, or a simulation sync lacks its
//   whole end mark (FF 00 00 00), lists a ball twice or names ball 127. Bytes after a complete
//   body are ignored.
// - A decoded hit record's tip offset lies within the disc of radius kTipDiscRadius: an offset
//   outside it is brought back onto its edge along the same direction.
// - Encoding then decoding gives the same values (tip offsets within the disc).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/bytes/ByteWriter.h"
#include "game/pool/WorldSenders.h"

namespace Tk3D {

enum class NetMsgType : uint8_t {
    GameStart = 0,
    Sync = 1,
    Strike = 2,
    UpdateHitParams = 3,
    UpdateBall = 4,
    SpecialAction = 5,
    BallPocketEvent = 6,
    BallCenterlineEvent = 7,
    BallRailEvent = 8,
    BallTouchEvent = 9,
    SimSync = 10,
};
constexpr uint8_t kNetMsgTypeCount = 11;

// Longest player name a match start may carry, in bytes without the zero byte.
constexpr size_t kMaxNetNameBytes = 255;
// Largest distance of the cue tip from the ball's centre, as a fraction of the radius.
constexpr float kTipDiscRadius = 0.999f;
// A simulation sync lists balls by a 7-bit id; its end mark is the id byte 0xFF.
constexpr int32_t kMaxSimSyncBallId = 126;
constexpr uint32_t kSimSyncEndMark = 255;

// 0: the players of the match in list order, each with the network id of its computer.
struct CGameStartBody {
    struct Player {
        std::string name;
        uint32_t netId = 0;
        bool operator==(const Player&) const = default;
    };
    std::vector<Player> players;
    bool operator==(const CGameStartBody&) const = default;
};

// 1: the shot has ended (true) or a turn begins (false); the index of the current player.
struct CSyncBody {
    bool shotEnded = false;
    uint32_t currentPlayer = 0;
    bool operator==(const CSyncBody&) const = default;
};

// 2: the seed both computers strike with.
struct CStrikeBody {
    uint32_t seed = 0;
    bool operator==(const CStrikeBody&) const = default;
};

// 3: the hit record of the current shot, 32 bytes.
struct CHitParamsBody {
    float yaw = 0;
    float elevation = 0;
    float tipX = 0;
    float tipY = 0;
    float cueOffset = 0;
    int32_t cueBall = -1;
    int32_t targetClass = -1;
    int32_t targetPocket = -1;
    bool operator==(const CHitParamsBody&) const = default;
};

// The ball-state record (JBall::writeState): in play and, only then, the scene transform in row
// order. 1 or 65 bytes.
struct CBallRecord {
    bool inPlay = false;
    std::array<float, 16> transform{};
    bool operator==(const CBallRecord&) const = default;
};

// 4: one ball's record, 5 or 69 bytes.
struct CUpdateBallBody {
    int32_t ball = -1;
    CBallRecord record;
    bool operator==(const CUpdateBallBody&) const = default;
};

// 5: a rule action the player selected (performed false) or carried out.
struct CSpecialActionBody {
    bool performed = false;
    std::string name;
    bool operator==(const CSpecialActionBody&) const = default;
};

// 6: a ball fell into a pocket, or left the table (pocket -1).
struct CBallPocketEventBody {
    int32_t ball = -1;
    int32_t pocket = -1;
    bool operator==(const CBallPocketEventBody&) const = default;
};

// 7 (centre line) and 8 (rail): a ball of this class crossed the line or hit a cushion.
struct CBallLineEventBody {
    BallLine kind = BallLine::CenterLine;
    int32_t ballClass = -1;
    bool operator==(const CBallLineEventBody&) const = default;
};

// 9: balls of these two classes touched.
struct CBallTouchEventBody {
    int32_t first = -1;
    int32_t second = -1;
    bool operator==(const CBallTouchEventBody&) const = default;
};

// 10: the striker's balls after its physics step `step`, in ascending id order.
struct CSimSyncBody {
    struct Ball {
        uint8_t id = 0; // 0 to kMaxSimSyncBallId
        bool inPlay = false;
        // Only for a ball in play: the body's matrix (physics units, row order), its linear and
        // angular velocity.
        std::array<float, 16> matrix{};
        std::array<float, 3> velocity{};
        std::array<float, 3> omega{};
        bool operator==(const Ball&) const = default;
    };
    int32_t step = 0;
    std::vector<Ball> balls;
    bool operator==(const CSimSyncBody&) const = default;
};

using CNetBody =
    std::variant<CGameStartBody, CSyncBody, CStrikeBody, CHitParamsBody, CUpdateBallBody, CSpecialActionBody,
                 CBallPocketEventBody, CBallLineEventBody, CBallTouchEventBody, CSimSyncBody>;

NetMsgType netMsgType(const CNetBody& body);

// The body alone (after the type byte) and the whole payload (type byte and body).
void encodeBody(CByteWriter& out, const CNetBody& body);
std::vector<uint8_t> encodePayload(const CNetBody& body);

// Why a payload was refused.
enum class NetRefusal : uint8_t {
    None,
    Empty,          // no type byte
    UnknownType,    // a type byte above 10
    Short,          // fewer bytes than the body's layout
    Unterminated,   // a text without its zero byte
    NonFinite,      // a float that is infinite or not a number
    TooManyPlayers, // a player count above the game type's most players
    NameTooLong,    // a player name over kMaxNetNameBytes
    BadFlag,        // a ball record's in-play byte other than 0 or 1
    NoEndMark,      // a simulation sync without its end mark
    BallOrder,      // a simulation sync listing a ball twice or out of ascending order
    BallId,         // a simulation sync naming ball 127, which its id byte cannot carry
};
const char* netRefusalText(NetRefusal refusal);

// What the receiver knows before it reads a payload.
struct CNetDecodeLimits {
    uint32_t maxPlayers = 99999; // the game type's most players
};

struct CNetDecoded {
    std::optional<CNetBody> body;
    NetRefusal refusal = NetRefusal::None;
};

CNetDecoded decodeBody(NetMsgType type, std::span<const uint8_t> body, const CNetDecodeLimits& limits = {});
CNetDecoded decodePayload(std::span<const uint8_t> payload, const CNetDecodeLimits& limits = {});

// Brings a tip offset outside the disc of radius kTipDiscRadius back onto its edge.
void clampToTipDisc(float& x, float& y);

} // namespace Tk3D
