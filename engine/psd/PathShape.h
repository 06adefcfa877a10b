// The polygons of a vector path stored in a PSD file, read record by record, and the point test
// that makes them hit areas.
//
// A path resource is a run of 26-byte records (big-endian). Selector 0 (closed) or 3 (open)
// starts a subpath and announces its knot count; selectors 1, 2, 4 and 5 are Bezier knots, whose
// anchor points (vertical, then horizontal, signed 8.24 fixed point relative to the document)
// become the subpath's polygon; control points are not used. Other selectors are passed over.
//
// Contracts:
// - A record that is not whole (fewer than 26 bytes left) throws CByteReadError and changes
//   nothing. Knot records before the first subpath or beyond a subpath's announced count are
//   ignored; a subpath whose records end early keeps the knots it got.
// - Until the first subpath starts, the bounds are (-1, -1, -1)-(1, 1, 1); the first subpath
//   empties them and every knot widens them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/bytes/ByteReader.h"
#include "engine/scene/Bounds.h"

namespace Tk3D {

struct CPathKnot {
    float x = 0; // document pixels
    float y = 0;
    bool operator==(const CPathKnot&) const = default;
};

struct CPathSubpath {
    bool open = false;      // introduced by an open-subpath record: never hit
    uint32_t knotCount = 0; // as announced
    std::vector<CPathKnot> knots;
};

constexpr size_t kPathRecordSize = 26;

struct CPathShape {
    std::vector<CPathSubpath> subpaths;
    CBoundingBoxf bounds{{-1, -1, -1}, {1, 1, 1}};

    // Decodes the record at `in` and moves `in` past it; `width` and `height` are the document's
    // size in pixels.
    void readRecord(CBigEndianByteReader& in, uint32_t width, uint32_t height);

    // Whether (x, y) lies inside: an odd number of edges of the closed subpaths lie above it (y
    // downwards). An edge counts when the point lies strictly between its ends in x and the edge
    // passes above it, or when the point lies exactly at the x of its left end (for a vertical
    // edge, that of its later knot) that is not above it and the edge is not vertical.
    bool contains(float x, float y) const;
};

} // namespace Tk3D
