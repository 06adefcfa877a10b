/*
 * Decodes a model-group block in one forward pass and throws CModelGroupFormatError at the first
 * thing that does not fit. readModelGroupBlock sets the order: version, meshes, sorted block with
 * its sort tree, solid tree, then the attribute and lightmap tables unless only a subset is
 * wanted. The readers share one CBlockCursor, so each must consume exactly its own bytes, or what
 * follows is read from the wrong place. The records point into the caller's bytes instead of
 * copying them, so those bytes must outlive the returned block.
 */
#include "engine/modelgroup/ModelGroupFormat.h"

#include <algorithm>
#include <string>

#include "engine/bytes/ByteReader.h"

#include "engine/modelgroup/FvfLayout.h"

namespace Tk3D {
namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw CModelGroupFormatError("Model group data: " + what);
}

// The block's reader: every failure names the part of the block being read.
class CBlockCursor {
public:
    // The reader gets the address of m_what, not its value, so a failure reports the label set
    // last. The address belongs to this object, which is why the cursor is passed around by
    // reference.
    CBlockCursor(const uint8_t* data, size_t size) : m_in(data, size) { m_in.onFail(&runsPastEnd, &m_what); }

    // `count` items of `itemSize` bytes, or an error naming `what`.
    const uint8_t* take(uint64_t count, size_t itemSize, const char* what)
    {
        // Set before the read, because the failure callback looks at it while the read is under
        // way.
        m_what = what;
        return m_in.arrayBytes(count, itemSize).data();
    }
    uint32_t u32(const char* what)
    {
        m_what = what;
        return m_in.u32();
    }
    int32_t i32(const char* what)
    {
        m_what = what;
        return m_in.i32();
    }
    float f32(const char* what)
    {
        m_what = what;
        return m_in.f32();
    }
    // Passes the padding to the next multiple of 4 bytes; a block may end inside it.
    void pad() { m_in.skip(std::min((4 - m_in.position() % 4) % 4, m_in.remaining())); }

private:
    [[noreturn]] static void runsPastEnd(void* what, const CByteFailure&)
    {
        fail(std::string(*static_cast<const char**>(what)) + " runs past the end of the block");
    }

    CByteReader m_in;
    const char* m_what = "";
};

// Reads either kind of mesh block. They differ in two ways: a sorted block ends right after its
// counts and vertices when it is empty, and it never carries the triangle extras.
CMeshBlock readMeshBlock(CBlockCursor& in, uint32_t version, bool sortedBlock)
{
    const char* what = sortedBlock ? "sorted block" : "mesh block";
    CMeshBlock mesh;
    mesh.vertexCount = in.u32(what);
    mesh.fvf = in.u32(what);
    mesh.vertexSize = fvfVertexSize(mesh.fvf);
    if (mesh.vertexCount > kMaxMeshVertices)
        fail(std::string(what) + " has " + std::to_string(mesh.vertexCount) +
             " vertices, more than 16-bit indices address");
    // With a vertex size of 0, any vertex count would need 0 bytes and so pass the length check.
    if (mesh.vertexCount > 0 && mesh.vertexSize == 0)
        fail(std::string(what) + " vertex format has no position");
    mesh.vertices = in.take(mesh.vertexCount, mesh.vertexSize, "vertices");
    in.pad();
    mesh.triangleCount = in.u32(what);
    if (sortedBlock && (mesh.vertexCount == 0 || mesh.triangleCount == 0))
        return mesh; // nothing else follows an empty sorted block
    // Three 16-bit indices make 6 bytes per triangle.
    mesh.indices = in.take(mesh.triangleCount, 6, "triangle indices");
    in.pad();
    // From version 10 on, 12 more bytes per triangle stand before the attribute ids. They are
    // passed over only to bring the cursor to those ids.
    if (!sortedBlock && version >= 10)
        in.take(mesh.triangleCount, 12, "triangle extras");
    mesh.attributeIds = in.take(mesh.triangleCount, 4, "attribute ids");
    in.pad();
    if (mesh.isEmpty())
        return mesh; // an empty mesh is never built, so its indices are never used
    // Checked once here so that later code can use the indices without a test: with 4 vertices,
    // index 3 passes and index 4 fails.
    for (size_t i = 0; i < size_t(mesh.triangleCount) * 3; ++i)
        if (mesh.index(i) >= mesh.vertexCount)
            fail(std::string(what) + " triangle index " + std::to_string(mesh.index(i)) + " is not below its " +
                 std::to_string(mesh.vertexCount) + " vertices");
    return mesh;
}

// Child indices must name existing nodes, and every node has at most one parent and the root none,
// so the nodes reachable from the root form a tree: no cycle, no node visited twice.
template <class Node>
void checkTree(const std::vector<Node>& nodes, const char* what)
{
    // Nodes that the root does not reach may still form a loop, such as 1 and 2 naming each other,
    // so a walk must start at node 0.
    std::vector<uint8_t> hasParent(nodes.size(), 0);
    for (const Node& n : nodes) {
        for (int32_t child : {n.front, n.back}) {
            if (child == kNoChild)
                continue;
            if (child < 0 || size_t(child) >= nodes.size())
                fail(std::string(what) + " child " + std::to_string(child) + " names no node");
            if (child == 0 || hasParent[size_t(child)])
                fail(std::string(what) + " node " + std::to_string(child) + " is reached twice");
            hasParent[size_t(child)] = 1;
        }
    }
}

// Depth of the tree under node 0 (0 for an empty tree), walked without recursion.
template <class Node>
uint32_t treeDepth(const std::vector<Node>& nodes)
{
    if (nodes.empty())
        return 0;
    uint32_t deepest = 0;
    // Pairs of node index and depth still to visit, the root counting as level 1. The walk ends
    // only because checkTree has already ruled out cycles below the root.
    std::vector<std::pair<int32_t, uint32_t>> open{{0, 1}};
    while (!open.empty()) {
        // Copied out, because pop_back destroys the entry.
        const auto [index, depth] = open.back();
        open.pop_back();
        deepest = depth > deepest ? depth : deepest;
        for (int32_t child : {nodes[size_t(index)].front, nodes[size_t(index)].back})
            if (child != kNoChild)
                open.push_back({child, depth + 1});
    }
    return deepest;
}

void readSortTree(CBlockCursor& in, uint32_t version, CModelGroupBlock& block)
{
    // The count is not used to reserve memory: one that is too large simply fails at the first
    // node the block does not hold.
    const uint32_t nodeCount = in.u32("sort tree");
    // 64 bits wide, so that adding up many 32-bit counts does not wrap and slip under the limit
    // below.
    uint64_t listTotal = 0;
    for (uint32_t i = 0; i < nodeCount; ++i) {
        CSortNodeRecord n;
        n.front = in.i32("sort node");
        n.back = in.i32("sort node");
        n.a = in.f32("sort node");
        n.b = in.f32("sort node");
        n.c = in.f32("sort node");
        n.d = in.f32("sort node");
        n.countA = in.u32("sort node");
        n.listA = in.take(n.countA, 2, "sort list");
        if (version >= 9) {
            n.countB = in.u32("sort node");
            n.listB = in.take(n.countB, 2, "sort list");
        } else {
            // Older blocks store the plane constant with the opposite sign and have no second
            // list. Negating it lets one formula, a*x + b*y + c*z + d, serve all versions: a
            // stored (0, 0, 1, 5) becomes d = -5, so a point at z = 7 gives 2 and lies in front.
            n.d = -n.d;
        }
        listTotal += uint64_t(n.countA) + n.countB;
        for (uint32_t k = 0; k < n.countA; ++k)
            if (loadLittle<uint16_t>(n.listA, k) >= block.sorted.triangleCount)
                fail("sort list names triangle " + std::to_string(loadLittle<uint16_t>(n.listA, k)) + " of " +
                     std::to_string(block.sorted.triangleCount));
        for (uint32_t k = 0; k < n.countB; ++k)
            if (loadLittle<uint16_t>(n.listB, k) >= block.sorted.triangleCount)
                fail("sort list names triangle " + std::to_string(loadLittle<uint16_t>(n.listB, k)) + " of " +
                     std::to_string(block.sorted.triangleCount));
        block.sortNodes.push_back(n);
    }
    // One node emits one of its two lists, so all lists together bound what a sort emits.
    if (listTotal > block.sorted.triangleCount)
        fail("sort lists hold " + std::to_string(listTotal) + " entries for " +
             std::to_string(block.sorted.triangleCount) + " sorted triangles");
    checkTree(block.sortNodes, "sort tree");
}

std::vector<CSolidNodeRecord> readSolidTree(CBlockCursor& in, uint32_t version)
{
    const uint32_t nodeCount = in.u32("solid tree");
    std::vector<CSolidNodeRecord> nodes;
    for (uint32_t i = 0; i < nodeCount; ++i) {
        CSolidNodeRecord n;
        n.front = in.i32("solid node");
        n.back = in.i32("solid node");
        n.nx = in.f32("solid node");
        n.ny = in.f32("solid node");
        n.nz = in.f32("solid node");
        n.d = in.f32("solid node");
        if (version < 9)
            n.d = -n.d;
        n.leaf = in.u32("solid node");
        nodes.push_back(n);
    }
    // This must come before treeDepth, which indexes nodes by child number and would not end on a
    // cycle.
    checkTree(nodes, "solid tree");
    if (treeDepth(nodes) > kMaxSolidTreeDepth)
        fail("solid tree is deeper than " + std::to_string(kMaxSolidTreeDepth) + " levels");
    return nodes;
}

void readAttributes(CBlockCursor& in, uint32_t version, CModelGroupBlock& block)
{
    const uint32_t count = in.u32("attribute table");
    for (uint32_t n = 0; n < count; ++n) {
        CAttributeRecord a;
        a.id = n;
        a.material = int32_t(n);
        if (version < 8) {
            // Before version 8 the first word is read and dropped, and the record keeps mesh 0,
            // the only mesh such a block has.
            in.u32("attribute");
            a.material = in.i32("attribute");
            a.lightmap = in.i32("attribute");
        } else {
            a.mesh = in.i32("attribute");
            // A negative mesh number falls back to the first mesh. Upper limits are not checked
            // here, so users of the record compare it with the tables.
            if (a.mesh < 0)
                a.mesh = 0;
            a.material = in.i32("attribute");
            a.lightmap = in.i32("attribute");
            a.reserved1 = in.u32("attribute");
            a.reserved2 = in.u32("attribute");
            a.reserved3 = in.u32("attribute");
            a.reservedFloat = in.f32("attribute");
            a.reservedWords = in.take(2, 4, "attribute");
            a.reservedCount = 2;
        }
        block.attributes.push_back(a);
    }
}

void readLightmaps(CBlockCursor& in, CModelGroupBlock& block)
{
    const uint32_t count = in.u32("lightmap table");
    for (uint32_t n = 0; n < count; ++n) {
        CLightmapRecord l;
        l.width = in.u32("lightmap");
        l.height = in.u32("lightmap");
        // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass as an
        // empty image.
        l.pixels = in.take(uint64_t(l.width) * l.height, 4, "lightmap pixels");
        block.lightmaps.push_back(l);
    }
}

} // namespace

CModelGroupBlock readModelGroupBlock(const uint8_t* data, size_t size, BlockScope scope)
{
    // A null pointer with size 0 gets past this test and fails at the version read instead.
    if (!data && size)
        fail("no bytes");
    CBlockCursor in(data, size);
    CModelGroupBlock block;
    block.version = in.u32("version");
    // Blocks before version 12 hold exactly one mesh and no count. A negative count reads no mesh,
    // since the loop below then never runs.
    int64_t meshCount = 1;
    if (block.version >= 12)
        meshCount = in.i32("mesh block count");
    for (int64_t i = 0; i < meshCount; ++i)
        block.meshes.push_back(readMeshBlock(in, block.version, false));

    block.sorted = readMeshBlock(in, block.version, true);
    if (block.hasSorted()) {
        // Three indices per triangle: 10922 triangles take 32766 of the 32768 places, and one more
        // would need 32769.
        if (block.sorted.triangleCount > kMaxSortedTriangles)
            fail("sorted block of " + std::to_string(block.sorted.triangleCount) +
                 " triangles exceeds the shared index buffer's " + std::to_string(kMaxSortedTriangles));
        readSortTree(in, block.version, block);
    } else {
        block.sorted.triangleCount = 0; // its vertices still count for the box
    }
    // Sort lists have 2-byte entries, so the cursor can stand 2 bytes short of a multiple of 4
    // here.
    in.pad();
    block.solidNodes = readSolidTree(in, block.version);
    if (scope == BlockScope::SubsetOnly)
        return block;
    in.pad();
    readAttributes(in, block.version, block);
    in.pad();
    readLightmaps(in, block);
    return block;
}

} // namespace Tk3D
