// The game hosting on its own pages, joined over this layer's sockets on the loopback network: the
// host page says who has joined, and the player page's line beside "Remove" who has left; while a
// stranger joins and leaves once or twice a second, or players join and leave over and over from
// 64 addresses, the host's player, clicking through the pointer at a person's pace, removes every
// row it means to and starts its match with "Play", and nothing of the lobby stays over the table;
// and while a hostile peer that speaks our protocol floods the host with players of valid names
// who join and leave over and over, from 64 addresses or from a thousand in turn, the host keeps
// its frames (measured without and with the flood in one run), its threads and its memory, its
// line names the players who left that fit it, and a copy that joins for the first time joins.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <stop_token>
#include <thread>

#include "data/generator/MenuImages.h"
#include "engine/app/PointerInput.h"
#include "engine/psd/PSDFile.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/ui/UIRoot.h"
#include "game/menus/tests/NetworkWorldFixture_win.h"
#include "game/menus/tests/PeerWorldFixture_win.h"
#include "game/net/SessionData.h"
#include "game/net/Session_win.h"
#include "game/pool/Player.h"
#include "platform/dplay8/Address_win.h"
#include "platform/dplay8/DirectPlay8_win.h"
#include "platform/dplay8/HostLimits.h"
#include "platform/dplay8/JoinLine.h"
#include "platform/dplay8/tests/ConnectionFlood_win.h"
#include "platform/dplay8/tests/Probe_win.h"
#include "tests/support/Eventually.h"

namespace Tk3D::Testing {
namespace {

using Clock = std::chrono::steady_clock;

// The frames each measure counts, and the turns of measures without and with the flood.
constexpr int kMeasuredFrames = 60;
constexpr int kRounds = 3;

// The game's own pages in a window of 640 x 480 (one pixel of their images each), with this
// layer's DirectPlay classes.
class HostLobby : public CNetworkWorldTest {
protected:
    void TearDown() override
    {
        pointerInput() = {};
        CNetworkWorldTest::TearDown();
    }

    // Hosts from the host page on a free port of every interface (the session ports may be
    // another run's), then goes on through `pages`, as a host sets up its match.
    void host(std::initializer_list<const char*> pages = {})
    {
        port = Net::Testing::freePortForTcpAndUdp();
        ASSERT_NE(port, 0);
        sessionState().deviceAddress = Net::CAddress::makeTcp(Net::Endpoint{0, port});
        UI::JUIObject::goMenu("page_multiplayer_set");
        drawFrame();
        UI::JUIObject::goMenu("page_multiplayer_host");
        drawFrame();
        ASSERT_TRUE(world->peer && world->sessionHost) << "the page did not host";
        for (const char* page : pages) {
            UI::JUIObject::goMenu(page);
            drawFrame();
            ASSERT_TRUE(pageVisible(page));
        }
    }
    Net::Testing::Found session() const
    {
        Net::Testing::Found found;
        found.sender = Net::CAddress::makeTcp(Net::Endpoint{Net::loopbackIp(), port});
        return found;
    }
    // A hello naming one player "Guest", as a flood's players send it.
    static Net::HelloFrame guestHello()
    {
        Net::HelloFrame hello;
        std::memcpy(hello.application.data(), &kPoolApplicationGuid, 16);
        const std::string guest = peerInfoText({"Guest"});
        hello.player.data.assign(guest.begin(), guest.end());
        return hello;
    }
    // A copy of the game that joins as `name` from an address of its own, 127.0.`net`.1 and on,
    // while the host draws. The flood's players, who leave as soon as they are in, may fill the
    // session or the lobby's places for a moment: then it is refused (as a full session, or as the
    // host refuses a machine whose players find no place), and another copy tries from the next
    // address, as a person tries again, for as long as a wait that hangs takes (on a computer whose
    // cores are all busy the flood's hellos may take the seats freed for several tries). The copy
    // that joined (null when none did) and how long its join took.
    std::unique_ptr<Net::Testing::CProbe> joinCopy(const std::string& name, uint8_t net, double& seconds)
    {
        HRESULT joined = E_PENDING;
        std::unique_ptr<Net::Testing::CProbe> copy;
        const auto givenUp = Clock::now() + 2 * Tk3D::Testing::kHungWaitLimit;
        for (uint8_t address = 1; address < 250 && joined != S_OK && Clock::now() < givenUp; ++address) {
            copy = std::make_unique<Net::Testing::CProbe>();
            const std::string info = peerInfoText({name});
            if (copy->setInfo({info.begin(), info.end()}) != S_OK)
                return nullptr;
            Net::Testing::Found at = session();
            at.device = Net::CAddress::makeTcp(Net::Endpoint{Net::ipOf(127, 0, net, address), 0});
            joined = E_PENDING;
            const auto knocked = Clock::now();
            std::thread knock([&] { joined = copy->connect(kPoolApplicationGuid, at, 0, std::chrono::seconds(20)); });
            drawUntil([&] { return joined != E_PENDING; });
            knock.join();
            seconds = std::chrono::duration<double>(Clock::now() - knocked).count();
            std::printf("%s: copy %u %s in %.3f s (0x%08lx)\n", name.c_str(), address,
                        joined == S_OK                            ? "joined"
                        : joined == DPNERR_SESSIONFULL            ? "found the session full"
                        : joined == DPNERR_HOSTREJECTEDCONNECTION ? "was refused"
                                                                  : "failed",
                        seconds, static_cast<unsigned long>(joined));
            if (joined != DPNERR_SESSIONFULL && joined != DPNERR_HOSTREJECTEDCONNECTION)
                break;
        }
        return joined == S_OK ? std::move(copy) : nullptr;
    }
    static bool inMatch(const std::string& name)
    {
        return std::ranges::any_of(JPlayer::getPlayers(), [&](const JPtr<JPlayer>& p) { return p->getName() == name; });
    }
    // What the player page's line beside "remove" says ("" while it says nothing).
    static std::string leftLine()
    {
        const std::string text = shownText("common_game_players", "info");
        return text.find_first_not_of(' ') == std::string::npos ? std::string() : text;
    }
    // The box of the layer `layer` of the menus' image `file`, in its pixels, which this window
    // shows one to one.
    static RECT menuLayerBox(const std::string& file, const std::string& layer)
    {
        for (const PoolData::CMenuImage& image : PoolData::menuImages())
            if (image.file == file)
                for (const CPSDLayerData& l : readPSDDocument(image.bytes, image.file).layers)
                    if (l.layer.name == layer)
                        return RECT{l.layer.left, l.layer.top, l.layer.right, l.layer.bottom};
        ADD_FAILURE() << "no layer " << layer << " in " << file;
        return RECT{};
    }

    struct Measure {
        double framesPerSecond = 0;
        double processorPerFrame = 0; // seconds of the main thread's processor time
        size_t mostThreads = 0;
        size_t mostMemory = 0;
    };
    // kMeasuredFrames frames as the application draws them: their rate over the wall time they
    // took, the main thread's processor time each took, and the most threads and memory seen after
    // some of them (looking costs time, which is left out).
    Measure measureFrames()
    {
        Measure m;
        Clock::duration drawing{};
        double processor = 0;
        for (int i = 0; i < kMeasuredFrames; ++i) {
            const auto start = Clock::now();
            const double startProcessor = Net::Testing::processorTimeOfThisThread();
            drawFrame();
            processor += Net::Testing::processorTimeOfThisThread() - startProcessor;
            drawing += Clock::now() - start;
            if (i % 10 == 0) {
                m.mostThreads = std::max(m.mostThreads, Net::Testing::threadsOfThisProcess());
                m.mostMemory = std::max(m.mostMemory, Net::Testing::memoryOfThisProcess());
            }
        }
        m.framesPerSecond = kMeasuredFrames / std::chrono::duration<double>(drawing).count();
        m.processorPerFrame = processor / kMeasuredFrames;
        return m;
    }

    uint16_t port = 0;
};

// "Waiting for a player to join..." gives way to who has joined, and comes back when they leave.
TEST_F(HostLobby, TheHostPageSaysWhoHasJoined)
{
    ASSERT_NO_FATAL_FAILURE(host());
    const std::string waiting = shownText("page_multiplayer_host", "info");
    EXPECT_EQ(waiting, "Waiting for a player to join...");
    // The page's line of text as drawn: the pixels of its box (the window shows the image's pixels
    // one to one: the box of "info" is 268,80 330 x 40), which must hold its ink.
    const RECT box{262, 80, 604, 120};
    auto drawn = [&](const char* shot) {
        drawFrame();
        saveShot(shot);
        const std::vector<uint32_t> pixels = dev.readBackBuffer();
        const RECT ink = inkBounds(pixels, 640, box, PoolData::kCream, 0x28);
        EXPECT_GT(ink.right - ink.left, 50) << shot << ": no line is drawn";
        std::vector<uint32_t> line;
        for (LONG y = box.top; y < box.bottom && !pixels.empty(); ++y)
            for (LONG x = box.left; x < box.right; ++x)
                line.push_back(pixels[size_t(y * 640 + x)]);
        return line;
    };
    const std::vector<uint32_t> waitingLine = drawn("host_waiting");

    // A machine of this layer joins naming `names`; the host page says so, as a person reads it.
    auto joins = [&](Net::Testing::CProbe& machine, const std::vector<std::string>& names, const std::string& shown,
                     const char* shot) {
        const std::string info = peerInfoText(names);
        ASSERT_EQ(machine.setInfo({info.begin(), info.end()}), S_OK);
        ASSERT_EQ(machine.connect(kPoolApplicationGuid, session(), 0), S_OK);
        EXPECT_TRUE(drawUntil([&] { return shownText("page_multiplayer_host", "info") == shown; }))
            << shownText("page_multiplayer_host", "info");
        const std::vector<uint32_t> line = drawn(shot);
        size_t changed = 0;
        for (size_t i = 0; i < std::min(line.size(), waitingLine.size()); ++i)
            changed += closeTo(line[i], waitingLine[i], 0x28) ? 0 : 1;
        EXPECT_GT(changed, 300u) << "the page still shows the waiting line";
    };
    Net::Testing::CProbe bert, more;
    ASSERT_NO_FATAL_FAILURE(joins(bert, {"Bert"}, "Bert has joined.", "host_joined"));
    ASSERT_NO_FATAL_FAILURE(joins(more, {"Cy", "Dee"}, "Bert, Cy and Dee have joined.", "host_joined_three"));

    bert.close();
    more.close();
    EXPECT_TRUE(drawUntil([&] { return shownText("page_multiplayer_host", "info") == waiting; }))
        << shownText("page_multiplayer_host", "info");
}

// The player page says beside "Remove" who left the hosted session's lobby, as a person reads it
// (the line drawn in its box, clear of "Remove" and "Play"), and no pop-up takes the page's input;
// the next leave writes it anew. A match at this computer's player page says nothing of it.
TEST_F(HostLobby, ThePlayerPageSaysWhoLeftBesideRemove)
{
    ASSERT_NO_FATAL_FAILURE(host({"common_game_settings", "common_game_players"}));
    const RECT line = menuLayerBox("players.psd", "info");
    for (const char* button : {"remove", "play"}) {
        RECT overlap{};
        const RECT box = menuLayerBox("players.psd", button);
        EXPECT_FALSE(IntersectRect(&overlap, &line, &box)) << "the line lies over " << button;
    }
    EXPECT_EQ(leftLine(), "");
    Net::Testing::CProbe bert, more;
    for (auto [machine, names] : {std::pair{&bert, std::vector<std::string>{"Bert"}},
                                  std::pair{&more, std::vector<std::string>{"Cy", "Dee"}}}) {
        const std::string info = peerInfoText(names);
        ASSERT_EQ(machine->setInfo({info.begin(), info.end()}), S_OK);
        ASSERT_EQ(machine->connect(kPoolApplicationGuid, session(), 0), S_OK);
    }
    ASSERT_TRUE(drawUntil([] { return JPlayer::getPlayers().size() == 3; }));

    auto leaves = [&](Net::Testing::CProbe& machine, const std::string& said, const char* shot) {
        machine.close();
        EXPECT_TRUE(drawUntil([&] { return leftLine() == said; })) << leftLine();
        drawFrame();
        saveShot(shot);
        EXPECT_FALSE(pageVisible("popup_net_lost"));
        EXPECT_TRUE(UI::uiState().modalStack.empty()) << "something takes the page's input";
        const RECT ink = inkBounds(dev.readBackBuffer(), 640, line, PoolData::kGold, 0x30);
        EXPECT_GT(ink.right - ink.left, 60) << shot << ": the line is not drawn";
    };
    leaves(bert, "Bert has left the game.", "host_lobby_left");
    leaves(more, "Cy and Dee\rhave left the game.", "host_lobby_left_two");
    EXPECT_TRUE(JPlayer::getPlayers().empty());

    // The session ends with the lobby's pages; the next match at this computer starts anew.
    UI::JUIObject::goMenu("page_startmenu_empty");
    ASSERT_TRUE(drawUntil([&] { return !world->peer; }));
    UI::JUIObject::goMenu("common_game_settings");
    drawFrame();
    UI::JUIObject::goMenu("common_game_players");
    drawFrame();
    EXPECT_EQ(leftLine(), "");
}

// The flood's joins and leaves cost the host's main thread, threads and memory a bounded amount
// whatever their rate and however many addresses they come from: a frame costs the main thread
// at most twice its processor time without the flood, its line beside "Remove" names those who
// left that fit it, and a copy that joins for the first time joins. The frames are measured in
// turns without and with the flood, and the best of each compared. Their rate is printed, not
// judged: on a computer whose cores are all busy, the flood's own connections (made in this
// process) and the host's work on them take processor time from the frames, however little each
// frame costs.
struct FloodCase {
    const char* name;
    uint32_t addresses;
    size_t inFlight;
    bool addressesInTurn; // each connection from the next address; else each keeps its own
};

class HostLobbyFlood : public HostLobby, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(HostLobbyFlood, AFloodOfJoinsAndLeavesCostsTheHostsFramesLittleAndANewCopyJoins)
{
    const FloodCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(host({"common_game_settings", "common_game_players"}));
    measureFrames(); // the pages' first frames load what they show

    const Net::HelloFrame hello = guestHello();
    std::vector<uint32_t> addresses;
    for (uint32_t i = 0; i < c.addresses; ++i)
        addresses.push_back(Net::ipOf(127, uint8_t(60 + i / 62500), uint8_t(1 + i / 250 % 250), uint8_t(1 + i % 250)));

    // The threads and the memory before any flood, and the most with one.
    Measure quiet, flooded, before;
    quiet.processorPerFrame = flooded.processorPerFrame = HUGE_VAL;
    double copyJoinedIn = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const Measure q = measureFrames();
        quiet.framesPerSecond = std::max(quiet.framesPerSecond, q.framesPerSecond);
        quiet.processorPerFrame = std::min(quiet.processorPerFrame, q.processorPerFrame);
        if (round == 0)
            before = q;

        Net::Testing::CConnectionFlood flood(addresses, Net::Endpoint{Net::loopbackIp(), port}, c.inFlight,
                                             {Net::encodeFrame(hello), {}},
                                             {.leaveWhenWelcomed = true, .addressesInTurn = c.addressesInTurn});
        // In full swing: every address has knocked, players have joined and left, and the host
        // has told of those who left (a flood of a thousand connections takes a while to knock).
        ASSERT_TRUE(eventually(
            [&] {
                drawFrame();
                const auto n = flood.counts();
                return n.sent >= c.addresses && n.welcomed >= Net::kMaxJoinsPerSecond && !leftLine().empty();
            },
            std::chrono::seconds(120)))
            << "the flood did not get going: " << flood.counts().sent << " connections, " << flood.counts().welcomed
            << " joins";
        const Net::Testing::CConnectionFlood::Counts start = flood.counts();
        const Measure f = measureFrames();
        const Net::Testing::CConnectionFlood::Counts end = flood.counts();
        std::printf("%s, round %d: %.1f frames a second and %.1f ms of the main thread's processor time a "
                    "frame without the flood, %.1f and %.1f ms with it (%zu joins and %zu refusals during its "
                    "measure); threads %zu and %zu, memory %zu and %zu KiB\n",
                    c.name, round, q.framesPerSecond, 1000 * q.processorPerFrame, f.framesPerSecond,
                    1000 * f.processorPerFrame, end.welcomed - start.welcomed, end.refused - start.refused,
                    q.mostThreads, f.mostThreads, q.mostMemory / 1024, f.mostMemory / 1024);
        EXPECT_GT(end.welcomed, start.welcomed) << "the flood went on during the measure";
        flooded.framesPerSecond = std::max(flooded.framesPerSecond, f.framesPerSecond);
        flooded.processorPerFrame = std::min(flooded.processorPerFrame, f.processorPerFrame);
        flooded.mostThreads = std::max(flooded.mostThreads, f.mostThreads);
        flooded.mostMemory = std::max(flooded.mostMemory, f.mostMemory);

        if (round == kRounds - 1) {
            // A copy that joins for the first time, from an address of its own, while the host
            // draws.
            const std::unique_ptr<Net::Testing::CProbe> copy = joinCopy("Bert", 13, copyJoinedIn);
            EXPECT_TRUE(copy) << c.name << ": a new copy was kept out";
            EXPECT_TRUE(drawUntil([] { return inMatch("Bert"); })) << "the copy's player is not in the match";
        }
    }
    drawFrame();
    saveShot(std::string("host_flood_") + std::to_string(c.addresses));
    std::printf("%s: %.1f frames a second and %.1f ms of the main thread's processor time a frame with the flood "
                "against %.1f and %.1f ms without (the best of %d turns); a new copy joined in %.3f s\n",
                c.name, flooded.framesPerSecond, 1000 * flooded.processorPerFrame, quiet.framesPerSecond,
                1000 * quiet.processorPerFrame, kRounds, copyJoinedIn);
    EXPECT_LE(flooded.processorPerFrame, 2 * quiet.processorPerFrame) << "the flood took the host's main thread";
    // Two threads for each connection being joined, closing after it made room, or joined as a
    // player, and the flood's own; under Wine a thread costs about a megabyte.
    const size_t players = size_t(std::max(world->pendingGame->maxPlayers, 0));
    const size_t threads = 2 * (Net::kMaxJoiningConnections + Net::kMaxJoiningEnding + players) + 1;
    EXPECT_LE(flooded.mostThreads, before.mostThreads + threads);
    EXPECT_LE(flooded.mostMemory, before.mostMemory + (threads + 16) * 1024 * 1024);
    // The line names those who left at its last showing, as many as fit its three lines (and
    // counts the others); no pop-up.
    const std::string notice = leftLine();
    EXPECT_TRUE(notice.starts_with("Guest") && notice.ends_with(" left the game.")) << notice;
    EXPECT_LE(std::count(notice.begin(), notice.end(), '\r'), 2) << notice;
    EXPECT_FALSE(pageVisible("popup_net_lost"));
}

INSTANTIATE_TEST_SUITE_P(Floods, HostLobbyFlood,
                         ::testing::Values(FloodCase{"64 addresses", 64, 64, false},
                                           FloodCase{"1,000 addresses in turn, 256 hellos in flight", 1000, 256, true}),
                         [](const auto& info) { return std::to_string(info.param.addresses) + "Addresses"; });

// A stranger's computer: from an address of its own it joins the session as "Stranger" and leaves
// as soon as it is in, once every `period` of wall time (its own pace, whatever the host's), until
// it is destroyed.
class CLeavingStranger {
public:
    CLeavingStranger(Net::Testing::Found at, std::chrono::milliseconds period)
        : m_thread([this, at, period](std::stop_token stop) { run(stop, at, period); })
    {
    }
    size_t leaves() const { return m_leaves; }

private:
    void run(const std::stop_token& stop, const Net::Testing::Found& at, std::chrono::milliseconds period)
    {
        const std::string info = peerInfoText({"Stranger"});
        std::mutex mutex;
        std::condition_variable_any paced;
        for (auto next = Clock::now(); !stop.stop_requested();) {
            {
                Net::Testing::CProbe stranger;
                if (stranger.setInfo({info.begin(), info.end()}) == S_OK &&
                    stranger.connect(kPoolApplicationGuid, at, 0, std::chrono::seconds(10)) == S_OK) {
                    stranger.close();
                    ++m_leaves;
                }
            }
            next = std::max(next + period, Clock::now());
            std::unique_lock lock(mutex);
            paced.wait_until(lock, stop, next, [] { return false; });
        }
    }

    std::atomic<size_t> m_leaves{0};
    std::jthread m_thread; // last: stopped and joined first
};

// Who joins and leaves the host's lobby while its player clicks.
struct LeavesCase {
    const char* name;
    std::chrono::milliseconds period; // a stranger joining and leaving once every period
    uint32_t floodAddresses;          // or players joining and leaving over and over from these
};
void PrintTo(const LeavesCase& c, std::ostream* out)
{
    *out << c.name;
}

// The host's player as a person plays it: clicks given through the pointer, as the application
// samples the mouse for a frame, with pauses counted in the game's frames.
class HostLobbyLeaves : public HostLobby, public ::testing::WithParamInterface<LeavesCase> {
protected:
    static constexpr uint32_t kFrameMs = 20;
    // A person's pause between one click and the next.
    static constexpr uint32_t kPauseMs = 400;
    static constexpr int kRemoves = 3;

    void SetUp() override
    {
        HostLobby::SetUp();
        for (const char* button : {"remove", "play"})
            m_boxes[button] = menuLayerBox("players.psd", button);
        m_boxes["ok"] = menuLayerBox("net_lost.psd", "ok");
        m_boxes["row"] = menuLayerBox("players.psd", "table2_0_0");
    }

    // One frame with the pointer at (x, y) of the window, the left button held or not.
    void pointerFrame(POINT at, bool left)
    {
        m_at = at;
        PointerInput& p = pointerInput();
        p.current = {};
        p.current.x = (float(at.x) + 0.5f) * 2.0f / float(PoolData::kMenuWidth) - 1.0f;
        p.current.y = 1.0f - (float(at.y) + 0.5f) * 2.0f / float(PoolData::kMenuHeight);
        p.current.left = left;
        drawFrame(kFrameMs);
        p.previous = p.current;
    }
    void clickAt(POINT at)
    {
        pointerFrame(at, true);
        pointerFrame(at, false);
    }
    void clickOn(const char* box) { clickAt(centreOf(m_boxes[box])); }
    // The person waits, the pointer where it was.
    void pause(uint32_t ms = kPauseMs)
    {
        for (uint32_t t = 0; t < ms; t += kFrameMs)
            pointerFrame(m_at, false);
    }
    static POINT centreOf(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    // A pop-up over the page is read and closed with its "ok", and the person takes a moment.
    void closeAnyPopUp()
    {
        if (!pageVisible("popup_net_lost"))
            return;
        ++m_popUps;
        clickOn("ok");
        pause();
    }
    // The row of "In the match" that shows `name` on the page (-1: none does).
    static int32_t shownRow(const UI::JScrollTable& table, const std::string& name)
    {
        for (int32_t row = table.firstRow; row < std::min(table.rowCount(), table.firstRow + table.visibleRows); ++row)
            if (table.cellText(row, 0) == name)
                return row;
        return -1;
    }
    // At a person's pace: a pop-up closed, a pause, the row of `name` selected (clicked again when
    // the rows moved under the click, as a person sees; waited for while players above it push it
    // out of sight), a pause, "remove". Whether `name` left the match at that click.
    bool personRemoves(const std::string& name)
    {
        const UI::JScrollTable& table = *world->playerPage->matchTable;
        closeAnyPopUp();
        pause();
        for (int tries = 0; tries < 50; ++tries) {
            closeAnyPopUp();
            const int32_t row = shownRow(table, name);
            if (row < 0) {
                pause(100);
                continue;
            }
            const RECT cell = m_boxes["row"];
            // The rows lie their offset apart in the image's pixels ("rowOffset" of the description).
            const auto step = LONG(std::lround(std::abs(table.rowStep[1])));
            clickAt(POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2 + step * (row - table.firstRow)});
            if (table.selectedRow >= 0 && table.selectedRow < table.rowCount() &&
                table.cellText(table.selectedRow, 0) == name)
                break;
        }
        pause();
        clickOn("remove");
        return !inMatch(name);
    }
    // At a person's pace: a pop-up closed, a pause, "play". Whether the match started.
    bool personPlays()
    {
        closeAnyPopUp();
        pause();
        clickOn("play");
        return world->state != kStateStartMenus;
    }

    int m_popUps = 0;

private:
    std::map<std::string, RECT> m_boxes;
    POINT m_at{PoolData::kMenuWidth / 2, PoolData::kMenuHeight / 2};
};

// A stranger that joins and leaves once or twice a second, or a flood of players joining and leaving
// from 64 addresses, never keeps the host's player from its list, "Remove" and "Play": at a
// person's pace (a pause of 0.4 s between clicks) each "Remove" of a real copy's row takes that
// copy out and puts its computer out of the session, "Play" with a real copy seated starts the
// match on both, and once the match runs nothing of the lobby's notices is over the table.
TEST_P(HostLobbyLeaves, RemoveAndPlayWorkAtAPersonsPaceWhilePlayersLeave)
{
    const LeavesCase& c = GetParam();
    makeJ<JLocalPlayer>("Ann")->storeProfile();
    ASSERT_NO_FATAL_FAILURE(host({"common_game_settings", "common_game_players"}));
    selectRow(world->playerPage->profileTable, 0);
    click("common_game_players", "add");
    ASSERT_TRUE(inMatch("Ann"));

    std::unique_ptr<CLeavingStranger> stranger;
    std::unique_ptr<Net::Testing::CConnectionFlood> flood;
    if (c.floodAddresses == 0) {
        Net::Testing::Found at = session();
        at.device = Net::CAddress::makeTcp(Net::Endpoint{Net::ipOf(127, 0, 9, 1), 0});
        stranger = std::make_unique<CLeavingStranger>(at, c.period);
    } else {
        std::vector<uint32_t> addresses;
        for (uint32_t i = 0; i < c.floodAddresses; ++i)
            addresses.push_back(Net::ipOf(127, 60, 1, uint8_t(1 + i)));
        flood = std::make_unique<Net::Testing::CConnectionFlood>(
            addresses, Net::Endpoint{Net::loopbackIp(), port}, c.floodAddresses,
            Net::Testing::FloodBytes{Net::encodeFrame(guestHello()), {}},
            Net::Testing::FloodOptions{.leaveWhenWelcomed = true});
    }
    // Players have joined and left, and the host was told.
    auto left = [&] { return stranger ? stranger->leaves() : flood->counts().welcomed; };
    ASSERT_TRUE(drawUntil([&] { return left() >= 2; })) << "nobody joined and left";
    pause(2 * kPauseMs);

    int removed = 0;
    double joinedIn = 0;
    for (int i = 1; i <= kRemoves; ++i) {
        const std::string name = "Bert " + std::to_string(i);
        const std::unique_ptr<Net::Testing::CProbe> copy = joinCopy(name, uint8_t(20 + i), joinedIn);
        ASSERT_TRUE(copy) << name << " could not join";
        ASSERT_TRUE(drawUntil([&] { return inMatch(name); })) << name << " is not in the match";
        const size_t leftBefore = left();
        if (personRemoves(name)) {
            ++removed;
            EXPECT_TRUE(copy->waitForEvent(DPN_MSGID_TERMINATE_SESSION, kHungWaitLimit))
                << name << "'s computer stayed in the session";
        }
        std::printf("%s: remove %d %s (%zu leaves meanwhile)\n", c.name, i, inMatch(name) ? "failed" : "worked",
                    left() - leftBefore);
    }

    const std::unique_ptr<Net::Testing::CProbe> cy = joinCopy("Cy", 30, joinedIn);
    ASSERT_TRUE(cy) << "Cy could not join";
    ASSERT_TRUE(drawUntil([] { return inMatch("Cy"); }));
    auto received = [](const std::vector<Net::Testing::Event>& events) {
        return std::ranges::count_if(events, [](const Net::Testing::Event& e) { return e.id == DPN_MSGID_RECEIVE; });
    };
    const auto receivedBefore = received(cy->events());
    const bool played = personPlays();
    if (played) {
        EXPECT_TRUE(cy->waitFor([&](const auto& events) { return received(events) > receivedBefore; }, kHungWaitLimit))
            << "the real copy heard of no game start";
    }
    // The match runs a while as players go on knocking (or leave it).
    pause(1000);
    drawFrame();
    saveShot(std::string("host_lobby_leaves_") + (c.floodAddresses ? "flood" : "stranger"));
    std::printf("%s: %d of %d removes worked, play %s; %d pop-ups closed\n", c.name, removed, kRemoves,
                played ? "worked" : "failed", m_popUps);
    EXPECT_EQ(removed, kRemoves) << "a leave kept the host from \"Remove\"";
    EXPECT_TRUE(played) << "a leave kept the host from \"Play\"";
    EXPECT_FALSE(pageVisible("popup_net_lost")) << "the lobby's pop-up is over the table";
    EXPECT_FALSE(pageVisible("start_menus")) << "the lobby's pages are over the table";
    EXPECT_TRUE(UI::uiState().modalStack.empty());
    EXPECT_EQ(m_popUps, 0) << "pop-ups covered the page";
}

INSTANTIATE_TEST_SUITE_P(Leaves, HostLobbyLeaves,
                         ::testing::Values(LeavesCase{"once a second", std::chrono::milliseconds(1000), 0},
                                           LeavesCase{"twice a second", std::chrono::milliseconds(500), 0},
                                           LeavesCase{"64 addresses", std::chrono::milliseconds(0), 64}),
                         [](const auto& info) {
                             const LeavesCase& c = info.param;
                             return c.floodAddresses           ? std::to_string(c.floodAddresses) + "Addresses"
                                    : c.period.count() == 1000 ? std::string("OnceASecond")
                                                               : std::string("TwiceASecond");
                         });

} // namespace
} // namespace Tk3D::Testing
