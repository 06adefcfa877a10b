// The terrain's ground overlays on the device: the ring of splats in its own managed buffers, drawn
// with the shadow material, and the fake shadows of registered casters through the engine's
// dynamic buffers.
#include <d3d9.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/buffers/DynamicBuffers_win.h"
#include "engine/core/RenderStats.h"
#include "engine/device/Device_win.h"
#include "engine/scene/Bounds.h"
#include "engine/terrain/ShadowFootprint.h"
#include "engine/terrain/Terra_win.h"
#include "engine/texture/ModelTextureMap_win.h"

namespace Tk3D {

namespace {

// XYZ | NORMAL | TEX1 and XYZ | TEX1.
constexpr DWORD kSplatVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// The device reads 20 bytes per vertex by this format, three position floats and two texture
// coordinates, so CShadowVertex has to keep that layout.
constexpr DWORD kShadowVertexFormat = D3DFVF_XYZ | D3DFVF_TEX1;

} // namespace

// ---- splats -------------------------------------------------------------------------------------

void JTerra::addSplat(float x, float z, float s)
{
    makeCurrent();
    m_splats.add(x, z, s);
    // Sends just the range this add wrote, unless the buffers are missing; then uploadSplats makes
    // them and sends the whole ring.
    uploadSplats(false);
}

// Drops both buffers together. The splats themselves stay in m_splats, and the next upload makes
// new buffers from them.
void JTerra::releaseSplatBuffers()
{
    m_splatVertices = nullptr;
    m_splatIndices = nullptr;
}

// Copies what the last add wrote (or, with `whole`, the whole ring) into the device's buffers,
// which are made when missing. The ring itself outlives the buffers: a new device gets it whole.
void JTerra::uploadSplats(bool whole)
{
    // Without a device the splat still stands in the ring, and drawSplats uploads everything once
    // it finds no vertex buffer.
    IDirect3DDevice9* d = getDevice();
    if (!d)
        return;
    // The buffers are kept as a pair; if one is missing, both are made anew.
    if (!m_splatVertices || !m_splatIndices) {
        releaseSplatBuffers();
        if (FAILED(d->CreateVertexBuffer(Terrain::kSplatVertices * sizeof(Terrain::CSplatVertex), D3DUSAGE_WRITEONLY,
                                         kSplatVertexFormat, D3DPOOL_MANAGED, m_splatVertices.put(), nullptr)) ||
            FAILED(d->CreateIndexBuffer(Terrain::kSplatIndices * sizeof(uint16_t), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                        D3DPOOL_MANAGED, m_splatIndices.put(), nullptr))) {
            // The vertex buffer may already exist when the index buffer fails. Dropping both lets
            // a later call try again from the start.
            releaseSplatBuffers();
            return;
        }
        // New buffers hold no splats yet, so the last written range alone would leave the rest
        // undefined.
        whole = true;
    }
    Terrain::CSplatRange range = m_splats.lastWritten();
    if (whole)
        range = {0, Terrain::kSplatVertices, 0, Terrain::kSplatIndices};
    // Ranges are half open: 8 to 12 copies four vertices, starting at byte 8 *
    // sizeof(CSplatVertex). An empty range must not reach Lock, where a size of 0 at offset 0
    // means the whole buffer.
    if (range.vertexEnd > range.firstVertex) {
        const UINT offset = UINT(range.firstVertex) * sizeof(Terrain::CSplatVertex);
        const UINT bytes = UINT(range.vertexEnd - range.firstVertex) * sizeof(Terrain::CSplatVertex);
        void* target = nullptr;
        if (SUCCEEDED(m_splatVertices->Lock(offset, bytes, &target, 0))) {
            std::memcpy(target, &m_splats.vertices()[size_t(range.firstVertex)], bytes);
            m_splatVertices->Unlock();
        }
    }
    if (range.indexEnd > range.firstIndex) {
        const UINT offset = UINT(range.firstIndex) * sizeof(uint16_t);
        const UINT bytes = UINT(range.indexEnd - range.firstIndex) * sizeof(uint16_t);
        void* target = nullptr;
        if (SUCCEEDED(m_splatIndices->Lock(offset, bytes, &target, 0))) {
            std::memcpy(target, &m_splats.indices()[size_t(range.firstIndex)], bytes);
            m_splatIndices->Unlock();
        }
    }
}

void JTerra::drawSplats(JNode* frame)
{
    if (m_splats.empty() || !m_shadowMaterial)
        return;
    // The buffers may be gone after releaseSplatBuffers, so they are refilled here; if that fails,
    // the splats are left out of this frame.
    if (!m_splatVertices)
        uploadSplats(true);
    if (!m_splatVertices)
        return;
    // One box covers all splats, so they are culled together; without a view polytope they are
    // drawn untested.
    JBoundingPolytope* view = JNode::getViewPolytope(frame);
    if (view && !view->testBox(m_splats.box(), ~0u))
        return;
    IDirect3DDevice9* d = getDevice();
    RenderStats& stats = renderStats();
    // The live part of a ring can run past its end and start again at the front, which takes two
    // ranges and so up to two draw calls per pass.
    Terrain::CSplatRange ranges[2];
    const int count = m_splats.liveRanges(ranges);
    m_shadowMaterial->begin(this, 0);
    while (m_shadowMaterial->nextPass()) {
        d->SetFVF(kSplatVertexFormat);
        d->SetStreamSource(0, m_splatVertices.get(), 0, sizeof(Terrain::CSplatVertex));
        d->SetIndices(m_splatIndices.get());
        for (int k = 0; k < count; ++k) {
            const Terrain::CSplatRange& r = ranges[k];
            // Three indices make a triangle: a range from 12 to 30 holds 18 indices and draws 6.
            const int vertices = r.vertexEnd - r.firstVertex, triangles = (r.indexEnd - r.firstIndex) / 3;
            if (vertices <= 0 || triangles <= 0)
                continue;
            d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(r.firstVertex), UINT(vertices), UINT(r.firstIndex),
                                    UINT(triangles));
            ++stats.drawCalls;
            stats.primitives += triangles;
            stats.vertices += vertices;
        }
    }
    m_shadowMaterial->end();
}

// ---- fake shadows -------------------------------------------------------------------------------

void JTerra::addShadowCaster(JNode* node, const CFakeShadow& shadow)
{
    if (!node)
        throw std::invalid_argument("A shadow caster needs a node");
    if (!shadow.map)
        throw std::invalid_argument("A fake shadow needs a texture map");
    // A node has at most one record. Adding it again replaces its shadow in place and keeps its
    // position in the drawing order.
    for (auto& [caster, record] : m_fakeShadows)
        if (caster.get() == node) {
            record = shadow;
            return;
        }
    m_fakeShadows.push_back({JPtr<JNode>(node), shadow});
}

// Returns whether the node was registered. Stopping at the first match is enough, since
// addShadowCaster keeps nodes unique, and needed, since erasing ends the use of the iterator.
bool JTerra::removeShadowCaster(JNode* node)
{
    for (auto it = m_fakeShadows.begin(); it != m_fakeShadows.end(); ++it)
        if (it->first.get() == node) {
            m_fakeShadows.erase(it);
            return true;
        }
    return false;
}

// Returns how many shadows were drawn. The footprints are in terrain space and no world matrix is
// set here, so the terrain's must be current when this is called.
int JTerra::drawFakeShadows()
{
    IDirect3DDevice9* d = getDevice();
    if (!d || m_fakeShadows.empty())
        return 0;
    // Stage 0 passes its first argument through unmodulated while the shadows draw; the modulating
    // operations come back after the loop.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    RenderStats& stats = renderStats();
    std::vector<Terrain::CShadowVertex> vertices;
    std::vector<uint16_t> indices;
    int drawn = 0;
    for (const auto& [node, shadow] : m_fakeShadows) {
        // The record into terrain space: the centre as a point, the axes as normals.
        const CMatrix toTerrain = JNode::relativeTransform(node.get(), this);
        CMatrix toNode;
        // A transform without an inverse, such as one with a zero scale, casts no shadow.
        if (!toTerrain.inverse(toNode))
            continue;
        // The inverse transpose keeps the product of an axis with an offset from the centre the
        // same in both spaces. A caster scaled by 2 along x turns the axis (1, 0, 0) into (0.5, 0,
        // 0), so the shadow texture spreads over twice the length.
        const CMatrix normals = toNode.transposed();
        const CVector3f c = toTerrain.transformCoord(shadow.centre);
        const CVector3f u = normals.transformNormal(shadow.u), v = normals.transformNormal(shadow.v);
        if (!Terrain::makeShadowFootprint(c, u, v, vertices, indices))
            continue;
        // A footprint larger than the engine's dynamic buffers cannot be drawn; it is left out
        // rather than failing the frame.
        if (indices.empty() || vertices.size() * sizeof(Terrain::CShadowVertex) > kDynamicVertexBufferBytes ||
            indices.size() * sizeof(uint16_t) > kDynamicIndexBufferBytes)
            continue;
        auto* vertexTarget = static_cast<Terrain::CShadowVertex*>(
            lockDynamicVB(uint32_t(vertices.size()), sizeof(Terrain::CShadowVertex)));
        if (!vertexTarget)
            continue;
        std::memcpy(vertexTarget, vertices.data(), vertices.size() * sizeof(Terrain::CShadowVertex));
        // The data's place in the shared buffer is known only from the unlock; a negative value is
        // treated as failure below.
        const int32_t firstVertex = unlockDynamicVB();
        uint16_t* indexTarget = lockDynamicIB(uint32_t(indices.size()));
        if (!indexTarget)
            continue;
        std::memcpy(indexTarget, indices.data(), indices.size() * sizeof(uint16_t));
        const int32_t firstIndex = unlockDynamicIB();
        if (firstVertex < 0 || firstIndex < 0)
            continue;

        d->SetFVF(kShadowVertexFormat);
        // The vertices carry no normal, so lighting is off for the draw and back on after it.
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        setDynamicVB(0, sizeof(Terrain::CShadowVertex));
        setDynamicIB();
        JModelTextureMap::apply(shadow.map.get(), 0, true);
        JModelTextureMap::applyCoordTransform(shadow.map.get(), 0, this);
        // The footprint's indices count from 0, and the base vertex adds the place in the shared
        // buffer: with firstVertex 120, index 3 reads vertex 123.
        d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, firstVertex, 0, UINT(vertices.size()), UINT(firstIndex),
                                UINT(indices.size() / 3));
        ++stats.drawCalls;
        stats.primitives += int32_t(indices.size() / 3);
        stats.vertices += int32_t(vertices.size());
        // Undoes the apply above, so each map is restored before the next caster sets its own.
        JModelTextureMap::restore(shadow.map.get(), 0);
        d->SetRenderState(D3DRS_LIGHTING, TRUE);
        ++drawn;
    }
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    return drawn;
}

} // namespace Tk3D
