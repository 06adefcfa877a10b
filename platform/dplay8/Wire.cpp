#include "platform/dplay8/Wire.h"

#include <cstring>

#include "engine/bytes/ByteReader.h"
#include "engine/bytes/ByteWriter.h"

namespace Tk3D::Net {

namespace {

// A field that does not fit ends decoding: the reader's error, or one of ours with its position.
struct Refusal {
    size_t position;
    std::string what;
};

// ---- Writing ----

void putU8(CByteWriter& w, uint8_t v)
{
    w.writeU8(v);
}
void putU16(CByteWriter& w, uint16_t v)
{
    w.writeU16(v);
}
void putU32(CByteWriter& w, uint32_t v)
{
    w.writeU32(v);
}
void putBytes(CByteWriter& w, std::span<const uint8_t> bytes)
{
    w.writeBytes(bytes);
}
void putGuid(CByteWriter& w, const Guid& g)
{
    putBytes(w, g);
}
void putText(CByteWriter& w, const std::u16string& text)
{
    putU16(w, static_cast<uint16_t>(text.size()));
    for (const char16_t unit : text)
        putU16(w, static_cast<uint16_t>(unit));
}
// A block with a 32-bit size (stream frames) or a 16-bit one (datagrams).
void putBlock32(CByteWriter& w, std::span<const uint8_t> bytes)
{
    putU32(w, static_cast<uint32_t>(bytes.size()));
    putBytes(w, bytes);
}
void putBlock16(CByteWriter& w, std::span<const uint8_t> bytes)
{
    putU16(w, static_cast<uint16_t>(bytes.size()));
    putBytes(w, bytes);
}
void putPlayer(CByteWriter& w, const PlayerEntry& p)
{
    putU32(w, p.id);
    putU8(w, p.host ? 1 : 0);
    putText(w, p.info.name);
    putBlock32(w, p.info.data);
}

// A stream frame: the length word is filled in once the body is written.
CByteWriter beginFrame(FrameType type)
{
    CByteWriter w;
    putU32(w, 0);
    putU8(w, static_cast<uint8_t>(type));
    return w;
}
std::vector<uint8_t> endFrame(CByteWriter& w)
{
    std::vector<uint8_t> bytes = w.take();
    const uint32_t length = static_cast<uint32_t>(bytes.size() - kStreamLengthBytes);
    for (size_t i = 0; i < kStreamLengthBytes; ++i)
        bytes[i] = static_cast<uint8_t>(length >> (8 * i));
    return bytes;
}

// ---- Reading ----

[[noreturn]] void refuse(const CByteReader& r, const char* what)
{
    throw Refusal{r.position(), what};
}
uint8_t getU8(CByteReader& r)
{
    return r.readU8();
}
uint16_t getU16(CByteReader& r)
{
    return r.readU16();
}
uint32_t getU32(CByteReader& r)
{
    return r.readU32();
}
std::span<const uint8_t> getBytes(CByteReader& r, size_t count)
{
    return r.readBytes(count);
}
Guid getGuid(CByteReader& r)
{
    Guid g;
    const std::span<const uint8_t> bytes = getBytes(r, g.size());
    std::memcpy(g.data(), bytes.data(), g.size());
    return g;
}
std::u16string getText(CByteReader& r)
{
    const uint16_t units = getU16(r);
    if (units > kMaxNameUnits)
        refuse(r, "name too long");
    std::u16string text(units, u'\0');
    for (char16_t& unit : text)
        unit = static_cast<char16_t>(getU16(r));
    return text;
}
std::vector<uint8_t> getBlock32(CByteReader& r, uint32_t limit)
{
    const uint32_t size = getU32(r);
    if (size > limit)
        refuse(r, "block too large");
    const std::span<const uint8_t> bytes = getBytes(r, size);
    return {bytes.begin(), bytes.end()};
}
std::vector<uint8_t> getBlock16(CByteReader& r, uint32_t limit)
{
    const uint16_t size = getU16(r);
    if (size > limit)
        refuse(r, "block too large");
    const std::span<const uint8_t> bytes = getBytes(r, size);
    return {bytes.begin(), bytes.end()};
}
bool getFlag(CByteReader& r)
{
    const uint8_t v = getU8(r);
    if (v > 1)
        refuse(r, "flag neither 0 nor 1");
    return v == 1;
}
PlayerEntry getPlayer(CByteReader& r)
{
    PlayerEntry p;
    p.id = getU32(r);
    p.host = getFlag(r);
    p.info.name = getText(r);
    p.info.data = getBlock32(r, kMaxInfoDataBytes);
    return p;
}
void expectEnd(const CByteReader& r)
{
    if (r.remaining() != 0)
        refuse(r, "bytes after the last field");
}

StreamFrame readStreamFrame(CByteReader& r)
{
    const uint8_t type = getU8(r);
    switch (static_cast<FrameType>(type)) {
    case FrameType::Hello: {
        if (getU32(r) != kHelloMagic)
            refuse(r, "not a hello of this layer");
        if (getU8(r) != kWireVersion)
            refuse(r, "other wire version");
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
        f.playerId = getU32(r);
        f.instance = getGuid(r);
        f.sessionFlags = getU32(r);
        f.maxPlayers = getU32(r);
        f.sessionName = getText(r);
        f.reservedData = getBlock32(r, kMaxDatagramBytes);
        const uint32_t count = getU32(r);
        if (count > kMaxSessionPlayers)
            refuse(r, "too many players");
        for (uint32_t i = 0; i < count; ++i)
            f.players.push_back(getPlayer(r));
        expectEnd(r);
        return f;
    }
    case FrameType::Refuse: {
        RefuseFrame f;
        f.result = getU32(r);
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
        f.playerId = getU32(r);
        f.reason = getU32(r);
        expectEnd(r);
        return f;
    }
    case FrameType::Data: {
        DataFrame f;
        f.sender = getU32(r);
        f.target = getU32(r);
        f.flags = getU8(r);
        if (r.remaining() > kMaxPayloadBytes)
            refuse(r, "payload too large");
        f.payload = getBytes(r, r.remaining());
        return f;
    }
    case FrameType::Goodbye:
        expectEnd(r);
        return GoodbyeFrame{};
    case FrameType::KeepAlive:
        expectEnd(r);
        return KeepAliveFrame{};
    }
    refuse(r, "unknown frame type");
}

Datagram readDatagram(CByteReader& r)
{
    if (getU32(r) != kDatagramMagic)
        refuse(r, "not a datagram of this layer");
    if (getU8(r) != kWireVersion)
        refuse(r, "other wire version");
    const uint8_t kind = getU8(r);
    const uint32_t queryId = getU32(r);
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
        a.sessionFlags = getU32(r);
        a.maxPlayers = getU32(r);
        a.currentPlayers = getU32(r);
        a.sessionName = getText(r);
        a.reservedData = getBlock16(r, kMaxDatagramBytes);
        expectEnd(r);
        return a;
    }
    refuse(r, "unknown datagram kind");
}

template <class T, class Read>
std::optional<T> decode(std::span<const uint8_t> bytes, WireError* error, Read read)
{
    CByteReader r(bytes);
    try {
        return read(r);
    } catch (const Refusal& refusal) {
        if (error)
            *error = WireError{refusal.position, refusal.what};
    } catch (const CByteReader::Error& e) {
        if (error)
            *error = WireError{e.position(), e.what()};
    }
    return std::nullopt;
}

} // namespace

std::vector<uint8_t> encodeFrame(const HelloFrame& f)
{
    CByteWriter w = beginFrame(FrameType::Hello);
    putU32(w, kHelloMagic);
    putU8(w, kWireVersion);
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
    putU32(w, f.playerId);
    putGuid(w, f.instance);
    putU32(w, f.sessionFlags);
    putU32(w, f.maxPlayers);
    putText(w, f.sessionName);
    putBlock32(w, f.reservedData);
    putU32(w, static_cast<uint32_t>(f.players.size()));
    for (const PlayerEntry& p : f.players)
        putPlayer(w, p);
    return endFrame(w);
}

std::vector<uint8_t> encodeFrame(const RefuseFrame& f)
{
    CByteWriter w = beginFrame(FrameType::Refuse);
    putU32(w, f.result);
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
    putU32(w, f.playerId);
    putU32(w, f.reason);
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

std::vector<uint8_t> encodeDataFrame(uint32_t sender, uint32_t target, uint8_t flags,
                                     std::span<const std::span<const uint8_t>> parts)
{
    CByteWriter w = beginFrame(FrameType::Data);
    putU32(w, sender);
    putU32(w, target);
    putU8(w, flags);
    for (const auto& part : parts)
        putBytes(w, part);
    return endFrame(w);
}

std::vector<uint8_t> encodeRelay(std::span<const uint8_t> frame)
{
    CByteWriter w;
    putU32(w, static_cast<uint32_t>(frame.size()));
    putBytes(w, frame);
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
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

CStreamAssembler::Status CStreamAssembler::next(std::vector<uint8_t>& frame)
{
    const std::span<const uint8_t> pending(m_bytes.data() + m_start, m_bytes.size() - m_start);
    if (pending.size() < kStreamLengthBytes)
        return Status::NeedMore;
    CByteReader r(pending);
    const uint32_t length = getU32(r);
    if (length == 0 || length > kMaxStreamFrameBytes)
        return Status::BadLength;
    if (pending.size() - kStreamLengthBytes < length)
        return Status::NeedMore;
    const std::span<const uint8_t> body = getBytes(r, length);
    frame.assign(body.begin(), body.end());
    m_start += kStreamLengthBytes + length;
    return Status::Frame;
}

std::vector<uint8_t> encodeDatagram(const EnumQuery& q)
{
    CByteWriter w;
    putU32(w, kDatagramMagic);
    putU8(w, kWireVersion);
    putU8(w, static_cast<uint8_t>(DatagramKind::Query));
    putU32(w, q.queryId);
    putGuid(w, q.application);
    putBlock16(w, q.userData);
    return w.take();
}

std::vector<uint8_t> encodeDatagram(const EnumReply& a)
{
    CByteWriter w;
    putU32(w, kDatagramMagic);
    putU8(w, kWireVersion);
    putU8(w, static_cast<uint8_t>(DatagramKind::Reply));
    putU32(w, a.queryId);
    putGuid(w, a.instance);
    putGuid(w, a.application);
    putU32(w, a.sessionFlags);
    putU32(w, a.maxPlayers);
    putU32(w, a.currentPlayers);
    putText(w, a.sessionName);
    putBlock16(w, a.reservedData);
    return w.take();
}

std::optional<Datagram> decodeDatagram(std::span<const uint8_t> bytes, WireError* error)
{
    if (bytes.size() > kMaxDatagramBytes) {
        if (error)
            *error = WireError{kMaxDatagramBytes, "datagram too large"};
        return std::nullopt;
    }
    return decode<Datagram>(bytes, error, readDatagram);
}

} // namespace Tk3D::Net
