#include "data/generator/TableModel.h"

#include "data/generator/TableImages.h"

#include <cmath>
#include <vector>

namespace Tk3D::PoolData {

namespace {

// Arcs are drawn with a corner every this many radians.
constexpr float kArcStep = kPi / 18;

CVector3f flat(float x, float z, float y = 0)
{
    return {x, y, z};
}

float angleOf(const CVector3f& from, const CVector3f& to)
{
    return std::atan2(to.z - from.z, to.x - from.x);
}

// Wraps an angle into (-pi, pi].
float wrapped(float a)
{
    while (a <= -kPi)
        a += 2 * kPi;
    while (a > kPi)
        a -= 2 * kPi;
    return a;
}

// The points of the arc of `hole` from `from` to `to` (both on the circle) that passes the angle
// `through`, without its two ends, at height y.
std::vector<CVector3f> arcBetween(const CPocketHole& hole, const CVector3f& from, const CVector3f& to, float through,
                                  float y)
{
    const float a0 = angleOf(hole.centre, from), a1 = angleOf(hole.centre, to);
    const float direction = wrapped(through - a0) >= 0 ? 1.0f : -1.0f;
    float span = direction * (a1 - a0);
    while (span <= 0)
        span += 2 * kPi;
    while (span > 2 * kPi)
        span -= 2 * kPi;
    const int steps = std::max(2, int(std::ceil(span / kArcStep)));
    std::vector<CVector3f> out;
    for (int i = 1; i < steps; ++i) {
        const float a = a0 + direction * span * float(i) / float(steps);
        out.push_back(flat(hole.centre.x + hole.radius * std::cos(a), hole.centre.z + hole.radius * std::sin(a), y));
    }
    return out;
}

// Where the line x = lineX (alongX false: z = lineZ) crosses the hole, on the side of `side`.
CVector3f crossing(const CPocketHole& hole, bool alongX, float line, float side)
{
    const float d = line - (alongX ? hole.centre.x : hole.centre.z);
    const float half = std::sqrt(std::max(0.0f, hole.radius * hole.radius - d * d));
    return alongX ? flat(line, hole.centre.z + side * half) : flat(hole.centre.x + side * half, line);
}

// The larger parameter t at which the line from p along the unit direction d leaves the hole.
float leavingAt(const CPocketHole& hole, const CVector3f& p, const CVector3f& d)
{
    const CVector3f m = flat(p.x - hole.centre.x, p.z - hole.centre.z);
    const float b = m.x * d.x + m.z * d.z;
    const float c = m.x * m.x + m.z * m.z - hole.radius * hole.radius;
    return -b + std::sqrt(std::max(0.0f, b * b - c));
}

struct CLayout {
    CTableSize s;
    float X = 0, Z = 0;   // the cloth's edge: the cushions' back line
    float Xo = 0, Zo = 0; // the table's outer edge
    float cornerCut = 0;  // from a corner to where the cushion noses end, along each rail
    float sideThroat = 0; // half the gap between the side pockets' cushions at their back
};

// One cushion with the rail behind it, along one side between two pockets: the nose runs from
// `start` to `end` (cloth level), `inward` points onto the cloth; the jaw at each end goes back to
// the rail along `startJaw` / `endJaw` (unit vectors in plan, pointing away from the nose), and the
// rail continues the jaw line to the table's edge when `startCut` / `endCut` is set (corners), or
// ends square (sides).
struct CSegment {
    CVector3f start, end, inward;
    CVector3f startJaw, endJaw;
    bool startCut, endCut;
};

void addCushion(CTableModel& table, const CLayout& l, const CSegment& g)
{
    const CTableSize& s = l.s;
    const CVector3f outward = -g.inward;
    // The jaw ends on the back line, cushionDepth behind the nose.
    const auto backOf = [&](const CVector3f& nose, const CVector3f& jaw) {
        const float along = s.cushionDepth / std::fabs(jaw.dot(outward));
        return nose + jaw * along;
    };
    const CVector3f backStart = backOf(g.start, g.startJaw), backEnd = backOf(g.end, g.endJaw);
    const CVector3f up(0, 1, 0);
    const CVector3f nose(0, s.noseHeight, 0), rail(0, s.railHeight, 0);
    const float length = (g.end - g.start).length();
    const int pieces = std::max(1, int(length / 0.05f));

    CMesh& c = table.cushions;
    c.quad(g.start, g.end, g.end + nose, g.start + nose, g.inward, kCushion, pieces);
    const CVector3f topNormal = (up * s.cushionDepth + g.inward * (s.railHeight - s.noseHeight)).normalized();
    c.quad(g.start + nose, g.end + nose, backEnd + rail, backStart + rail, topNormal, kCushion, pieces);
    const CVector3f along = (g.end - g.start) / length;
    c.flatPolygon({g.start, backStart, backStart + rail, g.start + nose}, -along, kCushion);
    c.flatPolygon({g.end, backEnd, backEnd + rail, g.end + nose}, along, kCushion);

    // The rail: from the cushion's back out to the table's edge.
    const auto outerOf = [&](const CVector3f& back, const CVector3f& jaw, bool cut) {
        const CVector3f d = cut ? jaw : outward;
        return back + d * (s.railWidth / std::fabs(d.dot(outward)));
    };
    const CVector3f outerStart = outerOf(backStart, g.startJaw, g.startCut);
    const CVector3f outerEnd = outerOf(backEnd, g.endJaw, g.endCut);
    table.wood.flatPolygon({backStart + rail, backEnd + rail, outerEnd + rail, outerStart + rail}, up, kWood);
    // The rail's ends down to the cloth's level, so the pocket openings are walled.
    table.wood.flatPolygon({backStart, outerStart, outerStart + rail, backStart + rail}, -along, kWood);
    table.wood.flatPolygon({backEnd, outerEnd, outerEnd + rail, backEnd + rail}, along, kWood);
}

// The hole's wall from the cloth up to the rail under the arc `edge` (points at rail height), where
// a cap closes the rails behind a pocket: seen from above through the cap's cut-out, the hole is
// walled all the way down.
void addCollar(CTableModel& table, const CPocketHole& hole, const std::vector<CVector3f>& edge)
{
    for (size_t i = 0; i + 1 < edge.size(); ++i) {
        const CVector3f top0 = edge[i], top1 = edge[i + 1];
        const CVector3f facing = hole.centre - (top0 + top1) * 0.5f;
        table.wood.flatPolygon({top0, top1, flat(top1.x, top1.z), flat(top0.x, top0.z)}, flat(facing.x, facing.z),
                               kPocket);
    }
}

// The wood that closes the corner of the rails behind a corner pocket, with the hole's far side
// cut out of it. (sx, sz) is the corner's quadrant.
void addCornerCap(CTableModel& table, const CLayout& l, const CPocketHole& hole, float sx, float sz)
{
    const CTableSize& s = l.s;
    const float y = s.railHeight;
    const CVector3f diagonal = flat(sx, sz).normalized();
    const CVector3f sideNose = flat(sx * s.halfWidth, sz * (s.halfLength - l.cornerCut));
    const CVector3f endNose = flat(sx * (s.halfWidth - l.cornerCut), sz * s.halfLength);
    // The jaw lines reach the table's edge here.
    const CVector3f sideOuter = sideNose + diagonal * ((l.Xo - s.halfWidth) / std::fabs(diagonal.x));
    const CVector3f endOuter = endNose + diagonal * ((l.Zo - s.halfLength) / std::fabs(diagonal.z));
    const CVector3f sideHole = sideNose + diagonal * leavingAt(hole, sideNose, diagonal);
    const CVector3f endHole = endNose + diagonal * leavingAt(hole, endNose, diagonal);

    std::vector<CVector3f> ring = {flat(sideHole.x, sideHole.z, y)};
    for (const CVector3f& p : arcBetween(hole, sideHole, endHole, std::atan2(sz, sx), y))
        ring.push_back(p);
    ring.push_back(flat(endHole.x, endHole.z, y));
    addCollar(table, hole, ring);
    ring.push_back(flat(endOuter.x, endOuter.z, y));
    ring.push_back(flat(sx * l.Xo, sz * l.Zo, y));
    ring.push_back(flat(sideOuter.x, sideOuter.z, y));
    addFlatPolygonUp(table.wood, ring, kWood);
}

// The wood behind a side pocket, between the two rails' square ends, with the hole cut out.
void addSideCap(CTableModel& table, const CLayout& l, const CPocketHole& hole, float sx)
{
    const float y = l.s.railHeight, half = l.sideThroat;
    const CVector3f a = crossing(hole, false, -half, sx), b = crossing(hole, false, half, sx);
    std::vector<CVector3f> ring = {flat(a.x, a.z, y)};
    for (const CVector3f& p : arcBetween(hole, a, b, sx > 0 ? 0.0f : kPi, y))
        ring.push_back(p);
    ring.push_back(flat(b.x, b.z, y));
    addCollar(table, hole, ring);
    ring.push_back(flat(sx * l.Xo, half, y));
    ring.push_back(flat(sx * l.Xo, -half, y));
    addFlatPolygonUp(table.wood, ring, kWood);
}

// The cloth: the rectangle out to the cushions' back line, each hole cut from its edge.
void addCloth(CTableModel& table, const CLayout& l)
{
    const std::vector<CPocketHole>& h = table.holes;
    // Walking around the edge counter-clockwise from the head end's middle, each hole is passed
    // on its side towards the table's middle.
    struct CPass {
        const CPocketHole& hole;
        CVector3f from, to;
    };
    const float X = l.X, Z = l.Z;
    const CPass passes[6] = {
        {h[1], crossing(h[1], false, -Z, -1), crossing(h[1], true, X, 1)},
        {h[3], crossing(h[3], true, X, -1), crossing(h[3], true, X, 1)},
        {h[5], crossing(h[5], true, X, -1), crossing(h[5], false, Z, -1)},
        {h[4], crossing(h[4], false, Z, 1), crossing(h[4], true, -X, -1)},
        {h[2], crossing(h[2], true, -X, 1), crossing(h[2], true, -X, -1)},
        {h[0], crossing(h[0], true, -X, 1), crossing(h[0], false, -Z, 1)},
    };
    std::vector<CVector3f> ring;
    for (const CPass& p : passes) {
        ring.push_back(p.from);
        for (const CVector3f& q : arcBetween(p.hole, p.from, p.to, angleOf(p.hole.centre, {}), 0))
            ring.push_back(q);
        ring.push_back(p.to);
    }
    addFlatPolygonUp(table.cloth, ring, kCloth);
}

// The cup under a hole: its wall (part of the wood, so that a ball falling in is caught) and its
// bottom (the pocket's own node, which gives the pocket its box).
void addPocketCup(CTableModel& table, size_t pocket, float depth)
{
    const CPocketHole& hole = table.holes[pocket];
    constexpr int kSides = 24;
    std::vector<CVector3f> bottom;
    for (int i = 0; i < kSides; ++i) {
        const float a0 = 2 * kPi * float(i) / kSides, a1 = 2 * kPi * float(i + 1) / kSides;
        const CVector3f p0 = hole.centre + flat(hole.radius * std::cos(a0), hole.radius * std::sin(a0));
        const CVector3f p1 = hole.centre + flat(hole.radius * std::cos(a1), hole.radius * std::sin(a1));
        const CVector3f down(0, -depth, 0);
        // The inside of the wall is what shows through the hole.
        const CVector3f facing = hole.centre - (p0 + p1) * 0.5f;
        table.wood.flatPolygon({p0, p1, p1 + down, p0 + down}, flat(facing.x, facing.z), kPocket);
        bottom.push_back(p0 + down);
    }
    table.pockets[pocket].flatPolygon(bottom, {0, 1, 0}, kPocket);
}

// sideGap: no sights at the middle of the long rails (where the side pockets are).
void addSights(CTableModel& table, const CLayout& l, bool sideGap)
{
    const CTableSize& s = l.s;
    const float y = s.railHeight + 0.0005f;
    const float mid = s.railWidth / 2;
    const auto sight = [&](float x, float z, bool alongZ) {
        const float a = 0.011f, b = 0.005f; // half diagonals along and across the rail
        const float ax = alongZ ? b : a, az = alongZ ? a : b;
        table.wood.flatPolygon({flat(x - ax, z, y), flat(x, z + az, y), flat(x + ax, z, y), flat(x, z - az, y)},
                               {0, 1, 0}, kSight);
    };
    for (int k = 1; k < 8; ++k) {
        if (k == 4 && sideGap)
            continue; // the side pockets
        const float z = -s.halfLength + float(k) * s.halfLength / 4;
        sight(-(l.X + mid), z, true);
        sight(l.X + mid, z, true);
    }
    for (int k = 1; k < 4; ++k) {
        const float x = -s.halfWidth + float(k) * s.halfWidth / 2;
        sight(x, -(l.Z + mid), false);
        sight(x, l.Z + mid, false);
    }
}

void addBody(CTableModel& table, const CLayout& l)
{
    const CTableSize& s = l.s;
    const float top = s.railHeight, bottom = s.apronBottom;
    const float X = l.Xo, Z = l.Zo;
    CMesh& w = table.wood;
    w.quad(flat(-X, -Z, top), flat(X, -Z, top), flat(X, -Z, bottom), flat(-X, -Z, bottom), {0, 0, -1}, kWood);
    w.quad(flat(-X, Z, top), flat(X, Z, top), flat(X, Z, bottom), flat(-X, Z, bottom), {0, 0, 1}, kWood);
    w.quad(flat(-X, -Z, top), flat(-X, Z, top), flat(-X, Z, bottom), flat(-X, -Z, bottom), {-1, 0, 0}, kWood);
    w.quad(flat(X, -Z, top), flat(X, Z, top), flat(X, Z, bottom), flat(X, -Z, bottom), {1, 0, 0}, kWood);
    const float leg = 0.13f, inset = 0.1f;
    for (float sx : {-1.0f, 1.0f})
        for (float z : {-(Z - inset - leg / 2), 0.0f, Z - inset - leg / 2}) {
            const float x = sx * (X - inset - leg / 2);
            w.box(flat(x - leg / 2, z - leg / 2, s.floor), flat(x + leg / 2, z + leg / 2, bottom), kWood, false);
        }
}

} // namespace

namespace {

CLayout layoutOf(const CTableSize& size)
{
    CLayout l;
    l.s = size;
    l.X = size.halfWidth + size.cushionDepth;
    l.Z = size.halfLength + size.cushionDepth;
    l.Xo = l.X + size.railWidth;
    l.Zo = l.Z + size.railWidth;
    return l;
}

// Texture coordinates of every vertex, polygon by polygon: a vertex belongs to one polygon (the
// triangles that share vertices), so to one material and one facing; the grain's direction on
// the wood is chosen once for a whole polygon.
void mapSurfaces(CMesh& mesh, const CTableSize& s)
{
    // The polygons: triangles joined by shared vertices.
    std::vector<size_t> parent(mesh.vertices.size());
    for (size_t i = 0; i < parent.size(); ++i)
        parent[i] = i;
    const auto root = [&](size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (size_t t = 0; t < mesh.triangleCount(); ++t)
        for (int k = 1; k < 3; ++k)
            parent[root(mesh.indices[3 * t + k])] = root(mesh.indices[3 * t]);
    struct CPolygon {
        CVector3f sum;
        int corners = 0;
        uint32_t material = 0;
    };
    std::vector<CPolygon> polygons(mesh.vertices.size());
    for (size_t t = 0; t < mesh.triangleCount(); ++t)
        polygons[root(mesh.indices[3 * t])].material = mesh.materials[t];
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        CPolygon& polygon = polygons[root(i)];
        polygon.sum = polygon.sum + mesh.vertices[i].position;
        ++polygon.corners;
    }

    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const CPolygon& polygon = polygons[root(i)];
        const CVector3f centre = polygon.sum / float(std::max(1, polygon.corners));
        const float tile = tileOf(TableMaterial(polygon.material));
        CMeshVertex& vertex = mesh.vertices[i];
        const CVector3f& n = vertex.normal;
        const CVector3f& p = vertex.position;
        const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        const bool facingX = ax >= az;
        float a = 0, b = 0;
        if (centre.y < s.apronBottom) { // legs: the grain upright
            a = p.y;
            b = facingX ? p.z : p.x;
        } else if (ay >= std::max(ax, az)) {
            // From above; the wood's grain runs along the long rails beside the bed.
            const bool alongZ = polygon.material == kWood &&
                                std::fabs(centre.x) - s.halfWidth > std::fabs(centre.z) - s.halfLength;
            a = alongZ ? p.z : p.x;
            b = alongZ ? p.x : p.z;
        } else {
            a = facingX ? p.z : p.x;
            b = p.y;
        }
        vertex.u = a / tile;
        vertex.v = b / tile;
    }
}

void mapTable(CTableModel& table, const CTableSize& s)
{
    for (CMesh* mesh : {&table.cloth, &table.cushions, &table.wood})
        mapSurfaces(*mesh, s);
    for (CMesh& pocket : table.pockets)
        mapSurfaces(pocket, s);
}

std::array<CVector3f, 3> marksOf(const CTableSize& size, float ballRadius)
{
    const float L = size.halfLength;
    return {flat(0, -L / 2, ballRadius), flat(0, 0, ballRadius), flat(0, L / 2, ballRadius)};
}

} // namespace

float tileOf(TableMaterial material)
{
    switch (material) {
    case kCloth:
    case kCushion:
        return kClothTile;
    case kPocket:
        return kLeatherTile;
    default:
        return kWoodTile;
    }
}

CTableSize caromTableSize()
{
    CTableSize size;
    size.halfWidth = 0.71f;
    size.halfLength = 1.42f;
    size.noseHeight = 0.037f;
    size.railHeight = 0.042f;
    return size;
}

CTableModel buildCaromTable(float ballRadius, const CTableSize& size)
{
    const CLayout l = layoutOf(size);
    CTableModel table;
    addFlatPolygonUp(table.cloth, {flat(-l.X, -l.Z), flat(l.X, -l.Z), flat(l.X, l.Z), flat(-l.X, l.Z)}, kCloth);
    const float W = size.halfWidth, L = size.halfLength;
    // Each cushion's jaws run from the noses' corners diagonally to the backs' corners, and the
    // rails on to the table's corners, so that the four meet in mitres.
    for (float sx : {-1.0f, 1.0f})
        addCushion(table, l,
                   {flat(sx * W, -L), flat(sx * W, L), flat(-sx, 0), flat(sx, -1).normalized(),
                    flat(sx, 1).normalized(), true, true});
    for (float sz : {-1.0f, 1.0f})
        addCushion(table, l,
                   {flat(-W, sz * L), flat(W, sz * L), flat(0, -sz), flat(-1, sz).normalized(),
                    flat(1, sz).normalized(), true, true});
    addSights(table, l, false);
    addBody(table, l);
    table.marks = marksOf(size, ballRadius);
    mapTable(table, size);
    return table;
}

CTableModel buildPoolTable(float ballRadius, const CTableSize& size)
{
    CLayout l = layoutOf(size);
    l.cornerCut = size.cornerMouth / std::sqrt(2.0f);
    // The side jaws narrow the opening by 15 degrees on each side.
    const float sideJawTan = std::tan(15 * kPi / 180);
    l.sideThroat = size.sideMouth / 2 - size.cushionDepth * sideJawTan;

    CTableModel table;
    table.holes.resize(6);
    table.pockets.resize(6);
    const float W = size.halfWidth, L = size.halfLength;
    // The corner holes lie just outside the corner of the noses, the side holes behind the noses.
    const float cornerOut = 0.01f, sideOut = 0.04f;
    int i = 0;
    for (float z : {-1.0f, 0.0f, 1.0f})
        for (float sx : {-1.0f, 1.0f}) {
            CPocketHole& hole = table.holes[size_t(i++)];
            if (z == 0) {
                hole.centre = flat(sx * (W + sideOut), 0);
                hole.radius = size.sideHoleRadius;
            } else {
                hole.centre = flat(sx * (W + cornerOut), z * (L + cornerOut));
                hole.radius = size.cornerHoleRadius;
            }
        }

    addCloth(table, l);
    for (float sx : {-1.0f, 1.0f}) {
        const CVector3f inward = flat(-sx, 0);
        const CVector3f cornerJawHead = flat(sx, -1).normalized(), cornerJawFoot = flat(sx, 1).normalized();
        const CVector3f sideJawHead = flat(sx, sideJawTan).normalized(),
                        sideJawFoot = flat(sx, -sideJawTan).normalized();
        const float x = sx * W, ns = size.sideMouth / 2;
        addCushion(table, l,
                   {flat(x, -L + l.cornerCut), flat(x, -ns), inward, cornerJawHead, sideJawHead, true, false});
        addCushion(table, l, {flat(x, ns), flat(x, L - l.cornerCut), inward, sideJawFoot, cornerJawFoot, false, true});
    }
    for (float sz : {-1.0f, 1.0f}) {
        const float z = sz * L;
        addCushion(table, l,
                   {flat(-W + l.cornerCut, z), flat(W - l.cornerCut, z), flat(0, -sz), flat(-1, sz).normalized(),
                    flat(1, sz).normalized(), true, true});
    }
    for (float sx : {-1.0f, 1.0f}) {
        addCornerCap(table, l, table.holes[sx < 0 ? 0 : 1], sx, -1);
        addCornerCap(table, l, table.holes[sx < 0 ? 4 : 5], sx, 1);
        addSideCap(table, l, table.holes[sx < 0 ? 2 : 3], sx);
    }
    addSights(table, l, true);
    addBody(table, l);
    for (size_t p = 0; p < table.holes.size(); ++p)
        addPocketCup(table, p, size.pocketDepth);
    table.marks = marksOf(size, ballRadius);
    mapTable(table, size);
    return table;
}

} // namespace Tk3D::PoolData
