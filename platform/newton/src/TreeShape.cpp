/*
 * Collects the faces of a static mesh, turns them into triangles with edge planes, and enters
 * those in a uniform grid that box and segment queries walk. A build calls init once, then
 * beginBuild, addFace per face and endBuild; deserialize fills the same vertex, index and
 * attribute arrays from a stream instead. Both ways end in finish(), which derives the triangles
 * and the grid, so gather and rayCast see new faces only after it has run. Only the three source
 * arrays are serialised.
 */
#include "platform/newton/src/TreeShape.h"

#include "platform/newton/src/Geometry.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

namespace Tk3D::Physics {

// serialize copies ints and floats straight from memory, with no byte swapping.
static_assert(std::endian::native == std::endian::little, "the tree format is written little-endian");

namespace {

constexpr char kMagic[8] = {'T', 'k', 'T', 'r', 'e', 'e', '1', 0};
// Also the limit on grid entries in finish(). Three indices per face at this limit make
// 12,582,912, which still fits an int.
constexpr int kMaxItems = 1 << 22;      // vertices and faces of one tree
constexpr float kMaxCoordinate = 1e18f; // beyond this a tree's point is not taken
// A NaN fails its comparison, so it is refused along with infinities and huge values. The sort in
// endBuild depends on this, since NaN would break its ordering.
bool usable(const Vec3& v)
{
    return std::fabs(v.x) <= kMaxCoordinate && std::fabs(v.y) <= kMaxCoordinate && std::fabs(v.z) <= kMaxCoordinate;
}

} // namespace

// The pointer is kept, and endBuild uses it again for its scratch arrays, so the allocator must
// outlive the tree.
void TreeShape::init(const Allocator* allocator_)
{
    allocator = allocator_;
    vertices.setAllocator(allocator);
    indices.setAllocator(allocator);
    attributes.setAllocator(allocator);
    triangles.setAllocator(allocator);
    cellStart.setAllocator(allocator);
    cellItems.setAllocator(allocator);
    marks.setAllocator(allocator);
    cellPlane.setAllocator(allocator);
    trianglePlane.setAllocator(allocator);
    cellLo.setAllocator(allocator);
    cellHi.setAllocator(allocator);
    columnFill.setAllocator(allocator);
}

// Empties only the source arrays; the triangles and grid of an earlier build stay until finish()
// replaces them.
void TreeShape::beginBuild()
{
    vertices.clear();
    indices.clear();
    attributes.clear();
    building = true;
}

// Splits a convex polygon into a fan around its first vertex: five vertices give (0,1,2), (0,2,3)
// and (0,3,4), each with the face's attribute. A face is taken whole or not at all.
void TreeShape::addFace(int vertexCount, const float* data, int strideInBytes, int attribute)
{
    if (vertexCount < 3 || !data)
        return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const int first = vertices.size();
    for (int i = 0; i < vertexCount; ++i) {
        float p[3];
        // Copied bytewise, as the stride may put a vertex at an address not aligned for float.
        std::memcpy(p, bytes + static_cast<size_t>(i) * static_cast<size_t>(strideInBytes), sizeof p);
        if (!usable(load3(p))) {
            vertices.resize(first); // a face with a point that is NaN or out of range is left out
            return;
        }
        vertices.push(load3(p));
    }
    // A polygon of n vertices adds n - 2 triangles. The vertices are already pushed here, so a
    // refusal has to take them off again.
    if (attributes.size() + vertexCount - 2 > kMaxItems || vertices.size() > kMaxItems) {
        vertices.resize(first);
        return;
    }
    for (int i = 1; i + 1 < vertexCount; ++i) {
        indices.push(first);
        indices.push(first + i);
        indices.push(first + i + 1);
        attributes.push(attribute);
    }
}

void TreeShape::endBuild(bool optimize)
{
    building = false;
    if (optimize && vertices.size() > 1) {
        // Sort vertex ids by position (ties by id, so the result is deterministic) and keep the
        // first of every run of equal positions.
        const int n = vertices.size();
        Array<int> ids, representative, newIndex;
        ids.setAllocator(allocator);
        representative.setAllocator(allocator);
        newIndex.setAllocator(allocator);
        ids.resize(n);
        representative.resize(n);
        newIndex.resize(n);
        for (int i = 0; i < n; ++i)
            ids[i] = i;
        const Vec3* v = vertices.data();
        // The lambda reads positions through v, which stays valid because vertices is not resized
        // until the merge is done.
        std::sort(ids.begin(), ids.end(), [v](int a, int b) {
            if (v[a].x != v[b].x)
                return v[a].x < v[b].x;
            if (v[a].y != v[b].y)
                return v[a].y < v[b].y;
            if (v[a].z != v[b].z)
                return v[a].z < v[b].z;
            return a < b;
        });
        for (int k = 0; k < n; ++k) {
            const int id = ids[k];
            const int prev = k > 0 ? ids[k - 1] : -1;
            // The previous id in sorted order already has its representative, so a whole run
            // inherits the lowest id in it. For positions A, B, A the sorted ids are 0, 2, 1 and
            // the representatives become 0, 1, 0.
            representative[id] = prev >= 0 && v[prev] == v[id] ? representative[prev] : id;
        }
        // Renumber the kept vertices in their original order.
        int kept = 0;
        for (int i = 0; i < n; ++i)
            if (representative[i] == i) {
                // Compacting in place is possible because kept never exceeds i. newIndex is set
                // for representatives only, so the lookup below must go through representative
                // first.
                newIndex[i] = kept;
                vertices[kept++] = vertices[i];
            }
        vertices.resize(kept);
        for (int& index : indices)
            index = newIndex[representative[index]];
    }
    finish();
}

// Rebuilds everything derived from the source arrays. The indices must already be in range, as
// they are used here unchecked.
void TreeShape::finish()
{
    const int faceCount = attributes.size();
    triangles.clear();
    triangles.reserve(faceCount);
    // Inverted bounds lie beyond any accepted coordinate, so the first triangle replaces them;
    // with no triangles they stay inverted and outside() is true for ordinary boxes.
    boundsMin = Vec3(1e30f, 1e30f, 1e30f);
    boundsMax = Vec3(-1e30f, -1e30f, -1e30f);
    for (int f = 0; f < faceCount; ++f) {
        Triangle t;
        t.a = vertices[indices[3 * f]];
        t.b = vertices[indices[3 * f + 1]];
        t.c = vertices[indices[3 * f + 2]];
        const Vec3 n = cross(t.b - t.a, t.c - t.a);
        const float len = n.length();
        // Written as a negation so that a NaN length is skipped too. The face stays in the source
        // arrays, so triangles can be shorter than attributes, and t.face keeps the original
        // number.
        if (!(len > 1e-12f))
            continue; // a degenerate face collides with nothing
        t.normal = n / len;
        t.offset = dot(t.normal, t.a);
        const Vec3* corners[3] = {&t.a, &t.b, &t.c};
        for (int e = 0; e < 3; ++e) {
            // Edge direction times normal points out of the triangle. For a = (0,0,0), b =
            // (1,0,0), c = (0,1,0) the normal is (0,0,1) and edge ab gets (0,-1,0), away from c.
            t.edgeNormal[e] = cross(*corners[(e + 1) % 3] - *corners[e], t.normal).normalized();
            t.edgeOffset[e] = dot(t.edgeNormal[e], *corners[e]);
        }
        t.attribute = attributes[f];
        t.face = f;
        triangles.push(t);
        boundsMin = minVec(boundsMin, minVec(t.a, minVec(t.b, t.c)));
        boundsMax = maxVec(boundsMax, maxVec(t.a, maxVec(t.b, t.c)));
    }
    const int count = triangles.size();
    marks.clear();
    marks.resize(count);
    markValue = 0;
    cellStart.clear();
    cellItems.clear();
    cellPlane.clear();
    trianglePlane.clear();
    cellLo.clear();
    cellHi.clear();
    columnFill.clear();
    // Shared by the trees of the whole process and atomic, so two builds on different threads get
    // different serials; the loop skips 0 when the counter wraps.
    static std::atomic<unsigned> serials{0};
    do
        serial = ++serials;
    while (serial == 0);
    clearMin = Vec3(1, 1, 1);
    clearMax = Vec3(0, 0, 0);
    if (count == 0) {
        dims[0] = dims[1] = dims[2] = 0;
        return;
    }

    // Cubic cells about the size of the triangles (a sphere's query then visits a few cells holding
    // a few triangles each), made larger while there would be more than eight cells per triangle.
    const Vec3 extent = boundsMax - boundsMin;
    const float maxExtent = maxf(extent.x, maxf(extent.y, extent.z));
    double meanSize = 0;
    for (const Triangle& t : triangles) {
        const Vec3 e = maxVec(t.a, maxVec(t.b, t.c)) - minVec(t.a, minVec(t.b, t.c));
        meanSize += maxf(e.x, maxf(e.y, e.z));
    }
    // The lower limit, a thousandth of the largest extent, keeps tiny triangles in a wide mesh
    // from asking for more than about a thousand cells along an axis.
    float size = maxf(static_cast<float>(meanSize / count), maxExtent * 1e-3f);
    const double maxCells = 8.0 * count + 64;
    int cellCount = 0;
    // Calls `visit` with the index of every cell that triangle `t`'s bounds touch.
    const auto forCellsOf = [this](const Triangle& t, auto&& visit) {
        int first[3], last[3];
        cellRange(minVec(t.a, minVec(t.b, t.c)), maxVec(t.a, maxVec(t.b, t.c)), first, last, true);
        for (int z = first[2]; z <= last[2]; ++z)
            for (int y = first[1]; y <= last[1]; ++y)
                for (int x = first[0]; x <= last[0]; ++x)
                    visit(cellIndex(x, y, z));
    };
    for (;;) {
        for (;;) {
            double cells = 1;
            for (int axis = 0; axis < 3; ++axis) {
                const float e = axis == 0 ? extent.x : axis == 1 ? extent.y : extent.z;
                // Counted in double so that the product cannot overflow an int. The cap on dims
                // matters only for sizes that are then rejected, where n could be too large to
                // convert.
                const double n = std::max(1.0, std::ceil(static_cast<double>(e) / size));
                cells *= n;
                dims[axis] = static_cast<int>(std::min(n, maxCells));
            }
            if (cells <= maxCells)
                break;
            // 1.26 is about the cube root of 2, so each round doubles a cell's volume. With 12
            // triangles the limit is 160 cells: a cube of extent 100 and size 10 gives 1000, then
            // 512, 343 and finally 125.
            size *= 1.26f;
        }
        cellSize = size;
        invCellSize = 1.0f / size;
        gridOrigin = boundsMin;

        // Counted per cell first; large triangles over small cells would be entered in more cells
        // than a tree holds items: then the cells grow until they fit (one cell holds every
        // triangle once).
        cellCount = dims[0] * dims[1] * dims[2];
        cellStart.clear();
        cellStart.resize(cellCount + 1);
        for (int& c : cellStart)
            c = 0;
        int64_t entries = 0;
        for (int i = 0; i < count; ++i)
            forCellsOf(triangles[i], [&](int cell) {
                // Counting one place further on makes the running sum below yield starts: counts
                // 2, 0, 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5.
                ++cellStart[cell + 1];
                ++entries;
            });
        if (entries <= kMaxItems)
            break;
        size *= 1.26f;
    }

    // Then filled.
    for (int c = 0; c < cellCount; ++c)
        cellStart[c + 1] += cellStart[c];
    cellItems.resize(cellStart[cellCount]);
    // Must visit the same cells as the counting pass, or entries would spill into a neighbour's
    // range. Within a cell the triangles end up in ascending order.
    for (int i = 0; i < count; ++i)
        forCellsOf(triangles[i], [&](int cell) { cellItems[cellStart[cell]++] = i; });
    // The fill advanced every start to the next cell's start: shift back.
    for (int c = cellCount; c > 0; --c)
        cellStart[c] = cellStart[c - 1];
    cellStart[0] = 0;
    findCellPlanes();
}

// Appends to out without clearing it. Triangles come from the visited cells without a test of
// their own boxes, so some may lie outside [lo, hi]. The stamps in marks are written here, so two
// gathers on one tree must not run at once.
void TreeShape::gather(const Vec3& lo, const Vec3& hi, Array<int>& out)
{
    if (triangles.empty())
        return;
    if (outside(lo, hi))
        return;
    // A new stamp makes the old marks stale without clearing them. Only when the counter wraps to
    // 0 are they reset, since old stamps could then match again.
    if (++markValue == 0) {
        for (unsigned& m : marks)
            m = 0;
        markValue = 1;
    }
    int first[3], last[3];
    cellRange(lo, hi, first, last);
    for (int z = first[2]; z <= last[2]; ++z)
        for (int y = first[1]; y <= last[1]; ++y)
            for (int x = first[0]; x <= last[0]; ++x) {
                const int cell = (z * dims[1] + y) * dims[0] + x;
                for (int k = cellStart[cell]; k < cellStart[cell + 1]; ++k) {
                    const int i = cellItems[k];
                    // A triangle spanning several cells is listed in each; the stamp lets only the
                    // first one through.
                    if (marks[i] != markValue) {
                        marks[i] = markValue;
                        out.push(i);
                    }
                }
            }
}

float TreeShape::rayCast(const Vec3& p0, const Vec3& p1, int& hitTriangle)
{
    hitTriangle = -1;
    if (triangles.empty() || !usable(p0) || !usable(p1))
        return kNoHit;
    const Vec3 d = p1 - p0;
    // March along the segment in pieces about one cell long; stop once a hit lies in a piece done.
    const int pieces = std::clamp(static_cast<int>(d.length() * invCellSize) + 1, 1, 4096);
    float best = kNoHit;
    // A piece's cells may hold a triangle that is hit further along, so a hit alone does not end
    // the march. With 10 pieces and a hit at 0.55, pieces up to k = 5 are still searched for a
    // nearer one, and k = 6 stops.
    for (int k = 0; k < pieces && best > static_cast<float>(k) / static_cast<float>(pieces); ++k) {
        const Vec3 a = p0 + d * (static_cast<float>(k) / static_cast<float>(pieces));
        const Vec3 b = p0 + d * (static_cast<float>(k + 1) / static_cast<float>(pieces));
        // The padding keeps a triangle lying right on the edge of a piece's box from being lost to
        // rounding.
        const Vec3 pad(1e-3f * cellSize, 1e-3f * cellSize, 1e-3f * cellSize);
        const Vec3 lo = minVec(a, b) - pad, hi = maxVec(a, b) + pad;
        if (lo.x > boundsMax.x || lo.y > boundsMax.y || lo.z > boundsMax.z || hi.x < boundsMin.x ||
            hi.y < boundsMin.y || hi.z < boundsMin.z)
            continue;
        int first[3], last[3];
        cellRange(lo, hi, first, last);
        for (int z = first[2]; z <= last[2]; ++z)
            for (int y = first[1]; y <= last[1]; ++y)
                for (int x = first[0]; x <= last[0]; ++x) {
                    const int cell = (z * dims[1] + y) * dims[0] + x;
                    for (int i = cellStart[cell]; i < cellStart[cell + 1]; ++i) {
                        const int ti = cellItems[i];
                        const Triangle& t = triangles[ti];
                        // Tested against the whole segment rather than the piece, so fractions
                        // from different pieces compare directly. Testing the same triangle again
                        // from another cell changes nothing.
                        const float f = rayTriangle(p0, d, t.a, t.b, t.c);
                        // Equal fractions, as on an edge shared by two triangles, go to the lower
                        // index, so the answer does not depend on the order of cells.
                        if (f < best || (f == best && f <= 1 && ti < hitTriangle)) {
                            best = f;
                            hitTriangle = ti;
                        }
                    }
                }
    }
    return best;
}

// Writes a 16-byte header (magic, vertex count, face count), then 12 bytes per vertex, 12 per face
// for indices and 4 per face for attributes. Four vertices and two faces take 16 + 48 + 24 + 8 =
// 96 bytes. An empty tree is the header alone.
void TreeShape::serialize(NewtonSerialize write, void* handle) const
{
    unsigned char header[16];
    std::memcpy(header, kMagic, 8);
    const int32_t counts[2] = {vertices.size(), attributes.size()};
    std::memcpy(header + 8, counts, 8);
    write(handle, header, sizeof header);
    if (counts[0])
        write(handle, vertices.data(), sizeof(Vec3) * static_cast<size_t>(counts[0]));
    if (counts[1]) {
        write(handle, indices.data(), sizeof(int32_t) * 3 * static_cast<size_t>(counts[1]));
        write(handle, attributes.data(), sizeof(int32_t) * static_cast<size_t>(counts[1]));
    }
}

bool TreeShape::deserialize(NewtonDeserialize read, void* handle)
{
    static_assert(sizeof(Vec3) == 12 && sizeof(int) == 4);
    unsigned char header[16];
    read(handle, header, sizeof header);
    int32_t counts[2];
    std::memcpy(counts, header + 8, 8);
    // The counts are checked before they size any array.
    if (std::memcmp(header, kMagic, 8) != 0 || counts[0] < 0 || counts[1] < 0 || counts[0] > kMaxItems ||
        counts[1] > kMaxItems)
        return false;
    vertices.clear();
    vertices.resize(counts[0]);
    indices.clear();
    indices.resize(3 * counts[1]);
    attributes.clear();
    attributes.resize(counts[1]);
    if (counts[0])
        read(handle, vertices.data(), sizeof(Vec3) * static_cast<size_t>(counts[0]));
    if (counts[1]) {
        read(handle, indices.data(), sizeof(int32_t) * 3 * static_cast<size_t>(counts[1]));
        read(handle, attributes.data(), sizeof(int32_t) * static_cast<size_t>(counts[1]));
    }
    // finish() uses the indices to address vertices without checking, so a bad one has to be
    // refused here.
    for (int index : indices)
        if (index < 0 || index >= counts[0])
            return false;
    for (const Vec3& v : vertices)
        if (!usable(v))
            return false;
    building = false;
    finish();
    return true;
}

} // namespace Tk3D::Physics
