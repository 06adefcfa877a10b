/*
 * Checks the wire format by round trips and by spoiled bytes: frames and datagrams are encoded,
 * decoded and compared, then cut, lengthened or altered and expected to be refused. Stream frames
 * start with a length word that body strips, because decodeStreamFrame takes what CStreamAssembler
 * hands out, while datagrams go to decodeDatagram whole. The byte offsets written into the tests
 * follow the field order of the encoding, so a change of layout has to move them as well. No
 * socket is involved; the assembler is fed from vectors.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/dplay8/Wire.h"

namespace Tk3D::Net {
namespace {

// Gives consecutive byte values from the seed: guid(1) holds 1 to 16 and guid(17) holds 17 to 32.
// Fields filled from different seeds compare unequal, which exposes a decoder that swaps them or
// starts at the wrong byte.
Guid guid(uint8_t seed)
{
    Guid g;
    for (size_t i = 0; i < g.size(); ++i)
        g[i] = static_cast<uint8_t>(seed + i);
    return g;
}

PlayerInfo info(const char16_t* name, std::vector<uint8_t> data)
{
    return PlayerInfo{name, std::move(data)};
}

// The frame without its length word, as the assembler hands it out.
std::vector<uint8_t> body(const std::vector<uint8_t>& frame)
{
    return {frame.begin() + kStreamLengthBytes, frame.end()};
}

// Splits whole frames back out of a stream, byte by byte.
std::vector<std::vector<uint8_t>> split(const std::vector<uint8_t>& stream)
{
    // Single-byte chunks put a chunk border at every position, inside the length word too.
    CStreamAssembler a;
    std::vector<std::vector<uint8_t>> frames;
    for (const uint8_t b : stream) {
        a.append(std::span<const uint8_t>(&b, 1));
        std::vector<uint8_t> f;
        while (a.next(f) == CStreamAssembler::Status::Frame)
            frames.push_back(f);
    }
    EXPECT_EQ(a.pending(), 0u);
    return frames;
}

// Fails the test without ending it when decoding fails or yields another type, and returns a
// default T, so the caller's comparison still has a value. T must own its contents: the vector
// from body dies at the end of the decoding statement, so a DataFrame returned from here would
// have a payload that points to freed memory.
template <class T>
T decodeAs(const std::vector<uint8_t>& frame)
{
    WireError error;
    const std::optional<StreamFrame> f = decodeStreamFrame(body(frame), &error);
    EXPECT_TRUE(f) << error.what << " at " << error.position;
    EXPECT_TRUE(f && std::holds_alternative<T>(*f));
    return f && std::holds_alternative<T>(*f) ? std::get<T>(*f) : T{};
}

TEST(WireFrames, EveryFrameTypeComesBackAsItWent)
{
    HelloFrame hello{guid(1), guid(17), info(u"Ann \"A\"", {1, 2, 3}), {9, 8}};
    EXPECT_EQ(decodeAs<HelloFrame>(encodeFrame(hello)), hello);

    WelcomeFrame welcome;
    welcome.playerId = 0x00100002;
    welcome.instance = guid(33);
    welcome.sessionFlags = 0x40;
    welcome.maxPlayers = 2;
    welcome.sessionName = u"Table \u00e9";
    welcome.reservedData = {'1', '\n'};
    welcome.players = {PlayerEntry{0x00100001, true, info(u"", {})}, PlayerEntry{0x00100003, false, info(u"x", {7})}};
    EXPECT_EQ(decodeAs<WelcomeFrame>(encodeFrame(welcome)), welcome);

    EXPECT_EQ(decodeAs<RefuseFrame>(encodeFrame(RefuseFrame{0x80158610})).result, 0x80158610u);
    const PlayerJoinedFrame joined{PlayerEntry{5, false, info(u"B", {0})}};
    EXPECT_EQ(decodeAs<PlayerJoinedFrame>(encodeFrame(joined)), joined);
    const PlayerLeftFrame left{5, 2};
    EXPECT_EQ(decodeAs<PlayerLeftFrame>(encodeFrame(left)), left);
    decodeAs<GoodbyeFrame>(encodeFrame(GoodbyeFrame{}));
    decodeAs<KeepAliveFrame>(encodeFrame(KeepAliveFrame{}));
}

TEST(WireFrames, DataFramePayloadIsThePartsInOrderAndPointsIntoTheFrame)
{
    const std::vector<uint8_t> a{1, 2, 3}, b{}, c{4, 5};
    const std::span<const uint8_t> parts[] = {a, b, c};
    const std::vector<uint8_t> frame = encodeDataFrame(7, 0, kDataGuaranteed, parts);
    // Kept in a named vector because the decoded payload is a view into it and is read until the
    // end of the test.
    const std::vector<uint8_t> bytes = body(frame);
    const std::optional<StreamFrame> f = decodeStreamFrame(bytes);
    ASSERT_TRUE(f && std::holds_alternative<DataFrame>(*f));
    const DataFrame& d = std::get<DataFrame>(*f);
    EXPECT_EQ(d.sender, 7u);
    EXPECT_EQ(d.target, 0u);
    EXPECT_EQ(d.flags, kDataGuaranteed);
    EXPECT_EQ(std::vector<uint8_t>(d.payload.begin(), d.payload.end()), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_GE(d.payload.data(), bytes.data());
    EXPECT_LE(d.payload.data() + d.payload.size(), bytes.data() + bytes.size());
}

TEST(WireFrames, RelayRebuildsTheFrameTheAssemblerHandedOut)
{
    const std::vector<uint8_t> payload{1, 2};
    const std::span<const uint8_t> parts[] = {payload};
    const std::vector<uint8_t> frame = encodeDataFrame(3, 0, 0, parts);
    // The relay gets the frame without its length word and has to put the same word back in front,
    // so the result equals the original byte for byte.
    EXPECT_EQ(encodeRelay(body(frame)), frame);
}

TEST(StreamAssembler, SplitsFramesWhateverTheChunks)
{
    std::vector<uint8_t> stream;
    const std::vector<std::vector<uint8_t>> sent = {encodeFrame(KeepAliveFrame{}), encodeFrame(RefuseFrame{1}),
                                                    encodeFrame(PlayerLeftFrame{2, 1})};
    for (const auto& f : sent)
        stream.insert(stream.end(), f.begin(), f.end());
    const std::vector<std::vector<uint8_t>> frames = split(stream);
    ASSERT_EQ(frames.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(frames[i], body(sent[i]));

    // All at once, too.
    CStreamAssembler a;
    a.append(stream);
    std::vector<uint8_t> f;
    int count = 0;
    while (a.next(f) == CStreamAssembler::Status::Frame)
        ++count;
    EXPECT_EQ(count, 3);
}

TEST(StreamAssembler, RefusesALengthOutOfRangeBeforeItsBytesArrive)
{
    struct Case {
        const char* name;
        uint32_t length;
    };
    // The cases lie just outside both ends of the range and at the largest 32-bit value, where
    // adding the size of the length word would overflow 32 bits.
    for (const Case c :
         {Case{"zero", 0}, Case{"above the limit", kMaxStreamFrameBytes + 1}, Case{"huge", 0xFFFFFFFF}}) {
        SCOPED_TRACE(c.name);
        CStreamAssembler a;
        const uint8_t word[4] = {static_cast<uint8_t>(c.length), static_cast<uint8_t>(c.length >> 8),
                                 static_cast<uint8_t>(c.length >> 16), static_cast<uint8_t>(c.length >> 24)};
        // Only the four length bytes arrive, lowest byte first, so the refusal can rest on nothing
        // but the announced length, and no body has to be buffered for it.
        a.append(word);
        std::vector<uint8_t> f;
        EXPECT_EQ(a.next(f), CStreamAssembler::Status::BadLength);
    }
    CStreamAssembler a;
    const uint8_t most[4] = {0, 0, 0x10, 0}; // exactly the limit: waits for its bytes
    a.append(most);
    std::vector<uint8_t> f;
    // NeedMore leaves the length word in the assembler, so the next call judges the same four
    // bytes against the lower limit.
    EXPECT_EQ(a.next(f), CStreamAssembler::Status::NeedMore);
    // A lower limit of the caller's refuses it, and says what was announced.
    EXPECT_EQ(a.next(f, kMaxHelloFrameBytes), CStreamAssembler::Status::BadLength);
    EXPECT_EQ(a.refusedLength(), kMaxStreamFrameBytes);
}

// What arrived of a frame that never ends, for the line of a connection that went quiet inside it.
TEST(StreamAssembler, SaysHowMuchOfAnUnfinishedFrameArrived)
{
    struct Case {
        std::vector<uint8_t> bytes;
        const char* text;
    };
    // 0xE8, 0x03 is 0x03E8, or 1000, lowest byte first. The second case has nine bytes: four are
    // the length word and the other five count as arrived. With two bytes the length itself is
    // still unknown, so the text counts length bytes instead.
    const Case cases[] = {
        {{0xE8, 0x03}, "2 of a frame's 4 length bytes"},
        {{0xE8, 0x03, 0, 0, 6, 1, 2, 3, 4}, "5 of a frame's 1000 bytes"},
    };
    for (const Case& c : cases) {
        CStreamAssembler a;
        a.append(encodeFrame(KeepAliveFrame{})); // a whole frame before it
        a.append(c.bytes);
        std::vector<uint8_t> f;
        // Taking out the whole frame first shows that the count starts at the unfinished frame and
        // not at the start of the stream.
        ASSERT_EQ(a.next(f), CStreamAssembler::Status::Frame);
        EXPECT_EQ(a.next(f), CStreamAssembler::Status::NeedMore);
        EXPECT_EQ(a.partialFrameText(), c.text);
    }
}

// A connection that has not joined may announce no more than the largest hello: the largest hello
// passes that limit, one byte more in any field does not fit the hello's layout anyway.
TEST(StreamAssembler, TheLargestHelloFitsTheLimitBeforeJoining)
{
    HelloFrame hello;
    hello.player.name.assign(kMaxNameUnits, u'n');
    hello.player.data.assign(kMaxInfoDataBytes, 0xD1);
    hello.connectData.assign(kMaxConnectDataBytes, 0xC0);
    const std::vector<uint8_t> bytes = encodeFrame(hello);
    // Ties the constant to the real encoding: a field added to the hello without raising
    // kMaxHelloFrameBytes fails here.
    EXPECT_EQ(bytes.size(), kStreamLengthBytes + kMaxHelloFrameBytes);
    CStreamAssembler a;
    a.append(bytes);
    std::vector<uint8_t> f;
    ASSERT_EQ(a.next(f, kMaxHelloFrameBytes), CStreamAssembler::Status::Frame);
    EXPECT_TRUE(decodeStreamFrame(f).has_value());
}

// Every cut of a frame short of its end is refused, and so is a byte too many.
TEST(WireFrames, TruncatedOrOverlongFramesAreRefused)
{
    const std::vector<std::vector<uint8_t>> frames = {
        encodeFrame(HelloFrame{guid(1), guid(2), info(u"n", {1}), {2}}),
        encodeFrame(WelcomeFrame{9, guid(3), 0, 2, u"s", {1}, {PlayerEntry{1, true, info(u"h", {})}}}),
        encodeFrame(RefuseFrame{1}),
        encodeFrame(PlayerJoinedFrame{PlayerEntry{4, false, info(u"j", {5})}}),
        encodeFrame(PlayerLeftFrame{4, 1}),
        encodeFrame(GoodbyeFrame{}),
    };
    for (const auto& frame : frames) {
        const std::vector<uint8_t> full = body(frame);
        SCOPED_TRACE(static_cast<int>(full[0]));
        // Starts at 0, so an empty frame without even a type byte has to be refused as well.
        for (size_t n = 0; n < full.size(); ++n)
            EXPECT_FALSE(decodeStreamFrame(std::span<const uint8_t>(full.data(), n))) << "cut at " << n;
        std::vector<uint8_t> longer = full;
        longer.push_back(0);
        EXPECT_FALSE(decodeStreamFrame(longer));
    }
    // A data frame's payload is the rest of the frame, but its header must be whole.
    const std::vector<uint8_t> data = body(encodeDataFrame(1, 0, 0, {}));
    // With no parts the frame is header only, so every cut falls inside the header, and the whole
    // of it is a valid frame with an empty payload.
    for (size_t n = 0; n < data.size(); ++n)
        EXPECT_FALSE(decodeStreamFrame(std::span<const uint8_t>(data.data(), n)));
    EXPECT_TRUE(decodeStreamFrame(data));
}

TEST(WireFrames, FieldsOutOfRangeAreRefusedWithTheirPosition)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        const std::vector<uint8_t> frame;
    };
    const std::vector<uint8_t> hello = body(encodeFrame(HelloFrame{guid(1), guid(2), info(u"n", {1}), {}}));
    // In this frame the type is at 0, the player id at 1, the host flag at 5, the two-byte name
    // length at 6 and, the name being empty, the four-byte data length at 8.
    const std::vector<uint8_t> joined = body(encodeFrame(PlayerJoinedFrame{PlayerEntry{4, false, info(u"", {})}}));
    // With no players the count is the last four bytes of the frame, which is why the cases write
    // at b.size() - 4.
    const std::vector<uint8_t> welcome = body(encodeFrame(WelcomeFrame{9, guid(3), 0, 2, u"", {}, {}}));
    // Writes a 32-bit value lowest byte first: 3 becomes 3, 0, 0, 0.
    auto setU32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // Offsets in a hello: type 0, magic 1, version 5, application 6, instance 22, name 38.
    const std::vector<Case> cases = {
        {"unknown type", [](auto& b) { b[0] = 0x7F; }, hello},
        {"type zero", [](auto& b) { b[0] = 0; }, hello},
        {"other magic", [](auto& b) { b[1] ^= 1; }, hello},
        {"other version", [](auto& b) { b[5] = kWireVersion + 1; }, hello},
        {"name longer than allowed",
         [](auto& b) {
             b[38] = 0xFF;
             b[39] = 0xFF;
         },
         hello},
        {"host flag neither 0 nor 1", [](auto& b) { b[5] = 2; }, joined},
        {"data block larger than allowed", [&](auto& b) { setU32(b, 8, kMaxInfoDataBytes + 1); }, joined},
        {"more players than a session holds", [&](auto& b) { setU32(b, b.size() - 4, kMaxSessionPlayers + 1); },
         welcome},
        {"player count beyond the bytes", [&](auto& b) { setU32(b, b.size() - 4, 3); }, welcome},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = c.frame;
        c.spoil(b);
        WireError error;
        EXPECT_FALSE(decodeStreamFrame(b, &error));
        EXPECT_FALSE(error.what.empty());
        EXPECT_LE(error.position, b.size());
    }
}

TEST(WireFrames, PayloadAboveTheLimitIsRefused)
{
    std::vector<uint8_t> payload(kMaxPayloadBytes + 1, 0xAB);
    const std::span<const uint8_t> parts[] = {payload};
    EXPECT_FALSE(decodeStreamFrame(body(encodeDataFrame(1, 0, 0, parts))));
    payload.pop_back();
    // A new span is needed after pop_back: the one in parts still has the old length, one byte
    // above the limit.
    const std::span<const uint8_t> fits[] = {payload};
    EXPECT_TRUE(decodeStreamFrame(body(encodeDataFrame(1, 0, 0, fits))));
}

TEST(WireDatagrams, QueryAndReplyComeBackAsTheyWent)
{
    const EnumQuery query{0xDEADBEEF, guid(5), {1, 2, 3}};
    const std::optional<Datagram> q = decodeDatagram(encodeDatagram(query));
    ASSERT_TRUE(q && std::holds_alternative<EnumQuery>(*q));
    EXPECT_EQ(std::get<EnumQuery>(*q), query);

    const EnumReply reply{7, guid(9), guid(5), 0x40, 2, 1, u"Pool - 9-Ball", {'1', '\n', '"', 'x', '"'}};
    const std::optional<Datagram> r = decodeDatagram(encodeDatagram(reply));
    ASSERT_TRUE(r && std::holds_alternative<EnumReply>(*r));
    EXPECT_EQ(std::get<EnumReply>(*r), reply);
}

TEST(WireDatagrams, MalformedDatagramsAreRefused)
{
    const std::vector<uint8_t> reply = encodeDatagram(EnumReply{7, guid(9), guid(5), 0, 2, 1, u"n", {1}});
    for (size_t n = 0; n < reply.size(); ++n)
        EXPECT_FALSE(decodeDatagram(std::span<const uint8_t>(reply.data(), n))) << "cut at " << n;
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
    };
    // A datagram has its magic at 0, its version at 4 and its kind at 5. Each case alters one byte
    // of an otherwise valid reply, so no other field can explain the refusal.
    for (const Case c : {Case{"magic", 0, 0}, Case{"version", 4, 0}, Case{"kind", 5, 3}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = reply;
        b[c.at] = c.value;
        EXPECT_FALSE(decodeDatagram(b));
    }
    std::vector<uint8_t> oversized(kMaxDatagramBytes + 1, 0);
    WireError error;
    EXPECT_FALSE(decodeDatagram(oversized, &error));
    // The zeros would fail the magic check at the start too; a position at the limit shows that
    // the size is judged first.
    EXPECT_EQ(error.position, kMaxDatagramBytes);
}

} // namespace
} // namespace Tk3D::Net
