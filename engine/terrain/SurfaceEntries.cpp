/*
 * Turns surface and road texts into checked plain values, then computes the index tables, outlines
 * and quads built from them. The readers consume tokens strictly in file order and run until the
 * reader reports the end of the current section, so the caller must have placed it inside one.
 * Road data is meant to flow from readRoads(), whose points and anchored flags run in parallel,
 * through smoothPolyline() to roadQuads(). The functions share no state; each result depends on
 * the arguments alone.
 */
#include "engine/terrain/SurfaceEntries.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "engine/terrain/TerrainTables.h"
#include "engine/text/Format.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/TextNumbers.h"

namespace Tk3D::Terrain {

CSurfaceEntry readSurfaceEntry(CStructuredDataText& r, float rangeMultiplier)
{
    CSurfaceEntry entry;
    entry.code = r.readInt();
    entry.textureScale = r.readFloat();
    entry.effect = r.getToken();
    entry.nearDistance = r.readFloat() * rangeMultiplier;
    entry.farDistance = r.readFloat() * rangeMultiplier;
    entry.name = r.getToken();
    r.readVector3Section(entry.colour);
    // Checked only after the whole entry is read, because the message needs the name, which comes
    // after the code in the text.
    if (entry.code < 0 || entry.code > 255)
        throw std::runtime_error(formatString("Invalid ID %d for surface %s", entry.code, entry.name.c_str()));
    return entry;
}

CSurfaceEffect resolveSurfaceEffect(const std::string& word, const std::string& surface,
                                    const std::function<bool(const std::string&)>& exists)
{
    // The file test comes first, so a numeric word such as "12" uses "12.fx" if that exists and
    // becomes "trtype12.fx" with number 12 only otherwise.
    if (exists(word + ".fx"))
        return {word + ".fx", -1};
    const auto number = TextNumbers::toInt32(word);
    if (!number)
        throw std::runtime_error(formatString("No effect \"%s.fx\" for surface %s", word.c_str(), surface.c_str()));
    return {formatString("trtype%d.fx", *number), *number};
}

std::vector<CDetailEntry> readDetailEntries(CStructuredDataText& r)
{
    std::vector<CDetailEntry> entries;
    // Entries are kept in text order, and repeated codes are not merged.
    while (r.state() != CStructuredDataText::kNone) {
        CDetailEntry entry;
        entry.code = r.readInt();
        entry.scale = r.readFloat();
        entry.texture = r.getToken();
        entries.push_back(std::move(entry));
    }
    return entries;
}

CSmokeGroupTexts readSmokeGroups(CStructuredDataText& r)
{
    CSmokeGroupTexts groups;
    while (r.state() != CStructuredDataText::kNone) {
        // A group name met again adds its sources to the same list, and a group with an empty
        // section still gets an entry. The reference stays valid because map nodes do not move.
        std::vector<CSmokeSource>& sources = groups[r.getToken()];
        r.beginSection();
        while (r.state() != CStructuredDataText::kNone) {
            CSmokeSource source;
            source.name = r.getToken();
            r.readVector3Section(source.colour);
            source.size = r.readFloat();
            sources.push_back(std::move(source));
        }
        r.endSection();
    }
    return groups;
}

bool namesScene(const std::string& name)
{
    // The length test must come first: size() - 4 would wrap round for a shorter name. A bare
    // ".scn" counts as a scene.
    return name.size() >= 4 && equalsIgnoringCase(std::string_view(name).substr(name.size() - 4), ".scn");
}

void checkSurfaceTypeCount(std::size_t count)
{
    // Call it with the count before adding: 31 passes and 32 throws.
    if (count >= std::size_t(kMaxSurfaceTypes))
        throw std::runtime_error("A terrain has at most 32 surface types");
}

CObjectTableShape objectTableShape(const std::string& groupName, std::size_t childCount, const std::string& surface)
{
    const auto columns = TextNumbers::toInt32(groupName);
    if (!columns || *columns < 1)
        throw std::runtime_error(formatString("Object group \"%s\" of surface %s: its name must be a positive number",
                                              groupName.c_str(), surface.c_str()));
    // Six children per column: two triangles of three corners. A group named "4" with 48 children
    // has 24 per row and so 2 rows.
    const std::size_t perRow = std::size_t(*columns) * 6;
    const std::size_t rows = childCount / perRow;
    // The division rounds down, so multiplying back exposes a remainder. No children, or fewer
    // than one row, gives 0 rows and fails too.
    if (rows < 1 || rows * perRow != childCount || rows > std::size_t(INT32_MAX))
        throw std::runtime_error(
            formatString("Object group \"%s\" of surface %s has ", groupName.c_str(), surface.c_str()) +
            std::to_string(childCount) + " objects, not a whole number of rows of " + std::to_string(perRow));
    return {*columns, int(rows)};
}

std::size_t objectTableEntry(const CObjectTableShape& shape, int t, int c, int column, int row)
{
    // The masks repeat the table over the terrain and keep the cell inside it. For N = 4, M = 2
    // and cell (5, 3) they give column 1 and row 1, so cell 1 + 1 · 4 = 5; with t = 1 and c = 2
    // the entry is (1 + 10) · 3 + 2 = 35, of 48.
    const std::size_t cell = std::size_t((shape.columns - 1) & column) +
                             std::size_t((shape.rows - 1) & row) * std::size_t(shape.columns);
    return (std::size_t(t) + cell * 2) * 3 + std::size_t(c);
}

void cellCornerSamples(int column, int row, int (&columns)[4], int (&rows)[4])
{
    // The first two samples are the ends of a diagonal, the last two the remaining corners. The
    // diagonal flips from cell to cell like a chessboard: (2, 2) starts with (3, 3) and (2, 2),
    // while (2, 3) starts with (2, 4) and (3, 3).
    if (((column + row) & 1) == 0) {
        const int cs[4] = {column + 1, column, column, column + 1}, rs[4] = {row + 1, row, row + 1, row};
        std::copy(cs, cs + 4, columns);
        std::copy(rs, rs + 4, rows);
    } else {
        const int cs[4] = {column, column + 1, column, column + 1}, rs[4] = {row + 1, row, row, row + 1};
        std::copy(cs, cs + 4, columns);
        std::copy(rs, rs + 4, rows);
    }
}

std::vector<uint16_t> baseOutline(const std::vector<uint16_t>& indices, std::size_t vertexCount,
                                  const std::string& baseName, const std::string& sceneName)
{
    if (indices.size() % 3 != 0 ||
        std::any_of(indices.begin(), indices.end(), [&](uint16_t i) { return i >= vertexCount; }))
        throw std::runtime_error(
            formatString("Bad triangle list in base \"%s\", scene \"%s\"", baseName.c_str(), sceneName.c_str()));
    // Boundary edges: an edge met again in the other direction is inside the mesh.
    std::map<uint16_t, std::set<uint16_t>> edges;
    // Counts the directed edges now in the map, which bounds the walk below.
    std::size_t edgeCount = 0;
    auto addEdge = [&](uint16_t from, uint16_t to) {
        const auto reverse = edges.find(to);
        // Neighbouring triangles of the same winding run along their shared edge in opposite
        // directions, so the pair cancels. Triangles 0 1 2 and 0 2 3 cancel 2→0 against 0→2 and
        // leave the outline 0, 1, 2, 3.
        if (reverse != edges.end() && reverse->second.erase(from)) {
            --edgeCount;
            // Empty records must go, or a closed mesh would not leave the map empty and the walk
            // could start at an inner vertex.
            if (reverse->second.empty())
                edges.erase(reverse);
            return;
        }
        // A duplicate edge in the same direction is not inserted and adds 0 to the count.
        edgeCount += edges[from].insert(to).second;
    };
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        addEdge(indices[t + 2], indices[t]);
        addEdge(indices[t], indices[t + 1]);
        addEdge(indices[t + 1], indices[t + 2]);
    }
    std::vector<uint16_t> outline;
    if (edges.empty())
        return outline;
    // Only the loop through this vertex is returned; a separate one, such as the rim of a hole, is
    // not walked.
    const uint16_t start = edges.begin()->first;
    uint16_t vertex = start;
    do {
        const auto record = edges.find(vertex);
        // A walk longer than the boundary has entered a loop that does not pass the start.
        if (record == edges.end() || outline.size() >= edgeCount)
            throw std::runtime_error(
                formatString("Non-closed edge in base \"%s\", scene \"%s\"", baseName.c_str(), sceneName.c_str()));
        // With two ways on from a vertex the outline would be ambiguous.
        if (record->second.size() > 1)
            throw std::runtime_error(
                formatString("Forked edge in base \"%s\", scene \"%s\"", baseName.c_str(), sceneName.c_str()));
        outline.push_back(vertex);
        vertex = *record->second.begin();
    } while (vertex != start);
    return outline;
}

namespace {

// The sine of the angle between the two segments: 0 for a straight run, 1 for a right angle, and 0
// again for a full reversal.
float turnOf(const CVector3f& a, const CVector3f& b, const CVector3f& c)
{
    return (b - a).normalized().cross((c - b).normalized()).length();
}

// As a sine, about 5.7 degrees.
constexpr float kStraight = 0.1f;

} // namespace

std::vector<CVector3f> smoothPolyline(const std::vector<CVector3f>& points, const std::vector<bool>& anchored)
{
    if (points.empty())
        throw std::invalid_argument("a polyline needs a point");
    std::vector<CVector3f> out{points.front()};
    std::vector<CVector3f> curve;
    for (std::size_t k = 1; k + 1 < points.size(); ++k) {
        const CVector3f &prev = points[k - 1], &p = points[k], &next = points[k + 1];
        // Points beyond the end of the anchored list count as free. The negated comparison makes a
        // NaN turn count as straight, so such a point is kept as it is.
        if ((k < anchored.size() && anchored[k]) || !(turnOf(prev, p, next) > kStraight)) {
            out.push_back(p);
            continue;
        }
        // The corner point itself is dropped and only pulls the curve, which starts and ends a
        // third of the way towards each neighbour. Two adjacent corners therefore leave the middle
        // third of their segment untouched. With prev.x = 0 and p.x = 30, s.x is 19.98.
        const CVector3f s = prev * 0.334f + p * 0.666f, e = next * 0.334f + p * 0.666f;
        auto bezier = [&](float t) { return s * ((1 - t) * (1 - t)) + p * (2 * t * (1 - t)) + e * (t * t); };
        // Samples the curve again with one more step each time, starting at two, until it is
        // smooth enough.
        for (int i = 2;; ++i) {
            curve.clear();
            for (int j = 0; j <= i; ++j)
                curve.push_back(j == 0 ? s : j == i ? e : bezier(float(j) / float(i)));
            bool smooth = true;
            for (int j = 1; j < i && smooth; ++j) {
                const CVector3f &a = curve[size_t(j - 1)], &c = curve[size_t(j + 1)];
                // A bend fails only if it is both sharp and long: a turn above the limit is
                // accepted once half the chord across it is 20 units or less.
                smooth = !(turnOf(a, curve[size_t(j)], c) > kStraight && (c - a).length() * 0.5f > 20.0f);
            }
            // i steps make i + 1 points, so this keeps the corner within its limit even if it is
            // still not smooth.
            if (smooth || i + 1 >= kMaxCornerSamples)
                break;
        }
        out.insert(out.end(), curve.begin(), curve.end());
    }
    // A single point is already in the output as the first one and must not be added twice.
    if (points.size() > 1)
        out.push_back(points.back());
    return out;
}

std::vector<std::vector<CDecalPoint>> roadQuads(const std::vector<CVector3f>& points, float width, float width2)
{
    std::vector<std::vector<CDecalPoint>> quads;
    if (points.size() < 2)
        return quads;
    // Lengths and directions ignore height, so a slope does not stretch the texture or change the
    // width.
    auto flat = [](const CVector3f& v) { return CVector3f{v.x, 0, v.z}; };
    auto side = [&](const CVector3f& d) { return CVector3f{d.z, 0, -d.x}.normalized(); };
    std::vector<float> along{0};
    for (std::size_t k = 1; k < points.size(); ++k)
        along.push_back(along.back() + flat(points[k] - points[k - 1]).length());
    const float total = along.back();
    // width is a full width but width2 is a half width, so width 8 with width2 4 gives an even
    // road. The half width runs linearly with distance from one to the other.
    const float h = width / 2, delta = width2 - h;
    auto halfWidthAt = [&](float w) { return total > 0 ? h + delta * w / total : h; };
    // A half width at or below this, 2^-23 of the larger measure, counts as zero.
    const float thin = std::ldexp(std::max(delta, h), -23);

    for (std::size_t k = 1; k < points.size(); ++k) {
        const CVector3f start = flat(points[k - 1]), end = flat(points[k]), d = end - start;
        const float d0 = halfWidthAt(along[k - 1]), d1 = halfWidthAt(along[k]);
        CVector3f startOffset = side(d) * d0, endOffset = side(d) * d1;
        // At a joint both segments average the same two side vectors with the same half width, so
        // the end of one quad and the start of the next share their corners and leave no gap.
        if (k > 1)
            startOffset = (side(d) + side(start - flat(points[k - 2]))) * (d0 / 2);
        if (k + 1 < points.size())
            endOffset = (side(d) + side(flat(points[k + 1]) - end)) * (d1 / 2);
        const float hMax = std::max(d0, d1);
        // The texture repeats once per full width: with half width 4, a segment from 0 to 16 units
        // runs from v = 0 to 2. Both ends divide by the wider end.
        const float v0 = hMax > 0 ? along[k - 1] * 0.5f / hMax : 0, v1 = hMax > 0 ? along[k] * 0.5f / hMax : 0;
        // Where the road narrows to a point both corners coincide, so both take the middle of the
        // texture.
        const float uStartMinus = d0 > thin ? 0.0f : 0.5f, uStartPlus = d0 > thin ? 1.0f : 0.5f;
        const float uEndMinus = d1 > thin ? 0.0f : 0.5f, uEndPlus = d1 > thin ? 1.0f : 0.5f;
        const CVector3f c0 = start - startOffset, c1 = end - endOffset, c2 = end + endOffset, c3 = start + startOffset;
        quads.push_back({{c0.x, c0.z, uStartMinus, v0},
                         {c1.x, c1.z, uEndMinus, v1},
                         {c2.x, c2.z, uEndPlus, v1},
                         {c3.x, c3.z, uStartPlus, v0}});
    }
    return quads;
}

namespace {

// Looks at the current token without consuming it; the callers step past the key themselves.
bool atKey(const CStructuredDataText& r, const char* key)
{
    return r.state() == CStructuredDataText::kElement && equalsIgnoringCase(r.token(), key);
}

} // namespace

std::vector<CRoad> readRoads(CStructuredDataText& r, const CAnchorMap& anchors, bool worldCoordinates,
                             const std::function<CVector3f(int, int, float, float)>& toTerrain)
{
    std::vector<CRoad> roads;
    // Stays in force for all following roads until the next "setTexture".
    std::string texture;
    while (r.state() != CStructuredDataText::kNone) {
        if (atKey(r, "setTexture")) {
            r.nextToken();
            texture = r.getToken();
            continue;
        }
        if (texture.empty())
            throw std::runtime_error("A road is given before \"setTexture\": it has no texture");
        CRoad road;
        road.texture = texture;
        r.beginSection();
        r.expectKey("width");
        road.width = r.readFloat();
        // The default for a road without its own end value: half the width, which keeps the road
        // even.
        road.width2 = road.width / 2;
        r.readFloatIf("width_2", road.width2);
        // Starts at block (0, 0) for each road, then applies to all its later points until
        // changed.
        int blockColumn = 0, blockRow = 0;
        while (r.state() != CStructuredDataText::kNone) {
            if (atKey(r, "setQuadrant")) {
                r.nextToken();
                blockColumn = r.readInt();
                blockRow = r.readInt();
                continue;
            }
            if (atKey(r, "anchor")) {
                r.nextToken();
                const std::string group = r.getToken();
                const std::string name = r.getToken();
                const CVector3f* found = nullptr;
                if (const auto g = anchors.find(group); g != anchors.end())
                    if (const auto p = g->second.find(name); p != g->second.end())
                        found = &p->second;
                // An unknown group and an unknown name within a group end in the same message.
                if (!found)
                    throw std::runtime_error(
                        formatString("No such anchor - \"%s\"/\"%s\"", group.c_str(), name.c_str()));
                road.points.push_back(*found);
                road.anchored.push_back(true);
                continue;
            }
            // Read in separate statements because the order in which function arguments are
            // evaluated is not fixed, and x comes first in the text.
            const float x = r.readFloat();
            const float z = r.readFloat();
            road.points.push_back(worldCoordinates ? CVector3f{x, 0, z} : toTerrain(blockColumn, blockRow, x, z));
            road.anchored.push_back(false);
        }
        r.endSection();
        roads.push_back(std::move(road));
    }
    return roads;
}

} // namespace Tk3D::Terrain
