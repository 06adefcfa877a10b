// The message bodies on the wire: byte-exact payloads of every type (both directions), and hostile
// payloads that must be refused whole without reading past the received bytes.
#include "game/net/MessageBodies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/CaseName.h"

using namespace Tk3D;

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes from hex digits; spaces are ignored.
Bytes netHex(std::string_view digits)
{
    Bytes out;
    int high = -1;
    for (const char c : digits) {
        if (c == ' ')
            continue;
        const int nibble = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (high < 0) {
            high = nibble;
        } else {
            out.push_back(uint8_t(high << 4 | nibble));
            high = -1;
        }
    }
    return out;
}

constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// kIdentity, row by row.
constexpr std::string_view kIdentityHex = "0000803F 00000000 00000000 00000000 "
                                          "00000000 0000803F 00000000 00000000 "
                                          "00000000 00000000 0000803F 00000000 "
                                          "00000000 00000000 00000000 0000803F ";

struct ExactCase {
    const char* name;
    CNetBody body;
    std::string hex; // the whole payload
    size_t bodySize;
};

std::vector<ExactCase> exactCases()
{
    const std::string id(kIdentityHex);
    return {
        {"game start", CGameStartBody{{{"Ann", 7}, {"Bo", 0x01020304}}},
         "00 02000000 416E6E00 07000000 426F00 04030201", 19},
        {"game start without players", CGameStartBody{}, "00 00000000", 4},
        {"sync shot ended", CSyncBody{true, 1}, "01 01 01000000", 5},
        {"sync turn begins", CSyncBody{false, 0}, "01 00 00000000", 5},
        {"strike", CStrikeBody{0xDEADBEEF}, "02 EFBEADDE", 4},
        {"hit params", CHitParamsBody{1.0f, 0.5f, 0.0f, -0.5f, 2.0f, 3, -1, 5},
         "03 0000803F 0000003F 00000000 000000BF 00000040 03000000 FFFFFFFF 05000000", 32},
        {"update ball out of play", CUpdateBallBody{9, {false, {}}}, "04 09000000 00", 5},
        {"update ball in play", CUpdateBallBody{2, {true, kIdentity}}, "04 02000000 01 " + id, 69},
        {"special action performed", CSpecialActionBody{true, "Push"}, "05 01 5075736800", 6},
        {"special action selected", CSpecialActionBody{false, ""}, "05 00 00", 2},
        {"ball pocketed", CBallPocketEventBody{4, 2}, "06 04000000 02000000", 8},
        {"ball left the table", CBallPocketEventBody{4, -1}, "06 04000000 FFFFFFFF", 8},
        {"centre line", CBallLineEventBody{BallLine::CenterLine, 2}, "07 02000000", 4},
        {"rail", CBallLineEventBody{BallLine::Rail, 3}, "08 03000000", 4},
        {"touch", CBallTouchEventBody{0, 1}, "09 00000000 01000000", 8},
        {"sim sync without balls", CSimSyncBody{0, {}}, "0A 00000000 FF000000", 8},
        {"sim sync",
         CSimSyncBody{12,
                      {{0, true, kIdentity, {1, 0, 0}, {0, 0, 2}}, {3, false, {}, {}, {}}, {126, false, {}, {}, {}}}},
         "0A 0C000000 80 " + id + "0000803F 00000000 00000000 00000000 00000000 00000040 03 7E FF000000",
         4 + 1 + 88 + 1 + 1 + 4},
    };
}

class ExactBody : public testing::TestWithParam<ExactCase> {};

TEST_P(ExactBody, EncodesAndDecodesByteForByte)
{
    const ExactCase& c = GetParam();
    const Bytes expected = netHex(c.hex);
    ASSERT_EQ(expected.size(), 1 + c.bodySize);
    EXPECT_EQ(encodePayload(c.body), expected);
    const CNetDecoded decoded = decodePayload(expected);
    ASSERT_TRUE(decoded.body) << netRefusalText(decoded.refusal);
    EXPECT_EQ(decoded.refusal, NetRefusal::None);
    EXPECT_EQ(*decoded.body, c.body);
    EXPECT_EQ(netMsgType(*decoded.body), NetMsgType(expected[0]));
}

// Every payload cut short anywhere is refused, and nothing past the cut is read (each prefix is a
// buffer of its own, so the sanitizers see a read past it).
TEST_P(ExactBody, RefusesEveryShortenedPayload)
{
    const Bytes whole = netHex(GetParam().hex);
    for (size_t size = 0; size < whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
        const CNetDecoded decoded = decodePayload(cut);
        EXPECT_FALSE(decoded.body) << size << " bytes";
        EXPECT_NE(decoded.refusal, NetRefusal::None);
    }
}

// No body carries its length: bytes after a whole body are not part of it.
TEST_P(ExactBody, IgnoresBytesAfterTheBody)
{
    Bytes longer = netHex(GetParam().hex);
    longer.insert(longer.end(), {0xAB, 0xCD});
    const CNetDecoded decoded = decodePayload(longer);
    ASSERT_TRUE(decoded.body);
    EXPECT_EQ(*decoded.body, GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(EveryType, ExactBody, testing::ValuesIn(exactCases()), Testing::CaseName());

struct HostileCase {
    const char* name;
    std::string hex;
    NetRefusal refusal;
    uint32_t maxPlayers = 99999;
};

const std::string kName255(255 * 2, '4');
const std::string kName256(256 * 2, '4');

const HostileCase kHostile[] = {
    {"empty", "", NetRefusal::Empty},
    {"type past the last", "0B 00000000", NetRefusal::UnknownType},
    {"type 255", "FF", NetRefusal::UnknownType},
    {"strike short", "02 EFBEAD", NetRefusal::Short},
    {"hit params one byte short", "03 0000803F 0000003F 00000000 000000BF 00000040 03000000 FFFFFFFF 050000",
     NetRefusal::Short},
    {"update ball in play without its transform", "04 02000000 01 0000803F", NetRefusal::Short},
    {"update ball in play flag 2", "04 02000000 02", NetRefusal::BadFlag},
    {"action name unterminated", "05 01 50757368", NetRefusal::Unterminated},
    {"player name unterminated", "00 01000000 416E6E416E6E416E6E", NetRefusal::Unterminated},
    {"player without id", "00 01000000 416E6E00 0700", NetRefusal::Short},
    {"player count above the game's", "00 03000000 4100 01000000 4200 02000000 4300 03000000",
     NetRefusal::TooManyPlayers, 2},
    {"player count beyond the bytes", "00 00000100 4100 01000000", NetRefusal::Short},
    {"player name of 256 bytes", "00 01000000 " + kName256 + "00 01000000", NetRefusal::NameTooLong},
    {"hit yaw not a number", "03 0000C07F 0000003F 00000000 00000000 00000040 03000000 FFFFFFFF FFFFFFFF",
     NetRefusal::NonFinite},
    {"hit strength infinite", "03 00000000 00000000 00000000 00000000 0000807F 03000000 FFFFFFFF FFFFFFFF",
     NetRefusal::NonFinite},
    {"ball transform infinite",
     "04 02000000 01 " + std::string(kIdentityHex.substr(0, 9 * 12)) + "000080FF" +
         std::string(kIdentityHex.substr(9 * 13)),
     NetRefusal::NonFinite},
    {"sim sync velocity not a number",
     "0A 01000000 80 " + std::string(kIdentityHex) + "0000C0FF 00000000 00000000 00000000 00000000 00000000 FF000000",
     NetRefusal::NonFinite},
    {"sim sync without end mark", "0A 01000000 00 03", NetRefusal::NoEndMark},
    {"sim sync end mark cut short", "0A 01000000 00 FF0000", NetRefusal::NoEndMark},
    {"sim sync ball in play cut short", "0A 01000000 81 0000803F", NetRefusal::Short},
    {"sim sync ball 127", "0A 01000000 7F FF000000", NetRefusal::BallId},
    {"sim sync ball twice", "0A 01000000 03 03 FF000000", NetRefusal::BallOrder},
    {"sim sync balls descending",
     "0A 01000000 05 83 " + std::string(kIdentityHex) +
         "00000000 00000000 00000000 00000000 00000000 00000000 FF000000",
     NetRefusal::BallOrder},
};

class HostilePayload : public testing::TestWithParam<HostileCase> {};

TEST_P(HostilePayload, IsRefusedWhole)
{
    const HostileCase& c = GetParam();
    const Bytes payload = netHex(c.hex);
    const CNetDecoded decoded = decodePayload(payload, {.maxPlayers = c.maxPlayers});
    EXPECT_FALSE(decoded.body);
    EXPECT_EQ(decoded.refusal, c.refusal) << netRefusalText(decoded.refusal);
}

INSTANTIATE_TEST_SUITE_P(Refused, HostilePayload, testing::ValuesIn(kHostile), Testing::CaseName());

TEST(MessageBodies, AcceptsTheLimitsThemselves)
{
    const CNetDecoded longest = decodePayload(netHex("00 01000000 " + kName255 + "00 01000000"));
    ASSERT_TRUE(longest.body);
    EXPECT_EQ(std::get<CGameStartBody>(*longest.body).players.at(0).name, std::string(255, 'D'));

    const CNetDecoded full = decodePayload(netHex("00 02000000 4100 01000000 4200 02000000"), {.maxPlayers = 2});
    ASSERT_TRUE(full.body);
    EXPECT_EQ(std::get<CGameStartBody>(*full.body).players.size(), 2u);

    EXPECT_EQ(decodePayload(netHex("0A 05000000 FF000100")).refusal, NetRefusal::NoEndMark);
}

TEST(MessageBodies, BringsTipOffsetsBackIntoTheDisc)
{
    const CHitParamsBody sent{0, 0, 3.0f, -4.0f, 1.0f, 0, -1, -1};
    const CNetDecoded decoded = decodePayload(encodePayload(sent));
    ASSERT_TRUE(decoded.body);
    const auto& hit = std::get<CHitParamsBody>(*decoded.body);
    EXPECT_NEAR(hit.tipX, 0.6f * kTipDiscRadius, 1e-6f);
    EXPECT_NEAR(hit.tipY, -0.8f * kTipDiscRadius, 1e-6f);
    EXPECT_LE(std::hypot(hit.tipX, hit.tipY), kTipDiscRadius);

    float onEdge = kTipDiscRadius, zero = 0;
    clampToTipDisc(onEdge, zero);
    EXPECT_EQ(onEdge, kTipDiscRadius);
    EXPECT_EQ(zero, 0.0f);
}

TEST(MessageBodies, RefusesToEncodeABallIdTheSyncCannotCarry)
{
    CSimSyncBody sync;
    sync.balls.push_back({127, false, {}, {}, {}});
    EXPECT_THROW(encodePayload(sync), std::invalid_argument);
}

} // namespace
