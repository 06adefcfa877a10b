// The terrain's device textures: the procedural ground map, the water bump map chosen by what the
// device can do, the Fresnel lookup, the reflection textures, and the surface materials' bindings.
#include <d3d9.h>
#include <d3dx9.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "engine/animation/Alpha.h"
#include "engine/animation/Interpolator.h"
#include "engine/animation/MatrixValues.h"
#include "engine/app/AppSettings.h"
#include "engine/device/Device_win.h"
#include "engine/envmap/FresnelReflectionTex_win.h"
#include "engine/modelgroup/ModelGroup_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/terrain/Terra_win.h"
#include "engine/terrain/TerrainDebug.h"
#include "engine/terrain/WaterTables.h"
#include "engine/text/StructuredDataText.h"
#include "engine/texture/ImageHeader.h"
#include "engine/texture/ImageSequence_win.h"

namespace Tk3D {

using namespace Terrain;

namespace {

constexpr float kTexturePi = std::numbers::pi_v<float>;

// Failures go to the debug output and are not thrown, so callers carry on without the texture. A
// message longer than the 160-byte buffer is cut short by snprintf.
void reportTextureFailure(const char* what, HRESULT hr)
{
    char line[160];
    std::snprintf(line, sizeof line, "Terrain textures: %s failed (0x%08lX)\n", what, static_cast<unsigned long>(hr));
    writeDebug(line);
}

// The value wraps the bare interface and the map wraps the value. onCreateDevice passes the
// pointer of a local ComPtr, so the map relies on the value holding a reference of its own once
// that ComPtr is gone.
JPtr<JModelTextureMap> mapOfTexture(IDirect3DBaseTexture9* texture)
{
    return makeJ<JModelTextureMap>(makeJ<JValue<IDirect3DBaseTexture9>>(texture).get());
}

// Writes `rows` rows of `rowBytes` bytes into level 0 of a texture.
bool fillLevel0(IDirect3DTexture9* texture, const void* data, size_t rowBytes, UINT rows, const char* what)
{
    D3DLOCKED_RECT locked;
    const HRESULT hr = texture->LockRect(0, &locked, nullptr, 0);
    if (FAILED(hr)) {
        reportTextureFailure(what, hr);
        return false;
    }
    // The locked pitch may exceed rowBytes, so the target advances by Pitch while the source,
    // packed without gaps, advances by rowBytes.
    for (UINT r = 0; r < rows; ++r)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(r) * size_t(locked.Pitch),
                    static_cast<const uint8_t*>(data) + r * rowBytes, rowBytes);
    texture->UnlockRect(0);
    return true;
}

// Builds the lower levels from level 0, which must therefore be filled first. A texture with one
// level has nothing to build, and a failure is reported but level 0 stays as written.
void filterMips(IDirect3DTexture9* texture, DWORD filter, const char* what)
{
    if (texture->GetLevelCount() <= 1)
        return;
    const HRESULT hr = D3DXFilterTexture(texture, nullptr, 0, filter);
    if (FAILED(hr))
        reportTextureFailure(what, hr);
}

// One bump frame of the sequence: the luminance image turned into V8U8 slopes (neighbours
// wrapping). Null when the frame cannot be read or made.
JPtr<JTextureValue> makeBumpFrame(IDirect3DDevice9* d, const std::string& name)
{
    if (!resourceExists(name)) {
        writeDebug(("Terrain textures: no water frame \"" + name + "\"\n").c_str());
        return nullptr;
    }
    JPtr<JMappedMemory> file = openResource(name);
    const uint8_t* bytes = static_cast<const JMappedMemory&>(*file).getData();
    D3DXIMAGE_INFO info;
    HRESULT hr = D3DXGetImageInfoFromFileInMemory(bytes, file->getSize(), &info);
    if (FAILED(hr)) {
        reportTextureFailure("D3DXGetImageInfoFromFileInMemory", hr);
        return nullptr;
    }
    UINT w = info.Width, h = info.Height, levels = 0;
    D3DFORMAT format = D3DFMT_V8U8;
    // D3DX may adjust the size or format to suit the device. Any adjustment rejects the frame,
    // because the slopes are computed texel for texel from the image; E_FAIL is reported when the
    // call itself succeeded.
    hr = D3DXCheckTextureRequirements(d, &w, &h, &levels, 0, &format, D3DPOOL_MANAGED);
    if (FAILED(hr) || format != D3DFMT_V8U8 || w != info.Width || h != info.Height) {
        reportTextureFailure("D3DXCheckTextureRequirements", FAILED(hr) ? hr : E_FAIL);
        return nullptr;
    }
    ComPtr<IDirect3DTexture9> texture;
    ComPtr<IDirect3DSurface9> scratch;
    // A scratch-pool surface is not bound by the device's format limits, so D3DX can convert the
    // image to 8-bit luminance there for the CPU to read. The chain stops at the first failure
    // with hr holding its code.
    if (FAILED(hr = d->CreateTexture(w, h, 0, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, texture.put(), nullptr)) ||
        FAILED(hr = d->CreateOffscreenPlainSurface(w, h, D3DFMT_L8, D3DPOOL_SCRATCH, scratch.put(), nullptr)) ||
        FAILED(hr = D3DXLoadSurfaceFromFileInMemory(scratch.get(), nullptr, nullptr, bytes, file->getSize(), nullptr,
                                                    D3DX_FILTER_NONE, 0, nullptr))) {
        reportTextureFailure("bump frame", hr);
        return nullptr;
    }
    D3DLOCKED_RECT lum;
    if (FAILED(hr = scratch->LockRect(&lum, nullptr, D3DLOCK_READONLY))) {
        reportTextureFailure("LockRect", hr);
        return nullptr;
    }
    std::vector<int8_t> slopes(size_t(w) * h * 2);
    // Coordinates wrap by modulus: x = w reads column 0, so the slopes stay continuous where the
    // tile repeats.
    const auto at = [&](UINT x, UINT y) {
        return int(static_cast<const uint8_t*>(lum.pBits)[size_t(y % h) * size_t(lum.Pitch) + x % w]);
    };
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            // Adding w - 1 steps one column left without taking the unsigned x below zero. Halving
            // the difference of two bytes keeps it within -127 to 127, which fits int8_t: a right
            // neighbour of 200 and a left one of 100 give 50.
            slopes[(size_t(y) * w + x) * 2] = int8_t((at(x + 1, y) - at(x + w - 1, y)) / 2);
            // The vertical slope is the row above minus the row below. V8U8 keeps U in its low
            // byte, so U is stored first and V second.
            slopes[(size_t(y) * w + x) * 2 + 1] = int8_t((at(x, y + h - 1) - at(x, y + 1)) / 2);
        }
    scratch->UnlockRect();
    if (!fillLevel0(texture.get(), slopes.data(), size_t(w) * 2, h, "bump frame LockRect"))
        return nullptr;
    filterMips(texture.get(), D3DX_FILTER_BOX, "bump frame D3DXFilterTexture");
    return JPtr<JTextureValue>(makeJ<JValue<IDirect3DBaseTexture9>>(texture.get()).get());
}

} // namespace

// Both members are cleared first, so a terrain without a reflection source ends up with neither
// and bindSurfaceTextures skips them. The two textures differ in their first argument: one is
// bound directly as a texture, the other sits inside the map that generates its own coordinates.
void JTerra::makeReflection()
{
    m_reflectionTexture = nullptr;
    m_reflectionMap = nullptr;
    if (!m_reflectionSource)
        return;
    auto texture = makeJ<JFresnelReflectionTex>(1, 128, m_reflectionSource.get());
    auto shown = makeJ<JFresnelReflectionTex>(0, 128, m_reflectionSource.get());
    texture->setLight(m_sun.get());
    shown->setLight(m_sun.get());
    m_reflectionTexture = texture;
    // A paraboloid map of the upper hemisphere: the camera-space reflection vector turned into the
    // terrain's space (rotation only), then (x, y, z) -> (0.5 x / (y + 1) + 0.5, 0.5 - 0.5 z / (y + 1)).
    m_reflectionMap = makeJ<JModelTextureMap>(shown.get());
    m_reflectionMap->setCoordSource((2u << 24) | D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    // The sampler divides by the fourth component, which is where the matrix below leaves y + 1.
    m_reflectionMap->setCoordTransformFlags(D3DTTFF_COUNT4 | D3DTTFF_PROJECTED);
    // Horizontal directions land on a circle that touches the texture's edges, so clamping keeps
    // filtering from pulling in texels from the opposite side.
    m_reflectionMap->setWrapU(D3DTADDRESS_CLAMP);
    m_reflectionMap->setWrapV(D3DTADDRESS_CLAMP);
    // With row vectors these two entries copy z into w. The quarter turn has by then made z the
    // old y, and the translation has added 1. Straight up, (0, 1, 0), gives w = 2 and lands at
    // (0.5, 0.5); the horizontal (1, 0, 0) gives w = 1 and lands at (1, 0.5).
    CMatrix zIntoW;
    zIntoW.m[2][3] = 1;
    zIntoW.m[3][3] = 0;
    m_reflectionMap->setCoordTransform(CMatrix::rotationX(kTexturePi / 2) * CMatrix::translation(0, 0, 1) * zIntoW *
                                       CMatrix::scaling(0.5f, 0.5f, 1) * CMatrix::translation(0.5f, 0.5f, 0));
}

// Creates what depends on the device and then binds it to the layers' materials. A texture that
// cannot be created is reported and left null, and the binding step passes over it, so one failure
// does not stop the rest.
void JTerra::onCreateDevice()
{
    IDirect3DDevice9* d = getDevice();
    if (!d)
        return;

    // The ground map: the fractal in alpha, a full mip chain.
    const std::vector<uint32_t> texels = makeGroundTexels(makeGroundFractal(waterTables()));
    ComPtr<IDirect3DTexture9> noise;
    HRESULT hr = d->CreateTexture(kGroundSize, kGroundSize, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, noise.put(),
                                  nullptr);
    if (FAILED(hr))
        reportTextureFailure("CreateTexture (noise map)", hr);
    else if (fillLevel0(noise.get(), texels.data(), kGroundSize * 4, kGroundSize, "LockRect (noise map)")) {
        filterMips(noise.get(), D3DX_DEFAULT, "D3DXFilterTexture (noise map)");
        m_noiseMap = mapOfTexture(noise.get());
    }

    // Must come before bindSurfaceTextures, which reads the map and its coordinate transform.
    makeWaterBumpMap();

    // The Fresnel lookup: 256 x 1 alpha texels over the cosine of the view angle.
    const std::array<uint8_t, 256> fresnel = makeFresnelTexels();
    hr = d->CreateTexture(256, 1, 0, 0, D3DFMT_A8, D3DPOOL_MANAGED, m_fresnelTexture.put(), nullptr);
    if (FAILED(hr)) {
        reportTextureFailure("CreateTexture (Fresnel)", hr);
        m_fresnelTexture = nullptr;
    } else if (fillLevel0(m_fresnelTexture.get(), fresnel.data(), fresnel.size(), 1, "LockRect (Fresnel)")) {
        filterMips(m_fresnelTexture.get(), D3DX_DEFAULT, "D3DXFilterTexture (Fresnel)");
    }

    // The objects' boxes.
    m_objectsBox = CBoundingBoxf();
    for (CSurfaceLayer& layer : m_layers) {
        layer.objectsBox = CBoundingBoxf();
        for (const JPtr<JNode>& object : layer.objects)
            if (auto* group = dynamic_cast<JModelGroup*>(object.get())) {
                // Bounds are computed from a validated group, so pending changes are applied
                // first. Objects that are not model groups add nothing to the box.
                group->validateIfChanged();
                CBoundingBoxf box;
                group->computeBounds(box);
                if (box.isNonEmpty())
                    layer.objectsBox.merge(box);
            }
        if (layer.objectsBox.isNonEmpty())
            m_objectsBox.merge(layer.objectsBox);
    }
    bindSurfaceTextures();
}

// Tries three sources in order: a filtered volume texture, a sequence of bump frames, then a
// simulated wave texture. The last two need bump environment mapping and more than two
// simultaneous textures; without them no map is made here.
void JTerra::makeWaterBumpMap()
{
    IDirect3DDevice9* d = getDevice();
    const D3DCAPS9& caps = getDeviceCaps();
    const DWORD volumeFilters = D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFLINEAR;
    const bool bumpMapping = (caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP) && caps.MaxSimultaneousTextures > 2;

    // All three linear filter bits must be present, including the one between mip levels, because
    // the map asks for linear filtering in each role.
    if ((caps.VolumeTextureFilterCaps & volumeFilters) == volumeFilters && resourceExists("waterNMap.dds", "Terra")) {
        // A volume of normal maps swept through 16 times per 512-second cycle.
        JPtr<JClass> volume = loadTextureValue("waterNMap.dds", "Terra");
        m_waterBumpMap = makeJ<JModelTextureMap>(dynamic_cast<JTextureValue*>(volume.get()));
        m_waterBumpMap->setCoordSource(1);
        m_waterBumpMap->setCoordTransformFlags(D3DTTFF_COUNT3);
        m_waterBumpMap->setFilters(D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
        auto transform = makeJ<JPRSTransform>();
        // The ground's x and z are divided by 256, so one texture width spans 256 units, and
        // height is scaled away. The quarter turn moves z into the second coordinate, leaving the
        // third to the animated position.
        transform->setScale({1.0f / 256, 0, 1.0f / 256});
        transform->setRotation(CQuaternionf::rotationAxis({1, 0, 0}, kTexturePi / 2));
        // 512000 ms over 16 depths is one pass through the volume every 32 seconds. Ending on a
        // whole number of passes makes the restart land on the slice where the cycle began.
        auto alpha = makeJ<JAlpha>(-1, 512000, 0);
        transform->setPositionValue(
            makeJ<JInterpolator<CVector3f>>(alpha.get(), CVector3f(0, 0, 0), CVector3f(0, 0, 16)).get());
        m_waterBumpMap->setCoordTransformValue(transform.get());
        return;
    }
    if (!bumpMapping)
        return;
    if (m_waterSequence) {
        const CWaterSequence& sequence = *m_waterSequence;
        const int n = sequence.frameCount();
        std::vector<JPtr<JTextureValue>> frames;
        // Each frame is loaded once. A missing frame returns before m_waterBumpMap is assigned,
        // and the wave texture is not tried in its place.
        for (int k = 0; k < n; ++k) {
            JPtr<JTextureValue> frame = makeBumpFrame(d, sequence.frameName(k));
            if (!frame)
                return; // the sequence is abandoned
            frames.push_back(frame);
        }
        // The sequence has two entries per frame, and entries may share a texture: 3 frames make 6
        // entries. These are bare pointers, kept valid by the frames vector while the sequence is
        // built.
        std::vector<JTextureValue*> entries;
        for (int e = 0; e < 2 * n; ++e)
            entries.push_back(frames[size_t(sequence.frameOfEntry(e))].get());
        auto alpha = makeJ<JAlpha>(-1, int32_t(sequence.cycleMs()), 0);
        auto images = makeJ<JImageSequence>(alpha.get(), entries.data(), entries.size());
        m_waterBumpMap = makeJ<JModelTextureMap>(images.get());
        m_waterBumpMap->setCoordTransform(CMatrix::scaling(40, 40, 40));
        return;
    }
    // The live wave field.
    const DWORD usage = textureSettings().autoGenMipMaps ? D3DUSAGE_AUTOGENMIPMAP : 0;
    HRESULT hr = d->CreateTexture(kWaveSize, kWaveSize, 0, usage, D3DFMT_V8U8, D3DPOOL_MANAGED, m_waveTexture.put(),
                                  nullptr);
    if (FAILED(hr)) {
        reportTextureFailure("CreateTexture (wave texture)", hr);
        m_waveTexture = nullptr;
        return;
    }
    m_waterBumpMap = mapOfTexture(m_waveTexture.get());
    m_waterBumpMap->setCoordTransformFlags(D3DTTFF_COUNT2);
    m_waterBumpMap->setCoordTransform(CMatrix::scaling(40, 40, 40));
    // Runs one step at once, so the texture has contents before the first update.
    stepWater();
}

// Does nothing unless makeWaterBumpMap chose the simulated waves, as no other path creates
// m_waveTexture. The water advances one step per call, not by elapsed time.
void JTerra::stepWater()
{
    if (!m_waveTexture)
        return;
    CWaterTables& tables = waterTables();
    tables.stepWave();
    // Same format and size: the bytes go to level 0 as they are.
    if (!fillLevel0(m_waveTexture.get(), tables.waveBytes().data(), kWaveSize * 2, kWaveSize,
                    "LockRect (wave texture)"))
        return;
    // With automatic mipmaps the runtime refreshes the lower levels itself; otherwise they must be
    // rebuilt after each step or distant water would show old waves.
    if (!(m_waveTexture->GetLevelCount() <= 1 || textureSettings().autoGenMipMaps))
        filterMips(m_waveTexture.get(), D3DX_FILTER_BOX, "D3DXFilterTexture (wave texture)");
}

void JTerra::bindSurfaceTextures()
{
    for (CSurfaceLayer& layer : m_layers) {
        JMaterial2* material = layer.material.get();
        if (!material)
            continue;
        if (m_noiseMap)
            material->setTextureMap("noiseMap", m_noiseMap.get());
        if (m_reflectionMap)
            material->setTextureMap("reflectionMap", m_reflectionMap.get());
        if (m_waterBumpMap) {
            material->setTextureMap("bumpMap", m_waterBumpMap.get());
            // The transform is bound as a value object and not as a fixed matrix, so the volume
            // map's animated position can reach the shader.
            if (JAbstractValue<CMatrix>* xform = m_waterBumpMap->getCoordTransformValue())
                material->setMatrixValue("bumpMapXForm", xform);
        }
        if (m_reflectionTexture)
            material->setTexture("reflectionTex2", m_reflectionTexture.get());
        if (m_fresnelTexture)
            material->setTextureInterface("fresnelTex", m_fresnelTexture.get());
        const uint32_t c = layer.colour;
        // The colour is packed as 0xRRGGBB: 0xFF8000 becomes (1, 0.502, 0). The top byte is
        // ignored and alpha is fixed at 1.
        material->setVector4("ambientAndDiffuse",
                             {float((c >> 16) & 0xFF) / 255, float((c >> 8) & 0xFF) / 255, float(c & 0xFF) / 255, 1});
        for (const auto& [map, texture, xform] : {std::tuple{layer.mainMap.get(), "mainTex", "mainTexXForm"},
                                                  std::tuple{layer.detailMap.get(), "detailTex", "detailTexXForm"}})
            if (map) {
                material->setTexture(texture, map->getTextureValue());
                if (JAbstractValue<CMatrix>* value = map->getCoordTransformValue())
                    material->setMatrixValue(xform, value);
            }
    }
}

void JTerra::onDestroyDevice()
{
    // Patches hold device buffers: the whole cache goes with the device, and the decal parts
    // and splat buffers that point into it.
    m_lod.clear();
    for (auto& layer : m_decalLayers)
        layer.clear();
    releaseSplatBuffers();
    for (CSurfaceLayer& layer : m_layers) {
        JMaterial2* material = layer.material.get();
        if (!material)
            continue;
        // Materials outlive the device, so their bindings are cleared before the members below are
        // reset. The reflection objects themselves are kept, and the next onCreateDevice binds
        // them again.
        for (const char* map : {"noiseMap", "reflectionMap", "bumpMap"})
            material->setTextureMap(map, nullptr);
        for (const char* texture : {"reflectionTex2", "fresnelTex", "mainTex", "detailTex"})
            material->setTexture(texture, nullptr);
        for (const char* xform : {"bumpMapXForm", "mainTexXForm", "detailTexXForm"})
            material->setMatrixValue(xform, nullptr);
    }
    m_waveTexture = nullptr;
    m_waterBumpMap = nullptr;
    m_noiseMap = nullptr;
    m_fresnelTexture = nullptr;
}

} // namespace Tk3D
