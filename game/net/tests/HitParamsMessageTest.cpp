// The hit record against the registries: the sender's ids, and a receiver that drops a record
// naming objects it does not hold.
#include "game/net/HitParamsMessage.h"

#include <gtest/gtest.h>

#include "game/pool/tests/PoolFixture.h"

using namespace Tk3D;

namespace {

class HitParamsMessage : public Testing::CPoolFixture {
protected:
    void SetUp() override
    {
        Testing::CPoolFixture::SetUp();
        useTestTable();
        startGame("9ball");
    }
};

TEST_F(HitParamsMessage, RoundTripsThroughTheRegistries)
{
    CHitParams sent;
    sent.yaw = 1.5f;
    sent.pitch = 0.1f;
    sent.spinX = 0.2f;
    sent.spinY = -0.3f;
    sent.strength = 0.7f;
    sent.cueBall = JBall::find(0);
    sent.targetClass = JBall::find(1)->getClass();
    ASSERT_TRUE(sent.cueBall && sent.targetClass);
    const CHitParamsBody body = hitParamsBody(sent);
    EXPECT_EQ(body.cueBall, 0);
    EXPECT_EQ(body.targetPocket, -1);

    CHitParams received;
    ASSERT_TRUE(resolveHitParams(body, received));
    EXPECT_EQ(received.cueBall.get(), sent.cueBall.get());
    EXPECT_EQ(received.targetClass.get(), sent.targetClass.get());
    EXPECT_FALSE(received.targetPocket);
    EXPECT_EQ(received.yaw, 1.5f);
    EXPECT_EQ(received.strength, 0.7f);
}

TEST_F(HitParamsMessage, DropsARecordNamingWhatTheReceiverLacks)
{
    const CHitParamsBody good{0.5f, 0, 0, 0, 1, 0, -1, -1};
    struct BadId {
        const char* name;
        int32_t CHitParamsBody::*field;
        int32_t id;
    };
    const BadId kBad[] = {{"cue ball none", &CHitParamsBody::cueBall, -1},
                          {"unknown cue ball", &CHitParamsBody::cueBall, 126},
                          {"unknown class", &CHitParamsBody::targetClass, 9999},
                          {"unknown pocket", &CHitParamsBody::targetPocket, 9999}};
    CHitParams shot;
    shot.yaw = 9;
    for (const BadId& bad : kBad) {
        CHitParamsBody body = good;
        body.*bad.field = bad.id;
        EXPECT_FALSE(resolveHitParams(body, shot)) << bad.name;
        EXPECT_EQ(shot.yaw, 9.0f) << bad.name;
        EXPECT_FALSE(shot.cueBall) << bad.name;
    }
    ASSERT_TRUE(resolveHitParams(good, shot));
    EXPECT_EQ(shot.yaw, 0.5f);
    EXPECT_EQ(shot.cueBall.get(), JBall::find(0));
}

} // namespace
