/*
 * Turns frames and datagrams into bytes and back, and cuts a received byte stream into frames. An
 * encoded frame is a length word, a type byte and the fields. On receipt the bytes go into
 * CStreamAssembler::append, next hands out a frame without its length word, and decodeStreamFrame
 * reads it. Datagrams start with a magic number and a version instead of a length. Readers take
 * the fields in the order in which the writers put them, so the two must change together.
 * Malformed input throws inside the readers, and decode turns that into an empty result with a
 * WireError.
 */
#include "platform/dplay8/Wire.h"

#include <algorithm>
#include <cstring>

#include "engine/bytes/ByteReader.h"
#include "engine/bytes/ByteWriter.h"

namespace Tk3D::Net {

namespace {

// ---- Writing ----

void putGuid(CByteWriter& w, const Guid& g)
{
    w.append(g);
}
void putText(CByteWriter& w, const std::u16string& text)
{
    // The count is in 16-bit units, so a character written as a surrogate pair counts as two.
    w.u16(static_cast<uint16_t>(text.size()));
    for (const char16_t unit : text)
        w.u16(static_cast<uint16_t>(unit));
}
// A block with a 32-bit size (stream frames) or a 16-bit one (datagrams).
void putBlock32(CByteWriter& w, std::span<const uint8_t> bytes)
{
    w.u32(static_cast<uint32_t>(bytes.size())).append(bytes);
}
void putBlock16(CByteWriter& w, std::span<const uint8_t> bytes)
{
    w.u16(static_cast<uint16_t>(bytes.size())).append(bytes);
}
void putPlayer(CByteWriter& w, const PlayerEntry& p)
{
    // The host flag goes out as exactly 1 or 0, since getFlag refuses every other value.
    w.u32(p.id).u8(p.host ? 1 : 0);
    putText(w, p.info.name);
    putBlock32(w, p.info.data);
}

// A stream frame: the length word is filled in once the body is written.
CByteWriter beginFrame(FrameType type)
{
    CByteWriter w;
    // The zero only holds the place of the length until endFrame patches it at offset 0, so
    // nothing may be written ahead of it.
    w.u32(0).u8(static_cast<uint8_t>(type));
    return w;
}
std::vector<uint8_t> endFrame(CByteWriter& w)
{
    // The length leaves out its own word but counts the type byte: a Refuse frame takes 4 + 1 + 4
    // = 9 bytes and announces 5.
    w.patchU32(0, static_cast<uint32_t>(w.position() - kStreamLengthBytes));
    return w.take();
}

// ---- Reading: every refusal is a CByteReadError with its position ----

// The smallest player entry: id, host flag, an empty name and an empty data block.
constexpr size_t kMinPlayerBytes = 4 + 1 + 2 + 4;

Guid getGuid(CByteReader& r)
{
    Guid g;
    const std::span<const uint8_t> bytes = r.bytes(g.size());
    std::memcpy(g.data(), bytes.data(), g.size());
    return g;
}
std::u16string getText(CByteReader& r)
{
    const uint16_t units = r.u16();
    // The count comes from the sender, so it is checked before the string is sized from it.
    if (units > kMaxNameUnits)
        r.fail("name of " + std::to_string(units) + " units, more than " + std::to_string(kMaxNameUnits));
    r.checkCount(units, sizeof(char16_t), "name unit");
    std::u16string text(units, u'\0');
    for (char16_t& unit : text)
        unit = static_cast<char16_t>(r.u16());
    return text;
}
std::vector<uint8_t> blockOf(CByteReader& r, size_t size, size_t limit)
{
    // The announced size is held against the caller's limit before any byte is copied.
    if (size > limit)
        r.fail("block of " + std::to_string(size) + " bytes, more than " + std::to_string(limit));
    const std::span<const uint8_t> bytes = r.bytes(size);
    return {bytes.begin(), bytes.end()};
}
std::vector<uint8_t> getBlock32(CByteReader& r, size_t limit)
{
    const uint32_t size = r.u32();
    return blockOf(r, size, limit);
}
std::vector<uint8_t> getBlock16(CByteReader& r, size_t limit)
{
    const uint16_t size = r.u16();
    return blockOf(r, size, limit);
}
bool getFlag(CByteReader& r)
{
    const uint8_t v = r.u8();
    if (v > 1)
        r.fail("flag neither 0 nor 1");
    return v == 1;
}
PlayerEntry getPlayer(CByteReader& r)
{
    PlayerEntry p;
    p.id = r.u32();
    p.host = getFlag(r);
    p.info.name = getText(r);
    p.info.data = getBlock32(r, kMaxInfoDataBytes);
    return p;
}
void expectEnd(const CByteReader& r)
{
    // Leftover bytes mean that the sender's layout differs from this one, so the frame is refused
    // rather than half understood.
    if (!r.atEnd())
        r.fail(std::to_string(r.remaining()) + " bytes after the last field");
}

StreamFrame readStreamFrame(CByteReader& r)
{
    const uint8_t type = r.u8();
    switch (static_cast<FrameType>(type)) {
    case FrameType::Hello: {
        // Magic number and version come ahead of the other fields, so a peer with another layout
        // is turned away before its bytes are read by the wrong rules.
        if (r.u32() != kHelloMagic)
            r.fail("not a hello of this layer");
        if (r.u8() != kWireVersion)
            r.fail("other wire version");
        HelloFrame f;
        f.application = getGuid(r);
        f.instance = getGuid(r);
        f.player.name = getText(r);
        f.player.data = getBlock32(r, kMaxInfoDataBytes);
        f.connectData = getBlock32(r, kMaxConnectDataBytes);
        expectEnd(r);
        return f;
    }
    case FrameType::Welcome: {
        WelcomeFrame f;
        f.playerId = r.u32();
        f.instance = getGuid(r);
        f.sessionFlags = r.u32();
        f.maxPlayers = r.u32();
        f.sessionName = getText(r);
        f.reservedData = getBlock32(r, kMaxDatagramBytes);
        const uint32_t count = r.u32();
        if (count > kMaxSessionPlayers)
            r.fail(std::to_string(count) + " players, more than a session holds");
        // The count is tested with the least size of an entry, 11 bytes, before any player is
        // read: 3 players cannot fit into fewer than 33 bytes.
        r.checkCount(count, kMinPlayerBytes, "player");
        for (uint32_t i = 0; i < count; ++i)
            f.players.push_back(getPlayer(r));
        expectEnd(r);
        return f;
    }
    case FrameType::Refuse: {
        RefuseFrame f;
        f.result = r.u32();
        expectEnd(r);
        return f;
    }
    case FrameType::PlayerJoined: {
        PlayerJoinedFrame f;
        f.player = getPlayer(r);
        expectEnd(r);
        return f;
    }
    case FrameType::PlayerLeft: {
        PlayerLeftFrame f;
        f.playerId = r.u32();
        f.reason = r.u32();
        expectEnd(r);
        return f;
    }
    case FrameType::Data: {
        DataFrame f;
        f.sender = r.u32();
        f.target = r.u32();
        f.flags = r.u8();
        // The payload has no size field: it is all that the frame still holds, so there is no
        // expectEnd in this case. The flags pass unchecked here; routeAtHost and acceptAtJoiner
        // judge them.
        if (r.remaining() > kMaxPayloadBytes)
            r.fail("payload of " + std::to_string(r.remaining()) + " bytes, more than " +
                   std::to_string(kMaxPayloadBytes));
        f.payload = r.bytes(r.remaining());
        return f;
    }
    case FrameType::Goodbye:
        expectEnd(r);
        return GoodbyeFrame{};
    case FrameType::KeepAlive:
        expectEnd(r);
        return KeepAliveFrame{};
    }
    // A type byte that matches no case falls out of the switch to here. fail throws, so no return
    // has to follow.
    r.fail("unknown frame type");
}

Datagram readDatagram(CByteReader& r)
{
    if (r.u32() != kDatagramMagic)
        r.fail("not a datagram of this layer");
    if (r.u8() != kWireVersion)
        r.fail("other wire version");
    const uint8_t kind = r.u8();
    // Both kinds share the head up to this id, so it is read before the kind is looked at.
    const uint32_t queryId = r.u32();
    if (kind == static_cast<uint8_t>(DatagramKind::Query)) {
        EnumQuery q;
        q.queryId = queryId;
        q.application = getGuid(r);
        q.userData = getBlock16(r, kMaxDatagramBytes);
        expectEnd(r);
        return q;
    }
    if (kind == static_cast<uint8_t>(DatagramKind::Reply)) {
        EnumReply a;
        a.queryId = queryId;
        a.instance = getGuid(r);
        a.application = getGuid(r);
        a.sessionFlags = r.u32();
        a.maxPlayers = r.u32();
        a.currentPlayers = r.u32();
        a.sessionName = getText(r);
        a.reservedData = getBlock16(r, kMaxDatagramBytes);
        expectEnd(r);
        return a;
    }
    r.fail("unknown datagram kind");
}

// Catches only CByteReadError; other exceptions, such as a failed allocation, reach the caller.
// `error` may be null, and it is left untouched when reading succeeds.
template <class T, class Read>
std::optional<T> decode(std::span<const uint8_t> bytes, WireError* error, Read read)
{
    CByteReader r(bytes);
    try {
        return read(r);
    } catch (const CByteReadError& e) {
        if (error)
            *error = WireError{e.position(), e.message()};
    }
    return std::nullopt;
}

} // namespace

std::vector<uint8_t> encodeFrame(const HelloFrame& f)
{
    CByteWriter w = beginFrame(FrameType::Hello);
    w.u32(kHelloMagic).u8(kWireVersion);
    putGuid(w, f.application);
    putGuid(w, f.instance);
    putText(w, f.player.name);
    putBlock32(w, f.player.data);
    putBlock32(w, f.connectData);
    return endFrame(w);
}

std::vector<uint8_t> encodeFrame(const WelcomeFrame& f)
{
    CByteWriter w = beginFrame(FrameType::Welcome);
    w.u32(f.playerId);
    putGuid(w, f.instance);
    w.u32(f.sessionFlags).u32(f.maxPlayers);
    putText(w, f.sessionName);
    putBlock32(w, f.reservedData);
    // The count must agree with the entries written after it, because the reader takes exactly
    // that many players and then expects the end.
    w.u32(static_cast<uint32_t>(f.players.size()));
    for (const PlayerEntry& p : f.players)
        putPlayer(w, p);
    return endFrame(w);
}

std::vector<uint8_t> encodeFrame(const RefuseFrame& f)
{
    CByteWriter w = beginFrame(FrameType::Refuse);
    w.u32(f.result);
    return endFrame(w);
}

std::vector<uint8_t> encodeFrame(const PlayerJoinedFrame& f)
{
    CByteWriter w = beginFrame(FrameType::PlayerJoined);
    putPlayer(w, f.player);
    return endFrame(w);
}

std::vector<uint8_t> encodeFrame(const PlayerLeftFrame& f)
{
    CByteWriter w = beginFrame(FrameType::PlayerLeft);
    w.u32(f.playerId).u32(f.reason);
    return endFrame(w);
}

std::vector<uint8_t> encodeFrame(const GoodbyeFrame&)
{
    CByteWriter w = beginFrame(FrameType::Goodbye);
    return endFrame(w);
}

std::vector<uint8_t> encodeFrame(const KeepAliveFrame&)
{
    CByteWriter w = beginFrame(FrameType::KeepAlive);
    return endFrame(w);
}

// The parts are written one after another and arrive as a single payload, so a caller need not
// join them first. Parts of 3 and 5 bytes give a length word of 1 + 4 + 4 + 1 + 8 = 18.
std::vector<uint8_t> encodeDataFrame(uint32_t sender, uint32_t target, uint8_t flags,
                                     std::span<const std::span<const uint8_t>> parts)
{
    CByteWriter w = beginFrame(FrameType::Data);
    w.u32(sender).u32(target).u8(flags);
    for (const auto& part : parts)
        w.append(part);
    return endFrame(w);
}

// `frame` is a body as CStreamAssembler::next gives it, with the type byte but without the length
// word. Only that word is put back in front, so a frame can be passed on without being encoded
// again.
std::vector<uint8_t> encodeRelay(std::span<const uint8_t> frame)
{
    CByteWriter w;
    w.u32(static_cast<uint32_t>(frame.size())).append(frame);
    return w.take();
}

std::optional<StreamFrame> decodeStreamFrame(std::span<const uint8_t> frame, WireError* error)
{
    return decode<StreamFrame>(frame, error, readStreamFrame);
}

void CStreamAssembler::append(std::span<const uint8_t> bytes)
{
    // What was handed out is dropped before the buffer grows.
    if (m_start > 0 && m_start >= m_bytes.size() / 2) {
        // Erasing moves the bytes that remain, so it waits until about half the buffer has been
        // handed out: of 100 bytes, an m_start of 50 erases and one of 49 does not. As m_start is
        // an offset into the buffer, it has to go back to 0 along with the erase.
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

// Hands out at most one frame a call, so one append may need several calls until NeedMore. `frame`
// is written only when the result is Status::Frame, and it is a copy that later appends do not
// disturb.
CStreamAssembler::Status CStreamAssembler::next(std::vector<uint8_t>& frame, uint32_t limit)
{
    const std::span<const uint8_t> pending(m_bytes.data() + m_start, m_bytes.size() - m_start);
    if (pending.size() < kStreamLengthBytes)
        return Status::NeedMore;
    CByteReader r(pending);
    const uint32_t length = r.u32();
    // Judged as soon as the length word is in, so the body of an oversized frame is not waited
    // for. m_start stays where it is: without a usable length the next frame cannot be found, and
    // another call with the same limit gives BadLength again.
    if (length == 0 || length > std::min(limit, kMaxStreamFrameBytes)) {
        m_refusedLength = length;
        return Status::BadLength;
    }
    if (pending.size() - kStreamLengthBytes < length)
        return Status::NeedMore;
    const std::span<const uint8_t> body = r.bytes(length);
    frame.assign(body.begin(), body.end());
    // Steps over the length word as well: a length of 5 moves on by 9 bytes.
    m_start += kStreamLengthBytes + length;
    return Status::Frame;
}

// Counts the bytes still needed for the length word and, once that is in, for the rest of the
// frame. With a length of 10 and 7 bytes held, 4 + 10 - 7 = 7 are missing. A result of 0 means
// that next has something to report, either a whole frame or a refused length.
size_t CStreamAssembler::missing(uint32_t limit) const
{
    const std::span<const uint8_t> pending(m_bytes.data() + m_start, m_bytes.size() - m_start);
    if (pending.size() < kStreamLengthBytes)
        return kStreamLengthBytes - pending.size();
    const uint32_t length = CByteReader(pending).u32();
    if (length == 0 || length > std::min(limit, kMaxStreamFrameBytes))
        return 0;
    const size_t whole = kStreamLengthBytes + size_t(length);
    return pending.size() < whole ? whole - pending.size() : 0;
}

std::string refusedFrameText(size_t frameBytes, const WireError& error)
{
    return "a frame of " + std::to_string(frameBytes) + " bytes refused at byte " + std::to_string(error.position) +
           ": " + error.what;
}

// Describes the length stored by the last BadLength of next, so it belongs after that result and
// needs the same limit to name the right maximum.
std::string CStreamAssembler::refusedLengthText(uint32_t limit) const
{
    return "a frame of " + std::to_string(m_refusedLength) + " bytes announced, " +
           (m_refusedLength == 0 ? std::string("none may be empty")
                                 : "at most " + std::to_string(std::min(limit, kMaxStreamFrameBytes)) + " allowed");
}

// Describes what is left in the buffer when a stream stops within a frame. The length word is not
// counted as body: with a length of 10 and 7 bytes held, the text is \"3 of a frame's 10 bytes\".
std::string CStreamAssembler::partialFrameText() const
{
    const std::span<const uint8_t> bytes(m_bytes.data() + m_start, m_bytes.size() - m_start);
    if (bytes.size() < kStreamLengthBytes)
        return std::to_string(bytes.size()) + " of a frame's " + std::to_string(kStreamLengthBytes) + " length bytes";
    return std::to_string(bytes.size() - kStreamLengthBytes) + " of a frame's " +
           std::to_string(CByteReader(bytes).u32()) + " bytes";
}

std::vector<uint8_t> encodeDatagram(const EnumQuery& q)
{
    CByteWriter w;
    // The head has to match the one readDatagram reads before it branches on the kind: magic
    // number, version, kind, query id.
    w.u32(kDatagramMagic).u8(kWireVersion).u8(static_cast<uint8_t>(DatagramKind::Query)).u32(q.queryId);
    putGuid(w, q.application);
    putBlock16(w, q.userData);
    return w.take();
}

std::vector<uint8_t> encodeDatagram(const EnumReply& a)
{
    CByteWriter w;
    w.u32(kDatagramMagic).u8(kWireVersion).u8(static_cast<uint8_t>(DatagramKind::Reply)).u32(a.queryId);
    // The instance goes ahead of the application, as the reader expects. Both have the same size,
    // so a swap on one side would still decode, with the two values exchanged.
    putGuid(w, a.instance);
    putGuid(w, a.application);
    w.u32(a.sessionFlags).u32(a.maxPlayers).u32(a.currentPlayers);
    putText(w, a.sessionName);
    putBlock16(w, a.reservedData);
    return w.take();
}

std::optional<Datagram> decodeDatagram(std::span<const uint8_t> bytes, WireError* error)
{
    // Checked before any parsing; the position reported is the first byte past the limit.
    if (bytes.size() > kMaxDatagramBytes) {
        if (error)
            *error = WireError{kMaxDatagramBytes, "datagram too large"};
        return std::nullopt;
    }
    return decode<Datagram>(bytes, error, readDatagram);
}

} // namespace Tk3D::Net
