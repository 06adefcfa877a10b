/*
 * Makes a polygon list fit a winged-edge mesh, where an edge has room for one face in each
 * direction. Both routines walk the polygons in order, record the directed edges used so far and
 * give a corner a new vertex at the same position when an edge is already taken. refine renames
 * single corners and reuses earlier copies, while separateConflictingPolygons detaches the whole
 * polygon.
 */
#include "engine/collision/WERefiner.h"

#include <unordered_map>

#include "engine/collision/PolygonList.h"

namespace Tk3D {

namespace {

// Callers pass the smaller index first, so both directions of an edge give the same key.
uint64_t refinerPairKey(int low, int high)
{
    return (uint64_t(uint32_t(high)) << 32) | uint32_t(low);
}

// The hash of an edge key is its two vertex indices XORed.
struct CRefinerPairHash {
    // Different pairs may collide, as (1, 2) and (0, 3) both give 3; the map still tells them
    // apart by the full key.
    std::size_t operator()(uint64_t key) const { return std::size_t(uint32_t(key) ^ uint32_t(key >> 32)); }
};

using CRefinerEdgeSet = std::unordered_map<uint64_t, WERefiner::CEdge, CRefinerPairHash>;

// Inserts the key, or merges it into its entry when the entry has the key's direction free.
bool registerRefinerEdge(CRefinerEdgeSet& edges, const WERefiner::CEdge& key)
{
    auto [it, isNew] = edges.try_emplace(refinerPairKey(key.lowVertex, key.highVertex), key);
    if (isNew)
        return true;
    // A refusal leaves the set unchanged, so the caller can try again with another vertex.
    if (!it->second.canMerge(key))
        return false;
    it->second.merge(key);
    return true;
}

} // namespace

// The direction decides which side the face takes: from 7 to 3 with face 4 gives low 3, high 7,
// downFace 4 and upFace -1.
WERefiner::CEdge::CEdge(int from, int to, int face)
    : lowVertex(from < to ? from : to), highVertex(from < to ? to : from), upFace(from < to ? face : -1),
      downFace(from < to ? -1 : face)
{
}

bool WERefiner::CEdge::canMerge(const CEdge& key) const
{
    return key.runsUp() ? upFace < 0 : downFace < 0;
}

void WERefiner::CEdge::merge(const CEdge& key)
{
    if (key.runsUp())
        upFace = key.upFace;
    else
        downFace = key.downFace;
}

void WERefiner::refine(std::vector<CVector3f>& vertices, std::vector<int32_t>& polygons)
{
    countPolygons(vertices.size(), polygons);
    // Copies form a chain: if 8 and then 9 are copied from vertex 1, duplicate[1] is 8,
    // duplicate[8] is 9 and duplicate[9] is -1.
    std::vector<int> duplicate(vertices.size(), -1); // the next copy of each vertex, -1: none
    CRefinerEdgeSet edges;
    edges.reserve(polygons.size());
    int face = 0;
    for (std::size_t at = 0; at < polygons.size(); ++face) {
        const std::size_t n = std::size_t(polygons[at]);
        const std::size_t first = at + 1;
        at = first + n;
        for (std::size_t j = 0; j < n; ++j) {
            // For j above 0 this reads the corner after any renaming in the step before, so the
            // edge starts at the vertex the polygon now uses.
            const int previous = polygons[first + (j == 0 ? n - 1 : j - 1)];
            int32_t& slot = polygons[first + j];
            const int current = slot;
            if (registerRefinerEdge(edges, CEdge(previous, current, face)))
                continue;
            int last = current;
            bool placed = false;
            // Trying existing copies first lets polygons share them. When none fits, last ends as
            // the tail of the chain, where the new copy is linked.
            for (int d = duplicate[std::size_t(current)]; d >= 0 && !placed; d = duplicate[std::size_t(d)]) {
                last = d;
                if (registerRefinerEdge(edges, CEdge(previous, d, face))) {
                    slot = d;
                    placed = true;
                }
            }
            if (placed)
                continue;
            const int added = int(vertices.size());
            const CVector3f position = vertices[std::size_t(current)];
            vertices.push_back(position);
            duplicate[std::size_t(last)] = added;
            duplicate.push_back(-1);
            slot = added;
            // No edge can name the new vertex yet, so this insertion needs no merge test.
            edges.try_emplace(refinerPairKey(previous < added ? previous : added, previous < added ? added : previous),
                              CEdge(previous, added, face));
        }
    }
}

// An edge between 0 and 1 takes one polygon running 0 to 1 and one running 1 to 0; a further
// polygon on it gets fresh vertices for all its corners and so shares no edge with the earlier
// ones.
void separateConflictingPolygons(std::vector<CVector3f>& vertices, std::vector<int32_t>& polygons)
{
    countPolygons(vertices.size(), polygons);
    // Per vertex pair: bit 0 run up (low to high), bit 1 run down.
    std::unordered_map<uint64_t, unsigned> runs;
    runs.reserve(polygons.size());
    auto runBit = [](int from, int to) { return from < to ? 1u : 2u; };
    auto keyOf = [](int a, int b) { return refinerPairKey(a < b ? a : b, a < b ? b : a); };
    for (std::size_t at = 0; at < polygons.size();) {
        const std::size_t n = std::size_t(polygons[at]);
        int32_t* corners = polygons.data() + at + 1;
        at += n + 1;
        bool fits = true;
        // Holds this polygon's edges apart from runs, which catches a direction it uses twice
        // itself and leaves no trace in runs if it is refused.
        std::unordered_map<uint64_t, unsigned> own;
        for (std::size_t j = 0; j < n && fits; ++j) {
            const int from = corners[j == 0 ? n - 1 : j - 1], to = corners[j];
            const uint64_t key = keyOf(from, to);
            auto it = runs.find(key);
            const unsigned used = (it == runs.end() ? 0u : it->second) | own[key];
            fits = from != to && (used & runBit(from, to)) == 0 && (used & 3u) != 3u;
            own[key] |= runBit(from, to);
        }
        if (!fits)
            for (std::size_t j = 0; j < n; ++j) {
                const CVector3f position = vertices[std::size_t(corners[j])];
                corners[j] = int32_t(vertices.size());
                vertices.push_back(position);
            }
        // Recorded only after the possible renaming, so that runs holds the indices the polygon
        // ends up with.
        for (std::size_t j = 0; j < n; ++j) {
            const int from = corners[j == 0 ? n - 1 : j - 1], to = corners[j];
            runs[keyOf(from, to)] |= runBit(from, to);
        }
    }
}

} // namespace Tk3D
