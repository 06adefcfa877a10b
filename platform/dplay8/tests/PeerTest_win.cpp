// The peer layer between two processes on 127.0.0.1: this test program and the partner process
// that peer-test.sh starts beside it (tests/Partner_win.cpp), which hosts sessions when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "engine/bytes/ByteWriter.h"
#include "platform/dplay8/Address_win.h"
#include "platform/dplay8/DirectPlay8_win.h"
#include "platform/dplay8/PeerLog_win.h"
#include "platform/dplay8/Wire.h"
#include "platform/dplay8/tests/Probe_win.h"
#include "tests/support/Eventually.h"

namespace Tk3D::Net::Testing {
namespace {

using Clock = std::chrono::steady_clock;
using Tk3D::Testing::eventually;
using Tk3D::Testing::kHungWaitLimit;
// The partner process gives these contexts to its own player and to the first joiner. The joining
// test looks for them in the partner's "C" events, so they have to equal the numbers used on that
// side.
constexpr uintptr_t kPartnerHostContext = 0x4854;
constexpr uintptr_t kFirstJoinerContext = 0x5000;

// The control connection to the partner process.
class CPartner {
public:
    // The connection is made on the first call, which comes from the fixture's SetUp, and the
    // later tests share it.
    static CPartner& instance()
    {
        static CPartner partner;
        return partner;
    }
    bool available() const { return m_control.valid(); }

    // One line goes out and one comes back, and the reply is matched to its question by order
    // alone. No lock guards the pair, so two threads asking at once could take each other's
    // answers; the tests below ask from the test's own thread. A failed exchange is recorded as a
    // test failure and whatever was read is still returned, so the caller goes on.
    std::string ask(const std::string& line)
    {
        std::string reply;
        if (!sendLine(m_control.get(), line) || !readLine(m_control.get(), reply))
            ADD_FAILURE() << "the partner did not answer " << line;
        return reply;
    }

private:
    CPartner()
    {
        const char* port = std::getenv("TK_DPLAY8_PARTNER");
        if (!port)
            return;
        CSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        const sockaddr_in at = toSockaddr(Endpoint{loopbackIp(), static_cast<uint16_t>(std::atoi(port))});
        // The socket moves into m_control only after the connect succeeded. Without the variable
        // or a listening partner m_control keeps its default state, which is what available()
        // reports to SetUp.
        if (connect(s.get(), reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0)
            m_control = std::move(s);
    }
    // Declared ahead of the socket: members are constructed in this order and destroyed in
    // reverse, so it exists before the constructor body creates a socket and outlives m_control.
    CWinsockUse m_winsock;
    CSocket m_control;
};

std::string ask(const std::string& line)
{
    return CPartner::instance().ask(line);
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// A session the partner hosts for the length of a test.
class CPartnerHost {
public:
    // Asks the partner to open a session under a tag, which the later commands of this object
    // repeat to name it. A refusal is recorded by EXPECT and does not stop the test, because a
    // constructor cannot use ASSERT.
    CPartnerHost(std::string tag, const GUID& application, DWORD maxPlayers, const std::wstring& name,
                 const std::vector<uint8_t>& reserved, const std::string& options = "")
        : m_tag(std::move(tag))
    {
        // Fields of the command are separated by spaces, so the name and the reserved data travel
        // as hex and may hold spaces, quotes and line ends. The name is measured in bytes, two for
        // each wchar_t, without its terminator.
        const std::string reply = ask("host " + m_tag + " " + guidHex(application) + " " + std::to_string(maxPlayers) +
                                      " " + hex(name.data(), name.size() * 2) + " " +
                                      hex(reserved.data(), reserved.size()) + " " + options);
        EXPECT_EQ(reply.substr(0, 3), "ok ") << reply;
        // A good reply is "ok " and then the instance GUID in hex, so the GUID starts at the
        // fourth character. A reply of three characters or fewer leaves instance zeroed.
        if (reply.size() > 3)
            instance = guidFromHex(reply.substr(3));
    }
    // Ends the partner's session even when an ASSERT left the test early. Otherwise the session
    // would live on in the other process under a tag that the next test uses again.
    ~CPartnerHost()
    {
        if (!m_closed)
            ask("close " + m_tag);
    }
    // Ends the session in the middle of a test and checks the answer. The flag keeps the
    // destructor from sending a second close for the same tag.
    void close()
    {
        EXPECT_EQ(ask("close " + m_tag), "ok");
        m_closed = true;
    }
    // The partner's notifications as "C:id:context", "D:id:reason", "N:result", "Q:result".
    std::vector<std::string> events() const
    {
        // The first word of the reply is its status and is read without being kept; the words
        // after it are the events. The partner is asked afresh on each call.
        std::istringstream in(ask("events " + m_tag));
        std::vector<std::string> out;
        std::string word;
        in >> word;
        while (in >> word)
            out.push_back(word);
        return out;
    }
    // A single look at the events so far: false means not yet. A test that expects an event to be
    // absent first has to wait for something that comes after it.
    bool saw(const std::string& event) const
    {
        const auto e = events();
        return std::find(e.begin(), e.end(), event) != e.end();
    }
    // Polls the partner every 20 ms. The deadline is tested after a look has failed, so the events
    // are looked at at least once, even with a timeout of zero.
    bool waitToSee(const std::string& event, milliseconds timeout = kHungWaitLimit) const
    {
        const auto until = Clock::now() + timeout;
        while (!saw(event)) {
            if (Clock::now() > until)
                return false;
            std::this_thread::sleep_for(milliseconds(20));
        }
        return true;
    }
    // Reads "ok count gaps backwards last" in that order. Five messages numbered 1 to 5 that
    // arrive in order give "ok 5 0 0 5".
    StreamStats stats(uint32_t stream) const
    {
        std::istringstream in(ask("stats " + m_tag + " " + std::to_string(stream)));
        std::string ok;
        StreamStats s;
        in >> ok >> s.count >> s.gaps >> s.backwards >> s.last;
        return s;
    }
    // Waits until `count` payloads of the stream arrived at the partner.
    StreamStats waitForCount(uint32_t stream, uint32_t count, milliseconds timeout = kHungWaitLimit) const
    {
        const auto until = Clock::now() + timeout;
        // The last figures are returned on a timeout too, so the caller must compare the count
        // itself and its failure message then shows how far the stream got.
        StreamStats s = stats(stream);
        while (s.count < count && Clock::now() < until) {
            std::this_thread::sleep_for(milliseconds(20));
            s = stats(stream);
        }
        return s;
    }
    // Has the partner send `count` messages numbered upward from `first`: 6 and 200 give the
    // numbers 6 to 205. Flags are written in hex and the rest in decimal, which is why the stream
    // is switched back with std::dec before the timeout.
    void send(uint32_t stream, uint32_t first, uint32_t count, DWORD flags, DWORD timeout = 0, size_t size = 8) const
    {
        std::ostringstream line;
        line << "send " << m_tag << " " << stream << " " << first << " " << count << " " << std::hex << flags
             << std::dec << " " << timeout << " " << size;
        EXPECT_EQ(ask(line.str()), "ok 0");
    }
    void hold(bool on) const { EXPECT_EQ(ask("hold " + m_tag + (on ? " 1" : " 0")), "ok"); }
    // The player id goes out in hex, as in the partner's events. The raw reply is returned, "ok 0
    // " followed by the player's data in hex when the partner could read it.
    std::string info(DPNID player) const
    {
        char id[16];
        std::snprintf(id, sizeof id, "%lx", player);
        return ask("info " + m_tag + " " + id);
    }

    GUID instance{};

private:
    std::string m_tag;
    bool m_closed = false;
};

// Builds the text that the partner uses for an event, in lower-case hex without leading zeros, so
// that saw() can compare whole strings: kind C, player 5 and context 0x5000 give "C:5:5000". The
// longest result, 27 characters, fits the buffer.
std::string event(char kind, DWORD a, unsigned long long b)
{
    char text[48];
    std::snprintf(text, sizeof text, "%c:%lx:%llx", kind, a, b);
    return text;
}

// The joiner's counterpart of CPartnerHost::waitForCount, reading the probe directly. It returns
// the current figures on a timeout as well, so the caller has to check the count.
StreamStats waitForCount(const CProbe& probe, uint32_t stream, uint32_t count, milliseconds timeout = kHungWaitLimit)
{
    const auto until = Clock::now() + timeout;
    while (probe.stats(stream).count < count && Clock::now() < until)
        std::this_thread::sleep_for(milliseconds(10));
    return probe.stats(stream);
}

// Waits for the completion that carries this handle, since one probe may run several searches.
// `result` is written only when that completion is found, so callers start it with a value that
// differs from the one they expect.
bool completed(const CProbe& probe, DPNHANDLE search, milliseconds timeout, HRESULT* result = nullptr)
{
    return probe.waitFor(
        [&](const std::vector<Event>& events) {
            for (const Event& e : events) {
                if (e.id == DPN_MSGID_ASYNC_OP_COMPLETE && e.handle == search) {
                    if (result)
                        *result = e.result;
                    return true;
                }
            }
            return false;
        },
        timeout);
}

// Picks the answers that belong to one search; a probe that has searched several times holds the
// answers to the others too.
std::vector<Found> foundBy(const CProbe& probe, DPNHANDLE search)
{
    std::vector<Found> out;
    for (const Found& f : probe.found())
        if (f.search == search)
            out.push_back(f);
    return out;
}

// A short search of this computer that must find exactly one session of the application.
Found findOne(CProbe& probe, const GUID& application, IDirectPlay8Address* host = nullptr)
{
    // Two queries 100 ms apart and then 400 ms for answers, so about half a second in total.
    const DPNHANDLE h = probe.search(application, host, 2, 100, 400);
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(completed(probe, h, kHungWaitLimit));
    const std::vector<Found> found = foundBy(probe, h);
    // EXPECT is used because ASSERT cannot leave a function that returns a value. When nothing was
    // found the caller gets an empty Found. A second session of the same application fails here
    // too, so a test must close one host before it searches beside another.
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? Found{} : found.front();
}

// The id the session gave to this peer, taken from the successful end of its connection attempt.
// It is 0 when no attempt succeeded.
DPNID connectedId(const CProbe& probe)
{
    for (const Event& e : probe.events())
        if (e.id == DPN_MSGID_CONNECT_COMPLETE && e.result == S_OK)
            return e.player;
    return 0;
}

// Finds the host by the flag in the player information the probe has read, so it works from the
// joiner's side without asking the partner. It gives 0 when no such player was seen.
DPNID hostIdSeenBy(const CProbe& probe)
{
    for (const auto& [id, info] : probe.infoSeen())
        if (info.playerFlags & DPNPLAYER_HOST)
            return id;
    return 0;
}

TcpAddress readAddress(IDirectPlay8Address* a)
{
    TcpAddress t;
    EXPECT_EQ(readTcpAddress(a, DPNERR_INVALIDHOSTADDRESS, t), S_OK);
    return t;
}

// A raw socket of the test joins a host properly (hello, welcome); returns its player id, 0 when
// no welcome came. Frames after the welcome stay in `received`.
uint32_t rawJoin(const CSocket& raw, const std::vector<uint8_t>& helloBytes, CStreamAssembler& received)
{
    ::send(raw.get(), reinterpret_cast<const char*>(helloBytes.data()), static_cast<int>(helloBytes.size()), 0);
    std::vector<uint8_t> chunk(4096);
    // TCP keeps no frame boundaries: one recv may bring part of the welcome or several frames
    // together, so chunks are collected until a whole welcome comes out.
    for (;;) {
        const int n = recv(raw.get(), reinterpret_cast<char*>(chunk.data()), static_cast<int>(chunk.size()), 0);
        // Covers the host closing the connection, a socket error and the receive time-out that the
        // callers set on the socket; in each case there was no welcome.
        if (n <= 0)
            return 0;
        received.append(std::span<const uint8_t>(chunk.data(), static_cast<size_t>(n)));
        std::vector<uint8_t> frame;
        // Frames ahead of the welcome are taken out here and dropped. The return on the welcome
        // leaves the rest in the assembler for the caller.
        while (received.next(frame) == CStreamAssembler::Status::Frame) {
            const auto decoded = decodeStreamFrame(frame);
            if (decoded && std::holds_alternative<WelcomeFrame>(*decoded))
                return std::get<WelcomeFrame>(*decoded).playerId;
        }
    }
}

// Tests that need the partner process use this fixture; those that run both ends in this process
// are plain TESTs further down.
class PeerSession : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the suite can run without the
        // partner and the bodies may rely on the connection.
        if (!CPartner::instance().available())
            GTEST_SKIP() << "no partner process (run through peer-test.sh)";
    }
    const GUID application = newGuid(); // no other run's sessions answer
};

TEST_F(PeerSession, SearchFindsTheHostOncePerRoundWithItsNameDataAndAddresses)
{
    const std::wstring name = L"Pool \u00e9 - 9-Ball";
    const std::vector<uint8_t> reserved = bytesOf("1\n\"9ball\"\n0\n1\n2\n");
    // Three hosts tell the cases apart: A answers, B has the right application but refuses the
    // query, and C belongs to another application. Only A may be found.
    CPartnerHost found("A", application, 2, name, reserved);
    CPartnerHost refusing("B", application, 2, L"Refusing", reserved, "refuse-enum");
    CPartnerHost other("C", newGuid(), 2, L"Other", reserved);

    CProbe joiner;
    const auto start = Clock::now();
    const DPNHANDLE round = joiner.search(application);
    // Starts as a failure, so S_OK below can come only from the completion notification.
    HRESULT result = E_FAIL;
    ASSERT_TRUE(completed(joiner, round, kHungWaitLimit, &result));
    // By the default timing the search lasts 2 x 500 + 1500 = 2500 ms; the lower bound of 2000 ms
    // leaves room for timer error and still catches a search that ends early.
    const auto took = Clock::now() - start;
    EXPECT_EQ(result, S_OK);
    // Three queries half a second apart, then a second and a half for answers. (How late it may
    // end depends on how busy the machine is.)
    EXPECT_GE(took, milliseconds(2000));

    const std::vector<Found> sessions = foundBy(joiner, round);
    // The host may answer several queries of the round, yet the session must be reported once.
    // ASSERT guards the front() below.
    ASSERT_EQ(sessions.size(), 1u);
    const Found& s = sessions.front();
    EXPECT_EQ(s.instance, found.instance);
    EXPECT_EQ(s.application, application);
    EXPECT_EQ(s.name, name);
    EXPECT_EQ(s.reserved, reserved);
    EXPECT_EQ(s.maxPlayers, 2u);
    // The host's own player counts, so a session that nobody has joined has one of its two places
    // taken.
    EXPECT_EQ(s.currentPlayers, 1u);
    const TcpAddress sender = readAddress(s.sender.get());
    EXPECT_EQ(sender.host, L"127.0.0.1");
    EXPECT_GE(sender.port, kSessionPortFirst);
    EXPECT_LT(sender.port, kSessionPortFirst + kSessionPortCount);
    const TcpAddress device = readAddress(s.device.get());
    EXPECT_EQ(device.host, L"127.0.0.1");
    EXPECT_NE(device.port, 0);

    // The refusing host was asked and said no; the other application's host was not asked.
    EXPECT_TRUE(refusing.saw("Q:80070005"));
    // The number is the HRESULT the partner's handler gave, in hex: 80070005 is E_ACCESSDENIED and
    // 0 is S_OK. The search has ended by now, so one look at the events is enough.
    EXPECT_FALSE(other.saw("Q:0"));
    EXPECT_TRUE(found.saw("Q:0"));

    // With the host's address the search asks that address alone.
    EXPECT_EQ(findOne(joiner, application, s.sender.get()).instance, found.instance);
    // The address is that of a live host, but no session there has this application, so the search
    // must complete and report nothing.
    const DPNHANDLE elsewhere = joiner.search(newGuid(), s.sender.get(), 2, 100, 300);
    EXPECT_TRUE(completed(joiner, elsewhere, kHungWaitLimit));
    EXPECT_TRUE(foundBy(joiner, elsewhere).empty());
}

TEST_F(PeerSession, SearchEndsWhenCancelled)
{
    CProbe joiner;
    // With an endless count and an endless wait the search has no end of its own; the completion
    // below can come only from the cancel.
    const DPNHANDLE search = joiner.search(application, nullptr, INFINITE, 100, INFINITE);
    ASSERT_NE(search, 0u);
    // Twice the query interval, so the cancel meets a search that is already running.
    std::this_thread::sleep_for(milliseconds(200));
    // Handle 0 with DPNCANCEL_ENUM cancels by kind and not by handle. The completion must still
    // name the search's own handle.
    EXPECT_EQ(joiner.peer()->CancelAsyncOperation(0, DPNCANCEL_ENUM), S_OK);
    HRESULT result = S_OK;
    EXPECT_TRUE(completed(joiner, search, kHungWaitLimit, &result));
    EXPECT_EQ(result, DPNERR_USERCANCEL);
}

TEST_F(PeerSession, JoiningCreatesBothPlayersWithTheirContextsAndTheJoinersInformation)
{
    CPartnerHost host("A", application, 2, L"Session", {});
    CProbe joiner;
    const std::vector<uint8_t> players = bytesOf("\"Ann\"\n\"Bob \\\"B\\\"\"\n");
    // Set before connecting, because the host reads the joiner's information as the player joins.
    ASSERT_EQ(joiner.setInfo(players), S_OK);
    const Found session = findOne(joiner, application);
    ASSERT_EQ(joiner.connect(application, session, 0x4A4A), S_OK);

    const DPNID self = connectedId(joiner);
    ASSERT_NE(self, 0u);
    const DPNID hostId = hostIdSeenBy(joiner);
    ASSERT_NE(hostId, 0u);
    // The joiner's own player with its context, the host's, then the end of the attempt.
    const std::vector<Event> events = joiner.events();
    // Keeps just the two kinds of event whose order matters here, so other notifications between
    // them do not disturb the comparison.
    std::vector<std::pair<DWORD, DPNID>> order;
    for (const Event& e : events)
        if (e.id == DPN_MSGID_CREATE_PLAYER || e.id == DPN_MSGID_CONNECT_COMPLETE)
            order.emplace_back(e.id, e.player);
    // The exact count stops the test before the indexing below and also catches a player that was
    // announced twice.
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], std::make_pair(static_cast<DWORD>(DPN_MSGID_CREATE_PLAYER), self));
    EXPECT_EQ(order[1], std::make_pair(static_cast<DWORD>(DPN_MSGID_CREATE_PLAYER), hostId));
    EXPECT_EQ(order[2].first, static_cast<DWORD>(DPN_MSGID_CONNECT_COMPLETE));
    for (const Event& e : events)
        if (e.id == DPN_MSGID_CREATE_PLAYER && e.player == self) {
            EXPECT_EQ(e.context, 0x4A4Au);
        }
    const auto seen = joiner.infoSeen();
    // The comparison is with the whole flag word, so a joiner wrongly marked as host would fail as
    // well.
    EXPECT_EQ(seen.at(self).playerFlags, static_cast<DWORD>(DPNPLAYER_LOCAL));
    EXPECT_EQ(seen.at(self).data, players);

    // The host saw its own player with the context given to Host and the joiner's with the one
    // its handler gave, and read the joiner's information with a size query and a fill.
    EXPECT_TRUE(host.waitToSee(event('C', self, kFirstJoinerContext)));
    // No wait is needed: the host's own player was created before the joiner's, which the line
    // above has already waited for.
    EXPECT_TRUE(host.saw(event('C', hostId, kPartnerHostContext)));
    EXPECT_EQ(host.info(self), "ok 0 " + hex(players.data(), players.size()));
}

TEST_F(PeerSession, AThousandGuaranteedMessagesArriveOnceAndInOrderBothWays)
{
    CPartnerHost host("A", application, 2, L"Session", {});
    CProbe joiner;
    ASSERT_EQ(joiner.connect(application, findOne(joiner, application), 0), S_OK);

    // Coalescing lets the sender pack small messages together. The receiver must still see them as
    // a thousand separate messages in order.
    constexpr DWORD kGuaranteed = DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK | DPNSEND_COALESCE;
    for (uint32_t i = 1; i <= 1000; ++i)
        ASSERT_EQ(joiner.send(DPNID_ALL_PLAYERS_GROUP, kPlainStream, i, kGuaranteed), DPNSUCCESS_PENDING);
    // Messages are numbered from 1, so the four figures together prove the stream whole: a lost
    // one shows in the count and as a gap, and one out of order counts as backwards.
    const StreamStats there = host.waitForCount(kPlainStream, 1000);
    EXPECT_EQ(there.count, 1000u);
    EXPECT_EQ(there.gaps, 0u);
    EXPECT_EQ(there.backwards, 0u);
    EXPECT_EQ(there.last, 1000u);

    host.send(kPlainStream, 1, 1000, kGuaranteed);
    const StreamStats here = waitForCount(joiner, kPlainStream, 1000);
    EXPECT_EQ(here.count, 1000u);
    EXPECT_EQ(here.gaps, 0u);
    EXPECT_EQ(here.backwards, 0u);
    // The joiner sent without loopback, so its receive events are the host's messages. For a
    // receive, the probe keeps the receive flags in `reason`.
    for (const Event& e : joiner.events())
        if (e.id == DPN_MSGID_RECEIVE) {
            EXPECT_EQ(e.reason, static_cast<DWORD>(DPNRECEIVE_GUARANTEED));
        }
}

TEST_F(PeerSession, NoLoopbackNeverComesBackToTheSender)
{
    CPartnerHost host("A", application, 2, L"Session", {});
    CProbe joiner;
    ASSERT_EQ(joiner.connect(application, findOne(joiner, application), 0), S_OK);
    const DPNID self = connectedId(joiner);

    // Separate streams let the two messages be counted apart; on one stream a copy that wrongly
    // came back could not be told from the expected one.
    constexpr uint32_t kNoLoopback = 5, kLoopback = 6;
    ASSERT_EQ(joiner.send(DPNID_ALL_PLAYERS_GROUP, kNoLoopback, 1, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK),
              DPNSUCCESS_PENDING);
    ASSERT_EQ(joiner.send(DPNID_ALL_PLAYERS_GROUP, kLoopback, 1, DPNSEND_GUARANTEED), DPNSUCCESS_PENDING);
    EXPECT_EQ(host.waitForCount(kNoLoopback, 1).count, 1u);
    EXPECT_EQ(host.waitForCount(kLoopback, 1).count, 1u);
    EXPECT_EQ(waitForCount(joiner, kLoopback, 1).count, 1u);
    // The partner answers with a message of its own, after which nothing else is under way.
    host.send(kPlainStream, 1, 1, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK);
    // The check for zero below proves something only after this point: a copy of the first message
    // would have had time to come back before the partner's later message.
    waitForCount(joiner, kPlainStream, 1);
    EXPECT_EQ(joiner.stats(kNoLoopback).count, 0u);
    for (const Event& e : joiner.events())
        if (e.id == DPN_MSGID_RECEIVE && e.player == self) {
            EXPECT_EQ(e.context, 0u); // the joiner's own player, created without a context
        }
}

TEST_F(PeerSession, FrequentSendsMayBeDroppedUnderLoadButNeverArriveTwice)
{
    CPartnerHost host("A", application, 2, L"Session", {});
    CProbe joiner;
    ASSERT_EQ(joiner.connect(application, findOne(joiner, application), 0), S_OK);
    // While the joiner's handler is held, more is sent than the connection holds: what misses its
    // time-out or finds the queue full is dropped at the sender.
    joiner.hold(true);
    // 12000 messages of 2048 bytes are about 24.6 million bytes, far more than the connection
    // takes while the receiving handler stands still. They are sent without the guarantee and with
    // a 5 ms time-out, so they may be dropped.
    constexpr uint32_t kSent = 12000;
    host.send(kPlainStream, 1, kSent, DPNSEND_NOLOOPBACK, 5, 2048);
    joiner.hold(false);
    // Everything that will arrive has arrived once a message sent after it has.
    host.send(kMarkerStream, 1, 1, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK);
    // The marker is guaranteed and has its own stream, so its arrival closes the count of the
    // other stream without changing it.
    ASSERT_EQ(waitForCount(joiner, kMarkerStream, 1).count, 1u);
    const StreamStats s = joiner.stats(kPlainStream);
    EXPECT_GT(s.count, 0u);
    // Fewer than were sent must arrive, or the load was too light and the test has not exercised
    // dropping at all.
    EXPECT_LT(s.count, kSent);
    EXPECT_EQ(s.backwards, 0u);
    // If 1, 2 and 5 arrive, count is 3, gaps is 2 and last is 5. A message delivered twice would
    // raise the count without moving last and break the sum. Messages dropped after the last
    // arrival are in neither figure.
    EXPECT_EQ(s.count + s.gaps, s.last);
    std::printf("frequent sends: %u of %u arrived\n", s.count, kSent);
}

TEST_F(PeerSession, KeptReceiveBuffersStayValidUntilReturned)
{
    CPartnerHost host("A", application, 2, L"Session", {});
    CProbe joiner;
    ASSERT_EQ(joiner.connect(application, findOne(joiner, application), 0), S_OK);
    // Set before the host sends, so the first five received buffers are the ones the probe holds
    // on to.
    joiner.keepBuffers = 5;
    host.send(kPlainStream, 1, 5, DPNSEND_GUARANTEED, 0, 700);
    ASSERT_EQ(waitForCount(joiner, kPlainStream, 5).count, 5u);
    // More traffic through the same connection and heap.
    host.send(kPlainStream, 6, 200, DPNSEND_GUARANTEED, 0, 700);
    // 5 + 200 = 205 messages; the later ones give the layer the chance to reuse memory that the
    // test still holds.
    waitForCount(joiner, kPlainStream, 205);
    const std::vector<CProbe::Kept> kept = joiner.kept();
    ASSERT_EQ(kept.size(), 5u);
    // Each kept buffer is compared with the copy of its contents and then returned. The handle
    // ends with the first return, so the second must be refused.
    for (const CProbe::Kept& k : kept) {
        EXPECT_EQ(std::memcmp(k.data, k.copy.data(), k.copy.size()), 0);
        EXPECT_EQ(joiner.peer()->ReturnBuffer(k.handle, 0), S_OK);
        EXPECT_EQ(joiner.peer()->ReturnBuffer(k.handle, 0), DPNERR_INVALIDHANDLE);
    }
}

TEST_F(PeerSession, RefusedConnectionsEndWithTheHostsReason)
{
    CPartnerHost refusing("D", application, 4, L"Refusing", {}, "refuse-connect");
    {
        // The inner block ends this joiner before the refusing session is closed.
        CProbe joiner;
        EXPECT_EQ(joiner.connect(application, findOne(joiner, application), 0), DPNERR_HOSTREJECTEDCONNECTION);
        EXPECT_TRUE(refusing.saw("N:80070005"));
        EXPECT_EQ(connectedId(joiner), 0u);
    }
    // findOne wants exactly one session of the application, so the refusing one has to go before
    // the next is opened.
    refusing.close();

    CPartnerHost full("A", application, 2, L"Two players", {});
    CProbe first, third;
    // Searched for once: the third probe connects with the same answer, which stays usable after
    // the session has filled up. The host and the first joiner take both places.
    const Found session = findOne(first, application);
    ASSERT_EQ(first.connect(application, session, 0), S_OK);
    EXPECT_EQ(third.connect(application, session, 0), DPNERR_SESSIONFULL);
    // A failed attempt leaves the peer free for another.
    EXPECT_EQ(third.connect(application, session, 0), DPNERR_SESSIONFULL);
}

TEST_F(PeerSession, TheJoinerLeavingDestroysItsPlayerAtTheHost)
{
    CPartnerHost host("A", application, 2, L"Session", {});
    CProbe joiner;
    ASSERT_EQ(joiner.connect(application, findOne(joiner, application), 0), S_OK);
    const DPNID self = connectedId(joiner);
    EXPECT_EQ(joiner.close(), S_OK);
    // The normal reason shows that the joiner said goodbye; a connection that merely broke is
    // reported as lost.
    EXPECT_TRUE(host.waitToSee(event('D', self, DPNDESTROYPLAYERREASON_NORMAL)));
    // Close told the joiner's own handler of both players' end.
    int destroyed = 0;
    for (const Event& e : joiner.events())
        destroyed += e.id == DPN_MSGID_DESTROY_PLAYER ? 1 : 0;
    // One for the joiner itself and one for the host. The handler gets both although it was the
    // joiner that left.
    EXPECT_EQ(destroyed, 2);
}

TEST_F(PeerSession, TheHostClosingTerminatesTheJoinersSession)
{
    CPartnerHost host("A", application, 2, L"Session", {});
    CProbe joiner;
    ASSERT_EQ(joiner.connect(application, findOne(joiner, application), 0), S_OK);
    const DPNID self = connectedId(joiner), hostId = hostIdSeenBy(joiner);
    host.close();
    ASSERT_TRUE(joiner.waitForEvent(DPN_MSGID_TERMINATE_SESSION, kHungWaitLimit));
    // The termination notice does not by itself show that the players are gone, so the test waits
    // for both destroy events before it reads their order.
    ASSERT_TRUE(joiner.waitFor(
        [](const std::vector<Event>& events) {
            return std::count_if(events.begin(), events.end(),
                                 [](const Event& e) { return e.id == DPN_MSGID_DESTROY_PLAYER; }) == 2;
        },
        kHungWaitLimit));
    std::vector<DPNID> destroyed;
    for (const Event& e : joiner.events()) {
        if (e.id == DPN_MSGID_TERMINATE_SESSION) {
            EXPECT_EQ(e.result, DPNERR_CONNECTIONLOST);
        }
        if (e.id == DPN_MSGID_DESTROY_PLAYER)
            destroyed.push_back(e.player);
    }
    // The other side's player goes first and the joiner's own last.
    EXPECT_EQ(destroyed, (std::vector<DPNID>{hostId, self}));
    // The peer is still initialized and only without a session, hence this error and not
    // DPNERR_UNINITIALIZED.
    EXPECT_EQ(joiner.send(DPNID_ALL_PLAYERS_GROUP, kPlainStream, 1, DPNSEND_GUARANTEED), DPNERR_NOCONNECTION);
}

TEST_F(PeerSession, CloseWaitsForARunningNotificationAndNoneRunsAfterIt)
{
    CPartnerHost host("A", application, 2, L"Session", {});
    CProbe joiner;
    ASSERT_EQ(joiner.connect(application, findOne(joiner, application), 0), S_OK);
    const DPNID self = connectedId(joiner);
    // A receive that stays in the handler until the test lets it go.
    joiner.hold(true);
    // Armed before the message is sent, so the receive cannot slip through the handler before the
    // test is ready to catch it.
    joiner.blocker.armed = true;
    host.send(kPlainStream, 1, 1, DPNSEND_GUARANTEED);
    // Close must begin while the handler is inside the receive; without this wait it could run
    // first and the test would prove nothing.
    ASSERT_TRUE(eventually([&] { return joiner.blocker.entered.load(); }));
    std::atomic<bool> leftBeforeClosed{false};
    HRESULT closed = E_FAIL;
    // Close is expected to block until the handler returns, and this thread is the one that
    // releases the handler, so the call needs a thread of its own.
    std::thread closer([&] {
        closed = joiner.peer()->Close(0); // the peer's own: the probe's close lets held receives go
        // Read straight after Close returns: true means that the handler had already finished by
        // then.
        leftBeforeClosed = joiner.blocker.left.load();
    });
    // Close is under way once the host has the joiner's goodbye; the handler goes on only now.
    EXPECT_TRUE(host.waitToSee(event('D', self, DPNDESTROYPLAYERREASON_NORMAL)));
    EXPECT_FALSE(joiner.blocker.left);
    joiner.hold(false);
    // `closed` is a plain variable written by the other thread; the join is what makes reading it
    // valid.
    closer.join();
    EXPECT_EQ(closed, S_OK);
    EXPECT_TRUE(leftBeforeClosed) << "Close returned while a notification ran";
    // Counted once Close has returned. The host then sends twenty more, and the figure must not
    // have moved 300 ms later.
    const size_t afterClose = joiner.notifications();
    host.send(kPlainStream, 2, 20, DPNSEND_GUARANTEED);
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(joiner.notifications(), afterClose);
}

// Frames a raw socket of the test sends to a live host: each ends only its own connection, while
// a joiner beside it keeps playing.
TEST_F(PeerSession, HostileFramesDropOnlyTheirConnection)
{
    // Four places leave room for the host, the steady joiner and the raw sockets that join. With
    // "echo" the partner sends messages on the echo stream back, which stillPlays counts.
    CPartnerHost host("A", application, 4, L"Session", {}, "echo");
    CProbe joiner;
    const Found session = findOne(joiner, application);
    ASSERT_EQ(joiner.connect(application, session, 0), S_OK);
    const DPNID legit = connectedId(joiner);
    // The port from the search answer serves both parts of the test: the raw TCP connections and,
    // at the end, the datagrams.
    const Endpoint hostAt{loopbackIp(), readAddress(session.sender.get()).port};
    uint32_t pings = 0;
    // One round trip through the host. The echo count adds up over the test, so the third call
    // waits for three echoes; a lost or doubled one also fails the calls after it.
    auto stillPlays = [&] {
        ++pings;
        EXPECT_EQ(joiner.send(DPNID_ALL_PLAYERS_GROUP, kEchoStream, pings, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK),
                  DPNSUCCESS_PENDING);
        EXPECT_EQ(waitForCount(joiner, kEchoStream, pings).count, pings);
    };
    stillPlays();

    // A stream frame starts with a 32-bit little-endian length that counts the bytes after it. The
    // cases use it to give lengths that are right or wrong on purpose.
    auto le32 = [](uint32_t v) { return CByteWriter().u32(v).take(); };
    auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    HelloFrame hello;
    std::memcpy(hello.application.data(), &application, 16);
    const std::vector<uint8_t> helloBytes = encodeFrame(hello);
    const std::vector<uint8_t> payload{1, 2, 3};
    const std::span<const uint8_t> parts[] = {payload};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool handshake; // the raw socket first joins properly
    };
    // Seven cases strike before any hello was accepted and two after a proper join. The length
    // prefix is honest where the body is the fault: le32(3) goes with three bytes and le32(1) with
    // one. The last case has no bytes yet, because it needs the id that the host gives out on
    // joining.
    const std::vector<Case> cases = {
        {"a data frame shorter than its header", join(le32(3), {6, 1, 2}), false},
        {"a length above the limit", join(le32(0xFFFFFFF0), {6}), false},
        {"a length of zero", le32(0), false},
        {"an unknown frame type", join(le32(1), {0x55}), false},
        {"data before the hello", encodeDataFrame(legit, 0, 0, parts), false},
        {"a hello of another layer", join(le32(6), {1, 'X', 'X', 'X', 'X', 1}), false},
        {"half a hello, then the end", std::vector<uint8_t>(helloBytes.begin(), helloBytes.begin() + 20), false},
        {"a data frame in another player's name", encodeDataFrame(legit, 0, kDataGuaranteed, parts), true},
        {"a data frame for a player never issued", {}, true},
    };
    for (const Case& c : cases) {
        // Puts the case's name into each failure message of this round, including those from
        // stillPlays.
        SCOPED_TRACE(c.name);
        CSocket raw(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        const sockaddr_in at = toSockaddr(hostAt);
        ASSERT_EQ(connect(raw.get(), reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
        // The host's shortest time-out ends a silent connection after 5 s: an end sooner than that
        // comes from the frame.
        DWORD wait = 4500;
        setsockopt(raw.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
        CStreamAssembler received;
        uint32_t rawId = 0;
        std::vector<uint8_t> chunk(4096);
        std::vector<uint8_t> bytes = c.bytes;
        // The hello and the welcome make the raw socket a real player, so the frame that follows
        // is judged by its ids and not refused for coming too early.
        if (c.handshake) {
            rawId = rawJoin(raw, helloBytes, received);
            ASSERT_NE(rawId, 0u);
            if (bytes.empty())
                bytes = encodeDataFrame(rawId, rawId + 1000, 0, parts);
        }
        ::send(raw.get(), reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0);
        // Ends the sending half only: the host sees the stream stop inside a frame, while the test
        // can still read how the host reacts.
        if (std::string(c.name).find("half") != std::string::npos)
            shutdown(raw.get(), SD_SEND);
        // The host ends the connection: the stream ends (or is reset) without waiting for time-outs.
        const auto start = Clock::now();
        int n;
        // Whatever the host had already sent is read and dropped; the loop leaves at the end of
        // the stream, on a reset or on the receive time-out.
        while ((n = recv(raw.get(), reinterpret_cast<char*>(chunk.data()), static_cast<int>(chunk.size()), 0)) > 0) {
        }
        EXPECT_LT(Clock::now() - start, milliseconds(4500));
        // Zero is an orderly end and a reset is accepted too. A receive time-out is not, since it
        // means the host kept the connection.
        EXPECT_TRUE(n == 0 || WSAGetLastError() != WSAETIMEDOUT);
        // Only a socket that had joined has a player to lose. Waiting for its removal also frees
        // its place before the next case joins.
        if (c.handshake) {
            EXPECT_TRUE(host.waitToSee(event('D', rawId, DPNDESTROYPLAYERREASON_CONNECTIONLOST)))
                << "the raw player is dropped";
        }
        stillPlays();
    }

    // Datagrams that do not fit are dropped one by one; the host still answers searches.
    CSocket udp(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    const sockaddr_in at = toSockaddr(hostAt);
    // A well-formed datagram of the layer, but an answer where the host expects a query.
    EnumReply notAQuery;
    notAQuery.application = hello.application;
    std::vector<uint8_t> wrongMagic = encodeDatagram(EnumQuery{1, hello.application, {}});
    // Spoils the first byte of an otherwise valid query, so nothing but that byte can be the cause
    // of its being dropped.
    wrongMagic[0] ^= 0xFF;
    const std::vector<std::vector<uint8_t>> datagrams = {
        {}, {1, 2, 3}, std::vector<uint8_t>(2000, 0x54), encodeDatagram(notAQuery), wrongMagic,
    };
    // The five cover an empty datagram, one too short, one of 2000 equal bytes, the stray answer
    // and the spoiled query. They go out from one socket to the port that also answers searches.
    for (const auto& d : datagrams)
        sendto(udp.get(), reinterpret_cast<const char*>(d.data()), static_cast<int>(d.size()), 0,
               reinterpret_cast<const sockaddr*>(&at), sizeof at);
    EXPECT_EQ(findOne(joiner, application, session.sender.get()).instance, host.instance);
    stillPlays();
    EXPECT_FALSE(host.saw(event('D', legit, DPNDESTROYPLAYERREASON_CONNECTIONLOST))) << "the joiner beside them stayed";
}

// A joiner whose process or network has gone says nothing more: the host, which sends a keep-alive
// every second, drops it after a few seconds of silence, while a joiner beside it keeps playing.
TEST_F(PeerSession, ASilentJoinerIsDroppedAfterAFewSecondsWhileKeepAlivesArrive)
{
    CPartnerHost host("A", application, 4, L"Session", {}, "echo");
    CProbe joiner;
    const Found session = findOne(joiner, application);
    ASSERT_EQ(joiner.connect(application, session, 0), S_OK);
    const DPNID legit = connectedId(joiner);
    HelloFrame hello;
    std::memcpy(hello.application.data(), &application, 16);
    CSocket raw(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const sockaddr_in at = toSockaddr(Endpoint{loopbackIp(), readAddress(session.sender.get()).port});
    ASSERT_EQ(connect(raw.get(), reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    // Short, so that the loop below wakes every half second and can check its overall limit even
    // when nothing arrives. The welcome has to come within the same time, as rawJoin takes a
    // time-out for a refusal.
    DWORD wait = 500;
    setsockopt(raw.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    CStreamAssembler received;
    const uint32_t rawId = rawJoin(raw, encodeFrame(hello), received);
    ASSERT_NE(rawId, 0u);
    const auto start = Clock::now();
    // The raw joiner reads, and never writes, until the host ends its connection.
    int keepAlives = 0;
    std::vector<uint8_t> chunk(4096);
    for (;;) {
        const int n = recv(raw.get(), reinterpret_cast<char*>(chunk.data()), static_cast<int>(chunk.size()), 0);
        // A receive time-out means the connection still stands and the loop goes on; an orderly
        // end or another error means the host has ended it.
        if (n == 0 || (n < 0 && WSAGetLastError() != WSAETIMEDOUT))
            break;
        // Stops the test after 30 s if the host keeps the silent joiner, where the loop would
        // otherwise go on without end.
        ASSERT_LT(Clock::now() - start, milliseconds(30000)) << "the silent joiner was never dropped";
        if (n < 0)
            continue;
        received.append(std::span<const uint8_t>(chunk.data(), static_cast<size_t>(n)));
        std::vector<uint8_t> frame;
        while (received.next(frame) == CStreamAssembler::Status::Frame) {
            const auto decoded = decodeStreamFrame(frame);
            if (decoded && std::holds_alternative<KeepAliveFrame>(*decoded))
                ++keepAlives;
        }
    }
    const auto silent = Clock::now() - start;
    EXPECT_TRUE(host.waitToSee(event('D', rawId, DPNDESTROYPLAYERREASON_CONNECTIONLOST)));
    // The two bounds are wide on purpose: the lower catches a host that drops a joiner too soon,
    // and the upper leaves a busy machine ample time.
    EXPECT_GE(silent, milliseconds(4000)) << "dropped before its silence lasted";
    EXPECT_LT(silent, milliseconds(15000));
    // With one keep-alive a second, a silence of at least 4 s leaves room for three even if one
    // falls at the edge.
    EXPECT_GE(keepAlives, 3) << "the host sent keep-alives while it waited";
    EXPECT_FALSE(host.saw(event('D', legit, DPNDESTROYPLAYERREASON_CONNECTIONLOST))) << "the joiner beside it stayed";
    std::printf("a silent joiner was dropped after %lld ms, %d keep-alives\n",
                static_cast<long long>(std::chrono::duration_cast<milliseconds>(silent).count()), keepAlives);
}

TEST_F(PeerSession, ASenderThatOutrunsTheReceiverIsHeldBack)
{
    CPartnerHost host("A", application, 2, L"Session", {});
    CProbe joiner;
    ASSERT_EQ(joiner.connect(application, findOne(joiner, application), 0), S_OK);
    const DPNID hostId = hostIdSeenBy(joiner);
    host.hold(true);
    // 20000 messages of 1024 bytes are 20,480,000 bytes, about twenty times the 1 MiB send queue,
    // so the sender cannot finish while the host is held.
    constexpr uint32_t kCount = 20000;
    std::atomic<uint32_t> sent{0};
    // The send itself waits when the queue is full, so it runs on its own thread while this one
    // watches the queue. `sent` goes up only after a send has returned.
    std::thread sender([&] {
        for (uint32_t i = 1; i <= kCount; ++i) {
            joiner.send(DPNID_ALL_PLAYERS_GROUP, kPlainStream, i, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK, 0, 1024);
            ++sent;
        }
    });
    // The host takes nothing: the joiner's send queue fills up, and the sender waits for room.
    DWORD messages = 0, bytes = 0;
    // Ends when the queue is within 2048 bytes of 1 MiB, that is above 1,046,528 bytes, or when
    // everything was sent. The second ends the wait early if nothing held the sender back, and the
    // check on whileHeld then fails.
    EXPECT_TRUE(eventually([&] {
        return sent == kCount ||
               (joiner.peer()->GetSendQueueInfo(hostId, &messages, &bytes, 0) == S_OK && bytes + 2048 > 1024u * 1024u);
    }));
    // Taken before the host is let go; afterwards the count would run on to its end.
    const uint32_t whileHeld = sent;
    EXPECT_EQ(joiner.peer()->GetSendQueueInfo(hostId, &messages, &bytes, 0), S_OK);
    // Must come before the join: the sender is waiting for room that appears only when the host
    // takes messages again.
    host.hold(false);
    sender.join();
    EXPECT_LT(whileHeld, kCount) << "the sender was held back";
    // The limit is 1,048,576 bytes, with 2048 more allowed for a message that is accepted just as
    // the queue fills.
    EXPECT_LE(bytes, 1024u * 1024u + 2048u) << "what waits to be sent stays bounded";
    // Holding back must not cost a message: the full 20000 arrive in order once the host takes
    // them, within a longer wait because of the volume.
    const StreamStats s = host.waitForCount(kPlainStream, kCount, milliseconds(30000));
    EXPECT_EQ(s.count, kCount);
    EXPECT_EQ(s.gaps, 0u);
    EXPECT_EQ(s.backwards, 0u);
    std::printf("held back after %u of %u messages, %lu bytes queued\n", whileHeld, kCount, bytes);
}

// ---- One process -------------------------------------------------------------------------

TEST(PeerAlone, CallsOutOfPlaceAreRefused)
{
    ComPtr<IDirectPlay8Peer> peer;
    ASSERT_EQ(createDirectPlay8Peer(IID_IDirectPlay8Peer, reinterpret_cast<void**>(peer.put())), S_OK);
    std::vector<uint8_t> payload{1};
    DPN_BUFFER_DESC buffer{1, payload.data()};
    DPNHANDLE h = 0;
    // Well-formed arguments are used, so the missing Initialize is the only thing to refuse. The
    // same call is repeated after Initialize and then fails for want of a connection.
    EXPECT_EQ(peer->SendTo(0, &buffer, 1, 0, nullptr, &h, 0), DPNERR_UNINITIALIZED);
    EXPECT_EQ(peer->Close(0), DPNERR_UNINITIALIZED);
    ComPtr<IDirectPlay8Address> address;
    EXPECT_EQ(peer->GetPeerAddress(1, address.put(), 0), DPNERR_UNINITIALIZED);
    auto handler = [](void*, DWORD, void*) -> HRESULT { return S_OK; };
    ASSERT_EQ(peer->Initialize(nullptr, handler, DPNINITIALIZE_HINT_LANSESSION), S_OK);
    EXPECT_EQ(peer->Initialize(nullptr, handler, 0), DPNERR_ALREADYINITIALIZED);
    EXPECT_EQ(peer->SendTo(0, &buffer, 1, 0, nullptr, &h, 0), DPNERR_NOCONNECTION);
    // There is still no connection here, so this fixes the order of the checks: bad flags are
    // reported first.
    EXPECT_EQ(peer->SendTo(0, &buffer, 1, 0, nullptr, &h, 0x40000), DPNERR_INVALIDFLAGS);
    DWORD size = 0;
    EXPECT_EQ(peer->GetPeerInfo(12345, nullptr, &size, 0), DPNERR_INVALIDPLAYER);
    EXPECT_EQ(peer->GetPeerAddress(12345, address.put(), 0), DPNERR_INVALIDPLAYER);
    // The player is unknown in both of these calls, so they show that a null pointer and bad flags
    // are reported ahead of an unknown player.
    EXPECT_EQ(peer->GetPeerAddress(12345, nullptr, 0), DPNERR_INVALIDPOINTER);
    EXPECT_EQ(peer->GetPeerAddress(12345, address.put(), 1), DPNERR_INVALIDFLAGS);
    EXPECT_EQ(peer->DestroyPeer(1, nullptr, 0, 0), DPNERR_NOCONNECTION);
    EXPECT_EQ(peer->ReturnBuffer(99, 0), DPNERR_INVALIDHANDLE);
    EXPECT_EQ(peer->CancelAsyncOperation(77, 0), DPNERR_INVALIDHANDLE);
    struct NotImplemented {
        const char* name;
        HRESULT hr;
    };
    // The calls run while the list is built; the loop then compares the results and names the
    // method that differs.
    for (const NotImplemented& n : {NotImplemented{"CreateGroup", peer->CreateGroup(nullptr, nullptr, nullptr, &h, 0)},
                                    NotImplemented{"GetCaps", peer->GetCaps(nullptr, 0)},
                                    NotImplemented{"TerminateSession", peer->TerminateSession(nullptr, 0, 0)}})
        EXPECT_EQ(n.hr, E_NOTIMPL) << n.name;
    // Close succeeds on an initialized peer that had no session, and it takes the peer back to the
    // uninitialized state, as the second call shows.
    EXPECT_EQ(peer->Close(0), S_OK);
    EXPECT_EQ(peer->Close(0), DPNERR_UNINITIALIZED);
}

TEST(PeerAlone, TheHostsOwnPlayerCarriesItsContextAndIsDestroyedByClose)
{
    CProbe host;
    // Set before hosting, since the host's own player is created while the session opens and its
    // information is read then.
    ASSERT_EQ(host.setInfo(bytesOf("host data")), S_OK);
    ASSERT_EQ(host.host(newGuid(), L"Alone", 2, {}, 0x1234), S_OK);
    ASSERT_TRUE(host.waitForEvent(DPN_MSGID_CREATE_PLAYER, kHungWaitLimit));
    // The creation of the host's own player must be the first thing its handler hears of.
    const Event created = host.events().front();
    EXPECT_EQ(created.context, 0x1234u);
    const auto seen = host.infoSeen();
    EXPECT_EQ(seen.at(created.player).playerFlags, static_cast<DWORD>(DPNPLAYER_LOCAL | DPNPLAYER_HOST));
    EXPECT_EQ(seen.at(created.player).data, bytesOf("host data"));
    // Its own message comes back to it without DPNSEND_NOLOOPBACK.
    ASSERT_EQ(host.send(DPNID_ALL_PLAYERS_GROUP, kPlainStream, 1, DPNSEND_GUARANTEED), DPNSUCCESS_PENDING);
    EXPECT_EQ(waitForCount(host, kPlainStream, 1).count, 1u);
    EXPECT_EQ(host.close(), S_OK);
    // Nothing may follow the destruction of the host's own player, so it has to be the last event
    // on record.
    const Event last = host.events().back();
    EXPECT_EQ(last.id, static_cast<DWORD>(DPN_MSGID_DESTROY_PLAYER));
    EXPECT_EQ(last.player, created.player);
    EXPECT_EQ(last.reason, static_cast<DWORD>(DPNDESTROYPLAYERREASON_NORMAL));
}

// Each side of a session names where it reaches the other, as the log names an address: the
// joiner the host at its session port, the host the joiner at the far end of its connection, from
// the moment its handler meets the joiner's player. A machine's own player has no such address.
TEST(PeerAlone, EachSideNamesTheAddressItReachesTheOtherAt)
{
    const GUID application = newGuid();
    CProbe host;
    // Both ends live in this process, so no partner is needed. A port of 0 means that none could
    // be had.
    const uint16_t port = host.hostOnFreePort(application, L"Pair", 2, {}, 0x1234);
    ASSERT_NE(port, 0);
    CProbe joiner;
    ASSERT_EQ(joiner.setInfo(bytesOf("\"Ann\"\n")), S_OK);
    Found session;
    // No search is made: the sender address is the one part of the answer filled in by hand, and
    // the connection is made with that.
    session.sender = CAddress::makeTcp(Endpoint{loopbackIp(), port});
    ASSERT_EQ(joiner.connect(application, session, 0), S_OK);
    const DPNID self = connectedId(joiner), hostId = hostIdSeenBy(joiner);
    ASSERT_NE(self, 0u);
    ASSERT_NE(hostId, 0u);
    const std::string hostAt = "127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(joiner.infoSeen().at(hostId).address, hostAt);
    EXPECT_EQ(joiner.infoSeen().at(self).address, "");

    // The joiner may finish connecting before the host's handler has met the new player. Without
    // this wait the at(self) below could throw.
    ASSERT_TRUE(host.waitFor(
        [&](const std::vector<Event>& events) {
            return std::ranges::any_of(events, [&](const Event& e) {
                return e.id == DPN_MSGID_CREATE_PLAYER && e.player == self;
            });
        },
        kHungWaitLimit));
    // The port of the joiner's end is chosen by the system, so the test checks the beginning of
    // the text and that it differs from the host's.
    const std::string joinerAt = host.infoSeen().at(self).address;
    EXPECT_EQ(joinerAt.rfind("127.0.0.1:", 0), 0u) << joinerAt;
    EXPECT_NE(joinerAt, hostAt);
    EXPECT_EQ(host.infoSeen().at(hostId).address, "");

    // Asked once joined, the same; no player of the session, none.
    ComPtr<IDirectPlay8Address> address;
    ASSERT_EQ(host.peer()->GetPeerAddress(self, address.put(), 0), S_OK);
    EXPECT_EQ(addressText(address.get()), joinerAt);
    ASSERT_EQ(joiner.peer()->GetPeerAddress(hostId, address.put(), 0), S_OK);
    EXPECT_EQ(addressText(address.get()), hostAt);
    // The same pointer held an address from the calls above; after the failed call it must be
    // empty and not keep the old one.
    EXPECT_EQ(host.peer()->GetPeerAddress(self + 100, address.put(), 0), DPNERR_INVALIDPLAYER);
    EXPECT_FALSE(address);
}

} // namespace
} // namespace Tk3D::Net::Testing
