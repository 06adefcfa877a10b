// The terrain's decals on the device: their records, the parts the patches hand to the two decal
// layers each frame, and the drawing of the layers over the ground.
#include <d3d9.h>

#include <cstring>
#include <stdexcept>

#include "engine/app/AppSettings.h"
#include "engine/core/RenderStats.h"
#include "engine/device/Device_win.h"
#include "engine/scene/DeviceWorldTransform_win.h"
#include "engine/terrain/PatchBuffers_win.h"
#include "engine/terrain/Terra_win.h"

namespace Tk3D {

namespace {

// Depth bias of the decal layers (a little nearer than the ground they lie on).
constexpr float kDecalDepthBias = -7.629511e-06f;

// SetRenderState takes a DWORD but reads the depth bias as the bit pattern of a float. A numeric
// cast would lose the value; copying the bits turns 1.0f into 0x3F800000.
DWORD floatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

void JTerra::addDecal(CPolyDecal decal)
{
    if (!decal.material)
        throw std::invalid_argument("A terrain decal needs a material");
    if (decal.layer != 0 && decal.layer != 1)
        throw std::invalid_argument("A terrain decal lies in layer 0 or 1");
    if (decal.polygon.size() < 3)
        throw std::invalid_argument("A terrain decal needs at least three points");
    // All checks stand before this point, so a rejected decal leaves the terrain as it was.
    invalidate();
    m_decals.push_back(std::move(decal));
}

void JTerra::clearDecals()
{
    invalidate();
    m_decals.clear();
}

// Rebuilds the records from m_decals. A polygon that makeDecalRecord turns down gets no record, so
// positions in the two lists can differ: with decal 1 of three refused, the records are those made
// for 0 and 2. Each record is therefore made with the decal's own index.
void JTerra::makeDecalRecords()
{
    m_decalRecords.clear();
    for (size_t k = 0; k < m_decals.size(); ++k) {
        CPolyDecal2 record;
        if (Terrain::makeDecalRecord(int(k), m_decals[k].polygon, record))
            m_decalRecords.push_back(std::move(record));
    }
    // The address of the member is handed over, and only once the list is complete.
    m_lod.setDecalRecords(&m_decalRecords);
}

// Sorts a patch's parts by layer and material for drawDecalLayers. The lists hold pointers to the
// patch and its parts, so both must stay in place until the layers have been drawn.
void JTerra::collectDecalParts(const CMetaTriangle& patch)
{
    for (const CMetaTrianglePolyDecal& part : patch.decals) {
        if (part.decal < 0 || size_t(part.decal) >= m_decals.size())
            continue;
        const CPolyDecal& decal = m_decals[size_t(part.decal)];
        m_decalLayers[size_t(decal.layer)][decal.material.get()].parts.push_back({&patch, &part});
    }
}

void JTerra::drawDecalLayers(JNode* frame)
{
    IDirect3DDevice9* d = getDevice();
    d->SetRenderState(D3DRS_ALPHAREF, 1);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Decals lie on the ground and may overlap, so the depth buffer keeps what was there before
    // them.
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    const bool bias = (getDeviceCaps().RasterCaps & D3DPRASTERCAPS_DEPTHBIAS) != 0;
    if (bias)
        d->SetRenderState(D3DRS_DEPTHBIAS, floatBits(kDecalDepthBias));

    const CMatrix* toCamera = JNode::getToCameraMatrix(frame);
    RenderStats& stats = renderStats();
    // Layer 0 goes first, so layer 1 blends over it.
    for (auto& layer : m_decalLayers) {
        if (layer.empty())
            continue;
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetFVF(Terrain::kPatchVertexFormat);
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        for (auto& [material, list] : layer) {
            material->begin(this, 0);
            // The parts loop runs inside the pass loop: the material is set up once per pass and
            // serves its whole list.
            while (material->nextPass())
                for (const auto& [patch, part] : list.parts) {
                    // A patch without device buffers is passed over.
                    const auto* buffers = static_cast<const Terrain::CPatchBuffers*>(patch->device.get());
                    if (!buffers)
                        continue;
                    const CMatrix world = toCamera ? patch->world * *toCamera : patch->world;
                    setWorldMatrix(&world);
                    d->SetStreamSource(0, buffers->vertices.get(), 0, sizeof(Terrain::CPatchVertex));
                    d->SetIndices(buffers->indices.get());
                    // The base vertex is 0, so the indices count from the start of the patch's
                    // vertex buffer; firstVertex and vertexCount only tell which span they use.
                    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(part->firstVertex), UINT(part->vertexCount),
                                            UINT(part->firstIndex), UINT(part->triangleCount));
                    ++stats.drawCalls;
                    stats.primitives += part->triangleCount;
                    stats.vertices += part->vertexCount;
                    // Draws the same triangles again as untextured lines. Fill mode and colour
                    // operation are put back at once because the next part relies on them; the
                    // extra call is not counted in the statistics.
                    if (terraSettings().debugWireframe) {
                        d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
                        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
                        d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(part->firstVertex), UINT(part->vertexCount),
                                                UINT(part->firstIndex), UINT(part->triangleCount));
                        d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
                        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
                    }
                }
            material->end();
        }
        // The lists are valid for this frame only; kept, they would be drawn again with the next
        // frame's parts.
        layer.clear();
        d->SetRenderState(D3DRS_LIGHTING, TRUE);
    }
    // Each part set its patch's world matrix, so the terrain's own has to be put back.
    setWorldTransformOfNode(this);
}

} // namespace Tk3D
