// Feeds arbitrary bytes to the collision data block reader. A block that reads must form a finite
// tree whose every node is in range; a block that does not must leave the geometry empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "engine/collision/CollisionGeometry.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
    return 0;
}
