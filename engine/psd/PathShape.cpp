/*
 * Collects path records into polygons and tests points against them. A length record opens a
 * subpath and knot records append to the one opened last, so records must be read in file order.
 * The point test counts the polygon edges above the point.
 */
#include "engine/psd/PathShape.h"

namespace Tk3D {

namespace {

enum : uint16_t {
    kClosedLength = 0,
    kClosedLinked = 1,
    kClosedUnlinked = 2,
    kOpenLength = 3,
    kOpenLinked = 4,
    kOpenUnlinked = 5,
};

float fixed824(int32_t value)
{
    return float(value) / 16777216.0f;
}

} // namespace

void CPathShape::readRecord(CBigEndianByteReader& in, uint32_t width, uint32_t height)
{
    // Taking the record as a whole moves the caller's reader 26 bytes on, even where the selector
    // is passed over or a knot is ignored.
    CBigEndianByteReader record = in.sub(kPathRecordSize);
    const uint16_t selector = record.u16();
    switch (selector) {
    case kClosedLength:
    case kOpenLength: {
        const bool open = selector == kOpenLength;
        if (subpaths.empty())
            bounds = CBoundingBoxf::empty();
        subpaths.push_back({open, record.u16(), {}});
        break;
    }
    case kClosedLinked:
    case kClosedUnlinked:
    case kOpenLinked:
    case kOpenUnlinked: {
        if (subpaths.empty() || subpaths.back().knots.size() >= subpaths.back().knotCount)
            break;
        record.skip(8); // preceding control point
        const float v = fixed824(record.i32());
        const float h = fixed824(record.i32());
        // From the normalised position to document pixels, as the path's space is defined.
        const float nx = 2 * h - 1, ny = 1 - 2 * v;
        // This reduces to h * width and v * height: h = 0.25 in a width of 640 gives nx = -0.5 and
        // x = 0.5 * 320 = 160.
        const CPathKnot knot{(nx + 1) * (float(width) / 2), (ny - 1) * (-float(height) / 2)};
        bounds.extend({knot.x, knot.y, 0});
        subpaths.back().knots.push_back(knot);
        break;
    }
    default:
        break;
    }
}

bool CPathShape::contains(float x, float y) const
{
    unsigned crossings = 0;
    for (const CPathSubpath& subpath : subpaths) {
        if (subpath.open)
            continue;
        const std::vector<CPathKnot>& k = subpath.knots;
        for (size_t i = 0; i < k.size(); ++i) {
            const CPathKnot& earlier = k[(i + k.size() - 1) % k.size()];
            const CPathKnot& later = k[i];
            const bool laterLeft = later.x <= earlier.x;
            const CPathKnot& a = laterLeft ? later : earlier;
            const CPathKnot& b = laterLeft ? earlier : later;
            if (a.x < x && x < b.x) {
                if (a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x) < y)
                    ++crossings;
            } else if (x == a.x) {
                // A knot shared by two edges running left to right is the right end of one and the
                // left end of the other; counting left ends alone counts it once.
                if (a.y <= y && a.x != b.x)
                    ++crossings;
            }
        }
    }
    return crossings % 2 == 1;
}

} // namespace Tk3D
