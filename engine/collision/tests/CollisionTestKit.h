// Test helpers of the collision module: a block of bytes standing in for mapped memory, a node
// that owns a collision object, and meshes in the polygon-list form of the collision data builder.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "engine/collision/CollisionObject.h"
#include "engine/collision/PolygonMesh.h"
#include "engine/scene/Node.h"

namespace Tk3D::Testing {

// A block of bytes standing in for a mapped block.
class CTestBlock : public JClass {
public:
    explicit CTestBlock(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    static std::span<const uint8_t> read(JClass& block)
    {
        const auto& b = static_cast<CTestBlock&>(block).m_bytes;
        return {b.data(), b.size()};
    }

private:
    std::vector<uint8_t> m_bytes;
};

inline JPtr<JCollisionObject::JData> dataOfBytes(std::vector<uint8_t> bytes)
{
    return makeJ<JCollisionObject::JData>(makeJ<CTestBlock>(std::move(bytes)).get(), &CTestBlock::read);
}

// A model node that owns a collision object, as model groups do.
class CCollidingNode : public JNode {
public:
    CCollidingNode() = default;
    CCollidingNode(const CCollidingNode& source, CloneMap* map) : JNode(source, map) {}
    TK3D_SCENE_CLONE(CCollidingNode)
    JCollisionObject* getCollisionObject() override { return object.get(); }
    JPtr<JCollisionObject> object;
};

inline JPtr<CCollidingNode> collidingNode(const CMatrix& m, JCollisionObject::JData* data)
{
    JPtr<CCollidingNode> n = makeJ<CCollidingNode>();
    n->setTransform(m);
    n->object = makeJ<JCollisionObject>(data, n.get());
    return n;
}

// A mesh as the collision data builder takes it.
struct CTestMesh {
    std::vector<CVector3f> vertices;
    std::vector<int32_t> polygons;
    std::vector<uint32_t> flags;

    std::size_t polygonCount() const { return flags.size(); }

    // Corners are indices relative to `base`.
    void addPolygon(std::initializer_list<int32_t> corners, uint32_t flag, int32_t base = 0)
    {
        polygons.push_back(int32_t(corners.size()));
        for (int32_t c : corners)
            polygons.push_back(base + c);
        flags.push_back(flag);
    }
    // A closed box facing outwards: 8 corners, 12 triangles (or 6 quads), every face `flag`.
    void addBox(const CVector3f& lo, const CVector3f& hi, uint32_t flag, bool triangles = true)
    {
        PolygonMesh box;
        makeBoxPolygonMesh(lo, hi, box);
        const int32_t base = int32_t(vertices.size());
        vertices.insert(vertices.end(), box.points.begin(), box.points.end());
        std::vector<int32_t> quad;
        for (uint32_t index : box.indices) {
            if (index != PolygonMesh::kTerminator) {
                quad.push_back(base + int32_t(index));
                continue;
            }
            if (triangles) {
                addPolygon({quad[0], quad[1], quad[2]}, flag);
                addPolygon({quad[0], quad[2], quad[3]}, flag);
            } else {
                addPolygon({quad[0], quad[1], quad[2], quad[3]}, flag);
            }
            quad.clear();
        }
    }
    // An open ring of `sides` quads facing outwards around the vertical axis through `centre`,
    // from centre.y - height to centre.y.
    void addRing(const CVector3f& centre, float radius, float height, int sides, uint32_t flag)
    {
        const int32_t base = int32_t(vertices.size());
        for (int k = 0; k < sides; ++k) {
            const float a = 6.2831853f * float(k) / float(sides);
            const CVector3f rim(centre.x + radius * std::cos(a), centre.y, centre.z + radius * std::sin(a));
            vertices.push_back(rim);
            vertices.push_back(rim - CVector3f(0, height, 0));
        }
        for (int32_t k = 0; k < sides; ++k) {
            const int32_t next = (k + 1) % sides;
            addPolygon({2 * k, 2 * next, 2 * next + 1, 2 * k + 1}, flag, base);
        }
    }
};

// A pool table's collision mesh: the cloth (a grid of quads facing up at y = 0), four cushions
// (closed boxes on the cloth) and six pocket rims (open rings below the cloth). Flags: cloth 9,
// cushions 10, rims 12 (bit 8 in all, so that any two parts can touch).
inline CTestMesh tableMesh()
{
    CTestMesh m;
    const float halfX = 1.3f, halfZ = 0.7f;
    const int columns = 4, rows = 2;
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c)
            m.vertices.push_back({-halfX + 2 * halfX * float(c) / columns, 0, -halfZ + 2 * halfZ * float(r) / rows});
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t i = r * (columns + 1) + c;
            m.addPolygon({i, i + columns + 1, i + columns + 2, i + 1}, 9);
        }
    m.addBox({-halfX, 0, -halfZ - 0.1f}, {halfX, 0.05f, -halfZ}, 10);
    m.addBox({-halfX, 0, halfZ}, {halfX, 0.05f, halfZ + 0.1f}, 10);
    m.addBox({-halfX - 0.1f, 0, -halfZ}, {-halfX, 0.05f, halfZ}, 10);
    m.addBox({halfX, 0, -halfZ}, {halfX + 0.1f, 0.05f, halfZ}, 10);
    for (float x : {-halfX, 0.0f, halfX})
        for (float z : {-halfZ, halfZ})
            m.addRing({x, -0.01f, z}, 0.06f, 0.1f, 8, 12);
    return m;
}

} // namespace Tk3D::Testing
