#include "engine/sky/Horizon_win.h"

#include <algorithm>

#include "engine/buffers/BufferLock_win.h"
#include "engine/core/Clock.h"
#include "engine/core/ColourBytes.h"
#include "engine/core/RenderStats.h"
#include "engine/device/Device_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/envmap/EnvMapPass.h"
#include "engine/scene/Camera.h"
#include "engine/scene/DeviceWorldTransform_win.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/ViewState.h"
#include "engine/sky/CloudCap.h"
#include "engine/sky/SkyImages_win.h"
#include "engine/texture/ModelTextureMap_win.h"

namespace Tk3D {

namespace {

constexpr DWORD kSkyFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD kStarFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr uint32_t kMoonRgb = 0xFFE5B2; // red 255, green 229, blue 178
// Blend modes of effect materials: the plain alpha blend (left as the engine sets it) and the
// additive blend (source alpha, one).
constexpr uint32_t kBlendAlpha = 1;
constexpr uint32_t kBlendAdditive = 2;

static_assert(kSkyCloudCapVertex + kCloudCapVertexCount <= kSkyDomeVertexCount, "the cap fits the dome buffer");
static_assert(kSkyBandIndexCount + kCloudCapIndexCount == kSkyIndexCount, "the cap's indices follow the band's");

uint32_t rgbBytes(const CVector3f& c)
{
    return colourBytes(c.x, c.y, c.z, 0.0f) & 0x00FFFFFFu;
}

// A texture map for "mainMap" with linear filtering throughout.
JPtr<JModelTextureMap> linearMap(JTextureValue* texture)
{
    JPtr<JModelTextureMap> map(new JModelTextureMap(texture));
    map->setFilters(D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
    return map;
}

// The projection with every row's third element replaced by its fourth times 1 - 2^-16, so that
// all sky geometry lands just in front of the far plane.
CMatrix farPlaneProjection(const CMatrix& projection)
{
    CMatrix p = projection;
    for (int row = 0; row < 4; ++row)
        p(row, 2) = p(row, 3) * 0.999984741f;
    p(3, 2) += 1e-37f;
    return p;
}

CMatrix cameraProjection()
{
    JCamera* camera = activeCamera();
    return camera ? camera->getProjectionMatrix() : CMatrix();
}

// Draws one primitive per pass of a begun material and counts it.
template <class Draw>
void drawPasses(JMaterial2& material, uint32_t primitives, uint32_t vertices, Draw draw)
{
    RenderStats& stats = renderStats();
    while (material.nextPass()) {
        draw();
        stats.drawCalls += 1;
        stats.primitives += int32_t(primitives);
        stats.vertices += int32_t(vertices);
    }
}

} // namespace

JHorizon::JHorizon(JTextureValue* moonTexture, CStructuredDataText& stars)
    : m_stars(readStarList(stars)), m_moonTexture(moonTexture)
{
}

JHorizon::~JHorizon()
{
    if (m_registered && !isExiting())
        unregisterDeviceNotify(this, DeviceGroupResources);
    m_registered = false;
    leaveSunAngle();
}

CDependentObject& JHorizon::sunAngleDependency()
{
    return m_sunAngle.object()->dependency();
}

void JHorizon::leaveSunAngle()
{
    if (m_subscribed && !isExiting())
        CDependentObject::removeDependant(*m_subscribed, &m_derived);
    m_subscribed = nullptr;
}

void JHorizon::readWeather(CStructuredDataText& text, const std::string& textureFolder)
{
    m_weather.readWeather(text, textureFolder);
}

void JHorizon::setWeather(const std::string& name)
{
    m_weather.setWeather(name, this);
}

// ---- validate and invalidate --------------------------------------------------------------------

void JHorizon::validate()
{
    JPtr<JMappedShader> effect = loadEffectValue("sky.fx", "sky");
    for (int part = 0; part < kPartCount; ++part) {
        JPtr<JMaterial2> material(new JMaterial2(effect.get()));
        material->invalidate();
        material->settings.cullMode = rs::CullNone;
        m_materials[part] = material;
    }
    m_materials[Sun]->settings.blendMode = kBlendAdditive;
    m_materials[Moon]->settings.blendMode = kBlendAlpha;
    m_materials[Stars]->settings.blendMode = kBlendAlpha;

    m_materials[DomeBand]->setTextureMap("mainMap", linearMap(new JSkyDomeImage(this)).get());
    m_materials[ZenithCap]->setTextureMap("mainMap", linearMap(new JSkyDomeImage2(this)).get());
    m_materials[Nadir]->setTextureMap("mainMap", linearMap(new JNadirImage(this)).get());
    m_materials[Sun]->setTextureMap("mainMap", linearMap(new JSunImage(this)).get());
    m_materials[Moon]->setTextureMap("mainMap", linearMap(m_moonTexture.get()).get());
    // The flat cloud layer's material and its external parameters are made here by the clouds.

    JNode::validate();

    leaveSunAngle();
    m_subscribed = &sunAngleDependency();
    CDependentObject::addDependant(*m_subscribed, &m_derived);

    // The particle clouds and the rain are made here by their own code.

    m_registered = true;
    registerDeviceNotify(this, DeviceGroupResources);
}

void JHorizon::onInvalidate()
{
    if (m_registered) {
        m_registered = false;
        unregisterDeviceNotify(this, DeviceGroupResources);
    }
    leaveSunAngle();
    JNode::onInvalidate();
    // A new weather shows at once: the derived state is made again from it.
    m_derived.invalidate();
    for (int part = kPartCount - 1; part >= 0; --part)
        m_materials[part] = nullptr;
}

// ---- device events ------------------------------------------------------------------------------

void JHorizon::onCreateDevice()
{
    IDirect3DDevice9* d = getDevice();
    if (!d)
        return;
    ComPtr<IDirect3DVertexBuffer9> moon, dome;
    ComPtr<IDirect3DIndexBuffer9> indices;
    d->CreateVertexBuffer(kSkyMoonVertexCount * sizeof(CSkyVertex), D3DUSAGE_WRITEONLY, kSkyFvf, D3DPOOL_MANAGED,
                          moon.put(), nullptr);
    d->CreateVertexBuffer(kSkyDomeVertexCount * sizeof(CSkyVertex), 0, kSkyFvf, D3DPOOL_MANAGED, dome.put(), nullptr);
    d->CreateIndexBuffer(kSkyIndexCount * sizeof(uint16_t), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                         indices.put(), nullptr);
    if (!moon || !dome || !indices)
        throwNullComPointer();
    m_moon = moon;
    m_dome = dome;
    m_indices = indices;

    if (CBufferLock lock(m_moon.get()); lock) {
        CSkyVertex* v = lock.as<CSkyVertex>();
        std::fill(v, v + kSkyMoonVertexCount, CSkyVertex{});
        writeMoonTexCoords(v);
    }
    if (CBufferLock lock(m_dome.get()); lock) {
        CSkyVertex* v = lock.as<CSkyVertex>();
        std::fill(v, v + kSkyDomeVertexCount, CSkyVertex{});
        writeSkyDomeVertices(v);
        // The flat cloud layer's cap, shaped by the weather's vertical cloud radius (the tint is
        // written with the derived state).
        writeCloudCapVertices(v + kSkyCloudCapVertex, m_weather.current().metaballRadius[1]);
    }
    if (CIndexBufferLock lock(m_indices.get()); lock) {
        uint16_t* i = lock.as<uint16_t>();
        writeSkyBandIndices(i);
        writeCloudCapIndices(i + kSkyBandIndexCount, uint16_t(kSkyCloudCapVertex));
    }
    // The sun quad and the moon are written by the derived state: make it again for this device.
    m_derived.invalidate();
}

void JHorizon::onDestroyDevice()
{
    m_derived.invalidate();
    m_indices = nullptr;
    m_dome = nullptr;
    m_moon = nullptr;
    m_starBuffer = nullptr;
    m_starBufferCount = 0;
    m_visible.clear();
}

void JHorizon::onLostDevice()
{
    m_derived.invalidate();
    m_starBuffer = nullptr;
    m_starBufferCount = 0;
}

// ---- derived state ------------------------------------------------------------------------------

void JHorizon::updateSkyState()
{
    if (m_derived.isValid())
        return;
    validateIfChanged();
    m_state = deriveSkyState(m_weather.current(), m_sunAngle.get());
    // The flat and particle cloud materials take the clouds colour here.
    writeSunAndClouds();
    selectVisibleStars(m_stars, m_weather.current(), m_state, m_moonAngle, m_visible);
    writeStars();
    writeMoon();
    m_derived.setValid(true);
}

CSunLighting JHorizon::currentSunLighting()
{
    updateSkyState();
    return {m_state.sunDirection, m_state.sunLight, m_state.ambientLight};
}

void JHorizon::writeSunAndClouds()
{
    const uint32_t count = kSkyDomeVertexCount - kSkySunQuadVertex;
    CBufferLock lock(m_dome.get(), kSkySunQuadVertex * sizeof(CSkyVertex), count * sizeof(CSkyVertex));
    CSkyVertex* v = lock.as<CSkyVertex>();
    if (!v)
        return;
    placeSunQuad(m_state.sunAngle, m_state.sunDiskSize, v);
    tintSkyVertices(v + (kSkyCloudCapVertex - kSkySunQuadVertex), kSkyDomeVertexCount - kSkyCloudCapVertex,
                    rgbBytes(m_state.clouds));
}

void JHorizon::writeStars()
{
    IDirect3DDevice9* d = getDevice();
    if (m_visible.empty() || !d)
        return; // the buffer stays as it was; with no visible star it is not drawn
    // A star file larger than one draw can take shows the stars that fit.
    const DWORD drawable = getDeviceCaps().MaxPrimitiveCount;
    const std::size_t limit = std::min<std::size_t>(drawable ? drawable : 0xFFFFF, 0x0FFFFFFF / sizeof(CStarVertex));
    if (m_visible.size() > limit)
        m_visible.resize(limit);
    const uint32_t count = uint32_t(m_visible.size());
    m_starBuffer = nullptr;
    m_starBufferCount = 0;
    ComPtr<IDirect3DVertexBuffer9> buffer;
    d->CreateVertexBuffer(count * sizeof(CStarVertex), D3DUSAGE_WRITEONLY, kStarFvf, D3DPOOL_MANAGED, buffer.put(),
                          nullptr);
    if (!buffer)
        throwNullComPointer();
    m_starBuffer = buffer;
    m_starBufferCount = count;
    CBufferLock lock(m_starBuffer.get());
    CStarVertex* v = lock.as<CStarVertex>();
    if (!v)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const CVector3f p = starDirection(m_visible[i]);
        v[i] = {p.x, p.y, p.z, 0u};
    }
}

void JHorizon::writeMoon()
{
    CBufferLock lock(m_moon.get());
    CSkyVertex* v = lock.as<CSkyVertex>();
    if (!v)
        return;
    const uint32_t colour = (uint32_t(moonAlphaByte(m_state.nightFade)) << 24) | kMoonRgb;
    placeMoonQuad(m_moonAngle, colour, v);
}

void JHorizon::animate()
{
    validateIfChanged();
    if (!m_starBuffer)
        return;
    const float seconds = float(frameClock().time) * 0.001f;
    CBufferLock lock(m_starBuffer.get());
    CStarVertex* v = lock.as<CStarVertex>();
    if (!v)
        return;
    const std::size_t count = std::min<std::size_t>(m_visible.size(), m_starBufferCount);
    for (std::size_t i = 0; i < count; ++i)
        v[i].diffuse = (uint32_t(starTwinkleAlpha(m_visible[i], seconds)) << 24) | 0x00FFFFFFu;
}

// ---- drawing ------------------------------------------------------------------------------------

void JHorizon::pick(const CVector3f&, const CVector3f&, bool)
{
    (void)getMask(2);
}

void JHorizon::render(bool, IRenderContext* context)
{
    if (!context) {
        drawBackground();
        return;
    }
    CLightScope scope(this);
    context->add(CVector3f(0.0f, 0.0f, kCloudBatchDepth), this);
    // The rain batch joins here, at the camera (0, 0, 0), while it rains.
}

void JHorizon::draw()
{
    // The cloud layer and the particle clouds draw here.
}

void JHorizon::drawBackground()
{
    beginScene();
    updateSkyState();
    IDirect3DDevice9* d = getDevice();
    if (!d)
        return;
    const CMatrix domeTurn = skyDomeTurn(m_state.sunAngle);

    if (getDeviceCaps().RasterCaps & D3DPRASTERCAPS_DEPTHBIAS)
        d->SetRenderState(D3DRS_DEPTHBIAS, 0);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

    JNode* frame = getFrameNode();
    CMatrix view;
    if (const CMatrix* toCamera = getToCameraMatrix(frame)) {
        view = *toCamera;
        view._41 = view._42 = view._43 = 0.0f;
    }
    const CMatrix projection = cameraProjection();
    const CMatrix pushed = farPlaneProjection(projection);
    d->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&view));
    d->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&pushed));
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);

    drawParts(domeTurn);

    const CMatrix identity;
    d->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&projection));
    d->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&identity));

    const CVector3f fog = skyFogColour(m_state, getFromCameraMatrix(frame), domeTurn, environmentMapPass());
    d->SetRenderState(D3DRS_FOGCOLOR, rgbBytes(fog));
    d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
    setFogDensity(m_weather.current().fogDensity);
    d->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
    d->SetRenderState(D3DRS_FOGENABLE, TRUE);
}

void JHorizon::drawParts(const CMatrix& domeTurn)
{
    IDirect3DDevice9* d = getDevice();
    if (m_dome) {
        d->SetStreamSource(0, m_dome.get(), 0, sizeof(CSkyVertex));
        d->SetFVF(kSkyFvf);
        {
            CEffectDraw scope(*m_materials[ZenithCap], this, 0);
            setWorldMatrix(&domeTurn);
            drawPasses(*m_materials[ZenithCap], kSkyFanTriangles, kSkyFanTriangles + 2,
                       [&] { d->DrawPrimitive(D3DPT_TRIANGLEFAN, kSkyZenithVertex, kSkyFanTriangles); });
        }
        {
            CEffectDraw scope(*m_materials[Nadir], this, 0);
            setWorldMatrix(&domeTurn);
            drawPasses(*m_materials[Nadir], kSkyFanTriangles, kSkyFanTriangles + 2,
                       [&] { d->DrawPrimitive(D3DPT_TRIANGLEFAN, kSkyNadirVertex, kSkyFanTriangles); });
        }
        if (m_indices) {
            CEffectDraw scope(*m_materials[DomeBand], this, 0);
            d->SetIndices(m_indices.get());
            setWorldMatrix(&domeTurn);
            drawPasses(*m_materials[DomeBand], kSkyBandTriangles, kSkyBandVertexCount, [&] {
                d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, kSkyBandVertexCount, 0, kSkyBandTriangles);
            });
        }
    }
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    if (m_dome) {
        CEffectDraw scope(*m_materials[Sun], this, 0);
        setWorldMatrix(nullptr);
        drawPasses(*m_materials[Sun], 2, 4, [&] { d->DrawPrimitive(D3DPT_TRIANGLEFAN, kSkySunQuadVertex, 2); });
    }
    if (m_moon) {
        d->SetStreamSource(0, m_moon.get(), 0, sizeof(CSkyVertex));
        CEffectDraw scope(*m_materials[Moon], this, 0);
        setWorldMatrix(nullptr);
        drawPasses(*m_materials[Moon], 2, 4, [&] { d->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2); });
    }
    const uint32_t stars = uint32_t(std::min<std::size_t>(m_visible.size(), m_starBufferCount));
    if (stars > 0 && m_starBuffer) {
        d->SetStreamSource(0, m_starBuffer.get(), 0, sizeof(CStarVertex));
        d->SetFVF(kStarFvf);
        CEffectDraw scope(*m_materials[Stars], this, 0);
        setWorldMatrix(nullptr);
        drawPasses(*m_materials[Stars], stars, stars, [&] { d->DrawPrimitive(D3DPT_POINTLIST, 0, stars); });
    }
}

} // namespace Tk3D
