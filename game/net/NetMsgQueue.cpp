// The process's one incoming queue of received messages, and the world's senders over JNMsg.
#include <memory>

#include "engine/core/Clock.h"
#include "game/net/NetMsg.h"
#include "game/net/NetMsgRules.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

// The world's senders while the queue exists: the messages of JNMsg.
class CNetWorldSenders final : public IWorldSenders {
public:
    explicit CNetWorldSenders(JWorld& world) : m_world(world) {}

    void sendBallPocketEvent(const JBall& ball, const JPocket* pocket) override
    {
        JNMsg::sendBallPocketEvent(m_world, ball, pocket);
    }
    void sendBallLineEvent(const JBallClass& ballClass, BallLine kind) override
    {
        JNMsg::sendBallLineEvent(m_world, ballClass, kind);
    }
    void sendBallTouchEvent(const JBallClass& a, const JBallClass& b) override
    {
        JNMsg::sendBallTouchEvent(m_world, a, b);
    }
    void sendSpecialAction(const std::string& name, bool performed) override
    {
        JNMsg::sendSpecialAction(m_world, name, performed);
    }
    void sendUpdateHitParams(bool guaranteed) override { JNMsg::sendUpdateHitParams(m_world, guaranteed); }
    void sendUpdateBall(const JBall& ball, bool guaranteed) override
    {
        JNMsg::sendUpdateBall(m_world, ball, guaranteed);
    }
    void sendStrike() override { JNMsg::sendStrike(m_world); }
    void sendSync(bool shotEnded) override { JNMsg::sendSync(m_world, shotEnded); }

private:
    JWorld& m_world;
};

struct CIncoming {
    // Declared in this order so that the queue (and the messages in it) go before the sync.
    std::unique_ptr<IQueueSync> sync;
    std::unique_ptr<CIncomingQueue<JPtr<JNMsg>>> queue;
    std::unique_ptr<CNetWorldSenders> senders;
    // The messages applied in the engine frame `frame` (the drains of one frame share a budget).
    uint32_t frame = 0;
    uint32_t appliedInFrame = 0;
};

// Destroyed at process exit after anything still queued (each message gives its buffer back
// through the peer it holds).
CIncoming& incoming()
{
    static CIncoming state;
    return state;
}

} // namespace

void JNMsg::createQueue(JWorld& world, std::unique_ptr<IQueueSync> sync)
{
    destroyQueue(world);
    CIncoming& in = incoming();
    in.sync = std::move(sync);
    in.queue = std::make_unique<CIncomingQueue<JPtr<JNMsg>>>(*in.sync);
    in.senders = std::make_unique<CNetWorldSenders>(world);
    in.frame = frameClock().frameCount;
    in.appliedInFrame = 0;
    world.setSenders(in.senders.get());
    world.networkDrain = [&world] { pollMessages(world); };
}

void JNMsg::destroyQueue(JWorld& world)
{
    CIncoming& in = incoming();
    if (in.senders && &world.senders() == in.senders.get()) {
        world.setSenders(nullptr);
        world.networkDrain = nullptr;
    }
    in.queue.reset(); // empties it
    in.sync.reset();
    in.senders.reset();
}

bool JNMsg::hasQueue()
{
    return incoming().queue != nullptr;
}

IQueueSync* JNMsg::queueSync()
{
    return incoming().sync.get();
}

bool JNMsg::queuePush(JPtr<JNMsg> message)
{
    CIncoming& in = incoming();
    return in.queue && in.queue->push(std::move(message));
}

void JNMsg::queueProcess()
{
    flushNetRefusals();
    CIncoming& in = incoming();
    if (!in.queue)
        return;
    const uint32_t frame = frameClock().frameCount;
    if (frame != in.frame) {
        in.frame = frame;
        in.appliedInFrame = 0;
    }
    if (in.appliedInFrame >= kMaxAppliesPerFrame)
        return;
    in.appliedInFrame += in.queue->process(kMaxAppliesPerFrame - in.appliedInFrame);
}

void JNMsg::queueBeginClosing()
{
    if (CIncomingQueue<JPtr<JNMsg>>* queue = incoming().queue.get())
        queue->beginClosing();
}

uint32_t JNMsg::queueEmpty()
{
    CIncomingQueue<JPtr<JNMsg>>* queue = incoming().queue.get();
    return queue ? queue->clear() : 0;
}

void JNMsg::queueReopen()
{
    if (CIncomingQueue<JPtr<JNMsg>>* queue = incoming().queue.get())
        queue->reopen();
}

void JNMsg::pollMessages(JWorld& world)
{
    if (!world.peer)
        return;
    if (world.state == kStateShotRunning)
        sendSimSync(world);
    queueProcess();
}

} // namespace Tk3D
