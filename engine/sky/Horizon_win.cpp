#include "engine/sky/Horizon_win.h"

#include <algorithm>

#include "engine/buffers/BufferLock_win.h"
#include "engine/buffers/DynamicBuffers_win.h"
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
#include "engine/sky/RainDrops.h"
#include "engine/sky/SkyImages_win.h"
#include "engine/texture/ModelTextureMap_win.h"

namespace Tk3D {

namespace {

constexpr DWORD kSkyFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD kStarFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr DWORD kRainFvf = D3DFVF_XYZ | D3DFVF_TEX1;
// The cap's draw: the vertices it spans (the apex up to the dome buffer's end) from its apex.
constexpr uint32_t kCloudCapSpan = kSkyDomeVertexCount - kSkyCloudCapVertex;
constexpr uint32_t kMoonRgb = 0xFFE5B2; // red 255, green 229, blue 178
// Blend modes of effect materials: the plain alpha blend (left as the engine sets it) and the
// additive blend (source alpha, one).
constexpr uint32_t kBlendAlpha = 1;
constexpr uint32_t kBlendAdditive = 2;

static_assert(kSkyCloudCapVertex + kCloudCapVertexCount <= kSkyDomeVertexCount, "the cap fits the dome buffer");
static_assert(kSkyBandIndexCount + kCloudCapIndexCount == kSkyIndexCount, "the cap's indices follow the band's");
static_assert(4 * kRainDropCount * sizeof(CRainVertex) <= kDynamicVertexBufferBytes, "the rain fits one block");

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

// The texture of a weather texture (a texture value), or null.
IDirect3DBaseTexture9* weatherTextureInterface(const CWeatherTexture& texture)
{
    auto* value = dynamic_cast<JTextureValue*>(texture.get());
    if (!value)
        return nullptr;
    value->validateIfChanged();
    return value->getInterface();
}

JPtr<JMaterial2> cloudMaterial(const char* effectName)
{
    JPtr<JMaterial2> material(new JMaterial2(loadEffectValue(effectName, "sky").get()));
    material->invalidate();
    material->settings.cullMode = rs::CullNone;
    material->settings.blendMode = kBlendAlpha;
    material->setMaterialValue(nullptr);
    material->setVector4("ambientAndDiffuse", CVector4f(0, 0, 0, 0));
    return material;
}

void writeEffectMatrix(JMaterial2& material, const JMaterial2::JExternalSemantic* parameter, const CMatrix& m)
{
    ID3DXEffect* fx = material.getEffect() ? material.getEffect()->getInterface() : nullptr;
    if (fx && parameter && parameter->handle())
        fx->SetMatrix(parameter->handle(), reinterpret_cast<const D3DXMATRIX*>(&m));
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
    validateClouds();

    JNode::validate();

    leaveSunAngle();
    m_subscribed = &sunAngleDependency();
    CDependentObject::addDependant(*m_subscribed, &m_derived);

    validateRain();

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
    m_drops.clear();
    m_rain = nullptr;
    m_particles.clear();
    m_particleClouds = nullptr;
    m_cloudTextureXForm = nullptr;
    m_cloudToCamera = nullptr;
    m_cloudFade = nullptr;
    m_flatClouds = nullptr;
    for (int part = kPartCount - 1; part >= 0; --part)
        m_materials[part] = nullptr;
}

void JHorizon::validateClouds()
{
    const CWeather& w = m_weather.current();
    if (w.flatTexture) {
        m_flatClouds = cloudMaterial("cldFlat.fx");
        // The draw gives the texture of each layer.
        m_flatClouds->setTextureInterface("mainTex", nullptr);
        // Written by the draw itself; they win over the material's own transforms.
        m_cloudFade = m_flatClouds->getExternalSemantic("verticalFadeFactor");
        m_cloudToCamera = m_flatClouds->getExternalSemantic("xformToCamera");
        m_cloudTextureXForm = m_flatClouds->getExternalSemantic("textureXForm0");
    }
    if (weatherHasCloudParticles(w)) {
        m_particleClouds = cloudMaterial("cldPart.fx");
        m_cloudLayout = cloudFieldLayout(w);
        m_particles = buildCloudField(w);
        JPtr<JModelTextureMap> map(new JModelTextureMap(dynamic_cast<JTextureValue*>(w.metaballTexture.get())));
        map->setFilters(D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT);
        m_particleClouds->setTextureMap("mainMap", map.get());
    }
}

void JHorizon::validateRain()
{
    const CWeather& w = m_weather.current();
    if (!weatherHasRain(w))
        return;
    m_drops = makeRainDrops(kRainDropCount);
    m_rain = new JMaterial2(loadEffectValue("raindrop.fx", "sky").get());
    m_rain->invalidate();
    m_rain->setTexture("tex", dynamic_cast<JTextureValue*>(w.rainTexture.get()));
    m_rain->setVector4("color", w.rainColor);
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
    // The flat layers' texture is given to the material by each draw: the material must not keep
    // it past the device.
    if (m_flatClouds)
        m_flatClouds->setTextureInterface("mainTex", nullptr);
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
    writeSunAndClouds();
    const CVector4f clouds(m_state.clouds.x, m_state.clouds.y, m_state.clouds.z, 1.0f);
    if (m_flatClouds)
        m_flatClouds->setVector4("ambientAndDiffuse", clouds);
    if (m_particleClouds)
        m_particleClouds->setVector4("ambientAndDiffuse", clouds);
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
    validateIfChanged();
    CLightScope scope(this);
    context->add(CVector3f(0.0f, 0.0f, kCloudBatchDepth), this);
    if (m_rain)
        context->add(CVector3f(0.0f, 0.0f, 0.0f), &m_rainBatch);
}

bool JHorizon::cameraInSky(CVector3f& camera, CMatrix* fromCamera, CMatrix* toCamera)
{
    JNode* frame = getFrameNode();
    const CMatrix* from = getFromCameraMatrix(frame);
    if (!from) {
        camera = CVector3f(0, 0, 0);
        *toCamera = CMatrix();
        return false;
    }
    camera = CVector3f(from->_41, from->_42, from->_43);
    if (fromCamera)
        *fromCamera = *from;
    const CMatrix* to = getToCameraMatrix(frame);
    *toCamera = to ? *to : CMatrix();
    return true;
}

void JHorizon::drawClouds()
{
    m_cloudStats.layers = 0;
    m_cloudStats.particleQuads = 0;
    updateSkyState();
    IDirect3DDevice9* d = getDevice();
    if (!d || !m_dome || !m_indices)
        return;
    CVector3f camera;
    CMatrix toCamera;
    const bool hasCamera = cameraInSky(camera, nullptr, &toCamera);
    const CWeather& w = m_weather.current();
    const float r1 = w.metaballRadius[1];

    d->SetStreamSource(0, m_dome.get(), 0, sizeof(CSkyVertex));
    d->SetIndices(m_indices.get());
    d->SetFVF(kSkyFvf);

    if (m_flatClouds) {
        const CMatrix texture = cloudTextureMatrix(hasCamera ? camera : CVector3f(),
                                                   hasCamera ? getCloudDrift() : CVector3f(), w.flatScale);
        d->SetTransform(D3DTS_TEXTURE0, reinterpret_cast<const D3DMATRIX*>(&texture));
        if (m_cloudTextureXForm) {
            m_flatClouds->bindParameters();
            writeEffectMatrix(*m_flatClouds, m_cloudTextureXForm.get(), texture);
        }
        const CCloudLayers layers = cloudLayers(camera.y, r1);
        IDirect3DBaseTexture9* below = weatherTextureInterface(w.flatTexture);
        if (layers.upper > 0.0f) {
            drawCloudLayer(below, layers.upper, cloudCapFrame(camera, r1, true) * toCamera);
            m_cloudStats.layers |= 1u;
        }
        if (layers.lower > 0.0f) {
            IDirect3DBaseTexture9* above = w.flatTextureAbove ? weatherTextureInterface(w.flatTextureAbove) : below;
            if (w.flatTextureAbove)
                d->SetTexture(0, above);
            drawCloudLayer(above, layers.lower, cloudCapFrame(camera, r1, false) * toCamera);
            m_cloudStats.layers |= 2u;
        }
    }

    const float fade = cloudAltitudeFade(camera.y, r1);
    if (m_particleClouds && fade > 0.0f && !m_particles.empty())
        drawCloudParticles(camera, fade);
}

void JHorizon::drawCloudLayer(IDirect3DBaseTexture9* texture, float fade, const CMatrix& toCamera)
{
    IDirect3DDevice9* d = getDevice();
    JMaterial2& material = *m_flatClouds;
    material.setTextureInterface("mainTex", texture);
    material.bindParameters();
    ID3DXEffect* fx = material.getEffect() ? material.getEffect()->getInterface() : nullptr;
    if (fx && m_cloudFade && m_cloudFade->handle())
        fx->SetFloat(m_cloudFade->handle(), fade);
    writeEffectMatrix(material, m_cloudToCamera.get(), toCamera);
    CEffectDraw scope(material, this, 0);
    drawPasses(material, kCloudCapTriangles, kCloudCapSpan, [&] {
        d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, kSkyCloudCapVertex, kCloudCapSpan, kSkyBandIndexCount,
                                kCloudCapTriangles);
    });
}

void JHorizon::drawCloudParticles(const CVector3f& camera, float fade)
{
    IDirect3DDevice9* d = getDevice();
    placeCloudField(m_particles.data(), m_particles.size(), m_cloudLayout, camera);
    JCamera* active = activeCamera();
    const float farLimit = cloudFarLimit(m_cloudLayout, active ? active->getFarPlane() : JCamera::kDefaultFarPlane);
    // A field larger than the shared buffer holds keeps its nearest particles (the farthest are
    // the faintest, and they come first).
    constexpr std::size_t kMostQuads = kDynamicVertexBufferBytes / (4 * sizeof(CSkyVertex));
    const std::size_t count = std::min(m_particles.size(), kMostQuads);
    const CCloudParticle* nearest = m_particles.data() + (m_particles.size() - count);

    ++m_cloudStats.particleLocks;
    auto* v = static_cast<CSkyVertex*>(lockDynamicVB(uint32_t(4 * count), sizeof(CSkyVertex)));
    if (!v)
        return;
    const std::size_t quads = writeCloudQuads(nearest, count, m_cloudLayout, farLimit, fade, rgbBytes(m_state.clouds),
                                              v);
    const int32_t base = unlockDynamicVB();
    if (quads == 0 || base < 0)
        return;
    m_cloudStats.particleQuads = quads;
    const uint32_t q = uint32_t(quads);
    d->SetFVF(kSkyFvf);
    setDynamicVB(0, sizeof(CSkyVertex));
    setQuadIndices(q);
    JMaterial2& material = *m_particleClouds;
    CEffectDraw scope(material, this, 0);
    drawPasses(material, 2 * q, 4 * q, [&] { d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, base, 0, 4 * q, 0, 2 * q); });
}

void JHorizon::drawRain()
{
    IDirect3DDevice9* d = getDevice();
    if (!d || !m_rain || m_drops.empty())
        return;
    const CWeather& w = m_weather.current();
    CVector3f camera;
    CMatrix fromCamera, toCamera;
    CVector3f velocity = getVelocity();
    if (cameraInSky(camera, &fromCamera, &toCamera))
        velocity = fromCamera.transformNormal(velocity);
    const float seconds = float(frameClock().time) * 0.001f;
    const CRainFrame frame = rainFrame(w, m_drops.size(), camera, velocity, seconds);
    m_rain->setVector4("color", CVector4f(w.rainColor.x, w.rainColor.y, w.rainColor.z, frame.alpha));

    const uint32_t n = uint32_t(m_drops.size());
    auto* v = static_cast<CRainVertex*>(lockDynamicVB(4 * n, sizeof(CRainVertex)));
    if (!v)
        return;
    writeRainQuads(m_drops.data(), n, frame, w.rainDropSize, v);
    const int32_t base = unlockDynamicVB();
    if (base < 0)
        return;
    d->SetFVF(kRainFvf);
    setDynamicVB(0, sizeof(CRainVertex));
    setQuadIndices(n);
    CEffectDraw scope(*m_rain, this, 0);
    drawPasses(*m_rain, 2 * n, 4 * n, [&] { d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, base, 0, 4 * n, 0, 2 * n); });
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
