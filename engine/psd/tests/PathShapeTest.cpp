#include "engine/psd/PathShape.h"

#include <gtest/gtest.h>

#include "engine/psd/tests/PSDTestData.h"

namespace Tk3D {
namespace {

using namespace Testing;

// Powers of two, so that knots at whole pixels convert exactly.
constexpr float kWidth = 1024, kHeight = 512;

// Reads all records of `out` into a shape.
CPathShape read(const CBigEndianByteWriter& out)
{
    CPathShape shape;
    CBigEndianByteReader in(out.bytes().data(), out.bytes().size());
    while (!in.atEnd())
        shape.readRecord(in, uint32_t(kWidth), uint32_t(kHeight));
    return shape;
}

void appendSubpath(CBigEndianByteWriter& out, bool open, const std::vector<CPathKnot>& knots)
{
    appendLengthRecord(out, open, uint16_t(knots.size()));
    for (size_t i = 0; i < knots.size(); ++i)
        appendKnotRecord(out, knots[i].x, knots[i].y, kWidth, kHeight, uint16_t((open ? 4 : 1) + i % 2));
}

const std::vector<CPathKnot> kSquare = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};

TEST(PathShape, KnotsBecomeDocumentPixels)
{
    CBigEndianByteWriter out;
    appendOtherRecord(out, 6); // the fill rule comes first in Photoshop files
    appendSubpath(out, false, {{160, 240}, {0, 0}, {639.5f, 12.25f}});
    const CPathShape shape = read(out);
    ASSERT_EQ(shape.subpaths.size(), 1u);
    EXPECT_FALSE(shape.subpaths[0].open);
    EXPECT_EQ(shape.subpaths[0].knotCount, 3u);
    ASSERT_EQ(shape.subpaths[0].knots.size(), 3u);
    EXPECT_EQ(shape.subpaths[0].knots[0], (CPathKnot{160, 240}));
    EXPECT_EQ(shape.subpaths[0].knots[1], (CPathKnot{0, 0}));
    EXPECT_EQ(shape.subpaths[0].knots[2], (CPathKnot{639.5f, 12.25f}));
    EXPECT_EQ(shape.bounds.min, (CVector3f{0, 0, 0}));
    EXPECT_EQ(shape.bounds.max.x, 639.5f);
    EXPECT_EQ(shape.bounds.max.y, 240.0f);
}

TEST(PathShape, BoundsStayTheUnitBoxUntilASubpathStarts)
{
    CBigEndianByteWriter out;
    appendKnotRecord(out, 100, 100, kWidth, kHeight); // before any subpath: ignored
    appendOtherRecord(out, 8);
    const CPathShape shape = read(out);
    EXPECT_TRUE(shape.subpaths.empty());
    EXPECT_EQ(shape.bounds, (CBoundingBoxf{{-1, -1, -1}, {1, 1, 1}}));
    EXPECT_FALSE(shape.contains(0, 0));
}

TEST(PathShape, KnotsBeyondTheAnnouncedCountAreIgnored)
{
    CBigEndianByteWriter out;
    appendLengthRecord(out, false, 2);
    for (const CPathKnot& k : kSquare)
        appendKnotRecord(out, k.x, k.y, kWidth, kHeight);
    appendLengthRecord(out, true, 0);
    appendKnotRecord(out, 300, 300, kWidth, kHeight, 4);
    const CPathShape shape = read(out);
    ASSERT_EQ(shape.subpaths.size(), 2u);
    EXPECT_EQ(shape.subpaths[0].knots.size(), 2u);
    EXPECT_TRUE(shape.subpaths[1].open);
    EXPECT_TRUE(shape.subpaths[1].knots.empty());
    EXPECT_EQ(shape.bounds.max.x, 20.0f); // ignored knots do not widen the bounds
}

TEST(PathShape, ARecordThatIsNotWholeFailsAndChangesNothing)
{
    CBigEndianByteWriter out;
    appendLengthRecord(out, false, 4);
    std::vector<uint8_t> bytes = out.take();
    bytes.resize(25);
    CPathShape shape;
    CBigEndianByteReader in(bytes.data(), bytes.size());
    EXPECT_THROW(shape.readRecord(in, 1024, 512), CByteReadError);
    EXPECT_EQ(in.position(), 0u);
    EXPECT_TRUE(shape.subpaths.empty());
}

struct PointCase {
    float x, y;
    bool inside;
};

TEST(PathShape, PointsInsideClosedSubpaths)
{
    CBigEndianByteWriter out;
    appendSubpath(out, false, kSquare);
    const CPathShape square = read(out);
    const PointCase cases[] = {
        {15, 15, true},  {25, 15, false}, {5, 15, false},
        {15, 25, false}, {15, 5, false},  {10, 15, true}, // on the left edge: counted from its left end
        {20, 15, false},                                  // on the right edge: not
        {15, 10, false},                                  // on the top edge: the edge is not above the point
        {15, 20, true},                                   // on the bottom edge: only the top edge is above
    };
    for (const PointCase& c : cases)
        EXPECT_EQ(square.contains(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(PathShape, PointsBelowAVertexCountItOnce)
{
    CBigEndianByteWriter out;
    appendSubpath(out, false, {{0, 0}, {10, 10}, {20, 0}});
    const CPathShape triangle = read(out);
    const PointCase cases[] = {
        {10, 5, true},   // inside, right below the top edge's middle
        {10, 20, false}, // straight below the lowest vertex: the two edges meeting there count twice
        {0, 0, false},   // the left vertex: both edges leaving it count
        {20, 0, false},  // the right vertex
        {5, 4, true},    {5, 6, false},
    };
    for (const PointCase& c : cases)
        EXPECT_EQ(triangle.contains(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(PathShape, OpenSubpathsAreNeverHitAndHolesAreOutside)
{
    CBigEndianByteWriter open;
    appendSubpath(open, true, kSquare);
    EXPECT_FALSE(read(open).contains(15, 15));

    CBigEndianByteWriter holed;
    appendSubpath(holed, false, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    appendSubpath(holed, false, {{40, 40}, {60, 40}, {60, 60}, {40, 60}});
    const CPathShape shape = read(holed);
    EXPECT_TRUE(shape.contains(20, 20));
    EXPECT_FALSE(shape.contains(50, 50));
}

TEST(PathShape, DegenerateSubpathsContainNothing)
{
    CBigEndianByteWriter out;
    appendSubpath(out, false, {{5, 5}});
    appendSubpath(out, false, {{5, 5}, {5, 50}});
    appendLengthRecord(out, false, 0);
    const CPathShape shape = read(out);
    for (float x : {4.0f, 5.0f, 6.0f})
        EXPECT_FALSE(shape.contains(x, 20)) << x;
}

} // namespace
} // namespace Tk3D
