/*
 * Turns the message values of a network match into payload bytes and back. Going out,
 * encodePayload writes the type byte found by netMsgType, and encodeBody then visits the variant
 * with CBodyEncoder. Coming in, decodePayload checks and strips the type byte, decodeBody sets up
 * a reader, and readBody picks the layout of that type. A rule broken anywhere in the decoding
 * helpers throws CBodyRefused, which decodeBody catches and returns as a NetRefusal. Bodies carry
 * no field tags or length, so each encoder overload and its reader must keep the same field order
 * and widths.
 */
#include "game/net/MessageBodies.h"

#include <cmath>

#include "engine/bytes/ByteReader.h"

namespace Tk3D {

namespace {

// Thrown inside the decoder only; decodeBody turns it into its answer.
struct CBodyRefused {
    NetRefusal refusal;
};

// Being noreturn, it lets the readers end a branch here without returning a value.
[[noreturn]] void refuse(NetRefusal refusal)
{
    throw CBodyRefused{refusal};
}

// Installed on the reader by decodeBody, so a failed read leaves through the same exception as a
// broken rule. A missing text terminator keeps its own answer; every other byte fault counts as
// Short.
[[noreturn]] void refuseByteFault(void*, const CByteFailure& failure)
{
    refuse(failure.fault == ByteFault::StringWithoutEnd ? NetRefusal::Unterminated : NetRefusal::Short);
}

float finiteF32(CByteReader& in)
{
    const float value = in.f32();
    if (!std::isfinite(value))
        refuse(NetRefusal::NonFinite);
    return value;
}

template <size_t N>
void readFinite(CByteReader& in, std::array<float, N>& values)
{
    for (float& value : values)
        value = finiteF32(in);
}

// Writes no element count: N fixes it on both sides, so a 16-float transform is exactly 64 bytes.
template <size_t N>
void writeFloats(CByteWriter& out, const std::array<float, N>& values)
{
    for (const float value : values)
        out.f32(value);
}

void writeBallRecord(CByteWriter& out, const CBallRecord& record)
{
    out.u8(record.inPlay ? 1 : 0);
    if (record.inPlay)
        writeFloats(out, record.transform);
}

CBallRecord readBallRecord(CByteReader& in)
{
    CBallRecord record;
    const uint8_t inPlay = in.u8();
    // The byte decides whether 64 more bytes follow, so a value such as 2 is refused rather than
    // guessed at.
    if (inPlay > 1)
        refuse(NetRefusal::BadFlag);
    record.inPlay = inPlay == 1;
    // For a ball out of play the transform keeps its default zeros, since nothing was sent for it.
    if (record.inPlay)
        readFinite(in, record.transform);
    return record;
}

// std::visit needs an overload for every alternative of CNetBody, so a new body type without one
// here does not compile.
struct CBodyEncoder {
    CByteWriter& out;

    void operator()(const CGameStartBody& b) const
    {
        // The count goes first because the reader has no other way to know where the list ends.
        out.u32(uint32_t(b.players.size()));
        for (const auto& player : b.players) {
            out.cstring(player.name);
            out.u32(player.netId);
        }
    }
    void operator()(const CSyncBody& b) const { out.u8(b.shotEnded ? 1 : 0).u32(b.currentPlayer); }
    void operator()(const CStrikeBody& b) const { out.u32(b.seed); }
    void operator()(const CHitParamsBody& b) const
    {
        out.f32(b.yaw).f32(b.elevation).f32(b.tipX).f32(b.tipY).f32(b.cueOffset);
        out.i32(b.cueBall).i32(b.targetClass).i32(b.targetPocket);
    }
    void operator()(const CUpdateBallBody& b) const
    {
        out.i32(b.ball);
        writeBallRecord(out, b.record);
    }
    void operator()(const CSpecialActionBody& b) const { out.u8(b.performed ? 1 : 0).cstring(b.name); }
    void operator()(const CBallPocketEventBody& b) const { out.i32(b.ball).i32(b.pocket); }
    // The kind is not written: the type byte carries it, and readBody restores it from the type.
    void operator()(const CBallLineEventBody& b) const { out.i32(b.ballClass); }
    void operator()(const CBallTouchEventBody& b) const { out.i32(b.first).i32(b.second); }
    void operator()(const CSimSyncBody& b) const
    {
        out.i32(b.step);
        for (const auto& ball : b.balls) {
            // Id 127 in play would become 0x7F | 0x80 = 0xFF, the byte that starts the end mark.
            // The throw passes through encodeBody and encodePayload to the caller.
            if (ball.id > kMaxSimSyncBallId)
                throw std::invalid_argument("simulation sync of a ball id above 126");
            // The low seven bits hold the id and the top bit the in-play flag: ball 5 is 0x85 in
            // play and 0x05 out of play.
            out.u8(uint8_t(ball.id | (ball.inPlay ? 0x80 : 0)));
            if (ball.inPlay) {
                writeFloats(out, ball.matrix);
                writeFloats(out, ball.velocity);
                writeFloats(out, ball.omega);
            }
        }
        // Stands in for a ball count: the reader takes balls until it meets this mark.
        out.u32(kSimSyncEndMark);
    }
};

CGameStartBody readGameStart(CByteReader& in, const CNetDecodeLimits& limits)
{
    CGameStartBody b;
    const uint32_t count = in.u32();
    // Tested before the reserve below, so a received count cannot request memory for more than
    // maxPlayers entries.
    if (count > limits.maxPlayers)
        refuse(NetRefusal::TooManyPlayers);
    in.checkCount(count, 5, "player"); // each at least a zero byte and an id
    b.players.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        CGameStartBody::Player player;
        const std::string_view name = in.cstring();
        // A name of 255 bytes passes and one of 256 is refused, before it is copied into the
        // player.
        if (name.size() > kMaxNetNameBytes)
            refuse(NetRefusal::NameTooLong);
        player.name = std::string(name);
        player.netId = in.u32();
        b.players.push_back(std::move(player));
    }
    return b;
}

CHitParamsBody readHitParams(CByteReader& in)
{
    CHitParamsBody b;
    b.yaw = finiteF32(in);
    b.elevation = finiteF32(in);
    b.tipX = finiteF32(in);
    b.tipY = finiteF32(in);
    b.cueOffset = finiteF32(in);
    b.cueBall = in.i32();
    b.targetClass = in.i32();
    b.targetPocket = in.i32();
    // Runs after the finite checks: an infinite offset would give a scale of 0, and infinity times
    // 0 is not a number.
    clampToTipDisc(b.tipX, b.tipY);
    return b;
}

CSimSyncBody readSimSync(CByteReader& in)
{
    CSimSyncBody b;
    b.step = in.i32();
    // Starts below the lowest id so that ball 0 is accepted as the first entry.
    int previousId = -1;
    for (;;) {
        // Running out between two balls is answered as a missing end mark; running out inside a
        // ball's floats is a reader fault and answers Short.
        if (in.atEnd())
            refuse(NetRefusal::NoEndMark);
        const uint8_t idByte = in.u8();
        // Tested before the byte is split into id and flag, as it would otherwise read as ball 127
        // in play. The remaining length is checked first so that a cut mark answers NoEndMark
        // instead of Short.
        if (idByte == 0xFF) {
            // The end mark is the whole uint32 255.
            if (in.remaining() < 3 || in.u8() != 0 || in.u8() != 0 || in.u8() != 0)
                refuse(NetRefusal::NoEndMark);
            return b;
        }
        CSimSyncBody::Ball ball;
        ball.id = idByte & 0x7F;
        ball.inPlay = (idByte & 0x80) != 0;
        if (ball.id > kMaxSimSyncBallId)
            refuse(NetRefusal::BallId); // 127 out of play: no sender writes it
        // Strictly ascending ids rule out duplicates: 3 then 3 is refused, as is 3 then 2. They
        // also bound the list to 127 balls, ids 0 to 126.
        if (int(ball.id) <= previousId)
            refuse(NetRefusal::BallOrder);
        previousId = ball.id;
        if (ball.inPlay) {
            readFinite(in, ball.matrix);
            readFinite(in, ball.velocity);
            readFinite(in, ball.omega);
        }
        b.balls.push_back(ball);
    }
}

CNetBody readBody(NetMsgType type, CByteReader& in, const CNetDecodeLimits& limits)
{
    switch (type) {
    case NetMsgType::GameStart:
        return readGameStart(in, limits);
    case NetMsgType::Sync: {
        CSyncBody b;
        // Any nonzero byte reads as true here, unlike the in-play byte of a ball record.
        b.shotEnded = in.u8() != 0;
        b.currentPlayer = in.u32();
        return b;
    }
    case NetMsgType::Strike:
        return CStrikeBody{in.u32()};
    case NetMsgType::UpdateHitParams:
        return readHitParams(in);
    case NetMsgType::UpdateBall: {
        CUpdateBallBody b;
        b.ball = in.i32();
        b.record = readBallRecord(in);
        return b;
    }
    case NetMsgType::SpecialAction: {
        CSpecialActionBody b;
        b.performed = in.u8() != 0;
        b.name = std::string(in.cstring());
        return b;
    }
    case NetMsgType::BallPocketEvent: {
        CBallPocketEventBody b;
        b.ball = in.i32();
        b.pocket = in.i32();
        return b;
    }
    case NetMsgType::BallCenterlineEvent:
        return CBallLineEventBody{BallLine::CenterLine, in.i32()};
    case NetMsgType::BallRailEvent:
        return CBallLineEventBody{BallLine::Rail, in.i32()};
    case NetMsgType::BallTouchEvent: {
        CBallTouchEventBody b;
        b.first = in.i32();
        b.second = in.i32();
        return b;
    }
    case NetMsgType::SimSync:
        return readSimSync(in);
    }
    // Reached only for a value outside the enumerators, which decodeBody has already turned away.
    refuse(NetRefusal::UnknownType);
}

} // namespace

NetMsgType netMsgType(const CNetBody& body)
{
    // One alternative serves two message types, so its kind must decide before the table is used;
    // the table's centre-line entry only keeps the later indexes aligned.
    if (const auto* line = std::get_if<CBallLineEventBody>(&body))
        return line->kind == BallLine::CenterLine ? NetMsgType::BallCenterlineEvent : NetMsgType::BallRailEvent;
    // Must follow the order of CNetBody's alternatives. Index and type number part after the line
    // event: CSimSyncBody has index 9 but type 10. The assertion below checks the length, not the
    // order.
    static constexpr NetMsgType kByAlternative[] = {NetMsgType::GameStart,       NetMsgType::Sync,
                                                    NetMsgType::Strike,          NetMsgType::UpdateHitParams,
                                                    NetMsgType::UpdateBall,      NetMsgType::SpecialAction,
                                                    NetMsgType::BallPocketEvent, NetMsgType::BallCenterlineEvent,
                                                    NetMsgType::BallTouchEvent,  NetMsgType::SimSync};
    static_assert(std::size(kByAlternative) == std::variant_size_v<CNetBody>);
    return kByAlternative[body.index()];
}

void encodeBody(CByteWriter& out, const CNetBody& body)
{
    std::visit(CBodyEncoder{out}, body);
}

std::vector<uint8_t> encodePayload(const CNetBody& body)
{
    CByteWriter out;
    out.u8(uint8_t(netMsgType(body)));
    encodeBody(out, body);
    return out.take();
}

// Returns string literals, so the caller frees nothing and may keep the pointer.
const char* netRefusalText(NetRefusal refusal)
{
    switch (refusal) {
    case NetRefusal::None:
        return "accepted";
    case NetRefusal::Empty:
        return "empty payload";
    case NetRefusal::UnknownType:
        return "unknown message type";
    case NetRefusal::Short:
        return "payload shorter than its layout";
    case NetRefusal::Unterminated:
        return "text without its ending zero byte";
    case NetRefusal::NonFinite:
        return "value that is not finite";
    case NetRefusal::TooManyPlayers:
        return "more players than the game allows";
    case NetRefusal::NameTooLong:
        return "player name over 255 bytes";
    case NetRefusal::BadFlag:
        return "ball record with an in-play byte other than 0 or 1";
    case NetRefusal::NoEndMark:
        return "simulation sync without its end mark";
    case NetRefusal::BallOrder:
        return "simulation sync with balls out of order";
    case NetRefusal::BallId:
        return "simulation sync with a ball id above 126";
    }
    return "refused";
}

CNetDecoded decodeBody(NetMsgType type, std::span<const uint8_t> body, const CNetDecodeLimits& limits)
{
    if (uint8_t(type) >= kNetMsgTypeCount)
        return {std::nullopt, NetRefusal::UnknownType};
    CByteReader in(body);
    // Must be set before the first read, so that running out of bytes becomes a refusal.
    in.onFail(refuseByteFault);
    try {
        return {readBody(type, in, limits), NetRefusal::None};
    } catch (const CBodyRefused& refused) {
        return {std::nullopt, refused.refusal};
    }
}

CNetDecoded decodePayload(std::span<const uint8_t> payload, const CNetDecodeLimits& limits)
{
    // Comes first because indexing an empty span is undefined.
    if (payload.empty())
        return {std::nullopt, NetRefusal::Empty};
    if (payload[0] >= kNetMsgTypeCount)
        return {std::nullopt, NetRefusal::UnknownType};
    // The bytes 2, 7, 0, 0, 0 become type Strike with a four-byte body, giving a CStrikeBody whose
    // seed is 7.
    return decodeBody(NetMsgType(payload[0]), payload.subspan(1), limits);
}

void clampToTipDisc(float& x, float& y)
{
    // Compares squares, which avoids a root; a point exactly on the edge counts as inside.
    const auto outside = [](float a, float b) {
        const double r = kTipDiscRadius;
        return double(a) * a + double(b) * b > r * r;
    };
    // Also keeps the division below away from zero, since a zero offset is inside and returns
    // unchanged.
    if (!outside(x, y))
        return;
    // In double, so that offsets near the largest float do not overflow; the last steps make sure
    // rounding to float did not leave the result a hair outside.
    const double scale = kTipDiscRadius / std::sqrt(double(x) * x + double(y) * y);
    // One scale for both coordinates keeps the direction: (3, 4) has length 5, so the scale is
    // 0.1998 and the result about (0.5994, 0.7992).
    x = float(x * scale);
    y = float(y * scale);
    // Each pass moves both coordinates one float nearer zero, and a coordinate already at zero
    // stays there, so the loop ends.
    while (outside(x, y)) {
        x = std::nextafter(x, 0.0f);
        y = std::nextafter(y, 0.0f);
    }
}

} // namespace Tk3D
