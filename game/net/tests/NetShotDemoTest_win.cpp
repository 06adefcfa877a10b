// One shot of a network match, played twice in two processes (the world is one per process):
// the striker's run records every payload its senders hand the peer; the receiver's run pushes
// them from a thread into the incoming queue, as the network's threads would, while frames run.
// Both end with the same balls, bit for bit.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "engine/bytes/ByteReader.h"
#include "engine/bytes/ByteWriter.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "game/net/DirectPlayPeer_win.h"
#include "game/net/NetMsg.h"
#include "game/net/NetMsgRules.h"
#include "game/net/WinQueueSync_win.h"
#include "game/pool/Player.h"
#include "game/pool/tests/EffectsRecorder.h"
#include "game/pool/tests/FakePeer.h"
#include "game/pool/tests/TestMatch.h"

using namespace Tk3D;
namespace fs = std::filesystem;

namespace {

constexpr const char* kRoleVariable = "TK_NET_DEMO_ROLE";
constexpr const char* kFolderVariable = "TK_NET_DEMO_FOLDER";
constexpr uint32_t kFrameMs = 16;
// How many messages the receiver's frames stay behind the network.
constexpr uint32_t kFramesBehind = 64;

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<uint8_t> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every registered ball's state record, in id order.
std::vector<uint8_t> ballStates()
{
    CByteWriter out;
    for (const auto& [id, ball] : JIDClass<JBall>::registry()) {
        out.i32(id);
        ball->writeState(out);
    }
    return out.take();
}

// The match of both runs: the test table, a rack of ten balls, two players at two computers.
struct CDemoMatch {
    CDemoMatch(int32_t localId, bool host) : match(10, 0)
    {
        JWorld& world = *match.world;
        world.setEffects(&recorder);
        world.localPlayerId = localId;
        world.sessionHost = host;
        world.striker = host;
        world.peer = peer;
        JPlayer::getPlayers() = {makeJ<JRemotePlayer>("Ann", 1), makeJ<JRemotePlayer>("Bert", 2)};
        JNMsg::createQueue(world, std::make_unique<CWinQueueSync>(kIncomingQueuePlaces));
        match.rack();
        // Ball 0 is the game's cue ball, so each new turn's shot record names it.
        match.game->cueBalls = {JPtr<JBall>(JBall::find(0))};
        // Ann (computer 1, the host) is in turn: she aims there, and the other computer waits
        // for her shot.
        JPlayer::setCurrentIndex(0);
        resetNetSessionView();
        netMemberJoined(1, true);
        netMemberJoined(2, false);
        netSessionView().judgeId = 1;
        world.state = host ? kStateAiming : kStateRemoteTurn;
        strikeDueTime = -1;
        frameClock().time = 10000;
    }
    ~CDemoMatch()
    {
        JNMsg::destroyQueue(*match.world);
        match.world->peer = nullptr;
        match.world->setEffects(nullptr);
    }
    // One frame: the clock moves on; a running shot steps (the queue is drained between its
    // sub-steps), else the queue is drained once.
    void frame()
    {
        frameClock().advance(kFrameMs);
        if (match.world->state == kStateShotRunning)
            match.game->stepShot(int32_t(kFrameMs));
        else
            JNMsg::pollMessages(*match.world);
    }

    Testing::CTestMatch match;
    Testing::CEffectsRecorder recorder;
    std::shared_ptr<Testing::CFakePeer> peer = std::make_shared<Testing::CFakePeer>();
};

// The run of the computer whose player strikes.
TEST(NetShotDemo, StrikerRun)
{
    const std::string folder = environment(kFolderVariable);
    if (environment(kRoleVariable) != "striker")
        GTEST_SKIP() << "the first run of NetShotDemo.TwoRunsEndAlike";
    CDemoMatch demo(1, true);
    JWorld& world = *demo.match.world;
    JPlayer::setCurrentIndex(0);

    world.shot.cueBall = JBall::find(0);
    world.shot.yaw = 0.02f;
    world.shot.pitch = 0.05f;
    world.shot.spinX = 0.1f;
    world.shot.spinY = -0.2f;
    world.shot.strength = 0.45f;
    seedRandom(uint32_t(GetTickCount())); // the seed sent is whatever this computer drew
    ASSERT_TRUE(world.strikeAndSend());
    int frames = 0;
    while (world.state == kStateShotRunning && frames < 60 * 60) {
        demo.frame();
        ++frames;
    }
    // The shot came to rest; the next turn began (its player, Ann, is at this computer), and the
    // world's entry into it sent the turn's sync.
    ASSERT_EQ(world.state, kStateAiming);
    ASSERT_FALSE(demo.peer->sent().empty());
    EXPECT_EQ(decodePayload(demo.peer->sent().back().payload).body,
              CNetBody(CSyncBody{false, uint32_t(JPlayer::getCurrentIndex())}));

    CByteWriter out;
    for (const Testing::CFakePeer::CSent& sent : demo.peer->sent()) {
        out.u32(uint32_t(sent.payload.size())).u32(sent.flags).u32(sent.timeoutMs);
        out.append(sent.payload.data(), sent.payload.size());
    }
    writeFile(fs::path(folder) / "payloads.bin", out.take());
    writeFile(fs::path(folder) / "striker.bin", ballStates());
    EXPECT_GT(frames, 20);
}

// The run of the other computer.
TEST(NetShotDemo, ReceiverRun)
{
    const std::string folder = environment(kFolderVariable);
    if (environment(kRoleVariable) != "receiver")
        GTEST_SKIP() << "the second run of NetShotDemo.TwoRunsEndAlike";
    const std::vector<uint8_t> recorded = readFile(fs::path(folder) / "payloads.bin");
    std::vector<std::vector<uint8_t>> payloads;
    CByteReader in(recorded);
    while (!in.atEnd()) {
        const uint32_t size = in.u32();
        in.skip(8);
        const std::span<const uint8_t> bytes = in.bytes(size);
        payloads.emplace_back(bytes.begin(), bytes.end());
    }
    ASSERT_GT(payloads.size(), 10u);
    // The striker's last simulation sync: its balls after its last sub-step.
    size_t lastSimSync = payloads.size();
    for (size_t i = 0; i < payloads.size(); ++i)
        if (payloads[i][0] == uint8_t(NetMsgType::SimSync))
            lastSimSync = i;
    ASSERT_LT(lastSimSync, payloads.size());
    const CNetDecoded striker = decodePayload(payloads[lastSimSync]);
    ASSERT_TRUE(striker.body);
    const CSimSyncBody& strikerEnd = std::get<CSimSyncBody>(*striker.body);

    CDemoMatch demo(2, false);
    JWorld& world = *demo.match.world;
    const int32_t shotBefore = shotNumber;
    // Right after the drain that applied that sync (at its step): this computer's balls.
    std::optional<CSimSyncBody> receiverEnd;
    world.networkDrain = [&] {
        JNMsg::pollMessages(world);
        if (!receiverEnd && demo.peer->returned().size() > lastSimSync)
            receiverEnd = JNMsg::simSyncBody(world);
    };

    // The network's thread: every payload in order, blocked whenever the queue is full.
    std::atomic<size_t> pushed = 0;
    std::atomic<bool> networkDone = false;
    std::thread network([&] {
        struct CDone {
            std::atomic<bool>& done;
            ~CDone() { done = true; }
        } done{networkDone};
        for (size_t i = 0; i < payloads.size(); ++i) {
            CNetReceive receive;
            receive.size = sizeof(receive);
            receive.sender = 1;
            receive.data = payloads[i].data();
            receive.dataSize = uint32_t(payloads[i].size());
            receive.bufferHandle = uint32_t(i + 1);
            JPtr<JNMsg> message = JNMsg::create(receive, demo.peer);
            if (!message || !JNMsg::queuePush(std::move(message)))
                return;
            ++pushed;
        }
    });

    uint32_t strikeSeenAt = 0, struckAt = 0, syncEndedAt = 0;
    float yawBeforeStrike = 0;
    int frames = 0;
    // Frames run until every message was applied (or a minute of real time has passed).
    const ULONGLONG giveUpAt = GetTickCount64() + 60000;
    while (demo.peer->returned().size() < payloads.size() && GetTickCount64() < giveUpAt) {
        // The network runs ahead of the frames, as the strike's delay keeps it in a match: a
        // frame runs once a good part of the queue has arrived, or everything has.
        if (!networkDone && JNMsg::queueSync()->freePlaces() > kIncomingQueuePlaces - kFramesBehind) {
            std::this_thread::yield();
            continue;
        }
        demo.frame();
        ++frames;
        if (strikeDueTime >= 0 && !strikeSeenAt) {
            strikeSeenAt = frameClock().time;
            yawBeforeStrike = world.shot.yaw;
        }
        if (world.state == kStateShotRunning && !struckAt)
            struckAt = frameClock().time;
        if (shotNumber != shotBefore && !syncEndedAt)
            syncEndedAt = frameClock().time;
    }
    JNMsg::queueBeginClosing(); // releases the network's thread should a message never apply
    network.join();
    EXPECT_EQ(pushed.load(), payloads.size());
    ASSERT_EQ(demo.peer->returned().size(), payloads.size())
        << "stuck after " << frames << " frames at state " << world.state << ", physics step " << world.physicsStepCount
        << ", due " << strikeDueTime;
    EXPECT_EQ(demo.peer->returned().size(), payloads.size()) << "every message applied and its buffer returned";

    ASSERT_TRUE(receiverEnd);
    EXPECT_EQ(receiverEnd->step, strikerEnd.step) << "the last sync applied at its own step";
    // The same balls in play, each where the striker has it to the sync's tolerance (the two
    // simulations may differ in the last bits; the shot's final sync makes them equal).
    ASSERT_EQ(receiverEnd->balls.size(), strikerEnd.balls.size());
    for (size_t i = 0; i < strikerEnd.balls.size(); ++i) {
        const CSimSyncBody::Ball &here = receiverEnd->balls[i], &there = strikerEnd.balls[i];
        EXPECT_EQ(here.inPlay, there.inPlay) << "ball " << int(there.id);
        float distance2 = 0;
        for (int k = 12; k < 15; ++k)
            distance2 += (here.matrix[k] - there.matrix[k]) * (here.matrix[k] - there.matrix[k]);
        EXPECT_LE(distance2, kSimSyncTolerance) << "ball " << int(there.id);
    }
    EXPECT_EQ(yawBeforeStrike, 0.02f) << "the hit parameters applied before the strike";
    EXPECT_GE(struckAt - strikeSeenAt, 400u) << "the strike waited 400 ms of engine time";
    EXPECT_LT(struckAt - strikeSeenAt, 400u + kFrameMs);
    EXPECT_FALSE(world.striker);
    EXPECT_NE(syncEndedAt, 0u) << "the sync with flag 1 ended the shot";
    EXPECT_EQ(shotNumber, shotBefore + 1);
    EXPECT_EQ(world.state, kStateRemoteTurn) << "the turn's sync with flag 0 began Ann's turn, at the other computer";
    EXPECT_EQ(JNMsg::queueSync()->freePlaces(), kIncomingQueuePlaces);
    for (const std::string& line : demo.recorder.log)
        EXPECT_EQ(line.find("dropped"), std::string::npos) << line;
    EXPECT_TRUE(demo.peer->sent().empty()) << "the receiver judges nothing";
    writeFile(fs::path(folder) / "receiver.bin", ballStates());
}

// Runs this program twice, once per computer.
TEST(NetShotDemo, TwoRunsEndAlike)
{
    if (!environment(kRoleVariable).empty())
        GTEST_SKIP();
    const fs::path folder = fs::temp_directory_path() / ("tk-net-demo-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    char self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);

    const auto run = [&](const char* role, const char* test) {
        SetEnvironmentVariableA(kRoleVariable, role);
        SetEnvironmentVariableA(kFolderVariable, folder.string().c_str());
        std::string command = std::string("\"") + self + "\" --gtest_brief=1 --gtest_filter=NetShotDemo." + test;
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                            &startup, &process);
        SetEnvironmentVariableA(kRoleVariable, nullptr);
        SetEnvironmentVariableA(kFolderVariable, nullptr);
        if (!started)
            return DWORD(~0u);
        WaitForSingleObject(process.hProcess, 120000);
        DWORD code = ~0u;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return code;
    };
    ASSERT_EQ(run("striker", "StrikerRun"), 0u);
    ASSERT_EQ(run("receiver", "ReceiverRun"), 0u);
    const std::vector<uint8_t> striker = readFile(folder / "striker.bin");
    const std::vector<uint8_t> receiver = readFile(folder / "receiver.bin");
    EXPECT_FALSE(striker.empty());
    EXPECT_EQ(striker, receiver);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

TEST(DirectPlayPeer, ReceivedMessagesKeepTheNotificationsFields)
{
    BYTE payload[] = {2, 1, 0, 0, 0};
    DPNMSG_RECEIVE notification{};
    notification.dwSize = sizeof(notification);
    notification.dpnidSender = 0x4001;
    notification.pvPlayerContext = nullptr;
    notification.pReceiveData = payload;
    notification.dwReceiveDataSize = sizeof(payload);
    notification.hBufferHandle = 77;
    notification.dwReceiveFlags = 0;
    const CNetReceive receive = netReceiveOf(notification);
    EXPECT_EQ(receive.sender, 0x4001u);
    EXPECT_EQ(receive.data, payload);
    EXPECT_EQ(receive.dataSize, 5u);
    EXPECT_EQ(receive.bufferHandle, 77u);
}

} // namespace
