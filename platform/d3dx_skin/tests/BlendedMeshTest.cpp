/*
 * Checks the two conversions from bone influences to blended meshes: the plain one and the one
 * with a bone palette. The tests build a strip of quads, give it influences through chain() or by
 * hand, convert it and look at the combinations, remaps and raw vertex bytes that come out. Each
 * strip vertex carries its own number in its colour, so a converted vertex can be checked against
 * its source through vertexRemap, whatever order the conversion chose.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/core/VertexFormat.h"
#include "platform/d3dx_skin/BlendedMesh.h"

using namespace Tk3D;

namespace {

using Influences = std::vector<CSkinInfo::CInfluence>;

constexpr uint32_t kStripFvf = Fvf::XYZ | Fvf::Diffuse; // 16 bytes: x, y, z, colour

// A row of `columns` vertex pairs along x (vertex 2i at y 0, 2i + 1 at y 1), coloured by number,
// with two faces per quad.
struct CStrip {
    explicit CStrip(uint32_t columns)
    {
        for (uint32_t i = 0; i < columns; ++i)
            for (uint32_t row = 0; row < 2; ++row) {
                const float p[3] = {float(i), float(row), 0};
                // The low bits hold the vertex number: column 2, row 1 gives 0xFF000005.
                const uint32_t colour = 0xFF000000u | (2 * i + row);
                const auto* bytes = reinterpret_cast<const uint8_t*>(p);
                vertices.insert(vertices.end(), bytes, bytes + 12);
                const auto* c = reinterpret_cast<const uint8_t*>(&colour);
                vertices.insert(vertices.end(), c, c + 4);
            }
        // Written as i + 1 < columns because columns - 1 would wrap for a strip of 0 columns.
        // Three columns give two quads, so four faces.
        for (uint32_t i = 0; i + 1 < columns; ++i) {
            const uint32_t a = 2 * i, b = 2 * i + 1, c = 2 * i + 2, d = 2 * i + 3;
            // Both faces share the diagonal a-d and wind the same way: quad 0 becomes 0, 1, 3 and
            // 0, 3, 2.
            indices.insert(indices.end(), {a, b, d, a, d, c});
            attributeIds.insert(attributeIds.end(), {0, 0});
        }
    }
    uint32_t vertexCount() const { return uint32_t(vertices.size() / 16); }
    CMeshArrays arrays() const { return {vertices, indices, attributeIds}; }

    std::vector<uint8_t> vertices;
    std::vector<uint32_t> indices;
    std::vector<uint32_t> attributeIds;
};

// Bone k moves columns k and k + 1 of a strip: column 0 only bone 0, the last only the last bone,
// the columns between half and half.
CSkinInfo chain(const CStrip& strip, uint32_t bones)
{
    CSkinInfo info(strip.vertexCount(), kStripFvf, bones);
    const uint32_t columns = strip.vertexCount() / 2;
    for (uint32_t k = 0; k < bones; ++k) {
        Influences list;
        // With as many bones as columns the last bone has no second column: for 3 of each, bone 2
        // would name vertices 6 and 7 of a strip that ends at 5, and setBoneInfluence would throw.
        for (uint32_t column : {k, k + 1}) {
            if (column >= columns)
                continue;
            // Shared means that the neighbouring bone lists this column as well, so the weights of
            // a vertex add up to 1. With 3 bones, bone 0 lists column 0 at 1 and column 1 at 0.5,
            // while bone 1 lists columns 1 and 2 at 0.5 each.
            const bool shared = (column == k && k > 0) || (column == k + 1 && k + 1 < bones);
            for (uint32_t row = 0; row < 2; ++row)
                list.push_back({2 * column + row, shared ? 0.5f : 1.0f});
        }
        info.setBoneInfluence(k, list);
    }
    return info;
}

// The offset counts from the start of the converted vertex, whose stride is m.vertexSize and no
// longer the strip's 16 bytes. The value is copied out because the buffer is plain bytes and must
// not be read through a float pointer.
float floatAt(const CBlendedMesh& m, uint32_t vertex, uint32_t offset)
{
    float f;
    std::memcpy(&f, m.vertices.data() + size_t(vertex) * m.vertexSize + offset, 4);
    return f;
}

// Used for colours and for packed palette slots; the expected slot words assume that the lowest
// byte comes first in memory.
uint32_t wordAt(const CBlendedMesh& m, uint32_t vertex, uint32_t offset)
{
    uint32_t w;
    std::memcpy(&w, m.vertices.data() + size_t(vertex) * m.vertexSize + offset, 4);
    return w;
}

} // namespace

TEST(BlendedMesh, PlainBlendingStoresOneWeightLessThanTheMostBonesOfAFace)
{
    const CStrip strip(3); // columns 0, 1, 2: bones 0 | 0 and 1 | 1
    const CSkinInfo info = chain(strip, 2);
    const CBlendedMesh m = convertToBlendedMesh(info, strip.arrays());
    EXPECT_EQ(m.maxInfluences, 2u);
    EXPECT_EQ(m.fvf, Fvf::xyzb(1) | Fvf::Diffuse);
    // 16 source bytes plus one float: position at 0, weight at 12, colour at 16.
    EXPECT_EQ(m.vertexSize, 20u);
    ASSERT_EQ(m.combinations.size(), 1u);
    EXPECT_EQ(m.combinations[0].bones, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(m.vertexCount(), 6u);
    EXPECT_EQ(m.faceCount(), 4u);
    for (uint32_t v = 0; v < m.vertexCount(); ++v) {
        const uint32_t source = m.vertexRemap[v];
        // The stored weight belongs to the first bone of the combination, bone 0. Column 2
        // therefore stores 0, and the last weight, which the device works out as 1 minus the
        // stored ones, gives the vertex wholly to bone 1.
        const float expected = source < 2 ? 1.0f : source < 4 ? 0.5f : 0.0f;
        EXPECT_FLOAT_EQ(floatAt(m, v, 12), expected) << "weight of bone 0 for vertex " << source;
        EXPECT_FLOAT_EQ(floatAt(m, v, 0), float(source / 2)) << "position kept";
        EXPECT_EQ(wordAt(m, v, 16), 0xFF000000u | source) << "the rest of the vertex follows the weights";
    }
}

TEST(BlendedMesh, FacesThatDoNotFitTheSlotsStartANewCombinationWithTheirOwnCopies)
{
    const CStrip strip(4); // bones 0 | 0,1 | 1,2 | 2: quad 0 uses {0,1}, quad 1 {0,1,2}, quad 2 {1,2}
    const CSkinInfo info = chain(strip, 3);
    const CBlendedMesh m = convertToBlendedMesh(info, strip.arrays());
    EXPECT_EQ(m.maxInfluences, 3u);
    ASSERT_EQ(m.combinations.size(), 1u) << "three slots hold every face";

    // A palette of two: quad 0 uses bones {0, 1}, quad 1 bones {1, 2}.
    CStrip pairs(3);
    // Each bone owns one whole column here, so a quad needs exactly two bones and both quads
    // together need three.
    CSkinInfo twoBones(pairs.vertexCount(), kStripFvf, 3);
    for (uint32_t b = 0; b < 3; ++b)
        twoBones.setBoneInfluence(b, Influences{{2 * b, 1.0f}, {2 * b + 1, 1.0f}});
    const CBlendedMesh split = convertToIndexedBlendedMesh(twoBones, pairs.arrays(), 2);
    ASSERT_EQ(split.combinations.size(), 2u);
    EXPECT_EQ(split.combinations[0].bones, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(split.combinations[1].bones, (std::vector<uint32_t>{1, 2})) << "bones 0, 1 and 2 do not fit two slots";
    EXPECT_EQ(split.combinations[0].faceCount, 2u);
    EXPECT_EQ(split.combinations[1].faceCount, 2u);
    // Vertices 2 and 3 (column 1) are used by both combinations: copied into each.
    std::vector<uint32_t> copiesOf2;
    for (uint32_t v = 0; v < split.vertexCount(); ++v)
        if (split.vertexRemap[v] == 2)
            copiesOf2.push_back(v);
    ASSERT_EQ(copiesOf2.size(), 2u);
    // The copies were collected with v rising, so the first must lie before the second
    // combination's vertices and the other among them.
    EXPECT_LT(copiesOf2[0], split.combinations[1].vertexStart);
    EXPECT_GE(copiesOf2[1], split.combinations[1].vertexStart);
    // Vertex 2 (bone 1) sits in slot 1 of the first combination and in slot 0 of the second.
    EXPECT_EQ(wordAt(split, copiesOf2[0], 12), 1u);
    // Read at byte 12, straight after the position: with one bone per vertex there is no float
    // weight in front of the slots.
    EXPECT_EQ(wordAt(split, copiesOf2[1], 12), 0u);
    // One entry per face, naming its combination and not the mesh's attribute id, which is 0 for
    // all four faces.
    EXPECT_EQ(split.attributes, (std::vector<uint32_t>{0, 0, 1, 1}));
}

TEST(BlendedMesh, IndexedBlendingStoresWeightsAndPaletteSlotsPerVertex)
{
    const CStrip strip(3);
    const CSkinInfo info = chain(strip, 2);
    const CBlendedMesh m = convertToIndexedBlendedMesh(info, strip.arrays(), 6);
    EXPECT_EQ(m.maxInfluences, 2u) << "the most bones of one vertex";
    // The two betas are one float weight and one word of four slot bytes: 12 + 4 + 4 + 4 = 24
    // bytes with the colour.
    EXPECT_EQ(m.fvf, Fvf::xyzb(2) | Fvf::LastBetaUByte4 | Fvf::Diffuse);
    EXPECT_EQ(m.vertexSize, 24u);
    ASSERT_EQ(m.combinations.size(), 1u);
    // The list is padded to the requested palette size of 6; usedBones() gives it without the
    // padding.
    EXPECT_EQ(m.combinations[0].bones, (std::vector<uint32_t>{0, 1, kNoBone, kNoBone, kNoBone, kNoBone}));
    EXPECT_EQ(m.combinations[0].usedBones(), (std::vector<uint32_t>{0, 1}));
    for (uint32_t v = 0; v < m.vertexCount(); ++v) {
        const uint32_t source = m.vertexRemap[v];
        if (source < 2) {
            EXPECT_FLOAT_EQ(floatAt(m, v, 12), 1.0f);
            EXPECT_EQ(wordAt(m, v, 16), 0u); // slot 0
        } else if (source < 4) {
            EXPECT_FLOAT_EQ(floatAt(m, v, 12), 0.5f);
            // One slot per byte, lowest first: byte 0 holds 0 and byte 1 holds 1.
            EXPECT_EQ(wordAt(m, v, 16), 0x0100u); // slots 0, 1
        } else {
            // Here the first weight goes with the vertex's own first bone, so column 2 stores 1
            // for bone 1, where the plain layout stores 0 for bone 0.
            EXPECT_FLOAT_EQ(floatAt(m, v, 12), 1.0f);
            EXPECT_EQ(wordAt(m, v, 16), 1u); // slot 1
        }
        EXPECT_EQ(wordAt(m, v, 20), 0xFF000000u | source);
    }
}

TEST(BlendedMesh, FacesAreSortedByAttributeKeepingTheirOrder)
{
    CStrip strip(4);
    // The lower attribute sits in the middle, so sorting must move faces 2 and 3 to the front
    // while 0, 1, 4, 5 stay in order.
    strip.attributeIds = {1, 1, 0, 0, 1, 1};
    CSkinInfo info(strip.vertexCount(), kStripFvf, 1);
    Influences all;
    for (uint32_t v = 0; v < strip.vertexCount(); ++v)
        all.push_back({v, 1.0f});
    info.setBoneInfluence(0, all);
    const CBlendedMesh m = convertToBlendedMesh(info, strip.arrays());
    EXPECT_EQ(m.fvf, kStripFvf) << "one bone per face: no weights";
    // Both groups use bone 0 alone, yet a change of attribute still starts a new combination.
    ASSERT_EQ(m.combinations.size(), 2u);
    EXPECT_EQ(m.combinations[0].attributeId, 0u);
    EXPECT_EQ(m.combinations[1].attributeId, 1u);
    // Indexed by new face, giving the old one: new face 0 is old face 2.
    EXPECT_EQ(m.faceRemap, (std::vector<uint32_t>{2, 3, 0, 1, 4, 5}));
    EXPECT_EQ(m.combinations[1].faceStart, 2u);
    EXPECT_EQ(m.combinations[1].faceCount, 4u);
}

TEST(BlendedMesh, InfluencesBelowTheMinimumAreLeftOut)
{
    const CStrip strip(2);
    CSkinInfo info(strip.vertexCount(), kStripFvf, 2);
    info.setMinBoneInfluence(0.02f);
    info.setBoneInfluence(0, Influences{{0, 1}, {1, 1}, {2, 0.99f}, {3, 1}});
    // The only influence of bone 1 is below 0.02, so the bone vanishes from the mesh; counted, it
    // would give the faces at vertex 2 a second bone.
    info.setBoneInfluence(1, Influences{{2, 0.01f}});
    const CBlendedMesh m = convertToBlendedMesh(info, strip.arrays());
    EXPECT_EQ(m.maxInfluences, 1u);
    EXPECT_EQ(m.combinations[0].bones, (std::vector<uint32_t>{0}));
}

TEST(BlendedMesh, RefusesWhatTheDeviceCannotBlend)
{
    CStrip strip(2);
    // Five bones on one vertex.
    CSkinInfo many(strip.vertexCount(), kStripFvf, 5);
    for (uint32_t b = 0; b < 5; ++b)
        many.setBoneInfluence(b, Influences{{0, 0.2f}});
    EXPECT_THROW(convertToBlendedMesh(many, strip.arrays()), std::invalid_argument);
    // A palette of 8 has room for all five bones, so it is the number of bones on one vertex that
    // is refused.
    EXPECT_THROW(convertToIndexedBlendedMesh(many, strip.arrays(), 8), std::invalid_argument);
    // Three bones on a face with a palette of two.
    CSkinInfo three(strip.vertexCount(), kStripFvf, 3);
    const uint32_t corners[3] = {0, 1, 3}; // face 0
    for (uint32_t b = 0; b < 3; ++b)
        three.setBoneInfluence(b, Influences{{corners[b], 1.0f}});
    // No vertex has more than one bone here; only the face as a whole needs more slots than the
    // palette has.
    EXPECT_THROW(convertToIndexedBlendedMesh(three, strip.arrays(), 2), std::invalid_argument);
    // A transformed position, an index past the vertices.
    CSkinInfo transformed(strip.vertexCount(), Fvf::XYZRHW, 1);
    EXPECT_THROW(convertToBlendedMesh(transformed, strip.arrays()), std::invalid_argument);
    // Changed last, since the calls above must fail for their own reasons and not for a bad index.
    // The strip has vertices 0 to 3.
    strip.indices[5] = 9;
    EXPECT_THROW(convertToBlendedMesh(CSkinInfo(strip.vertexCount(), kStripFvf, 1), strip.arrays()), std::invalid_argument);
}
