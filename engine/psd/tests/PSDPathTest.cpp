#include "engine/psd/PSDPath.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "engine/psd/tests/PSDTestData.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneQueries.h"

namespace Tk3D {
namespace {

using namespace Testing;

// Powers of two, so that knots at whole pixels convert exactly.
constexpr float kPathWidth = 1024, kPathHeight = 512;

// A document scene (pixels to -1..1, y up) holding one path: the square (10, 10)-(20, 20).
struct Document {
    Document()
    {
        scene->setTransform(CMatrix::scaling(2 / kPathWidth, -2 / kPathHeight, 1) * CMatrix::translation(-1, 1, 0));
        scene->setMask(2, 1, 0, 1); // the document is pickable
        CBigEndianByteWriter out;
        appendLengthRecord(out, false, 4);
        for (const auto& [x, y] : {std::pair{10.0f, 10.0f}, {20.0f, 10.0f}, {20.0f, 20.0f}, {10.0f, 20.0f}})
            appendKnotRecord(out, x, y, kPathWidth, kPathHeight);
        CBigEndianByteReader in(out.bytes().data(), out.bytes().size());
        while (!in.atEnd())
            path->readRecord(in, uint32_t(kPathWidth), uint32_t(kPathHeight));
        scene->addChild(path.get());
    }
    // The event of the user interface's hit search for document pixel (x, y).
    int pickAt(float x, float y) const
    {
        const float cx = x * 2 / kPathWidth - 1, cy = 1 - y * 2 / kPathHeight;
        return dispatchEvent(scene.get(), 1, {cx, cy, FLT_MAX}, {cx, cy, -FLT_MAX});
    }
    JPtr<JScene> scene = makeJ<JScene>();
    JPtr<JPSDPath> path = makeJ<JPSDPath>();
};

TEST(PSDPath, ReportsItselfWhenThePickPointIsInside)
{
    Document doc;
    doc.path->setMask(2, 1, 0, 1);
    EXPECT_EQ(doc.pickAt(15, 15), 1);
    EXPECT_EQ(sceneQueries().eventHit, doc.path.get());
    EXPECT_EQ(doc.pickAt(25, 15), 0);
    EXPECT_EQ(sceneQueries().eventHit, nullptr);
}

TEST(PSDPath, PathsOutsideTheQueryMaskAreSkipped)
{
    Document doc;
    doc.path->setMask(2, 0, 0, 1);
    EXPECT_EQ(doc.pickAt(15, 15), 0);
}

TEST(PSDPath, TheSegmentMeetsTheDocumentPlane)
{
    Document doc;
    doc.path->setMask(2, 1, 0, 1);
    const float cx = 15 * 2 / kPathWidth - 1, cy = 1 - 15 * 2 / kPathHeight;
    const float ox = 30 * 2 / kPathWidth; // 30 pixels to the right, in scene units
    // Crossing z = 0 at a quarter of the way: the point at a quarter is tested.
    EXPECT_EQ(dispatchEvent(doc.scene.get(), 1, {cx - ox, cy, 1}, {cx + 3 * ox, cy, -3}), 1);
    EXPECT_EQ(dispatchEvent(doc.scene.get(), 1, {cx, cy, 1}, {cx + 4 * ox, cy, -3}), 0);
    // Parallel to the plane: the midpoint is tested.
    EXPECT_EQ(dispatchEvent(doc.scene.get(), 1, {cx - ox, cy, 0.5f}, {cx + ox, cy, 0.5f}), 1);
    EXPECT_EQ(dispatchEvent(doc.scene.get(), 1, {cx, cy, 0.5f}, {cx + 2 * ox, cy, 0.5f}), 0);
    // Not reaching the plane.
    EXPECT_EQ(dispatchEvent(doc.scene.get(), 1, {cx, cy, 5}, {cx, cy, 1}), 0);
    EXPECT_EQ(dispatchEvent(doc.scene.get(), 1, {cx, cy, -1}, {cx, cy, -5}), 0);
}

TEST(PSDPath, ClonesCarryTheSubpathsAndTheHandler)
{
    Document doc;
    JPtr<JSceneGraphObject> copy = doc.path->clone();
    auto* clone = static_cast<JPSDPath*>(copy.get());
    EXPECT_EQ(clone->subpaths.size(), 1u);
    EXPECT_EQ(clone->bounds, doc.path->bounds);
    // Placed in a scene of its own, the clone answers events itself.
    JPtr<JScene> scene = makeJ<JScene>();
    scene->setTransform(doc.scene->getTransform());
    scene->addChild(clone);
    const float cx = 15 * 2 / kPathWidth - 1, cy = 1 - 15 * 2 / kPathHeight;
    EXPECT_EQ(dispatchEvent(scene.get(), 0, {cx, cy, FLT_MAX}, {cx, cy, -FLT_MAX}), 1);
    EXPECT_EQ(sceneQueries().eventHit, clone);
}

TEST(PSDPath, BoundsWidenTheGivenBox)
{
    Document doc;
    CBoundingBoxf box = CBoundingBoxf::empty();
    doc.path->computeBounds(box);
    EXPECT_EQ(box, (CBoundingBoxf{{10, 10, 0}, {20, 20, 0}}));

    JPtr<JPSDPath> empty = makeJ<JPSDPath>();
    box = CBoundingBoxf::empty();
    empty->computeBounds(box);
    EXPECT_EQ(box, (CBoundingBoxf{{-1, -1, -1}, {1, 1, 1}}));
    EXPECT_EQ(dispatchEvent(empty.get(), 0, {0, 0, 1}, {0, 0, -1}), 0);
}

} // namespace
} // namespace Tk3D
