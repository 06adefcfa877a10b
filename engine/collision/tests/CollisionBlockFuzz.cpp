// Feeds arbitrary bytes to the collision data block reader. A block that reads must form a finite
// tree whose every node is in range; a block that does not must leave the geometry empty. The same
// bytes, read as a small mesh, go to the collision data builder: it either refuses the mesh with
// std::invalid_argument or builds a block that reads back with one leaf per hull.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <vector>

#include "engine/collision/CollisionBuilder.h"
#include "engine/collision/CollisionGeometry.h"
#include "engine/collision/CollisionQuery.h"

using namespace Tk3D;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

std::size_t walk(const CCollisionGeometry& g)
{
    std::size_t visited = 0;
    std::vector<const CCollisionNode*> pending{g.root()};
    while (!pending.empty()) {
        const CCollisionNode* n = pending.back();
        pending.pop_back();
        ++visited;
        check(visited <= g.leaves().size() * 2 + g.innerNodes().size() + 1);
        if (n->isLeaf()) {
            check(!n->hull->vertices.empty());
            continue;
        }
        check(n->first && n->second);
        pending.push_back(n->first);
        pending.push_back(n->second);
    }
    return visited;
}

// Queries the geometry against itself, placed apart, touching and overlapping, twice per place so
// that both fresh and continuing contacts run. Kept to small geometries so each input stays fast.
void query(const CCollisionGeometry& g)
{
    std::size_t vertices = 0;
    for (const CCollisionConvex& h : g.hulls())
        vertices += h.vertices.size();
    if (vertices > 64)
        return;
    collisionQueryContext ctx;
    ctx.maxResults = 16;
    ctx.maxPairs = 16;
    int objects[2];
    const CCollisionSide a{reinterpret_cast<JCollisionObject*>(&objects[0]), &g, CMatrix()};
    for (float offset : {0.0f, 0.5f, 1.0f, 3.0f}) {
        const CCollisionSide b{reinterpret_cast<JCollisionObject*>(&objects[1]), &g,
                               CMatrix::rotationY(offset) * CMatrix::translation(offset, 0, 0)};
        for (uint32_t stamp = 5; stamp < 7; ++stamp) {
            ctx.queryStamp = stamp;
            collideGeometry(ctx, a, b, b.world);
        }
    }
    check(ctx.results.size() <= ctx.maxResults && ctx.pairCache.size() <= ctx.maxPairs);
}

// The bytes as a mesh: a vertex count, coordinates on a small grid (one byte each, 0xFF a NaN), a
// flag count, then the polygon list as signed bytes.
void buildMesh(const uint8_t* data, size_t size)
{
    std::size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    std::vector<CVector3f> vertices(next() % 24);
    for (CVector3f& v : vertices) {
        float c[3];
        for (float& x : c) {
            const uint8_t b = next();
            x = b == 0xFF ? std::numeric_limits<float>::quiet_NaN() : float(b % 16) - 5.0f;
        }
        v = {c[0], c[1], c[2]};
    }
    std::vector<uint32_t> flags(next() % 24);
    for (std::size_t i = 0; i < flags.size(); ++i)
        flags[i] = uint32_t(i + 1);
    std::vector<int32_t> polygons;
    while (at < size && polygons.size() < 160)
        polygons.push_back(int8_t(next()));
    std::vector<uint8_t> block;
    try {
        block = buildCollisionBlock(vertices, polygons, flags);
    } catch (const std::invalid_argument&) {
        return;
    }
    if (polygons.empty()) {
        check(block.empty());
        return;
    }
    CCollisionGeometry built;
    built.read(block);
    check(built.leaves().size() == built.hulls().size() && !built.hulls().empty());
    check(built.innerNodes().size() == built.hulls().size() - 1);
    walk(built);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    buildMesh(data, size);

    CCollisionGeometry g;
    try {
        g.read({data, size});
    } catch (const std::out_of_range&) {
        check(g.empty() && g.hulls().empty() && g.leaves().empty() && g.innerNodes().empty());
        return 0;
    }
    check(!g.empty());
    walk(g);
    const CCollisionGeometry copy(g);
    check(copy.hulls().size() == g.hulls().size());
    walk(copy);
    query(g);
    return 0;
}
