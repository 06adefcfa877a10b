/*
 * Builds the geometry of static scenery in two stages. Validation reads the mapped data and works
 * out boxes and totals without touching the device; device creation then turns the same data into
 * meshes, textures and buffers, relying on what validation found. Placed subsets take precedence
 * over the single source block, and are merged into one mesh. Point queries use the boxes from the
 * first stage and the solid trees from the second. Sorted triangles are drawn in two steps:
 * buildSortedIndices must fill the dynamic index buffer before drawSorted draws from it.
 */
#include "engine/modelgroup/ModelGroupData_win.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/buffers/DynamicBuffers_win.h"
#include "engine/core/RenderStats.h"
#include "engine/device/Device_win.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/modelgroup/FvfLayout.h"
#include "engine/modelgroup/MeshTriangles.h"
#include "engine/modelgroup/SortedOrder.h"
#include "engine/modelgroup/SubsetMerge.h"

namespace Tk3D {
namespace {

// Starting box for a mesh of the source block: one without vertices keeps it, and so still adds -1
// to 1 on each axis to the group's box.
const CBoundingBoxf kUnitBox{{-1, -1, -1}, {1, 1, 1}};
// Sorting by attribute is what gives a mesh the attribute table that optimiseMeshes reads;
// compacting drops unused vertices and faces, and cache ordering is optional.
constexpr DWORD kOptimiseFlags = D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE;

// The box of a mesh's vertex positions; `box` keeps its value when there are none.
void computePositionBox(const CMeshBlock& mesh, CBoundingBoxf& box)
{
    if (mesh.vertexCount == 0)
        return;
    box = CBoundingBoxf::empty();
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
        box.extend(meshPosition(mesh, v));
}

// The faces of the box count as inside. A NaN coordinate fails the comparisons, so such a point is
// held by no box.
bool holds(const CBoundingBoxf& box, const CVector3f& p)
{
    return box.min.x <= p.x && p.x <= box.max.x && box.min.y <= p.y && p.y <= box.max.y && box.min.z <= p.z &&
           p.z <= box.max.z;
}

// A subset's block read for merging, or an empty optional with the reason.
struct CSubsetBlock {
    CModelGroupBlock block;
    bool usable = false;
};

// Only a format error fills `error`; missing data, an empty material map, an id over the limit, an
// empty mesh or an unsuitable vertex format just leave the result unusable. The block points into
// the subset's mapped data, so callers unmap it only after their last use of the result.
CSubsetBlock readSubsetBlock(const JModelGroupData::CSubsetData& subset, std::string& error)
{
    CSubsetBlock r;
    if (!subset.data || subset.materialMap.empty())
        return r;
    // One id over the limit drops the whole subset, not just the triangles that use it.
    for (uint32_t id : subset.materialMap)
        if (id > kMaxMappedAttribute)
            return r;
    try {
        r.block = readModelGroupBlock(std::as_const(*subset.data).getData(), subset.data->getSize(),
                                      BlockScope::SubsetOnly);
    } catch (const CModelGroupFormatError& e) {
        error = e.what();
        return r;
    }
    // Only the first mesh of a subset's block is used, so it alone decides whether the subset is
    // usable.
    r.usable = !r.block.meshes.empty() && !r.block.meshes[0].isEmpty() && hasSubsetVertexPrefix(r.block.meshes[0].fvf);
    return r;
}

} // namespace

void JModelGroupData::CLiveMesh::apply()
{
    if (!mesh)
        return;
    IDirect3DDevice9* d = getDevice();
    if (!d)
        return;
    // The mesh hands out an added reference to each buffer; these locals give them back on return,
    // while the device holds its own on what is set.
    ComPtr<IDirect3DIndexBuffer9> ib;
    ComPtr<IDirect3DVertexBuffer9> vb;
    mesh->GetIndexBuffer(ib.put());
    mesh->GetVertexBuffer(vb.put());
    d->SetFVF(fvf);
    d->SetIndices(ib.get());
    d->SetStreamSource(0, vb.get(), 0, D3DXGetFVFVertexSize(fvf));
    ++renderStats().streamChanges;
}

// Null means that the mesh has no faces with this attribute, or that its table could not be read.
// The pointer leads into `ranges`, so it ends when optimiseMeshes or onDestroyDevice clears them.
const D3DXATTRIBUTERANGE* JModelGroupData::CLiveMesh::range(uint32_t attributeId) const
{
    auto it = ranges.find(attributeId);
    return it == ranges.end() ? nullptr : &it->second;
}

void JModelGroupData::CLightmap::apply()
{
    // A lightmap whose texture could not be made binds null here, which clears stage 0 instead of
    // leaving the previous texture on it.
    if (IDirect3DDevice9* d = getDevice())
        d->SetTexture(0, texture.get());
}

JModelGroupData::JModelGroupData(JMappedMemory* source) : m_source(source) {}

JModelGroupData::JModelGroupData(const JModelGroupData& source, CloneMap* map)
    : JNodeComponent(source, map), m_version(source.m_version), m_source(source.m_source)
{
}

JModelGroupData::~JModelGroupData()
{
    if (m_registered)
        unregisterDeviceNotify(this, DeviceGroupResources);
}

void JModelGroupData::setSource(JMappedMemory* source)
{
    invalidate();
    m_block = CModelGroupBlock(); // it points into the old source
    // Keeps onCreateDevice from building out of the emptied block until validation has read the
    // new source.
    m_blockRead = false;
    m_source = source;
}

void JModelGroupData::setFormat(uint32_t version)
{
    invalidate();
    m_version = version;
}

std::vector<JModelGroupData::CSubsetData>& JModelGroupData::editSubsets()
{
    // Invalidation happens at this call, not at each edit. Changes made through a reference kept
    // past the next validation go unnoticed, so fetch it again for each round of edits.
    invalidate();
    return m_subsets;
}

void JModelGroupData::fail(const std::string& message)
{
    // A fault that persists is met again at each validation; comparing with the last message
    // prints it once instead of each time.
    if (message != m_lastError)
        std::fprintf(stderr, "%s\n", message.c_str());
    m_lastError = message;
}

void JModelGroupData::validate()
{
    // Bounds come before registration because they set m_blockRead and m_totalVertices, which
    // onCreateDevice tests before it builds anything.
    updateBounds();
    if (!m_registered) {
        m_registered = true;
        registerDeviceNotify(this, DeviceGroupResources);
    }
}

void JModelGroupData::onInvalidate()
{
    if (m_registered) {
        // Clearing the flag lets the next validate register again, and keeps the destructor from
        // unregistering twice.
        m_registered = false;
        unregisterDeviceNotify(this, DeviceGroupResources);
    }
    JNodeComponent::onInvalidate();
}

void JModelGroupData::updateBounds()
{
    // With neither subsets nor a source, the boxes and totals keep their former values.
    if (!m_subsets.empty())
        updateSubsetBounds();
    else if (m_source)
        updateSourceBounds();
}

void JModelGroupData::updateSubsetBounds()
{
    m_totalVertices = m_totalTriangles = 0;
    m_boxMeshes = CBoundingBoxf::empty();
    for (CSubsetData& subset : m_subsets) {
        subset.box = CBoundingBoxf::empty();
        std::string error;
        CSubsetBlock read = readSubsetBlock(subset, error);
        if (!error.empty())
            fail(error);
        if (read.usable) {
            const CMeshBlock& mesh = read.block.meshes[0];
            // When subsets differ in version, the last usable one decides.
            m_version = read.block.version;
            // Placing each vertex, rather than the corners of an unplaced box, keeps the box tight
            // when the placement rotates.
            for (uint32_t v = 0; v < mesh.vertexCount; ++v)
                subset.box.extend(subset.placement.transformCoord(meshPosition(mesh, v)));
            m_totalVertices += int32_t(mesh.vertexCount);
            m_totalTriangles += int32_t(mesh.triangleCount);
        }
        // The block points into this mapping, so it is released only after the vertices have been
        // read. Unusable subsets are unmapped too.
        if (subset.data)
            subset.data->unmap();
        m_boxMeshes.merge(subset.box);
    }
    if (m_totalVertices > int32_t(kMaxMeshVertices)) {
        fail("Model group data: the subsets hold " + std::to_string(m_totalVertices) +
             " vertices, more than one mesh with 16-bit indices addresses");
        // Zero totals make onCreateDevice skip the merged mesh altogether. The boxes still cover
        // the subsets.
        m_totalVertices = m_totalTriangles = 0;
    }
    m_boxAll = m_boxMeshes;
}

// Reads the data afresh instead of using m_block, so it works before the first validation. Subsets
// that cannot be used are passed over without a report.
void JModelGroupData::appendTriangles(std::vector<CVector3f>& corners) const
{
    if (!m_subsets.empty()) {
        for (const CSubsetData& subset : m_subsets) {
            std::string error;
            const CSubsetBlock read = readSubsetBlock(subset, error);
            if (read.usable)
                appendMeshTriangles(read.block.meshes[0], subset.placement, corners);
            if (subset.data)
                subset.data->unmap();
        }
        return;
    }
    if (!m_source)
        return;
    try {
        // Unlike the subsets, the source is not unmapped afterwards: m_block may point into it.
        const CModelGroupBlock block = readModelGroupBlock(std::as_const(*m_source).getData(), m_source->getSize(),
                                                           BlockScope::Whole);
        for (const CMeshBlock& mesh : block.meshes)
            appendMeshTriangles(mesh, CMatrix(), corners);
    } catch (const CModelGroupFormatError&) {
        // a block that does not read has no triangles (validate reports why)
    }
}

void JModelGroupData::updateSourceBounds()
{
    // Cleared before the read, so that a format error leaves it false and onCreateDevice builds
    // nothing. The boxes keep their former values in that case.
    m_blockRead = false;
    try {
        m_block = readModelGroupBlock(std::as_const(*m_source).getData(), m_source->getSize(), BlockScope::Whole);
    } catch (const CModelGroupFormatError& e) {
        fail(e.what());
        m_block = CModelGroupBlock();
        return;
    }
    m_blockRead = true;
    m_lastError.clear();
    m_version = m_block.version;
    m_boxMeshes = CBoundingBoxf::empty();
    for (const CMeshBlock& mesh : m_block.meshes) {
        CBoundingBoxf box = kUnitBox;
        computePositionBox(mesh, box);
        m_boxMeshes.merge(box);
    }
    // A block without sorted triangles has no sorted box: the group's bounds are its meshes'.
    m_boxSorted = CBoundingBoxf::empty();
    // Starts from an empty box rather than the unit box, so a missing sorted block adds nothing to
    // m_boxAll.
    computePositionBox(m_block.sorted, m_boxSorted);
    m_boxAll = m_boxMeshes;
    m_boxAll.merge(m_boxSorted);
}

void JModelGroupData::onCreateDevice()
{
    m_sortedVertexCount = m_sortedTriangleCount = 0;
    m_emitCount = 0;
    if (!m_subsets.empty()) {
        // The total is zero when no subset is usable and also when they exceeded the vertex limit.
        if (m_totalVertices > 0)
            createFromSubsets();
    } else if (m_source && m_blockRead) {
        createFromSource();
    }
    optimiseMeshes();
}

void JModelGroupData::createFromSource()
{
    IDirect3DDevice9* d = getDevice();
    const CModelGroupBlock& block = m_block;
    m_meshes.clear();
    m_meshes.resize(block.meshes.size());
    for (size_t i = 0; i < block.meshes.size(); ++i) {
        const CMeshBlock& src = block.meshes[i];
        CLiveMesh& live = m_meshes[i];
        live.fvf = src.fvf;
        if (src.isEmpty())
            continue; // an empty block keeps its place: later blocks stay where attributes expect them
        ComPtr<ID3DXMesh> mesh;
        // Without the 32-bit mesh option the index buffer holds 16-bit indices, which the index
        // copy below depends on.
        if (FAILED(D3DXCreateMeshFVF(src.triangleCount, src.vertexCount, D3DXMESH_MANAGED, src.fvf, d, mesh.put())) ||
            !mesh)
            continue;
        void* vertices = nullptr;
        void* indices = nullptr;
        DWORD* ids = nullptr;
        bool copied = false;
        // The locks are nested so that each one taken is released, in reverse order, even when a
        // later one fails. Only a fully filled mesh is stored; otherwise the slot stays null.
        if (SUCCEEDED(mesh->LockVertexBuffer(0, &vertices)) && vertices) {
            if (SUCCEEDED(mesh->LockIndexBuffer(0, &indices)) && indices) {
                if (SUCCEEDED(mesh->LockAttributeBuffer(0, &ids)) && ids) {
                    std::memcpy(vertices, src.vertices, size_t(src.vertexCount) * src.vertexSize);
                    // Three 16-bit indices make 6 bytes per triangle and one 32-bit id makes 4:
                    // 100 triangles copy 600 bytes of indices and 400 bytes of ids.
                    std::memcpy(indices, src.indices, size_t(src.triangleCount) * 6);
                    std::memcpy(ids, src.attributeIds, size_t(src.triangleCount) * 4);
                    copied = true;
                    mesh->UnlockAttributeBuffer();
                }
                mesh->UnlockIndexBuffer();
            }
            mesh->UnlockVertexBuffer();
        }
        if (copied)
            live.mesh = std::move(mesh);
    }

    m_sortedFVF = block.sorted.fvf;
    if (block.hasSorted()) {
        const UINT bytes = block.sorted.vertexCount * block.sorted.vertexSize;
        ComPtr<IDirect3DVertexBuffer9> vb;
        void* data = nullptr;
        if (SUCCEEDED(d->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, vb.put(), nullptr)) && vb &&
            SUCCEEDED(vb->Lock(0, bytes, &data, 0)) && data) {
            std::memcpy(data, block.sorted.vertices, bytes);
            vb->Unlock();
            // The buffer and counts are set only after the upload. If it fails, the counts stay
            // zero and both sorted steps return early.
            m_sortedVertices = std::move(vb);
            m_sortedVertexCount = block.sorted.vertexCount;
            m_sortedTriangleCount = block.sorted.triangleCount;
            // One slot per sorted triangle, enough for buildSortedIndices to emit them all.
            m_emittedAttributes.assign(m_sortedTriangleCount, 0);
        }
    }

    m_solidNodes = block.solidNodes;
    m_attributes = block.attributes;
    m_lightmaps.clear();
    m_lightmaps.resize(block.lightmaps.size());
    for (size_t i = 0; i < block.lightmaps.size(); ++i) {
        const CLightmapRecord& src = block.lightmaps[i];
        // A skipped lightmap keeps its slot without a texture, so the later ones keep their
        // indices.
        if (src.width == 0 || src.height == 0)
            continue;
        ComPtr<IDirect3DTexture9> texture;
        if (FAILED(
                D3DXCreateTexture(d, src.width, src.height, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, texture.put())) ||
            !texture)
            continue;
        ComPtr<IDirect3DSurface9> surface;
        if (FAILED(texture->GetSurfaceLevel(0, surface.put())) || !surface)
            continue;
        const RECT rect{0, 0, LONG(src.width), LONG(src.height)};
        // The rows are tightly packed at four bytes per pixel: a width of 256 gives a pitch of
        // 1024.
        if (FAILED(D3DXLoadSurfaceFromMemory(surface.get(), nullptr, nullptr, src.pixels, D3DFMT_X8R8G8B8,
                                             src.width * 4, nullptr, &rect, D3DX_FILTER_NONE, 0)))
            continue;
        m_lightmaps[i].texture = ComPtr<IDirect3DBaseTexture9>(texture.get());
    }
}

void JModelGroupData::createFromSubsets()
{
    IDirect3DDevice9* d = getDevice();
    m_meshes.clear();
    m_meshes.resize(1);
    CLiveMesh& live = m_meshes[0];
    live.fvf = kSubsetFVF;
    ComPtr<ID3DXMesh> mesh;
    // The buffers are sized by the totals of updateSubsetBounds. Both passes choose subsets
    // through readSubsetBlock, and must choose the same ones for the data to fit.
    if (FAILED(D3DXCreateMeshFVF(DWORD(m_totalTriangles), DWORD(m_totalVertices), D3DXMESH_MANAGED, kSubsetFVF, d,
                                 mesh.put())) ||
        !mesh)
        return;
    uint8_t* vertices = nullptr;
    uint16_t* indices = nullptr;
    DWORD* ids = nullptr;
    // The chain stops at the first lock that fails and leaves the later pointers null, which is
    // how the unlocks below know what to release.
    const bool locked = SUCCEEDED(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices))) && vertices &&
                        SUCCEEDED(mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices))) && indices &&
                        SUCCEEDED(mesh->LockAttributeBuffer(0, &ids)) && ids;
    // Where the next subset starts in the merged mesh. After a first subset of 100 vertices and 30
    // triangles, the second writes its vertices at byte 4400 and its indices from element 90.
    uint32_t baseVertex = 0;
    uint32_t baseTriangle = 0;
    // Runs even when a lock failed, because reading maps each subset's data and it must still be
    // unmapped.
    for (CSubsetData& subset : m_subsets) {
        std::string error;
        CSubsetBlock read = readSubsetBlock(subset, error);
        if (read.usable && locked) {
            const CMeshBlock& src = read.block.meshes[0];
            // queryPoint uses the inverse to bring points into the subset's own space; a placement
            // that cannot be inverted gets the default matrix instead.
            if (!subset.placement.inverse(subset.inverse))
                subset.inverse = CMatrix();
            writeSubsetVertices(src, subset.placement, vertices + size_t(baseVertex) * kSubsetVertexSize);
            static_assert(sizeof(DWORD) == sizeof(uint32_t));
            writeSubsetTriangles(src, subset.placement.determinant(), baseVertex, subset.materialMap,
                                 indices + size_t(baseTriangle) * 3, reinterpret_cast<uint32_t*>(ids) + baseTriangle);
            growAttributesFor(subset.materialMap, m_attributes);
            baseVertex += src.vertexCount;
            baseTriangle += src.triangleCount;
            subset.solidNodes = read.block.solidNodes;
        }
        if (subset.data)
            subset.data->unmap();
    }
    if (ids)
        mesh->UnlockAttributeBuffer();
    if (indices)
        mesh->UnlockIndexBuffer();
    if (vertices)
        mesh->UnlockVertexBuffer();
    if (locked)
        live.mesh = std::move(mesh);
}

void JModelGroupData::optimiseMeshes()
{
    // Twice the root of the smallest normal float, about 2.2e-19, so only vertices at practically
    // the same position count as shared between neighbouring faces.
    const float epsilon = 2.0f * std::sqrt(1.17549435e-38f);
    for (CLiveMesh& live : m_meshes) {
        live.ranges.clear();
        if (!live.mesh)
            continue;
        // One entry for each of a face's three edges, as D3DX expects.
        std::vector<DWORD> adjacency(size_t(live.mesh->GetNumFaces()) * 3);
        if (SUCCEEDED(live.mesh->GenerateAdjacency(epsilon, adjacency.data()))) {
            // Vertex-cache ordering only speeds drawing up; where the platform lacks it, sorting by
            // attribute alone still gives each attribute one contiguous face range.
            if (FAILED(live.mesh->OptimizeInplace(kOptimiseFlags, adjacency.data(), nullptr, nullptr, nullptr)))
                live.mesh->OptimizeInplace(kOptimiseFlags & ~DWORD(D3DXMESHOPT_VERTEXCACHE), adjacency.data(), nullptr,
                                           nullptr, nullptr);
        }
        DWORD count = 0;
        // The first call asks only for the number of ranges. Without a table `ranges` stays empty,
        // and range() gives null for every id.
        if (FAILED(live.mesh->GetAttributeTable(nullptr, &count)) || count == 0)
            continue;
        std::vector<D3DXATTRIBUTERANGE> table(count);
        if (FAILED(live.mesh->GetAttributeTable(table.data(), &count)))
            continue;
        for (DWORD i = 0; i < count && i < table.size(); ++i)
            live.ranges[table[i].AttribId] = table[i];
    }
}

// Drops what onCreateDevice built but keeps m_block, the boxes and the totals, so the device
// objects can be built again without another validation.
void JModelGroupData::onDestroyDevice()
{
    for (CSubsetData& subset : m_subsets) {
        subset.solidNodes.clear();
        if (subset.data)
            subset.data->unmap();
    }
    m_solidNodes.clear();
    m_meshes.clear();
    m_attributes.clear();
    m_lightmaps.clear();
    m_sortedVertices.reset();
    m_sortedVertexCount = m_sortedTriangleCount = 0;
    m_emittedAttributes.clear();
    m_emitCount = 0;
}

uint32_t JModelGroupData::queryPoint(const CVector3f& p)
{
    // Brings the boxes up to date before they are used to turn points away.
    validateIfChanged();
    if (!holds(m_boxMeshes, p) && !holds(m_boxSorted, p))
        return 0;
    uint32_t r = solidValueAt(m_solidNodes, p);
    // Subset trees are in their own space, so the point is moved back first: with a subset placed
    // 10 along x, (12, 0, 0) is looked up at (2, 0, 0). Where solids overlap, their bits are
    // combined.
    for (const CSubsetData& subset : m_subsets)
        if (holds(subset.box, p))
            r |= solidValueAt(subset.solidNodes, subset.inverse.transformCoord(p));
    return r;
}

uint32_t JModelGroupData::intersectSegment(const CVector3f& p0, const CVector3f& p1, bool* hit, CVector3f* hitPoint)
{
    return intersectSolidSegment(m_solidNodes, p0, p1, hit, hitPoint);
}

void JModelGroupData::buildSortedIndices(const CVector3f& eye)
{
    // Reset first, so that after an early return drawSorted sees no triangles instead of the
    // previous frame's.
    m_emitCount = 0;
    m_emitFirstIndex = -1;
    if (m_block.sortNodes.empty() || m_sortedTriangleCount == 0)
        return;
    // Room for every sorted triangle at three indices each; the number really emitted is known
    // only afterwards.
    uint16_t* out = lockDynamicIB(3 * m_sortedTriangleCount);
    if (!out) {
        unlockDynamicIB();
        return; // the device refused the lock: nothing is drawn this frame
    }
    // Fills two outputs in step: the indices, and in m_emittedAttributes the attribute id of each
    // emitted triangle, from which drawSorted forms its runs.
    m_emitCount = emitSortedTriangles(m_block, eye, out, m_emittedAttributes.data());
    // The unlock tells where these indices begin in the dynamic buffer; drawSorted adds this to
    // each run's start.
    m_emitFirstIndex = unlockDynamicIB();
}

void JModelGroupData::drawSorted(JNode* group, const std::vector<JPtr<JMaterial2>>& materials)
{
    if (!m_sortedVertices || m_emitCount == 0 || m_emitFirstIndex < 0)
        return;
    IDirect3DDevice9* d = device().operator->();
    beginScene();
    d->SetStreamSource(0, m_sortedVertices.get(), 0, D3DXGetFVFVertexSize(m_sortedFVF));
    setDynamicIB();
    d->SetFVF(m_sortedFVF);
    RenderStats& stats = renderStats();
    // A run is a stretch of neighbouring triangles with one attribute. Ids 3, 3, 5, 3 need three
    // runs, since joining both stretches of 3 would break the sorted order that transparency
    // depends on.
    for (const CSortedRun& run : sortedRuns(m_emittedAttributes.data(), m_emitCount)) {
        // Ids without an attribute entry, and attributes without a material, are not drawn.
        if (run.attributeId >= m_attributes.size())
            continue;
        const CAttribute& record = m_attributes[run.attributeId];
        if (record.material < 0 || size_t(record.material) >= materials.size() || !materials[size_t(record.material)])
            continue;
        JMaterial2& material = *materials[size_t(record.material)];
        material.begin(group, 0);
        // For this lightmap value, lighting takes its colours from the material instead of the
        // vertices. The state is switched after begin and restored after end, so it covers just
        // this run's passes.
        const bool noVertexColour = record.lightmap == -2;
        if (noVertexColour)
            d->SetRenderState(D3DRS_COLORVERTEX, FALSE);
        while (material.nextPass()) {
            // Runs count triangles and the device counts indices: with the first index at 600, a
            // run starting at triangle 10 draws from index 630.
            d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m_sortedVertexCount,
                                    UINT(m_emitFirstIndex) + 3 * run.first, run.count);
            ++stats.drawCalls;
            stats.subsetPrimitives += int32_t(run.count);
        }
        material.end();
        if (noVertexColour)
            d->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    }
    // Added once per call, however many runs or passes were drawn from the buffer.
    stats.subsetVertices += int32_t(m_sortedVertexCount);
}

} // namespace Tk3D
