// Surface entries and object tables, base outlines, roads and their smoothing.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/terrain/SurfaceEntries.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/tests/ReadText.h"

namespace Tk3D::Terrain {
namespace {

using Tk3D::Testing::readTextError;

TEST(SurfaceEntries, EntriesAndTheirCodes)
{
    // The second argument of readSurfaceEntry multiplies both distances: with 2, the 100 and 400
    // of the text become 200 and 800. The braces around the colour are optional, as the cases
    // further down show.
    CSurfaceEntry entry;
    EXPECT_EQ(readTextError("7 0.5 grass 100 400 \"ground.scn\" {0.5 0.25 1}",
                            [&](CStructuredDataText& r) { entry = readSurfaceEntry(r, 2); }),
              "");
    EXPECT_EQ(entry.code, 7);
    EXPECT_EQ(entry.effect, "grass");
    EXPECT_EQ(entry.nearDistance, 200);
    EXPECT_EQ(entry.farDistance, 800);
    EXPECT_EQ(entry.colour[1], 0.25f);
    EXPECT_TRUE(namesScene(entry.name));
    EXPECT_TRUE(namesScene("A.SCN"));
    EXPECT_FALSE(namesScene("scn"));
    EXPECT_FALSE(namesScene("rock.tga"));

    // Codes must fit a byte, so 255 is the last one taken. The message names the surface, which
    // stands after the code in the text, so the entry has to be read at least that far before the
    // error is raised.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"255 1 3 0 0 rock.tga 1 1 1", ""},
        {"256 1 3 0 0 rock.tga 1 1 1", "Invalid ID 256 for surface rock.tga"},
        {"-1 1 3 0 0 sand 1 1 1", "Invalid ID -1 for surface sand"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readTextError(c.text, [](CStructuredDataText& r) { readSurfaceEntry(r, 1); }), c.error) << c.text;

    // The argument is the number of types already held before another is added: 31 leaves room for
    // the 32nd, while 32 is refused.
    EXPECT_NO_THROW(checkSurfaceTypeCount(31));
    try {
        checkSurfaceTypeCount(32);
        ADD_FAILURE() << "a 33rd type was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "A terrain has at most 32 surface types");
    }
}

TEST(SurfaceEntries, EffectsDetailTexturesAndSmokeGroups)
{
    auto exists = [](const std::string& file) { return file == "water.fx"; };
    // An effect found as a file has no number, which is marked by -1.
    const CSurfaceEffect byFile = resolveSurfaceEffect("water", "lake", exists);
    EXPECT_EQ(byFile.file, "water.fx");
    EXPECT_EQ(byFile.number, -1);
    // A number is turned into a file name without that file having to exist, since the lambda
    // knows water.fx alone. A word that is neither a file nor a number throws.
    const CSurfaceEffect byNumber = resolveSurfaceEffect("3", "grass", exists);
    EXPECT_EQ(byNumber.file, "trtype3.fx");
    EXPECT_EQ(byNumber.number, 3);
    EXPECT_THROW(resolveSurfaceEffect("watr", "lake", exists), std::runtime_error);

    std::vector<CDetailEntry> details;
    // Entries are triples of code, scale and texture that repeat until the text ends, with no
    // count in front.
    EXPECT_EQ(readTextError("7 0.25 \"d/grass.dds\" 9 2 rock.dds",
                            [&](CStructuredDataText& r) { details = readDetailEntries(r); }),
              "");
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details[0].code, 7);
    EXPECT_EQ(details[0].scale, 0.25f);
    EXPECT_EQ(details[1].texture, "rock.dds");

    CSmokeGroupTexts groups;
    // Each smoke source is a name, a position with or without braces, and a size. Group names are
    // matched without regard to case, and an empty group is kept.
    EXPECT_EQ(readTextError("camp { fire {0.2 0.2 0.25} 1.5 chimney 0.1 0.1 0.1 2 } Town { }",
                            [&](CStructuredDataText& r) { groups = readSmokeGroups(r); }),
              "");
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(groups["CAMP"].size(), 2u);
    EXPECT_EQ(groups["camp"][0].colour[2], 0.25f);
    EXPECT_EQ(groups["camp"][1].name, "chimney");
    EXPECT_EQ(groups["camp"][1].size, 2.0f);
    EXPECT_TRUE(groups["town"].empty());
}

TEST(SurfaceEntries, ObjectTablesAndTheirTiling)
{
    // The group's name is its number of columns N. Every cell has 2 triangles with 3 entries each,
    // so a row takes 6 * N children: 48 / 12 gives 4 rows.
    const CObjectTableShape shape = objectTableShape("2", 2 * 4 * 6, "grass");
    EXPECT_EQ(shape.columns, 2);
    EXPECT_EQ(shape.rows, 4);
    // The entry repeats every N cells in x and M cells in z.
    for (int t = 0; t < 2; ++t)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(objectTableEntry(shape, t, c, 5, 6), objectTableEntry(shape, t, c, 7, 10));
            // Negative cells must wrap upwards: -3 becomes column 1 of 2 and -2 becomes row 2 of
            // 4. The plain % operator would give -1 and -2, and so an index outside the table.
            EXPECT_EQ(objectTableEntry(shape, t, c, -3, -2), objectTableEntry(shape, t, c, 1, 2));
            EXPECT_LT(objectTableEntry(shape, t, c, 12345, -999), size_t(48));
        }
    // Cell (1, 1) is number 1 + 1 * 2 = 3, its triangle 1 is number 1 + 3 * 2 = 7, and corner 2 of
    // that is entry 7 * 3 + 2 = 23.
    EXPECT_EQ(objectTableEntry(shape, 1, 2, 1, 1), size_t((1 + (1 + 1 * 2) * 2) * 3 + 2));

    // Zero children are refused too, although 0 divides evenly by 12, because a table without rows
    // has no entry to give.
    struct Case {
        const char* name;
        std::size_t children;
        const char* error;
    } cases[] = {
        {"trees", 12, "Object group \"trees\" of surface grass: its name must be a positive number"},
        {"0", 12, "Object group \"0\" of surface grass: its name must be a positive number"},
        {"-2", 12, "Object group \"-2\" of surface grass: its name must be a positive number"},
        {"2", 13, "Object group \"2\" of surface grass has 13 objects, not a whole number of rows of 12"},
        {"2", 6, "Object group \"2\" of surface grass has 6 objects, not a whole number of rows of 12"},
        {"2", 0, "Object group \"2\" of surface grass has 0 objects, not a whole number of rows of 12"},
        {"1", 6, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        try {
            objectTableShape(c.name, c.children, "grass");
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.name;
    }

    int columns[4], rows[4];
    // Cell (2, 4) is even, and its first corner (3, 5) is an end of the diagonal that splits even
    // cells. In the odd cell (3, 4) the first two corners, (3, 5) and (4, 4), are the two ends of
    // the other diagonal.
    cellCornerSamples(2, 4, columns, rows);
    EXPECT_EQ(columns[0], 3);
    EXPECT_EQ(rows[0], 5);
    cellCornerSamples(3, 4, columns, rows);
    EXPECT_EQ(columns[0], 3);
    EXPECT_EQ(rows[0], 5);
    EXPECT_EQ(columns[1], 4);
    EXPECT_EQ(rows[1], 4);
}

// Returns the message of the exception, or an empty string on success. On failure the vector
// behind out keeps its earlier content, so it is worth reading only after an empty result.
std::string outlineError(const std::vector<uint16_t>& indices, std::size_t vertices,
                         std::vector<uint16_t>* out = nullptr)
{
    try {
        auto outline = baseOutline(indices, vertices, "hut", "camp.scn");
        if (out)
            *out = outline;
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(SurfaceEntries, BaseOutlines)
{
    // A square of two triangles: the shared diagonal cancels.
    std::vector<uint16_t> outline;
    // Edges have a direction: the first triangle gives 2 -> 0 and the second 0 -> 2, which cancel.
    // What is left is 0 -> 1 -> 2 -> 3 -> 0, and the outline lists each corner once.
    EXPECT_EQ(outlineError({0, 1, 2, 0, 2, 3}, 4, &outline), "");
    EXPECT_EQ(outline, (std::vector<uint16_t>{0, 1, 2, 3}));
    // A closed surface (a tetrahedron) has no boundary.
    EXPECT_EQ(outlineError({0, 1, 2, 0, 3, 1, 1, 3, 2, 2, 3, 0}, 4, &outline), "");
    EXPECT_TRUE(outline.empty());
    // A square with a square hole: only the loop through the start.
    const std::vector<uint16_t> ring = {0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    EXPECT_EQ(outlineError(ring, 8, &outline), "");
    EXPECT_EQ(outline, (std::vector<uint16_t>{0, 1, 2, 3}));

    // An edge that repeats in the same direction is kept once, so a single opposite edge removes
    // it. In the inconsistent case 1 -> 4 comes twice and 4 -> 1 once afterwards, and none of them
    // remains. The last two cases have an index beyond the vertices and a count that is not a
    // multiple of three.
    struct Case {
        std::vector<uint16_t> indices;
        std::size_t vertices;
        const char* error;
    } cases[] = {
        // Two triangles meeting at vertex 0 only: two edges leave it.
        {{0, 1, 2, 0, 3, 4}, 5, "Forked edge in base \"hut\", scene \"camp.scn\""},
        // Two triangles meeting at vertex 2: the walk from 0 comes back to 2 and then must choose.
        {{0, 1, 2, 2, 3, 4}, 5, "Forked edge in base \"hut\", scene \"camp.scn\""},
        // Inconsistent winding leaves the strand 4 -> 0 -> 1, which ends at 1.
        {{0, 1, 4, 2, 1, 4, 2, 4, 1}, 5, "Non-closed edge in base \"hut\", scene \"camp.scn\""},
        {{0, 1, 9}, 4, "Bad triangle list in base \"hut\", scene \"camp.scn\""},
        {{0, 1}, 4, "Bad triangle list in base \"hut\", scene \"camp.scn\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outlineError(c.indices, c.vertices), c.error);
}

TEST(SurfaceEntries, OutlineWithAnInnerLoopEnds)
{
    // Inconsistent winding leaves the boundary 0 -> 2 and the loop 2 -> 1 -> 4 -> 2, which never
    // passes 0 again: the walk is bounded by the boundary and fails as non-closed.
    const std::vector<uint16_t> indices = {0, 4, 1, 2, 1, 0, 2, 1, 4, 4, 0, 1};
    // Triangle order matters here: 4 -> 1 is cancelled by the third triangle's 1 -> 4, so the
    // fourth triangle's 1 -> 4 finds no partner and stays, closing the inner loop.
    EXPECT_EQ(outlineError(indices, 5), "Non-closed edge in base \"hut\", scene \"camp.scn\"");
}

TEST(SurfaceEntries, RoadQuads)
{
    const auto quads = roadQuads({{0, 0, 0}, {10, 5, 0}}, 4, 2);
    ASSERT_EQ(quads.size(), 1u);
    const auto& q = quads[0];
    // The columns are x, z, u and v, and the corners go near, far, far, near around the quad. The
    // width of 4 puts the sides at z = 2 and z = -2. v is the length over the width, 10 / 4 = 2.5,
    // measured in plan, so the climb of 5 does not count.
    const float expected[4][4] = {{0, 2, 0, 0}, {10, 2, 0, 2.5f}, {10, -2, 1, 2.5f}, {0, -2, 1, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(q[size_t(k)].x, expected[k][0]) << k;
        EXPECT_FLOAT_EQ(q[size_t(k)].z, expected[k][1]) << k;
        EXPECT_FLOAT_EQ(q[size_t(k)].u, expected[k][2]) << k;
        EXPECT_FLOAT_EQ(q[size_t(k)].v, expected[k][3]) << k;
    }
    // The quad is a decal whose inside is the road.
    CDecalRecord record;
    ASSERT_TRUE(makeDecalRecord(0, q, record));
    for (const CDecalPlane& p : record.planes)
        EXPECT_GT(p.plane.w, 0);

    // Tapering to nothing: the far end's corners meet at u = 0.5; joints share their offsets.
    const auto taper = roadQuads({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}}, 4, 0);
    // The last argument is half the width at the far end: 2 kept the road at its full width of 4
    // above, and 0 brings it to a point.
    ASSERT_EQ(taper.size(), 2u);
    EXPECT_FLOAT_EQ(taper[1][1].u, 0.5f);
    EXPECT_FLOAT_EQ(taper[1][2].u, 0.5f);
    // Corners 1 and 2 of one quad must coincide with corners 0 and 3 of the next, otherwise a gap
    // would open at the bend.
    EXPECT_FLOAT_EQ(taper[0][1].x, taper[1][0].x);
    EXPECT_FLOAT_EQ(taper[0][2].z, taper[1][3].z);
    EXPECT_TRUE(roadQuads({{1, 0, 1}}, 4, 2).empty());
}

TEST(SurfaceEntries, SmoothingKeepsStraightAndAnchoredPoints)
{
    const std::vector<CVector3f> straight = {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}};
    EXPECT_EQ(smoothPolyline(straight, {false, false, false}).size(), 3u);
    const std::vector<CVector3f> corner = {{0, 0, 0}, {500, 0, 0}, {500, 0, 500}};
    EXPECT_EQ(smoothPolyline(corner, {false, true, false}), corner);

    const auto smooth = smoothPolyline(corner, {false, false, false});
    // The next checks index near both ends of the result, so too few points must stop the test
    // here.
    ASSERT_GT(smooth.size(), 5u);
    EXPECT_EQ(smooth.front(), corner.front());
    EXPECT_EQ(smooth.back(), corner.back());
    // The curve starts two thirds of the way to the corner; its samples are accepted.
    EXPECT_NEAR(smooth[1].x, 0.666f * 500, 1e-3);
    for (std::size_t j = 2; j + 2 < smooth.size(); ++j) {
        const CVector3f &a = smooth[j - 1], &c = smooth[j + 1];
        // The cross product of two unit vectors has the length of the sine of the angle between
        // them, so 0.1 is a turn of about 5.7 degrees. A sharper turn is accepted only where half
        // the chord is at most 20 units. The loop leaves out the points where the curve joins the
        // straight legs.
        const float turn = (smooth[j] - a).normalized().cross((c - smooth[j]).normalized()).length();
        EXPECT_FALSE(turn > 0.1f && (c - a).length() * 0.5f > 20) << j;
    }
    EXPECT_EQ(smoothPolyline({{3, 0, 4}}, {false}).size(), 1u);
    // A corner of enormous size is bounded in samples.
    const std::vector<CVector3f> huge = {{0, 0, 0}, {1e9f, 0, 0}, {1e9f, 0, 1e9f}};
    // The list of anchor flags may be shorter than the list of points, even empty.
    EXPECT_LE(smoothPolyline(huge, {}).size(), size_t(kMaxCornerSamples + 3));
}

TEST(SurfaceEntries, RoadTexts)
{
    CAnchorMap anchors;
    anchors["Town"]["Gate"] = {300, 0, 400};
    // Quadrants are 1000 units apart in this mapping, so the quadrant a point was read in can be
    // told from its coordinates.
    auto toTerrain = [](int c, int r, float x, float z) { return CVector3f{c * 1000 + x, 0, r * 1000 + z}; };
    std::vector<CRoad> roads;
    // setQuadrant applies to the points after it: 1 2 is still in quadrant 0 0, while 5 6 becomes
    // 2005 and 3006. The anchor is found in spite of its different case, and its position is used
    // as it stands, without the quadrant.
    const std::string text = "setTexture \"road.tga\" { width 4 1 2 setQuadrant 2 3 5 6 anchor town gate }"
                             " setTexture dirt.tga { width 6 width_2 1 0 0 1 1 }";
    EXPECT_EQ(readTextError(text, [&](CStructuredDataText& r) { roads = readRoads(r, anchors, false, toTerrain); }),
              "");
    ASSERT_EQ(roads.size(), 2u);
    EXPECT_EQ(roads[0].texture, "road.tga");
    // Without width_2 the value is half of the width, so the road does not taper. The second road
    // sets 1 itself.
    EXPECT_EQ(roads[0].width2, 2);
    ASSERT_EQ(roads[0].points.size(), 3u);
    EXPECT_EQ(roads[0].points[0], (CVector3f{1, 0, 2}));
    EXPECT_EQ(roads[0].points[1], (CVector3f{2005, 0, 3006}));
    EXPECT_EQ(roads[0].points[2], (CVector3f{300, 0, 400}));
    EXPECT_EQ(roads[0].anchored, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(roads[1].texture, "dirt.tga");
    EXPECT_EQ(roads[1].width2, 1);

    // An unknown anchor group and an unknown anchor within a known group give the same kind of
    // message, with the names as written in the road's text.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"{ width 4 0 0 1 1 }", "A road is given before \"setTexture\": it has no texture"},
        {"setTexture a.tga { width 4 anchor town tower }", "No such anchor - \"town\"/\"tower\""},
        {"setTexture a.tga { width 4 anchor camp gate }", "No such anchor - \"camp\"/\"gate\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readTextError(c.text, [&](CStructuredDataText& r) { readRoads(r, anchors, true, toTerrain); }),
                  c.error);
}

} // namespace
} // namespace Tk3D::Terrain
