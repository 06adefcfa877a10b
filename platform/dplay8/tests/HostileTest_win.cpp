// A host of this process on a free port, played against by the test as a hostile peer over real
// sockets on the loopback network: floods of half-sent frames from one address while a real joiner
// joins from another, and search queries forged in a victim's name. 127.0.0.2 and above are other
// addresses of the loopback network, so the test has as many "computers" as it needs.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "engine/bytes/ByteWriter.h"
#include "platform/dplay8/Address_win.h"
#include "platform/dplay8/DirectPlay8_win.h"
#include "platform/dplay8/HostLimits.h"
#include "platform/dplay8/JoinLine.h"
#include "platform/dplay8/PeerLog_win.h"
#include "platform/dplay8/SessionRules.h"
#include "platform/dplay8/Wire.h"
#include "platform/dplay8/tests/ConnectionFlood_win.h"
#include "platform/dplay8/tests/Probe_win.h"

namespace Tk3D::Net::Testing {
namespace {

using Clock = std::chrono::steady_clock;

ComPtr<IDirectPlay8Address> tcpAddress(Endpoint at)
{
    return CAddress::makeTcp(at);
}

// Whether the socket has something to read (or a connection to accept) within the time.
bool readableWithin(const CSocket& s, milliseconds timeout)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s.get(), &readable);
    timeval wait{long(timeout.count() / 1000), long(timeout.count() % 1000) * 1000};
    return select(0, &readable, nullptr, nullptr, &wait) == 1;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> le32(uint32_t v)
{
    return CByteWriter().u32(v).take();
}

// A raw connection of the test from `fromIp`; its end is waited for by readToEnd.
class CRawConnection {
public:
    CRawConnection(uint32_t fromIp, Endpoint host)
    {
        m_socket = CSocket(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        const sockaddr_in local = toSockaddr(Endpoint{fromIp, 0});
        bind(m_socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local);
        const sockaddr_in to = toSockaddr(host);
        m_connected = ::connect(m_socket.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
        DWORD wait = 10000;
        setsockopt(m_socket.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    }
    bool connected() const { return m_connected; }
    Endpoint local() const { return localEndpoint(m_socket.get()); }
    void send(const std::vector<uint8_t>& bytes)
    {
        ::send(m_socket.get(), reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0);
    }
    void endSending() { shutdown(m_socket.get(), SD_SEND); }
    // Resets the connection, as a program that is killed or breaks it off does.
    void reset() { resetConnection(m_socket); }
    // Joins properly; the player id of the welcome, 0 without one (refusal() then tells the
    // result the host refused it with, 0 for none).
    uint32_t join(const GUID& application)
    {
        HelloFrame hello;
        std::memcpy(hello.application.data(), &application, 16);
        send(encodeFrame(hello));
        std::vector<uint8_t> chunk(4096);
        for (;;) {
            const int n = recv(m_socket.get(), reinterpret_cast<char*>(chunk.data()), int(chunk.size()), 0);
            if (n <= 0)
                return 0;
            m_received.append(std::span<const uint8_t>(chunk.data(), size_t(n)));
            std::vector<uint8_t> frame;
            while (m_received.next(frame) == CStreamAssembler::Status::Frame) {
                const auto decoded = decodeStreamFrame(frame);
                if (decoded && std::holds_alternative<WelcomeFrame>(*decoded))
                    return std::get<WelcomeFrame>(*decoded).playerId;
                if (decoded && std::holds_alternative<RefuseFrame>(*decoded))
                    m_refusal = std::get<RefuseFrame>(*decoded).result;
            }
        }
    }
    uint32_t refusal() const { return m_refusal; }
    // Reads until the host ends the connection: the result code of the refusal the host sent last
    // (after the welcome, when joined), 0 without one or when it was not ended within the time-out.
    uint32_t refusalBeforeEnd()
    {
        uint32_t result = 0;
        std::vector<uint8_t> chunk(4096);
        for (;;) {
            std::vector<uint8_t> frame;
            while (m_received.next(frame) == CStreamAssembler::Status::Frame) {
                const auto decoded = decodeStreamFrame(frame);
                if (decoded && std::holds_alternative<RefuseFrame>(*decoded))
                    result = std::get<RefuseFrame>(*decoded).result;
            }
            const int n = recv(m_socket.get(), reinterpret_cast<char*>(chunk.data()), int(chunk.size()), 0);
            if (n == 0)
                return result;
            if (n < 0)
                return WSAGetLastError() == WSAETIMEDOUT ? 0 : result;
            m_received.append(std::span<const uint8_t>(chunk.data(), size_t(n)));
        }
    }
    // Reads until the host ends the connection; false when it was not ended within the time-out.
    bool readToEnd()
    {
        char chunk[4096];
        int n;
        while ((n = recv(m_socket.get(), chunk, sizeof chunk, 0)) > 0) {
        }
        return n == 0 || WSAGetLastError() != WSAETIMEDOUT;
    }

private:
    CSocket m_socket;
    bool m_connected = false;
    CStreamAssembler m_received;
    uint32_t m_refusal = 0;
};

// A frame of `announced` bytes whose length word, type byte (a hello's) and a little of its body
// are sent, and never the rest.
FloodBytes halfFrame(uint32_t announced)
{
    FloodBytes b{CByteWriter().u32(announced).u8(1).take(), {}};
    b.first.resize(b.first.size() + 2048, 0x5A);
    return b;
}

// The threads and the memory of this process while a flood ran, printed and checked against what
// the connections that have not joined may cost.
void expectBoundedCost(const char* name, const CConnectionFlood::Counts& n, size_t threadsBefore, size_t memoryBefore)
{
    std::printf("%s: %zu connections sent their part, %zu ended by the host, threads %zu before, %zu at most, "
                "memory %zu KiB before, %zu KiB at most\n",
                name, n.sent, n.ended, threadsBefore, n.peakThreads, memoryBefore / 1024, n.peakMemory / 1024);
    // Two threads for each connection that has not joined or is closing after it made room, two
    // for the joiner's at the host; the joiner's own four (its search, its connection's two, its
    // local thread) and the flood's one. Connections whose hello is still being read have none.
    const size_t threadLimit = 2 * (kMaxJoiningConnections + kMaxJoiningEnding + 1) + 5;
    EXPECT_LE(n.peakThreads, threadsBefore + threadLimit) << "the threads of connections still joining are bounded";
    // The memory follows the threads (under Wine a thread takes up to about a megabyte); what a
    // connection that has not joined may have sent is a few kilobytes.
    EXPECT_LE(n.peakMemory, memoryBefore + (threadLimit + 16) * 1024 * 1024)
        << "the memory of connections still joining is bounded";
}

// Datagrams with any sender address, as a forger sends them: raw IPv4 packets whose header the
// test writes (the system fills in the length, the identification and the checksum).
class CForger {
public:
    CForger() : m_socket(socket(AF_INET, SOCK_RAW, IPPROTO_RAW)) {}
    bool valid() const { return m_socket.valid(); }
    void send(Endpoint from, Endpoint to, const std::vector<uint8_t>& payload) const
    {
        const uint16_t udpLength = uint16_t(8 + payload.size());
        CByteWriter w;
        // IPv4: version 4, five words of header; time to live 64; UDP; the addresses as they are.
        w.u8(0x45).u8(0).u16(0).u16(0).u16(0).u8(64).u8(IPPROTO_UDP).u16(0).u32(from.ip).u32(to.ip);
        // UDP, in network byte order; no checksum.
        w.u8(uint8_t(from.port >> 8)).u8(uint8_t(from.port)).u8(uint8_t(to.port >> 8)).u8(uint8_t(to.port));
        w.u8(uint8_t(udpLength >> 8)).u8(uint8_t(udpLength)).u16(0);
        w.append(payload);
        const std::vector<uint8_t> packet = w.take();
        const sockaddr_in at = toSockaddr(to);
        sendto(m_socket.get(), reinterpret_cast<const char*>(packet.data()), int(packet.size()), 0,
               reinterpret_cast<const sockaddr*>(&at), sizeof at);
    }

private:
    CSocket m_socket;
};

class HostUnderAttack : public testing::Test {
protected:
    void SetUp() override
    {
        // Every interface: the other loopback addresses reach it too.
        hostAt = Endpoint{loopbackIp(), host.hostOnFreePort(application, L"Under attack", 4, {}, 0x4854)};
        ASSERT_NE(hostAt.port, 0) << "no free port to host on";
    }
    std::string from(const CRawConnection& raw) const { return "Connection from " + endpointOf(raw.local()); }
    // The players a lobby's session holds: far more than the players of a flood that leave as soon
    // as they are in hold at once, so that nobody is refused for a full session, even on a computer
    // whose busy cores make the host take a while over each leave; and a bound of the threads of
    // the joined players, which the rules give (the pace of the leaves does not).
    static constexpr size_t kLobbyMostPlayers = 128;
    // A session of `lobby` of kLobbyMostPlayers players: where it is hosted (port 0 when no port was
    // free).
    Endpoint hostLobby(CProbe& lobby) const
    {
        return Endpoint{loopbackIp(),
                        lobby.hostOnFreePort(application, L"Lobby", DWORD(kLobbyMostPlayers), {}, 0x4C42)};
    }
    // A joiner's hello with a player of a name the lobby shows, as a flood of joins sends it.
    std::vector<uint8_t> playerHello() const
    {
        HelloFrame hello;
        hello.application = wireApplication();
        hello.player.data = {'"', 'G', '"', '\n'};
        return encodeFrame(hello);
    }
    // The session's application as the wire carries it.
    Guid wireApplication() const
    {
        Guid g;
        std::memcpy(g.data(), &application, 16);
        return g;
    }
    // Raw joiners from 127.0.`subnet`.1 to .3, each joined: with the host they fill its session of
    // four. Their player ids.
    std::vector<uint32_t> fillSession(std::vector<std::unique_ptr<CRawConnection>>& joined, uint8_t subnet)
    {
        std::vector<uint32_t> ids;
        for (uint8_t i = 0; i < 3; ++i) {
            joined.push_back(std::make_unique<CRawConnection>(ipOf(127, 0, subnet, uint8_t(1 + i)), hostAt));
            ids.push_back(joined.back()->join(application));
        }
        return ids;
    }
    // Whether the host's handler hears of player `id`'s end (with `reason`, unless 0) in time.
    bool hostSeesDestroyed(uint32_t id, DWORD reason = 0)
    {
        return host.waitFor(
            [&](const std::vector<Event>& events) {
                return std::any_of(events.begin(), events.end(), [&](const Event& e) {
                    return e.id == DPN_MSGID_DESTROY_PLAYER && e.player == id && (reason == 0 || e.reason == reason);
                });
            },
            milliseconds(10000));
    }
    static std::string endpointOf(Endpoint e)
    {
        const std::wstring ip = ipText(e.ip);
        return std::string(ip.begin(), ip.end()) + ":" + std::to_string(e.port);
    }

    CWinsockUse winsock;
    const GUID application = newGuid();
    CProbe host;
    Endpoint hostAt;
};

// Whatever ends a connection for what its peer sent, the error log has a line with the peer's
// address and port, and the player when it had joined; a player merely lost leaves none.
TEST_F(HostUnderAttack, EachConnectionEndedForWhatItSentLeavesALineWithItsSender)
{
    CErrorLogFile log;
    HelloFrame hello;
    std::memcpy(hello.application.data(), &application, 16);
    const std::vector<uint8_t> helloBytes = encodeFrame(hello);
    HelloFrame longName = hello;
    longName.player.name.assign(kMaxNameUnits + 44, u'x');
    HelloFrame otherApplication = hello;
    const GUID other = newGuid();
    std::memcpy(otherApplication.application.data(), &other, 16);
    const std::vector<uint8_t> payload{1, 2, 3};
    const std::span<const uint8_t> parts[] = {payload};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes; // empty: a message in the name of another player, after joining
        bool endSending;
        std::string logged;
        bool joinFirst = false; // the bytes follow a proper hello and its welcome
    };
    const std::vector<Case> cases = {
        {"a megabyte announced before joining", concat(le32(kMaxStreamFrameBytes), {1, 0, 0}), false,
         "ended: a frame of 1048576 bytes announced, at most 8752 allowed"},
        {"a length of zero", le32(0), false, "ended: a frame of 0 bytes announced, none may be empty"},
        {"a length that lies about its hello",
         concat(le32(30), std::vector<uint8_t>(helloBytes.begin() + 4, helloBytes.begin() + 34)), false,
         "ended: a frame of 30 bytes refused at byte 22"},
        {"garbage bytes", concat(le32(6), {0x55, 0xDE, 0xAD, 0xBE, 0xEF, 0x00}), false,
         "ended: a frame of 6 bytes refused at byte 1: unknown frame type"},
        {"an over-long name", encodeFrame(longName), false, "units, more than 256"},
        {"a message before the hello", encodeDataFrame(kFirstPlayerId, 0, 0, parts), false,
         "ended: a frame of type 6 before its hello"},
        {"half a hello, then the end", std::vector<uint8_t>(helloBytes.begin(), helloBytes.begin() + 20), true,
         "ended: closed by the peer without a goodbye"},
        {"a message in another player's name", {}, false, "that the session's rules do not allow", true},
        {"a hello naming another application", encodeFrame(otherApplication), false,
         "refused at its hello: it names another application"},
        {"a frame broken off by a player", concat(le32(1000), {6, 1, 2, 3, 4}), false,
         "ended: 5 of a frame's 1000 bytes received, then nothing for 5 s", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRawConnection raw(loopbackIp(), hostAt);
        ASSERT_TRUE(raw.connected());
        std::vector<uint8_t> bytes = c.bytes;
        std::string who = from(raw);
        if (c.joinFirst) {
            const uint32_t id = raw.join(application);
            ASSERT_NE(id, 0u);
            if (bytes.empty())
                bytes = encodeDataFrame(id + 1000, 0, kDataGuaranteed, parts);
            who += " (player " + std::to_string(id) + ")";
        }
        raw.send(bytes);
        if (c.endSending)
            raw.endSending();
        EXPECT_TRUE(raw.readToEnd()) << "the host ends the connection";
        const std::string line = log.waitForLine(who + " ", c.logged);
        ASSERT_FALSE(line.empty()) << "no line with \"" << c.logged << "\"; the log:\n"
                                   << testing::PrintToString(log.lines());
        EXPECT_EQ(line.rfind("## ", 0), 0u) << line;
        EXPECT_NE(line.find(" ## DirectPlay8 # "), std::string::npos) << line;
    }

    // A player whose connection is lost (its process gone) is the game's to tell: no line.
    std::string lostFrom;
    uint32_t lostId = 0;
    {
        CRawConnection lost(loopbackIp(), hostAt);
        lostFrom = from(lost);
        lostId = lost.join(application);
        ASSERT_NE(lostId, 0u);
    }
    ASSERT_TRUE(host.waitFor(
        [&](const std::vector<Event>& events) {
            return std::any_of(events.begin(), events.end(),
                               [&](const Event& e) { return e.id == DPN_MSGID_DESTROY_PLAYER && e.player == lostId; });
        },
        milliseconds(10000)));
    EXPECT_EQ(log.lineWith(lostFrom), "");
}

// A player whose messages the host's handler holds (a game's queue full behind one of its messages
// that waits) and who then breaks off its connection: the host tells of its leave all the same, while
// the handler still holds its message, and no message of its comes after the leave.
TEST_F(HostUnderAttack, APlayerWhoLeavesWhileItsMessagesAreHeldIsSeenGone)
{
    CRawConnection raw(ipOf(127, 0, 0, 2), hostAt);
    const uint32_t id = raw.join(application);
    ASSERT_NE(id, 0u);
    host.hold(true);
    host.blocker.armed = true;
    const std::vector<uint8_t> payload = makePayload(kPlainStream, 1);
    const std::span<const uint8_t> parts[] = {payload};
    for (int i = 0; i < 400; ++i)
        raw.send(encodeDataFrame(id, 0, kDataGuaranteed, parts));
    ASSERT_TRUE(Tk3D::Testing::eventually([&] { return host.blocker.entered.load(); }));
    const auto start = Clock::now();
    raw.reset();
    const bool told = host.waitFor(
        [&](const std::vector<Event>& events) {
            return std::any_of(events.begin(), events.end(),
                               [&](const Event& e) { return e.id == DPN_MSGID_DESTROY_PLAYER && e.player == id; });
        },
        milliseconds(10000));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const bool stillHeld = !host.blocker.left;
    host.hold(false);
    ASSERT_TRUE(told) << "the leave waited for the held message";
    std::printf("the leave was told %.2f s after the reset\n", seconds);
    EXPECT_TRUE(stillHeld);
    // The held one was the first; what the player sent after it was dropped with its leave.
    ASSERT_TRUE(Tk3D::Testing::eventually([&] { return host.blocker.left.load(); }));
    size_t receivedAfterLeave = 0;
    bool left = false;
    for (const Event& e : host.events()) {
        left = left || (e.id == DPN_MSGID_DESTROY_PLAYER && e.player == id);
        receivedAfterLeave += left && e.id == DPN_MSGID_RECEIVE ? 1 : 0;
    }
    EXPECT_LE(receivedAfterLeave, 1u) << "only the message held when the player left may end after its leave";
}

// More lines than the log takes in a second: the ones left out are summed up in a line once that
// second has ended, though nothing happens after it.
TEST_F(HostUnderAttack, LinesLeftOutAreSummedUpWhenTheirSecondEnds)
{
    CErrorLogFile log;
    const std::string summary = "more lines of peers not listed";
    auto summaries = [&] {
        const std::vector<std::string> lines = log.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(summary) != std::string::npos; });
    };
    // A burst can end in a second whose lines all went in, its summary written while it lasted:
    // then again.
    bool summedUpAfterwards = false;
    for (int attempt = 0; attempt < 5 && !summedUpAfterwards; ++attempt) {
        SCOPED_TRACE(attempt);
        // Each from an address of its own, each ended at once for a frame of no length.
        std::vector<std::unique_ptr<CRawConnection>> raws;
        for (uint8_t i = 0; i < 4 * kMaxPeerLogLinesPerSecond; ++i) {
            raws.push_back(std::make_unique<CRawConnection>(ipOf(127, 0, 2, uint8_t(1 + i)), hostAt));
            ASSERT_TRUE(raws.back()->connected());
            raws.back()->send(le32(0));
        }
        for (const auto& raw : raws)
            EXPECT_TRUE(raw->readToEnd()) << "the host ends the connection";
        const auto before = summaries();
        const auto until = Clock::now() + milliseconds(3000);
        while (!(summedUpAfterwards = summaries() > before) && Clock::now() < until)
            std::this_thread::sleep_for(milliseconds(20));
    }
    EXPECT_TRUE(summedUpAfterwards) << testing::PrintToString(log.lines());
}

// A joiner that resets its connection while its hello waits in the line for a join (the system
// then knows no peer address for its socket): the line the host writes when it takes the hello
// names the address the connection was accepted from.
TEST_F(HostUnderAttack, AHelloTakenAfterItsConnectionWasResetIsNamedByTheAddressItCameFrom)
{
    CErrorLogFile log;
    // Four addresses, then the one that resets, join once and leave (a player lost leaves no
    // line): heard from, their hellos wait among the returning in that order, taken two at once
    // and then eight a second.
    std::vector<uint32_t> returning;
    for (uint8_t i = 101; i <= 104; ++i)
        returning.push_back(ipOf(127, 0, 17, i));
    const uint32_t resetIp = ipOf(127, 0, 17, 100);
    for (const uint32_t ip : {returning[0], returning[1], returning[2], returning[3], resetIp}) {
        uint32_t id = 0;
        {
            CRawConnection once(ip, hostAt);
            id = once.join(application);
        }
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(hostSeesDestroyed(id));
    }
    std::vector<std::unique_ptr<CRawConnection>> joined;
    const std::vector<uint32_t> ids = fillSession(joined, 17);
    ASSERT_EQ(std::count(ids.begin(), ids.end(), 0u), 0);
    HelloFrame hello;
    hello.application = wireApplication();
    const std::vector<uint8_t> helloBytes = encodeFrame(hello);
    std::vector<std::unique_ptr<CRawConnection>> ahead;
    for (const uint32_t ip : returning) {
        ahead.push_back(std::make_unique<CRawConnection>(ip, hostAt));
        ahead.back()->send(helloBytes);
    }
    CRawConnection resetting(resetIp, hostAt);
    ASSERT_TRUE(resetting.connected());
    resetting.send(helloBytes);
    const std::string resetFrom = from(resetting);
    // A newcomer's hello, sent after it, is taken first: once it is answered, the host has taken
    // the connection before it and read its hello, which waits for its turn.
    CRawConnection newcomer(ipOf(127, 0, 17, 200), hostAt);
    newcomer.send(helloBytes);
    EXPECT_EQ(newcomer.refusalBeforeEnd(), uint32_t(DPNERR_SESSIONFULL));
    resetting.reset();
    // Taken in its turn, it is refused for the full session with a line (or, when the log's lines
    // of that second are spent, counted by its address).
    const auto named = [&] { return log.lineWith(resetFrom + " ", "refused at its hello: the session is full"); };
    const auto summed = [&] {
        return log.lineWith(" more lines of peers not listed", " from " + ipDottedText(resetIp));
    };
    ASSERT_TRUE(Tk3D::Testing::eventually([&] {
        return !named().empty() || !summed().empty() || !log.lineWith(" 0.0.0.0:").empty();
    })) << testing::PrintToString(log.lines());
    EXPECT_EQ(log.lineWith(" 0.0.0.0:"), "") << testing::PrintToString(log.lines());
}

// Connections that send a whole hello and reset at once, over and over, 16 at a time from 16
// addresses (few enough that their hellos wait in the line and are taken): every line the host
// writes of them names the peer's address, also of those taken after they were reset, and what has
// no address (a connection reset before it was accepted) is summed up, at most one line a second.
TEST_F(HostUnderAttack, HellosResetAtOnceLeaveLinesNamingTheirAddressOrOneSumASecond)
{
    CErrorLogFile log;
    HelloFrame hello;
    hello.application = wireApplication();
    std::vector<uint32_t> addresses;
    for (uint8_t i = 1; i <= 16; ++i)
        addresses.push_back(ipOf(127, 0, 16, i));
    constexpr size_t kConnections = 3000;
    const auto start = Clock::now();
    {
        CConnectionFlood flood(addresses, hostAt, addresses.size(), {encodeFrame(hello), {}},
                               {.addressesInTurn = true, .resetWhenSent = true});
        ASSERT_TRUE(flood.waitFor([](const auto& n) { return n.sent >= kConnections; }, milliseconds(180000)))
            << flood.counts().sent;
    }
    // The host has dealt with them once a joiner that comes after them has joined.
    CRawConnection after(ipOf(127, 0, 16, 100), hostAt);
    EXPECT_NE(after.join(application), 0u);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::vector<std::string> lines = log.lines();
    const auto count = [&](const std::string& text) {
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    };
    const size_t named = count("Connection from 127.0.16.");
    const size_t unnamed = count(" DirectPlay8 # ") - named - count(" more lines of peers not listed");
    std::printf("%zu connections reset after their hello in %.1f s: %zu lines naming their address, %zu others\n",
                kConnections, seconds, named, unnamed);
    EXPECT_EQ(count("0.0.0.0"), 0u) << testing::PrintToString(lines);
    EXPECT_LE(unnamed, size_t(seconds) + 2) << "one line a second at most; the log:\n" << testing::PrintToString(lines);
}

// Lines of one address flooding the log, and amid them the one line of another: the line that
// sums up those left out names that other address with its one line, and the flooding address
// with its count.
TEST_F(HostUnderAttack, LinesLeftOutAreSummedUpByAddressSoThatALoneLineIsFound)
{
    CErrorLogFile log;
    constexpr uint8_t kFlood = 4 * kMaxPeerLogLinesPerSecond;
    const std::string summary = " more lines of peers not listed";
    // The lone line may go in by itself when its second has room: then again, from another address.
    bool summed = false;
    for (uint8_t attempt = 0; attempt < 5 && !summed; ++attempt) {
        SCOPED_TRACE(attempt);
        const uint32_t flooder = ipOf(127, 0, 15, uint8_t(11 + attempt));
        const uint32_t lone = ipOf(127, 0, 15, uint8_t(51 + attempt));
        // Lines left out just before (of an earlier test's peers, in the second this one began) would
        // be summed up with these, and those of other lone addresses named before this one.
        ASSERT_TRUE(Tk3D::Testing::eventually([] { return peerLinesLeftOut() == 0; }))
            << peerLinesLeftOut() << " lines from before are not summed up";
        // Each ended at once for a frame of no length (or, beyond what one address may hold, turned
        // away): a line each.
        std::vector<std::unique_ptr<CRawConnection>> raws;
        for (uint8_t i = 0; i < kFlood; ++i) {
            raws.push_back(std::make_unique<CRawConnection>(flooder, hostAt));
            raws.back()->send(le32(0));
        }
        CRawConnection alone(lone, hostAt);
        ASSERT_TRUE(alone.connected());
        alone.send(le32(0));
        EXPECT_TRUE(alone.readToEnd()) << "the host ends the connection";
        const std::string loneAddress = ipDottedText(lone);
        const std::string line = log.waitForLine(summary, " 1 from " + loneAddress, milliseconds(10000));
        if (!log.lineWith("Connection from " + loneAddress + ":").empty())
            continue; // it went in by itself
        summed = true;
        EXPECT_FALSE(line.empty()) << "the lone line is not named; the log:\n" << testing::PrintToString(log.lines());
        EXPECT_NE(line.find(" from " + ipDottedText(flooder)), std::string::npos) << line;
    }
    EXPECT_TRUE(summed) << "the lone line went in by itself every time";
}

// A host that answers a joiner's hello with garbage: the attempt ends at once with an error and a
// line in the joiner's log, and the same peer then joins a real host.
TEST_F(HostUnderAttack, AJoinerWhoseHostAnswersGarbageHearsAtOnceAndThenJoinsAnother)
{
    CErrorLogFile log;
    CSocket fake = openBound(SOCK_STREAM, Endpoint{loopbackIp(), 0});
    ASSERT_TRUE(fake.valid());
    ASSERT_EQ(listen(fake.get(), 4), 0);
    const Endpoint fakeAt = localEndpoint(fake.get());
    std::thread answer([&] {
        if (!readableWithin(fake, milliseconds(10000)))
            return;
        CSocket s(::accept(fake.get(), nullptr, nullptr));
        const std::vector<uint8_t> garbage = concat(le32(5), {0x77, 1, 2, 3, 4});
        ::send(s.get(), reinterpret_cast<const char*>(garbage.data()), int(garbage.size()), 0);
        char sink[256];
        u_long blocking = 0;
        ioctlsocket(s.get(), FIONBIO, &blocking);
        while (recv(s.get(), sink, sizeof sink, 0) > 0) {
        }
    });

    CProbe joiner;
    Found fakeSession;
    fakeSession.sender = tcpAddress(fakeAt);
    EXPECT_EQ(joiner.connect(application, fakeSession, 0), DPNERR_NOCONNECTION);
    answer.join();
    EXPECT_FALSE(log.waitForLine("Connection to the host " + endpointOf(fakeAt) +
                                 " ended: a frame of 5 bytes refused at byte 1: unknown frame type")
                     .empty())
        << testing::PrintToString(log.lines());

    Found session;
    ASSERT_TRUE(findSession(joiner, application, tcpAddress(hostAt).get(), session));
    EXPECT_EQ(joiner.connect(application, session, 0), S_OK);
}

// Every hello the host refuses leaves a line naming the joiner's address and why: a session that
// is full, a handler that takes no players now (a game whose match has begun), a session of this
// host that is gone. The joiner reads the refusal's reason.
TEST_F(HostUnderAttack, EveryHelloRefusedLeavesALineWithTheJoinersAddress)
{
    CErrorLogFile log;
    HelloFrame hello;
    hello.application = wireApplication();
    HelloFrame oldSession = hello;
    oldSession.instance.fill(0x5A);
    std::vector<std::unique_ptr<CRawConnection>> joined;
    const std::vector<uint32_t> ids = fillSession(joined, 4);
    ASSERT_EQ(std::count(ids.begin(), ids.end(), 0u), 0);
    struct Case {
        const char* name;
        HelloFrame hello;
        bool refusing; // the host's handler refuses connections (a place is free for them)
        HRESULT result;
        std::string logged;
    };
    const Case cases[] = {
        {"a full session", hello, false, DPNERR_SESSIONFULL, "refused at its hello: the session is full (4 players)"},
        {"a handler that takes no players", hello, true, DPNERR_HOSTREJECTEDCONNECTION,
         "refused at its hello: the host takes no players now"},
        {"a session that is gone", oldSession, false, DPNERR_INVALIDINSTANCE,
         "refused at its hello: it names another session of this host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refusing) {
            joined.back()->reset();
            ASSERT_TRUE(hostSeesDestroyed(ids.back()));
        }
        host.refuseConnections = c.refusing;
        CRawConnection raw(ipOf(127, 0, 4, 10), hostAt);
        ASSERT_TRUE(raw.connected());
        raw.send(encodeFrame(c.hello));
        EXPECT_EQ(raw.refusalBeforeEnd(), uint32_t(c.result));
        EXPECT_FALSE(log.waitForLine(from(raw) + " ", c.logged).empty()) << testing::PrintToString(log.lines());
    }
}

// The host puts out a player who joined (DestroyPeer): a line names its address, its place is free
// at once, and it is told why its session ended: a raw joiner reads the refusal of a joined
// player, this layer's joiner reports the session's end as the host's doing; then the connection
// is closed and the host's handler hears that it destroyed the player.
TEST_F(HostUnderAttack, APlayerPutOutByTheHostIsToldWhyAndItsPlaceIsFreeAtOnce)
{
    CErrorLogFile log;
    std::vector<std::unique_ptr<CRawConnection>> joined;
    const std::vector<uint32_t> ids = fillSession(joined, 5);
    ASSERT_EQ(std::count(ids.begin(), ids.end(), 0u), 0);
    const char why[] = "testing";
    ASSERT_EQ(host.peer()->DestroyPeer(ids[0], why, sizeof why, 0), S_OK);
    EXPECT_FALSE(log.waitForLine(from(*joined[0]) + " (player " + std::to_string(ids[0]) + ") ended: ",
                                 "put out by the host: testing")
                     .empty())
        << testing::PrintToString(log.lines());
    CProbe joiner;
    Found session;
    ASSERT_TRUE(findSession(joiner, application, tcpAddress(hostAt).get(), session));
    session.sender = tcpAddress(hostAt);
    EXPECT_EQ(joiner.connect(application, session, 0), S_OK) << "the put-out player's place was not free";
    EXPECT_EQ(joined[0]->refusalBeforeEnd(), uint32_t(DPNERR_HOSTTERMINATEDSESSION));
    EXPECT_TRUE(hostSeesDestroyed(ids[0], DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER));

    // This layer's joiner put out: its session ends with the host's reason, and its log says so.
    DPNID joinerId = 0;
    for (const Event& e : joiner.events())
        if (e.id == DPN_MSGID_CONNECT_COMPLETE && e.result == S_OK)
            joinerId = e.player;
    ASSERT_NE(joinerId, 0u);
    const auto start = Clock::now();
    ASSERT_EQ(host.peer()->DestroyPeer(joinerId, why, sizeof why, 0), S_OK);
    ASSERT_TRUE(joiner.waitForEvent(DPN_MSGID_TERMINATE_SESSION, milliseconds(10000)));
    std::printf("the put-out joiner was told %.3f s after DestroyPeer\n",
                std::chrono::duration<double>(Clock::now() - start).count());
    for (const Event& e : joiner.events()) {
        if (e.id == DPN_MSGID_TERMINATE_SESSION) {
            EXPECT_EQ(e.result, DPNERR_HOSTTERMINATEDSESSION);
        }
    }
    EXPECT_FALSE(
        log.waitForLine("Connection to the host ", "ended: the host put this player out of its session").empty());
}

// A stranger whose machine joins again as soon as it is put out, over and over, in a full session:
// once the host has put it out (DestroyPeer, the game's "Remove"), each of its hellos is refused
// at once with a line naming its address, it never takes a place again, and a real copy from
// another address takes the place it left.
TEST_F(HostUnderAttack, AStrangerPutOutJoinsNoMoreAndARealCopyTakesItsPlace)
{
    CErrorLogFile log;
    const uint32_t strangerIp = ipOf(127, 0, 9, 1);
    std::vector<std::unique_ptr<CRawConnection>> joined;
    std::vector<uint32_t> ids;
    for (uint8_t i = 1; i <= 2; ++i) {
        joined.push_back(std::make_unique<CRawConnection>(ipOf(127, 0, 10, i), hostAt));
        ids.push_back(joined.back()->join(application));
        ASSERT_NE(ids.back(), 0u);
    }
    // The stranger joins, and whenever its connection ends joins again at once.
    std::atomic<bool> stop{false};
    std::atomic<int> seated{0}, refused{0};
    std::atomic<uint32_t> strangerId{0}, lastRefusal{0};
    std::jthread stranger([&] {
        while (!stop) {
            CRawConnection raw(strangerIp, hostAt);
            if (const uint32_t id = raw.join(application)) {
                strangerId = id;
                ++seated;
                raw.readToEnd();
            } else {
                lastRefusal = raw.refusal();
                ++refused;
            }
        }
    });
    struct StopAtEnd {
        std::atomic<bool>& stop;
        ~StopAtEnd() { stop = true; }
    } stopAtEnd{stop}; // declared after the thread: set before the thread is joined
    const auto stopStranger = [&] {
        stop = true;
        stranger.join();
    };
    ASSERT_TRUE(Tk3D::Testing::eventually([&] { return seated == 1; }));
    // A real copy from another address finds the session full.
    CProbe real;
    Found session;
    session.sender = tcpAddress(hostAt);
    session.device = tcpAddress(Endpoint{ipOf(127, 0, 11, 1), 0});
    EXPECT_EQ(real.connect(application, session, 0), DPNERR_SESSIONFULL);

    // "Remove": the stranger is put out and knocks again at once.
    const char why[] = "the host removed its last player from the match";
    ASSERT_EQ(host.peer()->DestroyPeer(strangerId, why, sizeof why, 0), S_OK);
    EXPECT_TRUE(Tk3D::Testing::eventually([&] { return seated + refused >= 2; }));
    EXPECT_EQ(seated, 1) << "the stranger came straight back";
    // Refused with a code of its own, by which a joining game tells its player why.
    EXPECT_EQ(lastRefusal, uint32_t(DPNERR_NOTALLOWED));
    EXPECT_FALSE(log.waitForLine("Connection from 127.0.9.1:",
                                 " refused at its hello: the host put a player of its address out of this session")
                     .empty())
        << testing::PrintToString(log.lines());
    // So is another copy on that computer, never put out itself: this layer's joiner reads it.
    CProbe sameComputer;
    Found fromThere = session;
    fromThere.device = tcpAddress(Endpoint{strangerIp, 0});
    EXPECT_EQ(sameComputer.connect(application, fromThere, 0), DPNERR_NOTALLOWED);

    // The real copy takes the place while the stranger goes on knocking, refused each time.
    EXPECT_EQ(real.connect(application, session, 0), S_OK) << "the put-out stranger's place went to someone else";
    const int refusedBefore = refused;
    EXPECT_TRUE(Tk3D::Testing::eventually([&] { return refused >= refusedBefore + 8; }));
    stopStranger();
    EXPECT_EQ(seated, 1);
    std::printf("the put-out stranger was refused %d times, seated again %d times\n", refused.load(),
                seated.load() - 1);
    // Other machines join as before once a place is free.
    joined[0]->reset();
    ASSERT_TRUE(hostSeesDestroyed(ids[0]));
    CRawConnection other(ipOf(127, 0, 10, 3), hostAt);
    EXPECT_NE(other.join(application), 0u);
}

// Half-sent frames from one address or several, each connection opened again as the host ends it:
// a real joiner from another address still joins, every one of the flood's first connections is
// ended (a megabyte announced at once, a hello's length after the time a hello may take), and the
// threads and the memory of the connections that have not joined stay bounded.
TEST_F(HostUnderAttack, FloodsOfHalfSentFramesNeitherLockOutAJoinerNorGrowTheHost)
{
    CErrorLogFile log;
    constexpr size_t kFlood = 90;
    std::vector<uint32_t> six;
    for (uint8_t i = 2; i < 8; ++i)
        six.push_back(ipOf(127, 0, 0, i));
    struct Case {
        const char* name;
        std::vector<uint32_t> from;
        uint32_t announced;
    };
    const Case cases[] = {
        {"a megabyte announced, from one address", {ipOf(127, 0, 0, 2)}, kMaxStreamFrameBytes},
        {"a megabyte announced, from six addresses", six, kMaxStreamFrameBytes},
        {"a hello's length announced, from one address", {ipOf(127, 0, 0, 2)}, kMaxHelloFrameBytes},
        {"a hello's length announced, from six addresses", six, kMaxHelloFrameBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t threadsBefore = threadsOfThisProcess();
        const size_t memoryBefore = memoryOfThisProcess();
        CConnectionFlood flood(c.from, hostAt, kFlood, halfFrame(c.announced), {.watchCost = true});
        ASSERT_TRUE(flood.waitFor([](const auto& n) { return n.sent >= kFlood; }, milliseconds(30000)))
            << "the flood's connections were not all taken: " << flood.counts().sent;

        CProbe joiner;
        Found session;
        EXPECT_TRUE(findSession(joiner, application, tcpAddress(hostAt).get(), session)) << "the search is answered";
        session.sender = tcpAddress(hostAt);
        EXPECT_EQ(joiner.connect(application, session, 0, milliseconds(30000)), S_OK);

        EXPECT_TRUE(flood.waitFor([](const auto& n) { return n.firstEnded >= kFlood; }, milliseconds(60000)))
            << flood.counts().firstEnded << " of the first " << kFlood << " ended";
        expectBoundedCost(c.name, flood.counts(), threadsBefore, memoryBefore);
        EXPECT_TRUE(std::any_of(c.from.begin(), c.from.end(), [&](uint32_t ip) {
            return !log.lineWith("Connection from " + endpointOf(Endpoint{ip, 0}).substr(0, 10)).empty();
        })) << "the flood's connections are in the log";
    }
}

// Slow hellos (one byte a second), half-sent frames and garbage from one address, from sixteen and
// from sixty-four, each connection opened again as the host ends it: a real joiner from another
// address joins while the flood runs, and the threads and the memory stay bounded.
TEST_F(HostUnderAttack, AJoinerJoinsWhileSlowOrBrokenHellosFloodFromManyAddresses)
{
    CErrorLogFile log;
    HelloFrame hello;
    hello.application = wireApplication();
    const std::vector<uint8_t> helloBytes = encodeFrame(hello);
    // A hello's length and as many bytes of an unknown frame type, sent at once.
    const std::vector<uint8_t> garbage = concat(le32(uint32_t(helloBytes.size() - kStreamLengthBytes)),
                                                std::vector<uint8_t>(helloBytes.size() - kStreamLengthBytes, 0x77));
    auto addresses = [](size_t n) {
        std::vector<uint32_t> ips;
        for (size_t i = 1; i <= n; ++i)
            ips.push_back(ipOf(127, 0, 3, uint8_t(i)));
        return ips;
    };
    // One connection from each address, sixteen from a single one.
    struct Case {
        const char* name;
        size_t addresses;
        FloodBytes bytes;
    };
    const Case cases[] = {
        {"slow hellos from one address", 1, {{}, helloBytes}},
        {"slow hellos from 16 addresses", 16, {{}, helloBytes}},
        {"slow hellos from 64 addresses", 64, {{}, helloBytes}},
        {"half-sent frames from 16 addresses", 16, halfFrame(kMaxHelloFrameBytes)},
        {"half-sent frames from 64 addresses", 64, halfFrame(kMaxHelloFrameBytes)},
        {"garbage from 64 addresses", 64, {garbage, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t threadsBefore = threadsOfThisProcess();
        const size_t memoryBefore = memoryOfThisProcess();
        const size_t connections = std::max<size_t>(c.addresses, 16);
        CConnectionFlood flood(addresses(c.addresses), hostAt, connections, c.bytes, {.watchCost = true});
        ASSERT_TRUE(flood.waitFor([&](const auto& n) { return n.sent >= connections; }, milliseconds(30000)))
            << "the flood's connections were not all taken: " << flood.counts().sent;

        CProbe joiner;
        Found session;
        EXPECT_TRUE(findSession(joiner, application, tcpAddress(hostAt).get(), session)) << "the search is answered";
        session.sender = tcpAddress(hostAt);
        const auto start = Clock::now();
        const HRESULT joined = joiner.connect(application, session, 0, milliseconds(20000));
        const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        EXPECT_EQ(joined, S_OK) << "the log:\n" << testing::PrintToString(log.lines());
        std::printf("%s: joined in %lld ms while %zu of the flood's connections were ended\n", c.name,
                    static_cast<long long>(took.count()), flood.counts().ended);
        expectBoundedCost(c.name, flood.counts(), threadsBefore, memoryBefore);
    }
}

// Players who join properly and leave again at once, over and over, from 64 addresses: the host
// takes a few joins a second however fast they come, a copy that joins for the first time joins
// beside them, and the threads and the memory stay bounded.
TEST_F(HostUnderAttack, JoinsAndLeavesFromManyAddressesAreTakenAFewASecondAndANewcomerJoins)
{
    CProbe lobby;
    const Endpoint lobbyAt = hostLobby(lobby);
    ASSERT_NE(lobbyAt.port, 0);
    const size_t threadsBefore = threadsOfThisProcess();
    const size_t memoryBefore = memoryOfThisProcess();
    std::vector<uint32_t> addresses;
    for (uint8_t i = 1; i <= 64; ++i)
        addresses.push_back(ipOf(127, 0, 7, i));
    CConnectionFlood flood(addresses, lobbyAt, addresses.size(), {playerHello(), {}}, {.leaveWhenWelcomed = true});
    size_t peakThreads = 0, peakMemory = 0;
    auto look = [&] {
        peakThreads = std::max(peakThreads, threadsOfThisProcess());
        peakMemory = std::max(peakMemory, memoryOfThisProcess());
    };
    // Every address has joined once: from now on they join again.
    ASSERT_TRUE(flood.waitFor([&](const auto& n) { return n.welcomed >= addresses.size(); }, milliseconds(60000)))
        << flood.counts().welcomed;
    look();

    // However fast the flood asks, a few joins a second: those of whole one-second windows.
    const auto start = Clock::now();
    const size_t before = flood.counts().welcomed;
    constexpr size_t kCounted = 3 * kMaxJoinsPerSecond;
    ASSERT_TRUE(flood.waitFor([&](const auto& n) { return n.welcomed >= before + kCounted; }, milliseconds(60000)));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    look();
    EXPECT_LE(kCounted, kMaxJoinsPerSecond * (size_t(seconds) + 2)) << kCounted << " joins in " << seconds << " s";

    // A copy that joins for the first time finds a join at once.
    CProbe newcomer;
    Found session;
    session.sender = tcpAddress(lobbyAt);
    const auto knocked = Clock::now();
    EXPECT_EQ(newcomer.connect(application, session, 0), S_OK);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - knocked);
    look();
    std::printf("%zu joins of the flood in %.1f s; a newcomer joined in %lld ms; threads %zu before, %zu at most, "
                "memory %zu KiB before, %zu KiB at most\n",
                kCounted, seconds, static_cast<long long>(took.count()), threadsBefore, peakThreads,
                memoryBefore / 1024, peakMemory / 1024);
    // Two threads for each connection being joined, closing after it made room, or joined (the
    // flood's players leave at once, but the host may hold any of the lobby's places for a while),
    // the newcomer's four and the flood's one.
    const size_t threadLimit = 2 * (kMaxJoiningConnections + kMaxJoiningEnding + kLobbyMostPlayers) + 5;
    EXPECT_LE(peakThreads, threadsBefore + threadLimit);
    EXPECT_LE(peakMemory, memoryBefore + (threadLimit + 16) * 1024 * 1024);
}

// Players who join and leave again at once, 256 hellos in flight, each connection from the next of
// a thousand addresses: once the flood has been through its addresses, a copy that joins for the
// first time joins at each of its tries (the flood's hellos, all heard from before, wait behind
// it), and the host's threads stay bounded. (The join line's own test plays 10,000 addresses.)
TEST_F(HostUnderAttack, ACopyJoiningForTheFirstTimeJoinsAmidJoinsAndLeavesFromAThousandAddresses)
{
    CProbe lobby;
    const Endpoint lobbyAt = hostLobby(lobby);
    ASSERT_NE(lobbyAt.port, 0);
    constexpr size_t kInFlight = 256;
    constexpr int kTries = 3;
    struct Case {
        const char* name;
        uint32_t addresses;
        uint8_t network; // the first byte after 127 of the flood's addresses
    };
    const Case cases[] = {{"1,000 addresses", 1000, 40}};
    uint8_t copyAddress = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> addresses;
        for (uint32_t i = 0; i < c.addresses; ++i)
            addresses.push_back(
                ipOf(127, uint8_t(c.network + i / 62500), uint8_t(1 + i / 250 % 250), uint8_t(1 + i % 250)));
        const size_t threadsBefore = threadsOfThisProcess();
        size_t peakThreads = threadsBefore;
        const auto floodStart = Clock::now();
        CConnectionFlood flood(addresses, lobbyAt, kInFlight, {playerHello(), {}},
                               {.leaveWhenWelcomed = true, .addressesInTurn = true});
        ASSERT_TRUE(
            flood.waitFor([&](const auto& n) { return n.sent >= c.addresses && n.welcomed > 0; }, milliseconds(180000)))
            << "the flood did not go through its addresses: " << flood.counts().sent;
        std::printf("%s: the flood went through them in %.1f s\n", c.name,
                    std::chrono::duration<double>(Clock::now() - floodStart).count());
        int joins = 0;
        for (int attempt = 0; attempt < kTries; ++attempt) {
            CProbe copy;
            Found session;
            session.sender = tcpAddress(lobbyAt);
            session.device = tcpAddress(Endpoint{ipOf(127, 0, 12, ++copyAddress), 0});
            const CConnectionFlood::Counts before = flood.counts();
            const auto start = Clock::now();
            const HRESULT result = copy.connect(application, session, 0, milliseconds(20000));
            const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
            const CConnectionFlood::Counts after = flood.counts();
            peakThreads = std::max(peakThreads, threadsOfThisProcess());
            EXPECT_EQ(result, S_OK) << attempt;
            joins += result == S_OK ? 1 : 0;
            std::printf("%s, try %d: %s in %lld ms (the flood meanwhile: %zu joins, %zu refusals, %zu ended)\n", c.name,
                        attempt, result == S_OK ? "joined" : "not joined", static_cast<long long>(took.count()),
                        after.welcomed - before.welcomed, after.refused - before.refused, after.ended - before.ended);
            copy.close();
        }
        const CConnectionFlood::Counts n = flood.counts();
        const double seconds = std::chrono::duration<double>(Clock::now() - floodStart).count();
        std::printf("%s: the copy joined %d of %d times; the flood's %zu joins and %zu refusals in %.1f s; threads %zu "
                    "before, %zu at most\n",
                    c.name, joins, kTries, n.welcomed, n.refused, seconds, threadsBefore, peakThreads);
        // Two threads for each connection being joined, closing after it made room, or joined (the
        // flood's players leave at once, but the host may hold any of the lobby's places for a
        // while), the copy's four and the flood's one.
        const size_t threadLimit = 2 * (kMaxJoiningConnections + kMaxJoiningEnding + kLobbyMostPlayers) + 5;
        EXPECT_LE(peakThreads, threadsBefore + threadLimit);
    }
}

// Players who join and leave again at once from 64 addresses, 256 hellos in flight, each
// connection from the next address: they keep the returning line full. A copy that joined once
// before the flood and left is neither shut out by the full line nor made to wait behind its
// hellos: it joins at each of its tries, each once every one of the flood's addresses has had
// its turn since the copy's last join (a copy that tries again at once waits a round of them).
TEST_F(HostUnderAttack, ACopyThatJoinedBeforeJoinsAgainInItsTurnAmidJoinsAndLeavesFromSixtyFourAddresses)
{
    CErrorLogFile log;
    CProbe lobby;
    const Endpoint lobbyAt = hostLobby(lobby);
    ASSERT_NE(lobbyAt.port, 0);
    constexpr size_t kInFlight = 256;
    constexpr uint32_t kAddresses = 64;
    constexpr int kTries = 3;
    const Endpoint copyAt{ipOf(127, 0, 13, 1), 0};
    auto tryToJoin = [&](milliseconds& took) {
        CProbe copy;
        Found session;
        session.sender = tcpAddress(lobbyAt);
        session.device = tcpAddress(copyAt);
        const auto start = Clock::now();
        const HRESULT result = copy.connect(application, session, 0, milliseconds(20000));
        took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        copy.close();
        return result;
    };
    milliseconds took{};
    ASSERT_EQ(tryToJoin(took), S_OK) << "the copy's first join, before the flood";

    std::vector<uint32_t> addresses;
    for (uint32_t i = 1; i <= kAddresses; ++i)
        addresses.push_back(ipOf(127, 0, 14, uint8_t(i)));
    const auto floodStart = Clock::now();
    CConnectionFlood flood(addresses, lobbyAt, kInFlight, {playerHello(), {}},
                           {.leaveWhenWelcomed = true, .addressesInTurn = true});
    // The returning line is full: a hello of the flood found no place in it.
    const std::string full = " refused at its hello: " + std::to_string(kReturningLinePlaces) +
                             " hellos of addresses heard from before wait for a join";
    ASSERT_FALSE(log.waitForLine("Connection from 127.0.14.", full, milliseconds(120000)).empty())
        << testing::PrintToString(log.lines());
    std::printf("the flood filled the returning line in %.1f s\n",
                std::chrono::duration<double>(Clock::now() - floodStart).count());
    size_t joinsAtLastJoin = 0;
    int joins = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        // Every address of the flood has had its turn since the copy's last join (twice the
        // addresses' joins: one that had no hello waiting at its turn has it later).
        ASSERT_TRUE(flood.waitFor([&](const auto& n) { return n.welcomed >= joinsAtLastJoin + 2 * kAddresses; },
                                  milliseconds(120000)))
            << flood.counts().welcomed;
        const CConnectionFlood::Counts before = flood.counts();
        const HRESULT result = tryToJoin(took);
        const CConnectionFlood::Counts after = flood.counts();
        joinsAtLastJoin = after.welcomed;
        EXPECT_EQ(result, S_OK) << attempt << "; the log:\n" << testing::PrintToString(log.lines());
        joins += result == S_OK ? 1 : 0;
        std::printf("try %d: %s in %lld ms (the flood meanwhile: %zu joins, %zu refusals)\n", attempt,
                    result == S_OK ? "joined" : "not joined", static_cast<long long>(took.count()),
                    after.welcomed - before.welcomed, after.refused - before.refused);
    }
    const CConnectionFlood::Counts n = flood.counts();
    std::printf("the copy joined %d of %d times; the flood's %zu joins and %zu refusals in %.1f s\n", joins, kTries,
                n.welcomed, n.refused, std::chrono::duration<double>(Clock::now() - floodStart).count());
}

// Search queries forged in the name of a victim, and of many addresses: the host answers a few of
// them a second and no more, while a real asker beside them is answered at once.
TEST_F(HostUnderAttack, ForgedSearchQueriesAreAnsweredOnlyWithinTheLimits)
{
    const CForger forger;
    if (!forger.valid())
        GTEST_SKIP() << "forging needs raw sockets, which need administrator rights";
    CErrorLogFile log;
    auto query = [&](uint32_t id) { return encodeDatagram(EnumQuery{id, wireApplication(), {}}); };
    // The forged senders' replies all arrive here: a socket bound to every address of the
    // loopback network on one port.
    CSocket sink = openBound(SOCK_DGRAM, Endpoint{0, 0});
    const uint16_t sinkPort = localEndpoint(sink.get()).port;
    auto replies = [&] {
        size_t n = 0;
        char buffer[2048];
        while (recv(sink.get(), buffer, sizeof buffer, 0) > 0)
            ++n;
        return n;
    };
    // A real asker asks until the reply to `id` arrives; the host answers in order, so every query
    // sent before has been answered or dropped by then.
    CSocket asker = openBound(SOCK_DGRAM, Endpoint{0, 0});
    auto answered = [&](uint32_t id) {
        const sockaddr_in to = toSockaddr(hostAt);
        const std::vector<uint8_t> q = query(id);
        char buffer[2048];
        for (int attempt = 0; attempt < 25; ++attempt) {
            sendto(asker.get(), reinterpret_cast<const char*>(q.data()), int(q.size()), 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
            if (!readableWithin(asker, milliseconds(400)))
                continue;
            const int n = recv(asker.get(), buffer, sizeof buffer, 0);
            const auto d = n > 0 ? decodeDatagram(
                                       std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(buffer), size_t(n)))
                                 : std::nullopt;
            if (d && std::holds_alternative<EnumReply>(*d) && std::get<EnumReply>(*d).queryId == id)
                return attempt == 0 ? 1 : 2; // 1: at the first asking
        }
        return 0;
    };
    // The one-second windows of the host's limits that the time since `start` can touch.
    auto windowsSince = [](Clock::time_point start) {
        return size_t(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count()) + 2;
    };

    // One victim.
    auto start = Clock::now();
    for (uint32_t i = 0; i < 200; ++i)
        forger.send(Endpoint{ipOf(127, 0, 0, 3), sinkPort}, hostAt, query(i));
    EXPECT_EQ(answered(0xA5), 1) << "a real asker beside the flood is answered at its first asking";
    const size_t toVictim = replies();
    size_t windows = windowsSince(start);
    std::printf("one address: %zu replies to 200 queries within %zu seconds\n", toVictim, windows);
    EXPECT_GE(toVictim, 1u);
    EXPECT_LE(toVictim, kMaxRepliesPerAddress * windows);
    // The log tells of it (asked again while another second's lines could have taken the places).
    const std::string victimLine = "Search queries from 127.0.0.3:" + std::to_string(sinkPort) +
                                   " left unanswered in one second";
    for (int attempt = 0; attempt < 20 && log.lineWith(victimLine).empty(); ++attempt) {
        for (uint32_t i = 0; i <= kMaxRepliesPerAddress; ++i)
            forger.send(Endpoint{ipOf(127, 0, 0, 3), sinkPort}, hostAt, query(i));
        log.waitForLine(victimLine, "", milliseconds(500));
    }
    // The line gives the rule that refused the victim's first unanswered query of that second,
    // which depends on where the seconds fell: its own limit, within a second; or a fair share
    // among the addresses that asked in that second (the victim, and the real asker when it asked
    // then), when its queries ran on into a second that its earlier replies had left it no share
    // of. Two addresses' replies stay far below the limit of all.
    const std::string told = log.lineWith(victimLine);
    const std::string reasons[] = {"more than " + std::to_string(kMaxRepliesPerAddress) + " from its address",
                                   "more than a fair share among 1 addresses",
                                   "more than a fair share among 2 addresses"};
    EXPECT_TRUE(std::any_of(std::begin(reasons), std::end(reasons), [&](const std::string& reason) {
        return told.find(": " + reason + " (") != std::string::npos;
    })) << testing::PrintToString(log.lines());
    replies();

    // Sixty-four addresses, each within its own limit.
    start = Clock::now();
    for (uint8_t i = 1; i <= 64; ++i)
        for (uint32_t q = 0; q < kMaxRepliesPerAddress; ++q)
            forger.send(Endpoint{ipOf(127, 0, 1, i), sinkPort}, hostAt, query(q));
    EXPECT_NE(answered(0x6D), 0);
    const size_t toMany = replies();
    windows = windowsSince(start);
    std::printf("64 addresses: %zu replies to %zu queries within %zu seconds\n", toMany,
                size_t(64 * kMaxRepliesPerAddress), windows);
    EXPECT_GE(toMany, 1u);
    EXPECT_LE(toMany, kMaxRepliesPerSecond * windows);
    // Their refusals are summed up in a line naming the first of them (a fair share each, or the total).
    const std::string totalLine = "Search queries left unanswered in one second: more than ";
    for (int attempt = 0; attempt < 20 && log.lineWith(totalLine, " 127.0.1.").empty(); ++attempt) {
        for (uint8_t i = 1; i <= 64; ++i)
            forger.send(Endpoint{ipOf(127, 0, 1, i), sinkPort}, hostAt, query(0));
        log.waitForLine(totalLine, " 127.0.1.", milliseconds(500));
    }
    EXPECT_FALSE(log.lineWith(totalLine, " 127.0.1.").empty()) << testing::PrintToString(log.lines());

    // A searching copy finds the session.
    CProbe joiner;
    Found session;
    EXPECT_TRUE(findSession(joiner, application, tcpAddress(hostAt).get(), session));
}

// Sixty-four forged addresses ask twenty times a second each, more than the host answers in all:
// a real searching copy still finds the session in each round of its search, the replies to the
// forged addresses stay within the limits, and each second of it leaves at most one line.
TEST_F(HostUnderAttack, ASearchingCopyFindsTheSessionWhileForgedQueriesFloodFromManyAddresses)
{
    const CForger forger;
    if (!forger.valid())
        GTEST_SKIP() << "forging needs raw sockets, which need administrator rights";
    CErrorLogFile log;
    const std::vector<uint8_t> query = encodeDatagram(EnumQuery{7, wireApplication(), {}});
    CSocket sink = openBound(SOCK_DGRAM, Endpoint{0, 0});
    const uint16_t sinkPort = localEndpoint(sink.get()).port;
    std::atomic<size_t> reflected{0};
    std::atomic<bool> stop{false};
    const auto floodStart = Clock::now();
    std::thread flood([&] {
        char buffer[2048];
        while (!stop) {
            for (uint8_t i = 1; i <= 64; ++i)
                forger.send(Endpoint{ipOf(127, 0, 4, i), sinkPort}, hostAt, query);
            while (recv(sink.get(), buffer, sizeof buffer, 0) > 0)
                ++reflected;
            std::this_thread::sleep_for(milliseconds(50));
        }
    });
    auto summaries = [&] {
        const std::vector<std::string> lines = log.lines();
        return size_t(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("Search queries") != std::string::npos;
        }));
    };
    // The flood is refused, so it is in force.
    EXPECT_FALSE(log.waitForLine("Search queries left unanswered in one second", "", milliseconds(10000)).empty());

    // A copy's searches with the game's counts: three queries half a second apart, then a second
    // and a half for late replies.
    const ComPtr<IDirectPlay8Address> address = tcpAddress(hostAt);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        CProbe copy;
        const auto start = Clock::now();
        const DPNHANDLE search = copy.search(application, address.get());
        ASSERT_NE(search, 0u);
        const bool found = copy.waitFor(
            [&](const std::vector<Event>& events) {
                return std::any_of(events.begin(), events.end(), [&](const Event& e) {
                    return (e.id == DPN_MSGID_ENUM_HOSTS_RESPONSE) ||
                           (e.id == DPN_MSGID_ASYNC_OP_COMPLETE && e.handle == search);
                });
            },
            milliseconds(10000));
        const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        const std::vector<Found> sessions = copy.found();
        EXPECT_TRUE(found && !sessions.empty()) << "the session is listed in the search's round";
        std::printf("round %d: the session %s after %lld ms\n", round, sessions.empty() ? "not found" : "found",
                    static_cast<long long>(took.count()));
        copy.waitForEvent(DPN_MSGID_ASYNC_OP_COMPLETE, milliseconds(10000));
    }
    stop = true;
    flood.join();
    const size_t seconds = size_t(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - floodStart).count()) +
                           2;
    const size_t lines = summaries();
    std::printf("%zu replies to the forged addresses and %zu lines in %zu seconds\n", reflected.load(), lines, seconds);
    EXPECT_LE(reflected.load(), kMaxRepliesPerSecond * seconds) << "the replies stay within the total";
    EXPECT_LE(lines, seconds) << "one line a second at most";
}

} // namespace
} // namespace Tk3D::Net::Testing
