/*
 * Writes a block description as bytes in the order the reader expects: header, vertices, indices,
 * attribute ids, adjacency, then the bones. Count overrides change only the number written and
 * leave the arrays at their real length, which is how a block comes to lie about itself. The strip
 * builder fills such a description, so a test can still edit it before build() is called.
 */
#include "engine/skin/tests/SkinBlockWriter.h"

#include <cstring>

#include "engine/bytes/ByteWriter.h"
#include "engine/core/VertexFormat.h"

namespace Tk3D::Testing {
namespace {

// Only a negative override keeps the real count, so 0 can be written as a false count too.
uint32_t count(int64_t override, size_t real)
{
    return override >= 0 ? uint32_t(override) : uint32_t(real);
}

} // namespace

uint32_t TestSkinBlock::vertexCount() const
{
    // The size of fvf has to match the layout of vertexBytes; a rest smaller than one vertex is
    // written but not counted.
    return vertexBytes.empty() ? uint32_t(positions.size()) : uint32_t(vertexBytes.size() / fvfVertexSize(fvf));
}

std::vector<uint8_t> TestSkinBlock::build() const
{
    CByteWriter w;
    w.u32(fvf).u32(count(vertexCountOverride, vertexCount())).u32(count(faceCountOverride, faceCount()));
    if (!vertexBytes.empty())
        w.append(vertexBytes.data(), vertexBytes.size());
    for (size_t i = 0; vertexBytes.empty() && i < positions.size(); ++i)
        w.f32(positions[i].x).f32(positions[i].y).f32(positions[i].z);
    for (uint16_t index : indices)
        w.u16(index);
    // A list that is given but too short makes at() throw instead of yielding a damaged block.
    for (uint32_t f = 0; f < faceCount(); ++f)
        w.u32(attributeIds.empty() ? 0 : attributeIds.at(f));
    for (uint32_t i = 0; i < 3 * faceCount(); ++i)
        w.u32(adjacency.empty() ? 0xFFFFFFFF : adjacency.at(i));
    w.u32(count(boneCountOverride, bones.size()));
    for (const TestSkinBone& bone : bones) {
        w.append(&bone.bind, sizeof bone.bind);
        w.u32(count(bone.countOverride, bone.influences.size()));
        // A bone's vertex numbers are written together, followed by all its weights, hence two
        // loops over the same pairs.
        for (const auto& [vertex, weight] : bone.influences)
            w.u32(vertex);
        for (const auto& [vertex, weight] : bone.influences)
            w.f32(weight);
    }
    return w.take();
}

TestSkinBlock twoBoneStrip(uint32_t argb, float z, uint32_t quads)
{
    TestSkinBlock b;
    b.fvf = kStripFvf;
    // With 4 quads the strip runs from x = -2 to 2 and the tip's joint is at 0; with 3 it starts
    // at -1.5 and the joint is at -0.5.
    const float left = -float(quads) / 2;
    const uint32_t middle = quads / 2; // the column of the tip's joint
    b.bones.resize(2);
    b.bones[0].bind = CMatrix::translation(left, 0, z);
    b.bones[1].bind = CMatrix::translation(left + float(middle), 0, z);
    for (uint32_t column = 0; column <= quads; ++column) {
        for (float y : {-0.5f, 0.5f}) {
            const float vertex[6] = {left + float(column), y, z, 0, 0, -1};
            const auto* bytes = reinterpret_cast<const uint8_t*>(vertex);
            b.vertexBytes.insert(b.vertexBytes.end(), bytes, bytes + sizeof vertex);
            const auto* colour = reinterpret_cast<const uint8_t*>(&argb);
            b.vertexBytes.insert(b.vertexBytes.end(), colour, colour + 4);
            // The vertex just appended: 24 bytes of position and normal and 4 of colour make 28.
            const uint32_t v = uint32_t(b.vertexBytes.size() / 28 - 1);
            if (column <= middle)
                b.bones[0].influences.push_back({v, column == middle ? 0.5f : 1.0f});
            if (column >= middle)
                b.bones[1].influences.push_back({v, column == middle ? 0.5f : 1.0f});
        }
    }
    for (uint32_t i = 0; i < quads; ++i) {
        // Indices have 16 bits, so the largest, 2i + 3, limits a strip to 32767 quads.
        const uint16_t a = uint16_t(2 * i), top = uint16_t(a + 1), c = uint16_t(a + 2), d = uint16_t(a + 3);
        b.indices.insert(b.indices.end(), {a, top, d, a, d, c});
        const uint32_t face = 2 * i;
        // Neighbours go by edge, from each corner to the next. In quad 1, face 2 meets face 1 on
        // the left and face 3 on the diagonal; face 3 meets face 2 on the diagonal and face 4 on
        // the right.
        b.adjacency.insert(b.adjacency.end(), {i > 0 ? face - 1 : 0xFFFFFFFF, 0xFFFFFFFF, face + 1});
        b.adjacency.insert(b.adjacency.end(), {face, i + 1 < quads ? face + 2 : 0xFFFFFFFF, 0xFFFFFFFF});
    }
    return b;
}

} // namespace Tk3D::Testing
