// The world of the message tests: a racked test game with Ann at this computer (player id 3) and
// Bert at the other (7), which hosts the session and judges the shot; received messages made from
// payloads as the session's handler makes them, and a digest of everything a message could change.
#pragma once

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "game/net/NetMsg.h"
#include "game/net/NetMsgRules.h"
#include "game/pool/tests/FakePeer.h"
#include "game/pool/tests/PoolFixture.h"

namespace Tk3D::Testing {

class CNetMsgFixture : public CPoolFixture {
protected:
    void SetUp() override
    {
        CPoolFixture::SetUp();
        useTestTable();
        game = &startGame("9ball");
        JPlayer::getPlayers() = {makeJ<JLocalPlayer>("Ann"), makeJ<JRemotePlayer>("Bert", 7)};
        world().localPlayerId = 3;
        world().sessionHost = false;
        world().striker = false;
        world().peer = peer;
        strikeDueTime = -1;
        // Bert's computer (7) hosts the session and judges the shot until this one strikes.
        resetNetSessionView();
        netMemberJoined(3, false);
        netMemberJoined(7, true);
        netSessionView().judgeId = 7;
    }
    void TearDown() override
    {
        JNMsg::destroyQueue(world());
        world().peer = nullptr;
        strikeDueTime = -1;
        resetNetSessionView();
        CPoolFixture::TearDown();
    }

    // A received message over a copy of `payload` that lives as long as the test.
    JPtr<JNMsg> received(const std::vector<uint8_t>& payload, uint32_t handle = 1, uint32_t sender = 7)
    {
        const std::vector<uint8_t>& kept = m_payloads.emplace_back(payload);
        CNetReceive receive;
        receive.size = 32;
        receive.sender = sender;
        receive.data = kept.data();
        receive.dataSize = uint32_t(kept.size());
        receive.bufferHandle = handle;
        return JNMsg::create(receive, peer);
    }
    bool apply(const CNetBody& body) { return received(encodePayload(body))->apply(); }

    // A running shot that Bert struck: the physics world made and balls 0 and 1 in play.
    void runningShot()
    {
        world().initPhysics(false, false);
        placeBall(0, 0.0f, 0.3f);
        placeBall(1, 0.1f, -0.2f);
        JPlayer::setCurrentIndex(1);
        world().strikerIndex = 1;
        world().state = kStateShotRunning;
        world().physicsStepCount = 10;
    }

    // Bert, the other computer's player, is in turn and aims.
    void bertAims()
    {
        JPlayer::setCurrentIndex(1);
        world().state = kStateRemoteTurn;
    }

    // Everything a received message could change, as text.
    std::string digest()
    {
        std::ostringstream s;
        const JWorld& w = world();
        s << "state " << w.state << " striker " << w.striker << " action " << w.specialActionIndex << " shot "
          << shotNumber << " due " << strikeDueTime << " current " << JPlayer::getCurrentIndex() << "\n";
        for (const JPtr<JPlayer>& player : JPlayer::getPlayers())
            s << player->getTypeName() << " " << player->getName() << " " << player->getNetworkId() << "\n";
        const CHitParams& hit = w.shot;
        s << hit.yaw << " " << hit.pitch << " " << hit.spinX << " " << hit.spinY << " " << hit.strength << " "
          << hit.cueBall.get() << " " << hit.targetClass.get() << " " << hit.targetPocket.get() << "\n";
        for (const auto& [id, ball] : JIDClass<JBall>::registry()) {
            CByteWriter state;
            ball->writeState(state);
            s << id << ":";
            for (uint8_t byte : state.bytes())
                s << int(byte) << ",";
            if (ball->body) {
                float m[16], v[3];
                NewtonBodyGetMatrix(ball->body, m);
                NewtonBodyGetVelocity(ball->body, v);
                for (float f : m)
                    s << f << ",";
                s << v[0] << "," << v[1] << "," << v[2];
            }
            s << "\n";
        }
        return s.str();
    }

    size_t droppedLines() const
    {
        size_t count = 0;
        for (const std::string& line : recorder.log)
            count += line.rfind("log Network message dropped", 0) == 0;
        return count;
    }

    std::shared_ptr<CFakePeer> peer = std::make_shared<CFakePeer>();
    CRecordingGame* game = nullptr;

private:
    std::list<std::vector<uint8_t>> m_payloads;
};

} // namespace Tk3D::Testing
