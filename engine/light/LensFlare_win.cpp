/*
 * Collects the sun flares of directional lights as the lights are rendered and draws them together
 * afterwards. JDirectionalLight::render decides whether the sun can be seen and files a sprite per
 * visible flare entry with the current collector; JLight::renderLensFlares then sets the device
 * states and flushes the collector, whose sorter draws the sprites. The current collector and
 * viewport are process-wide raw pointers, so they must be set before the lights render and stay
 * alive while they are current.
 */
#include "engine/light/LensFlare_win.h"

#include <cmath>

#include "engine/device/Device_win.h"
#include "engine/light/FlareMath.h"
#include "engine/scene/Camera.h"
#include "engine/scene/DeviceWorldTransform_win.h"
#include "engine/scene/Group.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/ViewState.h"

namespace Tk3D {

namespace {

constexpr DWORD kFlareFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1; // 0x142

// The members follow the order Direct3D fixes for this vertex format: position, diffuse colour,
// texture coordinates. The size is also the stride of the draw call, so padding would shift the
// vertices.
struct CFlareVertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};
static_assert(sizeof(CFlareVertex) == 24);

struct CFlareState {
    CLensFlareCollector* collector = nullptr;
    JGroup* viewport = nullptr;
};

CFlareState& flareState()
{
    static CFlareState state;
    return state;
}

} // namespace

CLensFlareCollector* currentFlareCollector()
{
    return flareState().collector;
}
JGroup* currentFlareViewport()
{
    return flareState().viewport;
}

void setCurrentFlareCollector(CLensFlareCollector* collector, JGroup* viewport)
{
    flareState().collector = collector;
    flareState().viewport = viewport;
}

JLight::CLensFlareBatch& CLensFlareCollector::add(const CFlareEntry& entry)
{
    // The sorter gets the sprite's address and the caller fills the sprite in afterwards, so
    // elements must not move when more are added before the flush.
    JLight::CLensFlareBatch& sprite = m_sprites.emplace_back();
    if (entry.texture)
        m_sorter.addState(&entry.texture->stageZeroState());
    m_sorter.addBatch(&sprite);
    return sprite;
}

void CLensFlareCollector::flush()
{
    // The sorter still refers to the sprites here; clearing them first would leave it with
    // dangling pointers.
    m_sorter.flush();
    m_sprites.clear();
}

JLight::CLensFlareBatch* newFlareBatch(const CFlareEntry& entry)
{
    CLensFlareCollector* collector = currentFlareCollector();
    return collector ? &collector->add(entry) : nullptr;
}

void JLight::CLensFlareBatch::draw()
{
    IDirect3DDevice9* d3d = getDevice();
    if (!d3d)
        return;
    const CMatrix r = CMatrix::rotationZ(rotation);
    const CVector3f a = r.transformNormal({halfSize, halfSize, 0.0f});
    const CVector3f b = r.transformNormal({halfSize, -halfSize, 0.0f});
    // The order runs round the square, as a fan needs. Unrotated, with half size 2 around (0, 0,
    // 30), the corners are (2, 2), (2, -2), (-2, -2) and (-2, 2) at z = 30.
    const CVector3f corners[4] = {position + a, position + b, position - a, position - b};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    CFlareVertex vertices[4];
    for (int i = 0; i < 4; ++i)
        vertices[i] = {corners[i].x, corners[i].y, corners[i].z, colour, uv[i][0], uv[i][1]};
    beginScene();
    d3d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices, sizeof(CFlareVertex));
}

void JLight::renderLensFlares()
{
    CLensFlareCollector* collector = currentFlareCollector();
    IDirect3DDevice9* d3d = getDevice();
    if (!collector || collector->empty())
        return;
    if (!d3d) {
        // Without a device a sprite's draw returns at once, so this just empties the collector.
        collector->flush();
        return;
    }
    // The sprites are in camera space: the identity is the camera frame's to-camera matrix.
    setWorldMatrix(nullptr);

    // These values stay in force if a read fails, and are then what gets restored.
    DWORD depthTest = D3DZB_TRUE, fog = FALSE;
    d3d->GetRenderState(D3DRS_ZENABLE, &depthTest);
    d3d->GetRenderState(D3DRS_FOGENABLE, &fog);

    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d3d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // The destination is kept in full, so a flare adds light to the picture instead of covering
    // it.
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d3d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // The sprites lie at depth 30, where nearer geometry would otherwise cut into them.
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d3d->SetFVF(kFlareFVF);

    collector->flush();

    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
    // Drawing that follows in the same frame need not set these itself.
    d3d->SetRenderState(D3DRS_ZENABLE, depthTest);
    d3d->SetRenderState(D3DRS_FOGENABLE, fog);
}

void JDirectionalLight::render(bool, IRenderContext*)
{
    CLensFlareCollector* collector = currentFlareCollector();
    if (!collector || flareEntries().empty())
        return;
    validateIfChanged();
    JCamera* camera = activeCamera();
    if (!camera)
        return;

    const CMatrix* toCamera = toCameraMatrix();
    // The third row is the light's local z axis in camera space. Without a matrix it is (0, 0, 1),
    // which the next test rejects.
    const CVector3f d = toCamera ? CVector3f(toCamera->_31, toCamera->_32, toCamera->_33) : CVector3f(0, 0, 1);
    if (sunIsBehindViewer(d))
        return;

    // Occlusion: anything pickable between the camera and the sun's point on the far plane.
    if (JGroup* viewport = currentFlareViewport()) {
        const std::optional<CVector3f> farPoint = pointAtDepth(-d, camera->getFarPlane());
        if (!farPoint)
            return;
        const CMatrix& toWorld = viewState().cameraToWorld;
        const CVector3f sun = toWorld.transformCoord(*farPoint);
        const CVector3f eye(toWorld._41, toWorld._42, toWorld._43);
        CSceneQueries& queries = sceneQueries();
        queries.pickMask = 1;
        // A result left from an earlier pick would hide the flare.
        queries.pickResult = nullptr;
        viewport->pick(eye, sun, true);
        if (queries.pickResult)
            return;
    }

    // Without a polytope the empty list leaves the edge alpha at 1.
    const std::vector<CVector4f> noPlanes;
    const JBoundingPolytope* polytope = viewState().cameraSpacePolytope.get();
    const std::vector<CVector4f>& planes = polytope ? polytope->planes() : noPlanes;
    const CVector3f specular = getSpecular();
    for (const CFlareEntry& entry : flareEntries()) {
        // An entry without texture draws nothing.
        if (!entry.texture)
            continue;
        const std::optional<CFlareSprite> sprite = computeFlareSprite(d, entry.angularSize, planes);
        if (!sprite)
            continue;
        CLensFlareBatch* batch = newFlareBatch(entry);
        if (!batch)
            return;
        batch->position = sprite->position;
        batch->halfSize = sprite->halfSize;
        batch->rotation = sprite->rotation;
        const CVector3f* colour = entry.colour ? &entry.colour->getValue() : nullptr;
        batch->colour = flareColour(specular, colour, sprite->alpha);
    }
}

} // namespace Tk3D
