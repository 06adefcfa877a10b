// Prepares a polygon list for a winged-edge mesh: wherever a third polygon would share an edge, or
// a second polygon would run an edge the same way as the first, the polygon gets a copy of the
// edge's end vertex instead (an existing copy when one is free for the edge, else a new one).
//
// Polygon list: per polygon its corner count n, then n vertex indices in loop order. refine()
// edits both vectors in place: new vertices are appended (copies of the positions they stand for)
// and polygon corners are rewritten to them. Each edge is registered once, when the walk reaches
// it; a polygon's closing edge is registered before its last corner may be rewritten.
//
// refine() expects a well-formed list (counts of at least 1 that fit the list, indices naming
// vertices); a list that is not throws std::invalid_argument and leaves both vectors unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace Tk3D {

class WERefiner {
public:
    // An edge key: its vertex pair, and the polygons that run it up (low to high) and down.
    struct CEdge {
        int lowVertex = 0;
        int highVertex = 0;
        int upFace = -1;
        int downFace = -1;

        CEdge(int from, int to, int face);
        bool runsUp() const { return upFace >= 0; }
        // The key (a single face) fits the free direction of this entry.
        bool canMerge(const CEdge& key) const;
        void merge(const CEdge& key);
        bool operator==(const CEdge& o) const { return lowVertex == o.lowVertex && highVertex == o.highVertex; }
        bool operator<(const CEdge& o) const
        {
            return lowVertex != o.lowVertex ? lowVertex < o.lowVertex : highVertex < o.highVertex;
        }
    };

    static void refine(std::vector<CVector3f>& vertices, std::vector<int32_t>& polygons);
};

// Gives each polygon whose edges would still break the winged-edge rules (an edge run twice the
// same way, or shared by more than two polygons) fresh copies of all its corners. After refine()
// this touches nothing on ordinary input; it makes the rules hold whatever the input.
void separateConflictingPolygons(std::vector<CVector3f>& vertices, std::vector<int32_t>& polygons);

} // namespace Tk3D
