// Batching through the frame's state sorter: one begin per frame for single-pass materials, one per
// batch for multi-pass ones, states applied before their batches, and registrations of an older
// frame ignored.
#include <stdexcept>

#include "engine/effectmaterial/FrameStateSorter.h"
#include "engine/effectmaterial/tests/MaterialTestSupport_win.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

class MaterialBatching : public MaterialDeviceTest {};

using Log = std::vector<std::string>;

} // namespace

TEST_F(MaterialBatching, SinglePassBatchesDrawInsideOneBegin)
{
    JPtr<JMaterial2> mtl = material("passes.fx");
    JPtr<JRecordingMap> map = makeJ<JRecordingMap>();
    mtl->setTextureMap("oneMap", map.get());
    Log log;
    map->state.log = &log;
    CLogBatch a(log, "a", mtl.get()), b(log, "b", mtl.get()), c(log, "c", mtl.get());
    CLogState shadow(log, "shadow state");

    CStateSorter& sorter = frameStateSorter();
    mtl->addBatch(&a, true);
    mtl->addBatchWithState(&b, &shadow, false);
    mtl->addBatch(&c, false);
    sorter.flush();
    // The batches without a state of their own come first, in the order they were added. The
    // shadow state and the batch that needs it follow, so b lands behind c although it was added
    // before it.
    EXPECT_EQ(log, Log({"map state", "a pass 3", "c pass 3", "shadow state", "b pass 3"}));
    // Three batches leave a single apply and a single restore, so they all ran inside one begin.
    EXPECT_EQ(map->calls, Log({"update", "apply 0", "restore 0"})) << "textures were put on by the sorter";
    EXPECT_EQ(renderPhase(), 0);

    // The next frame starts with empty lists.
    log.clear();
    mtl->addBatch(&b, false);
    sorter.flush();
    EXPECT_EQ(log, Log({"map state", "b pass 3"}));
}

TEST_F(MaterialBatching, MultiPassBatchesBeginTheEffectEach)
{
    JPtr<JMaterial2> mtl = material("passes.fx");
    JPtr<JRecordingMap> map = makeJ<JRecordingMap>();
    mtl->setTextureMap("twoMap", map.get());
    Log log;
    CLogBatch a(log, "a", mtl.get()), b(log, "b", mtl.get());
    mtl->addBatch(&a, false);
    mtl->addBatch(&b, false);
    frameStateSorter().flush();
    // Both passes of a finish before b starts: the passes are walked once per batch, not once for
    // all batches.
    EXPECT_EQ(log, Log({"a pass 1", "a pass 2", "b pass 1", "b pass 2"}));
    EXPECT_EQ(renderPhase(), 0);
}

TEST_F(MaterialBatching, ADrawFromAnEarlierFrameDoesNothing)
{
    JPtr<JMaterial2> mtl = material("passes.fx");
    Log log;
    // Without a material the batch logs its bare name, with no pass index.
    CLogBatch a(log, "a");
    mtl->addBatch(&a, false);
    frameStateSorter().flush();
    ASSERT_EQ(log, Log({"a"}));
    log.clear();
    mtl->draw(); // the sorter's generation moved on
    EXPECT_TRUE(log.empty());
}

TEST_F(MaterialBatching, ABatchThatThrowsLeavesTheRenderPhaseBalanced)
{
    // Throws on its first draw only, so the same registration can be drawn again by the flush at
    // the end.
    struct Failing : CStateSorter::IBatch {
        bool failed = false;
        void draw() override
        {
            if (!failed) {
                failed = true;
                throw std::runtime_error("batch failed");
            }
        }
    } failing;
    JPtr<JMaterial2> mtl = material("flat.fx");
    mtl->addBatch(&failing, false);
    // Drawing directly, without the sorter, brings the exception straight to the test. The batch
    // was added in the current frame, so the draw is not ignored as an old one.
    EXPECT_THROW(mtl->draw(), std::runtime_error);
    // The phase has to be idle again although the exception cut the draw short; otherwise the next
    // begin would start from a stale phase.
    EXPECT_EQ(renderPhase(), 0);
    frameStateSorter().flush(); // draws it again, now without failing
    EXPECT_EQ(renderPhase(), 0);
}
