/*
 * Turns geometry into the bytes of a scene file in two steps: a TestBlock packs vertices, indices
 * and attributes into a data block, and a CSceneWriter places that block in a model group record.
 * The writer is sequential, so the order of calls is the file layout, and the counts written ahead
 * must match the records that follow. Each node's index is kept when it is written, because the
 * list of named nodes after the bodies refers back to it. The table without arguments only fills a
 * CTableParts from the physics test mesh and passes it to the general version.
 */
#include "game/pool/tests/TestScenes.h"

#include <cmath>
#include <string>

#include "engine/modelgroup/tests/BlockBuilder.h"
#include "engine/scenefile/tests/SceneWriter.h"
#include "platform/newton/tests/PoolTable.h"

namespace Tk3D::Testing {

using SceneFile::Testing::CSceneWriter;

// Ordered by z and then x, so index 5 is the corner at (0.635, 0, 1.27). The table scene names its
// boxes from 1 in this order, which makes that pocket "luza_6".
const CVector3f kPocketCentres[6] = {{-kTableHalfWidth, 0, -kTableHalfLength},
                                     {kTableHalfWidth, 0, -kTableHalfLength},
                                     {-kTableHalfWidth, 0, 0},
                                     {kTableHalfWidth, 0, 0},
                                     {-kTableHalfWidth, 0, kTableHalfLength},
                                     {kTableHalfWidth, 0, kTableHalfLength}};

namespace {

// A model-group block of one mesh holding the triangles (9 floats each, physics units), scaled to
// scene units.
std::vector<uint8_t> blockOfTriangles(const std::vector<float>& triangles)
{
    // Physics units are hundredths of a scene unit: 63.5 becomes 0.635.
    TestBlock b;
    b.meshes.resize(1);
    TestMesh& m = b.meshes[0];
    // Each step takes one vertex of three floats and gives it an index of its own, so triangles
    // share no vertices. Indices have 16 bits, which limits one part to 65536 vertices. One or two
    // floats left over at the end are ignored.
    for (size_t i = 0; i + 3 <= triangles.size(); i += 3) {
        m.indices.push_back(uint16_t(m.positions.size()));
        m.positions.push_back({triangles[i] * 0.01f, triangles[i + 1] * 0.01f, triangles[i + 2] * 0.01f});
    }
    m.attributeIds.assign(m.indices.size() / 3, 0);
    b.attributes = {{0, 0, -1}};
    return b.build();
}

std::vector<uint8_t> boxBlock(const CVector3f& lo, const CVector3f& hi)
{
    // The corners are already in scene units, so unlike the triangles above they are not scaled.
    TestBlock b;
    b.meshes.resize(1);
    appendBox(b.meshes[0], lo, hi, 0);
    b.attributes = {{0, 0, -1}};
    return b.build();
}

// The closing fields shared by model groups and plain nodes; it has to follow the node's own
// content. The matrix goes out row by row as 16 floats.
void tail(CSceneWriter& w, const CMatrix& transform)
{
    w.literal();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            w.f32(transform.m[row][column]);
    for (int i = 0; i < 4; ++i)
        w.literalU32(0);
    w.literalBool(true);
}

// A model group of one data block, with `materials` material records written by `material`.
template <class WriteMaterials>
int32_t modelGroup(CSceneWriter& w, const std::string& name, const std::vector<uint8_t>& block,
                   WriteMaterials writeMaterials)
{
    const int32_t index = w.beginNode(name, "MGRO");
    w.newRef(); // the data
    w.newRef(); // its source block
    w.dataBlock(block.data(), uint32_t(block.size()));
    w.u32(0); // no subsets
    w.null(); // no collision data
    // The callback writes the material count as well as the records, so even a group without
    // materials has to write a zero here.
    writeMaterials(w);
    w.i32(0); // no children
    tail(w, CMatrix());
    return index;
}

void noMaterials(CSceneWriter& w)
{
    w.u32(0);
}

// The end of the scene body after its named nodes: named texture maps, materials, no time,
// animations or node sets, empty text.
void finish(CSceneWriter& w, const std::string& materialName, int32_t material)
{
    w.i32(0);
    // A negative index means there is no material to name. Otherwise the record must already have
    // been written, as the name only refers back to it.
    if (material < 0)
        w.i32(0);
    else
        w.i32(1).string(materialName).backRef(material);
    w.emptyAnimationTail();
}

} // namespace

std::vector<uint8_t> writeTableScene()
{
    const Physics::Testing::TableMesh mesh = Physics::Testing::makeTableMesh();
    CTableParts parts{mesh.cloth, mesh.cushions, mesh.wood, {}, {}};
    for (const CVector3f& c : kPocketCentres) {
        // The bag under the hole reaches beyond the table's edge: a ball falls through the hole still
        // moving outwards.
        const auto outwards = [](float centre, float& lo, float& hi) {
            // The bag is added only on the side away from the table's middle. For a centre at x =
            // 0.635 the box runs from 0.57 to 0.95; for a side pocket at z = 0 it runs from -0.065
            // to 0.065, with no bag in that direction.
            lo = centre - kPocketRadius - (centre < 0 ? kPocketBag : 0);
            hi = centre + kPocketRadius + (centre > 0 ? kPocketBag : 0);
        };
        CBoundingBoxf box{{0, -0.3f, 0}, {0, 0, 0}};
        outwards(c.x, box.min.x, box.max.x);
        outwards(c.z, box.min.z, box.max.z);
        parts.pockets.push_back(box);
    }
    const float markZ[3] = {-kTableHalfLength / 2, 0, kTableHalfLength / 2};
    for (int i = 0; i < 3; ++i)
        parts.marks[i] = {0, 0, markZ[i]};
    return writeTableScene(parts);
}

std::vector<uint8_t> writeTableScene(const CTableParts& parts)
{
    const std::string partNames[3] = {"sukno", "rezina", "derevo"};
    const std::vector<float>* triangles[3] = {&parts.cloth, &parts.cushions, &parts.wood};
    const std::string markNames[3] = {"mark_front", "mark_center", "mark_back"};

    CSceneWriter w(19);
    // The number of node records that follow: three parts, the pockets and three marks, so 12 for
    // a table of six pockets. A node added below must be counted here too.
    w.sceneHead().i32(int32_t(3 + parts.pockets.size() + 3));
    std::vector<std::pair<std::string, int32_t>> named;
    for (int i = 0; i < 3; ++i)
        named.emplace_back(partNames[i], modelGroup(w, partNames[i], blockOfTriangles(*triangles[i]), noMaterials));
    for (size_t i = 0; i < parts.pockets.size(); ++i) {
        const std::string name = "luza_" + std::to_string(i + 1);
        named.emplace_back(name,
                           modelGroup(w, name, boxBlock(parts.pockets[i].min, parts.pockets[i].max), noMaterials));
    }
    for (int i = 0; i < 3; ++i) {
        // A mark is a bare node: its beginning and its tail, with the position carried by the
        // transform.
        named.emplace_back(markNames[i], w.beginNode(markNames[i], "NODE"));
        tail(w, CMatrix::translation(parts.marks[i].x, parts.marks[i].y, parts.marks[i].z));
    }
    // Names come after all the bodies, since each one refers back to a node by the index kept
    // above.
    w.i32(int32_t(named.size()));
    for (const auto& [name, index] : named)
        w.string(name).backRef(index);
    finish(w, "", -1);
    return w.bytes();
}

std::vector<uint8_t> writeBallScene(const CBallSceneOptions& options)
{
    // A sphere of radius 1 by latitude and longitude, with normals and texture coordinates.
    constexpr int kRings = 8, kSegments = 12;
    TestBlock b;
    b.meshes.resize(1);
    TestMesh& m = b.meshes[0];
    m.fvf = 0x112; // position, normal, one texture pair
    // Both loops include their end, giving 9 rows of 13 vertices. The first and last vertex of a
    // row share a place but have u = 0 and u = 1, so the texture closes at the seam.
    for (int ring = 0; ring <= kRings; ++ring)
        for (int segment = 0; segment <= kSegments; ++segment) {
            // Ring 0 is the pole at y = 1, ring 4 the equator and ring 8 the pole at y = -1. With
            // radius 1 the normal equals the position, so the same three values are written twice.
            const float theta = 3.14159265f * float(ring) / kRings;
            const float phi = 2 * 3.14159265f * float(segment) / kSegments;
            const float p[8] = {std::sin(theta) * std::cos(phi), std::cos(theta),     std::sin(theta) * std::sin(phi),
                                std::sin(theta) * std::cos(phi), std::cos(theta),     std::sin(theta) * std::sin(phi),
                                float(segment) / kSegments,      float(ring) / kRings};
            const auto* bytes = reinterpret_cast<const uint8_t*>(p);
            m.vertexBytes.insert(m.vertexBytes.end(), bytes, bytes + sizeof p);
        }
    for (int ring = 0; ring < kRings; ++ring)
        for (int segment = 0; segment < kSegments; ++segment) {
            // c lies one row of 13 vertices after a. For ring 1, segment 2, a is 15 and c is 28,
            // giving the triangles 15, 16, 28 and 16, 29, 28.
            const uint16_t a = uint16_t(ring * (kSegments + 1) + segment), c = uint16_t(a + kSegments + 1);
            for (uint16_t i : {a, uint16_t(a + 1), c, uint16_t(a + 1), uint16_t(c + 1), c})
                m.indices.push_back(i);
            // One attribute id for each of the two triangles just added.
            m.attributeIds.insert(m.attributeIds.end(), 2, 0);
        }
    b.attributes = {{0, 0, -1}};
    const std::vector<uint8_t> block = b.build();

    const std::string materialName = options.withBallMaterial ? "BallMtl" : "Mtl";
    // The order of these names matters: nameOffset(0) below is the effect and nameOffset(1) the
    // texture.
    CSceneWriter w(19, {"ball.fx", "Textures/ball.bmp"});
    w.sceneHead().i32(1);
    // Set inside the callback while the group is being written and read by finish afterwards, so
    // finish has to come after modelGroup.
    int32_t material = -1;
    const int32_t ball = modelGroup(w, "ball", block, [&](CSceneWriter& out) {
        out.u32(1);
        material = out.newRef();
        if (options.withMainMap) {
            out.i32(1).string("mainMap");
            out.newRef();                                  // the texture map
            out.u32(2).u32(2).u32(2).u32(1).u32(1).u32(0); // filters, wrap modes, transform flags
            out.null();                                    // no coordinate transform
            out.u32(0);                                    // coordinate source
            out.newRef();
            out.i32(out.nameOffset(1)); // the texture
        } else {
            // A zero count stands in place of the whole texture map record; the fields after it
            // are the same in both cases.
            out.i32(0);
        }
        out.null().null();                      // no D3D material, no lighting flatness
        out.u32(0).u32(3).u32(3).u32(0);        // settings
        out.i32(0).i32(0).i32(0).i32(0).i32(0); // no named values or textures
        out.newRef();
        out.i32(out.nameOffset(0)); // the effect
    });
    w.i32(1).string("ball").backRef(ball);
    finish(w, materialName, material);
    return w.bytes();
}

} // namespace Tk3D::Testing
