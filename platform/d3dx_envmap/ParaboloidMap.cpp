/*
 * Turns a cube map into a plane map by working backwards from each output texel. The texel's
 * position becomes a point on the unit disc, the chosen mapping lifts that point to a direction,
 * the direction picks a cube face and a place on it, and a bilinear blend there gives the colour.
 * The functions keep no state, so each step can be called and tested alone.
 */
#include "platform/d3dx_envmap/ParaboloidMap.h"

#include <algorithm>
#include <cmath>

namespace Tk3D::Em {

namespace {

// The axes of each face in Direct3D's order: the axis it looks along, its up vector and its right
// vector (up x forward in a left-handed frame), so that s follows `right` and t runs against `up`.
struct FaceAxes {
    CVector3f forward, up, right;
};
// The index is the face number that cubeFacePoint returns and by which resampleCubeToPlane picks
// from its faces, so the order of the rows must not change.
constexpr std::array<FaceAxes, 6> kFaces = {{
    {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0, 1, 0}, {0, 0, -1}, {1, 0, 0}},
    {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}},
    {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
    {{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}},
}};

uint32_t channel(uint32_t texel, int shift)
{
    return (texel >> shift) & 0xFFu;
}

// Where texel (column, row) stands on the map's disc: u, v and d = u² + v², moved onto the rim
// when outside it.
struct DiscPoint {
    float u, v, d;
};
DiscPoint discPoint(uint32_t column, uint32_t row, uint32_t size)
{
    // Texels stand at their left and top edges, not at their centres: with size 8, column 0 gives
    // -1, column 4 gives 0 and column 7 gives 0.75.
    const float step = 2.0f / float(size);
    DiscPoint p{float(column) * step - 1.0f, float(row) * step - 1.0f, 0.0f};
    p.d = p.u * p.u + p.v * p.v;
    if (p.d > 1.0f) {
        const float length = std::sqrt(p.d);
        p.u /= length;
        p.v /= length;
        // Set to exactly 1 instead of being computed again, so that rounding cannot push a rim
        // direction below the horizon.
        p.d = 1.0f;
    }
    return p;
}

} // namespace

CVector3f paraboloidDirection(uint32_t column, uint32_t row, uint32_t size)
{
    const DiscPoint p = discPoint(column, row, size);
    // For column 6, row 4, size 8: u = 0.5, v = 0 and d = 0.25, so scale is 0.8 and the direction
    // (0.8, 0.6, 0).
    const float scale = 1.0f / (1.0f + p.d);
    return {2.0f * p.u * scale, (1.0f - p.d) * scale, 2.0f * p.v * scale};
}

CVector3f hemisphereDirection(uint32_t column, uint32_t row, uint32_t size)
{
    const DiscPoint p = discPoint(column, row, size);
    return {p.u, std::sqrt(std::max(0.0f, 1.0f - p.d)), p.v};
}

CVector3f planeMapDirection(PlaneMapping mapping, uint32_t column, uint32_t row, uint32_t size)
{
    return mapping == PlaneMapping::Hemisphere ? hemisphereDirection(column, row, size)
                                               : paraboloidDirection(column, row, size);
}

CubeFacePoint cubeFacePoint(const CVector3f& d)
{
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    uint32_t face;
    // Ties go to x before y and y before z, so (1, 1, 0) lands on +X.
    if (ax >= ay && ax >= az)
        face = d.x >= 0 ? 0 : 1;
    else if (ay >= az)
        face = d.y >= 0 ? 2 : 3;
    else
        face = d.z >= 0 ? 4 : 5;
    const FaceAxes& axes = kFaces[face];
    // The face follows the sign of the largest component, so depth is that component's magnitude
    // and is positive for a non-zero direction. For (2, 1, 0) it is 2, giving s = 0.5 and t = 0.5
    // * (1 - 0.5) = 0.25.
    const float depth = d.dot(axes.forward);
    return {face, 0.5f * (d.dot(axes.right) / depth + 1.0f), 0.5f * (1.0f - d.dot(axes.up) / depth)};
}

uint32_t sampleCubeFace(const CubeFaceTexels& face, uint32_t edge, float s, float t)
{
    const float last = float(edge - 1);
    // Subtracting 0.5 puts whole numbers on texel centres. With edge 2, s = 0.5 gives x = 0.5, an
    // even blend of both columns, and s = 0 gives -0.5, clamped to column 0. The blend stays
    // within this face and takes nothing from its neighbours.
    const float x = std::clamp(s * float(edge) - 0.5f, 0.0f, last);
    const float y = std::clamp(t * float(edge) - 0.5f, 0.0f, last);
    const uint32_t x0 = uint32_t(x), y0 = uint32_t(y);
    // At the last texel x0 + 1 would leave the face; fx is 0 there, so repeating the texel does
    // not change the result.
    const uint32_t x1 = std::min(x0 + 1, edge - 1), y1 = std::min(y0 + 1, edge - 1);
    const float fx = x - float(x0), fy = y - float(y0);
    const uint32_t* row0 = face.texels + std::size_t(y0) * face.pitch;
    const uint32_t* row1 = face.texels + std::size_t(y1) * face.pitch;
    const uint32_t a = row0[x0], b = row0[x1], c = row1[x0], e = row1[x1];
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float top = float(channel(a, shift)) + (float(channel(b, shift)) - float(channel(a, shift))) * fx;
        const float bottom = float(channel(c, shift)) + (float(channel(e, shift)) - float(channel(c, shift))) * fx;
        const float value = top + (bottom - top) * fy;
        // Adding 0.5 before the cut rounds to nearest: halfway between 0 and 255 is 127.5, stored
        // as 128.
        result |= uint32_t(std::clamp(value + 0.5f, 0.0f, 255.0f)) << shift;
    }
    return result;
}

void resampleCubeToPlane(const std::array<CubeFaceTexels, 6>& faces, uint32_t edge, PlaneMapping mapping, uint32_t* out,
                         std::size_t outPitch, uint32_t size)
{
    for (uint32_t r = 0; r < size; ++r) {
        uint32_t* row = out + std::size_t(r) * outPitch;
        for (uint32_t c = 0; c < size; ++c) {
            const CubeFacePoint p = cubeFacePoint(planeMapDirection(mapping, c, r, size));
            row[c] = sampleCubeFace(faces[p.face], edge, p.s, p.t);
        }
    }
}

} // namespace Tk3D::Em
