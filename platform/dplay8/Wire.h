// The peer layer's wire format: the frames of a session connection (a byte stream) and the
// datagrams of the session search. Encoders build whole frames; decoders take the bytes of one
// frame and either return every field or refuse it. A decoder never reads past the bytes it is
// given, and every count and length is checked against the limits below before it is used.
// Portable: no Windows header, so the host build tests and fuzzes it.
//
// Stream frame:  uint32 length of what follows (1 .. kMaxStreamFrameBytes), uint8 type, body.
// Datagram:      uint32 kDatagramMagic, uint8 kWireVersion, uint8 kind, uint32 query id, body.
// Integers are little-endian; a text is a uint16 count of UTF-16 units and the units; a block of
// bytes is a uint32 (stream) or uint16 (datagram) size and the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace Tk3D::Net {

inline constexpr uint8_t kWireVersion = 1;
inline constexpr uint32_t kHelloMagic = 0x50444B54;    // "TKDP"
inline constexpr uint32_t kDatagramMagic = 0x45444B54; // "TKDE"

// Limits of what a peer may send.
inline constexpr uint32_t kMaxPayloadBytes = 256 * 1024; // one message
inline constexpr uint32_t kMaxNameUnits = 256;           // a session or player name
inline constexpr uint32_t kMaxInfoDataBytes = 4096;      // a player's information data
inline constexpr uint32_t kMaxConnectDataBytes = 4096;   // data sent with a connection attempt
inline constexpr uint32_t kMaxSessionPlayers = 64;       // players in one session
inline constexpr uint32_t kMaxStreamFrameBytes = 1024 * 1024;
// The largest hello (type byte and body): the magic, the version, two GUIDs, the longest name and
// the largest information and connection data. A connection that has not joined yet sends
// nothing longer.
inline constexpr uint32_t kMaxHelloFrameBytes = 1 + 4 + 1 + 16 + 16 + 2 + 2 * kMaxNameUnits + 4 + kMaxInfoDataBytes +
                                                4 + kMaxConnectDataBytes;
inline constexpr size_t kMaxDatagramBytes = 1400; // fits one Ethernet frame
inline constexpr size_t kStreamLengthBytes = 4;

// A GUID as the 16 bytes of its Windows in-memory layout.
using Guid = std::array<uint8_t, 16>;

struct PlayerInfo {
    std::u16string name; // without a terminating zero
    std::vector<uint8_t> data;
    bool operator==(const PlayerInfo&) const = default;
};

struct PlayerEntry {
    uint32_t id = 0;
    bool host = false;
    PlayerInfo info;
    bool operator==(const PlayerEntry&) const = default;
};

enum class FrameType : uint8_t {
    Hello = 1,        // joiner -> host: first frame of a connection
    Welcome = 2,      // host -> joiner: the joiner's player id and the players of the session
    Refuse = 3,       // host -> joiner: the connection attempt failed, or the host put the joined
                      // player out of its session; with the result code the joiner reports
    PlayerJoined = 4, // host -> joiners: a further player joined
    PlayerLeft = 5,   // host -> joiners: a player left
    Data = 6,         // either way: one application message
    Goodbye = 7,      // either way: the sender leaves; the connection ends after it
    KeepAlive = 8,    // either way: sent while nothing else is sent
};

struct HelloFrame {
    Guid application{};
    Guid instance{}; // all zero: whatever session the host runs
    PlayerInfo player;
    std::vector<uint8_t> connectData;
    bool operator==(const HelloFrame&) const = default;
};

struct WelcomeFrame {
    uint32_t playerId = 0; // the joiner's own id
    Guid instance{};
    uint32_t sessionFlags = 0;
    uint32_t maxPlayers = 0;
    std::u16string sessionName;
    std::vector<uint8_t> reservedData; // the host's application reserved data
    std::vector<PlayerEntry> players;  // every other player; exactly one is the host
    bool operator==(const WelcomeFrame&) const = default;
};

struct RefuseFrame {
    uint32_t result = 0; // an HRESULT
    bool operator==(const RefuseFrame&) const = default;
};

struct PlayerJoinedFrame {
    PlayerEntry player;
    bool operator==(const PlayerJoinedFrame&) const = default;
};

struct PlayerLeftFrame {
    uint32_t playerId = 0;
    uint32_t reason = 0; // a DPNDESTROYPLAYERREASON value
    bool operator==(const PlayerLeftFrame&) const = default;
};

// Flags of a data frame.
inline constexpr uint8_t kDataGuaranteed = 0x01;
inline constexpr uint8_t kDataKnownFlags = kDataGuaranteed;

struct DataFrame {
    uint32_t sender = 0;
    uint32_t target = 0; // 0: every player but the sender
    uint8_t flags = 0;
    std::span<const uint8_t> payload; // points into the decoded frame
};

struct GoodbyeFrame {};
struct KeepAliveFrame {};

using StreamFrame = std::variant<HelloFrame, WelcomeFrame, RefuseFrame, PlayerJoinedFrame, PlayerLeftFrame, DataFrame,
                                 GoodbyeFrame, KeepAliveFrame>;

// Whole stream frames, length word included.
std::vector<uint8_t> encodeFrame(const HelloFrame& frame);
std::vector<uint8_t> encodeFrame(const WelcomeFrame& frame);
std::vector<uint8_t> encodeFrame(const RefuseFrame& frame);
std::vector<uint8_t> encodeFrame(const PlayerJoinedFrame& frame);
std::vector<uint8_t> encodeFrame(const PlayerLeftFrame& frame);
std::vector<uint8_t> encodeFrame(const GoodbyeFrame& frame);
std::vector<uint8_t> encodeFrame(const KeepAliveFrame& frame);
// A data frame whose payload is the given parts one after the other.
std::vector<uint8_t> encodeDataFrame(uint32_t sender, uint32_t target, uint8_t flags,
                                     std::span<const std::span<const uint8_t>> parts);

// A frame as CStreamAssembler hands it out (type byte and body), with its length word again: the
// host passes a joiner's data frames on unchanged.
std::vector<uint8_t> encodeRelay(std::span<const uint8_t> frame);

// Why a frame or datagram was refused.
struct WireError {
    size_t position = 0; // offset in the frame or datagram where reading stopped
    std::string what;
};

// A frame that did not decode, in words (for the log): "a frame of 30 bytes refused at byte 22: ...".
std::string refusedFrameText(size_t frameBytes, const WireError& error);

// Decodes one stream frame without its length word (the type byte and the body, as
// CStreamAssembler hands it out). A DataFrame's payload points into `frame`.
std::optional<StreamFrame> decodeStreamFrame(std::span<const uint8_t> frame, WireError* error = nullptr);

// Splits a received byte stream into frames. A length word of 0 or above the limit (at most
// kMaxStreamFrameBytes) is refused before any byte of its frame is kept.
class CStreamAssembler {
public:
    enum class Status { Frame, NeedMore, BadLength };

    void append(std::span<const uint8_t> bytes);
    // Moves the next whole frame (type byte and body) into `frame`; a frame may be at most
    // `limit` bytes long.
    Status next(std::vector<uint8_t>& frame, uint32_t limit = kMaxStreamFrameBytes);
    // Bytes received but not yet handed out.
    size_t pending() const { return m_bytes.size() - m_start; }
    // How many bytes must still arrive before next(frame, limit) hands out the next frame or
    // refuses its length: 0 when it can say now.
    size_t missing(uint32_t limit = kMaxStreamFrameBytes) const;
    // After BadLength: the length word that was refused.
    uint32_t refusedLength() const { return m_refusedLength; }
    // After BadLength with `limit`: what was refused, in words (for the log).
    std::string refusedLengthText(uint32_t limit) const;
    // With bytes pending after NeedMore: how much of the next frame arrived, in words (for the log).
    std::string partialFrameText() const;

private:
    std::vector<uint8_t> m_bytes;
    size_t m_start = 0;
    uint32_t m_refusedLength = 0;
};

// Session search datagrams.
enum class DatagramKind : uint8_t { Query = 1, Reply = 2 };

struct EnumQuery {
    uint32_t queryId = 0;
    Guid application{}; // all zero: every application
    std::vector<uint8_t> userData;
    bool operator==(const EnumQuery&) const = default;
};

struct EnumReply {
    uint32_t queryId = 0; // the query's id, echoed
    Guid instance{};
    Guid application{};
    uint32_t sessionFlags = 0;
    uint32_t maxPlayers = 0;
    uint32_t currentPlayers = 0;
    std::u16string sessionName;
    std::vector<uint8_t> reservedData; // the host's application reserved data
    bool operator==(const EnumReply&) const = default;
};

std::vector<uint8_t> encodeDatagram(const EnumQuery& query);
std::vector<uint8_t> encodeDatagram(const EnumReply& reply);

using Datagram = std::variant<EnumQuery, EnumReply>;
// Decodes one datagram; one longer than kMaxDatagramBytes is refused.
std::optional<Datagram> decodeDatagram(std::span<const uint8_t> bytes, WireError* error = nullptr);

} // namespace Tk3D::Net
