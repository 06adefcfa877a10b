/*
 * Shares one set of smoke puffs among the smoke nodes of a frame and draws it for each visible
 * node in that node's colour. render() builds the puffs if no node has done so yet, tests their
 * box against the view and hands the node to the context. draw() uploads the vertices and draws
 * them with the material held in smokeFrame(). endFrame() has to run between frames, or the next
 * one would reuse the old puffs.
 */
#include "engine/terrain/SmokeInstance_win.h"

#include <d3d9.h>

#include <cstdio>
#include <cstring>

#include "engine/buffers/DynamicBuffers_win.h"
#include "engine/core/Clock.h"
#include "engine/core/RenderStats.h"
#include "engine/device/Device_win.h"
#include "engine/scene/SceneQueries.h"
#include "engine/terrain/SmokePuffs.h"
#include "engine/terrain/TerrainDebug.h"

namespace Tk3D {

using namespace Terrain;

namespace {

constexpr DWORD kSmokeVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

void reportSmokeFailure(const char* what, HRESULT hr)
{
    char line[128];
    std::snprintf(line, sizeof line, "Smoke: %s failed (0x%08lX)\n", what, static_cast<unsigned long>(hr));
    writeDebug(line);
}

} // namespace

CSmokeFrame& smokeFrame()
{
    static CSmokeFrame frame;
    return frame;
}

// Drops only the puffs; material and viewDepth keep their values.
void CSmokeFrame::endFrame()
{
    sharedSmokePuffs().invalidate();
}

JSmokeInstance::JSmokeInstance() = default;

JSmokeInstance::JSmokeInstance(const JSmokeInstance& source, CloneMap* map)
    : JNode(source, map), m_fadeTransform(source.m_fadeTransform), m_colour(source.m_colour), m_size(source.m_size)
{
}

void JSmokeInstance::render(bool, IRenderContext* context)
{
    validateIfChanged();
    JNode* frame = getFrameNode();
    CSmokePuffBuffer& puffs = sharedSmokePuffs();
    if (!puffs.isBuilt()) {
        const CMatrix* world = frame ? &getWorldMatrix() : nullptr;
        puffs.build(frameClock().time, world, JNode::getFromCameraMatrix(frame));
    }
    // Without a view polytope the test is skipped and the node counts as visible.
    JBoundingPolytope* view = JNode::getViewPolytope(frame);
    if (view && !view->testBox(puffs.box(), ~0u))
        return;
    // Without a context nothing is added, but the puffs are already built for the nodes that
    // follow.
    if (!context)
        return;
    CVector3f point = (puffs.box().min + puffs.box().max) * 0.5f;
    if (const CMatrix* toCamera = JNode::getToCameraMatrix(frame))
        point = toCamera->transformCoord(point);
    CLightScope scope(this);
    context->add(point, this);
}

void JSmokeInstance::draw()
{
    IDirect3DDevice9* d = getDevice();
    JMaterial2* material = smokeFrame().material.get();
    if (!d || !material)
        return;

    // This node's colour as the material's ambient colour.
    D3DMATERIAL9 m = material->materialProperty().get();
    // The smoke nodes share this material, so each draw sets its own colour again. Ambient.a keeps
    // the material's value.
    m.Ambient.r = m_colour.x;
    m.Ambient.g = m_colour.y;
    m.Ambient.b = m_colour.z;
    material->setMaterial(m);

    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    d->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    // With Direct3D's row vectors the left factor applies first: the view depth, then this node's
    // fade.
    const CMatrix fade = smokeFrame().viewDepth * m_fadeTransform;
    d->SetTransform(D3DTS_TEXTURE1, reinterpret_cast<const D3DMATRIX*>(&fade));

    // The frame's puffs into the shared dynamic buffer.
    const auto& vertices = sharedSmokePuffs().vertices();
    void* target = lockDynamicVB(kSmokeVertexCount, sizeof(CSmokeVertex));
    if (!target) {
        reportSmokeFailure("Lock", E_FAIL);
        return;
    }
    // The lock is sized by kSmokeVertexCount but the copy by the vector, so the puffs must not
    // hold more vertices than that.
    std::memcpy(target, vertices.data(), sizeof(CSmokeVertex) * vertices.size());
    // Where the vertices landed in the shared buffer. It is passed as the base vertex below, so
    // the quad indices need not know the position; a negative value ends the draw.
    const int32_t first = unlockDynamicVB();
    if (first < 0)
        return;
    setDynamicVB(0, sizeof(CSmokeVertex));
    setQuadIndices(kSmokePuffCount);
    d->SetFVF(kSmokeVertexFormat);

    RenderStats& stats = renderStats();
    material->begin(this, 0);
    while (material->nextPass()) {
        const HRESULT hr = d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, first, 0, kSmokeVertexCount, 0,
                                                   kSmokeTriangleCount);
        if (FAILED(hr))
            reportSmokeFailure("DrawIndexedPrimitive", hr);
        // Counted for each pass, even when the draw call failed.
        ++stats.drawCalls;
        stats.primitives += kSmokeTriangleCount;
        stats.vertices += kSmokeVertexCount;
    }
    material->end();

    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    d->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1);
}

} // namespace Tk3D
