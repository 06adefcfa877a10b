/*
 * Manages a terrain node's settings, data files and drawing. Changing a setting invalidates the
 * node; validation then reopens the block files, rebuilds what derives from them and registers for
 * device notices. makeCurrent publishes the mapped blocks in tables shared between terrains, where
 * an owner pointer tells whose data is loaded, and both queries and rendering go through it first.
 * A frame picks root cells around the camera, updates paging, tessellates into cached patches,
 * draws them surface by surface, then adds decals, overlays, objects and transparent batches. Raw
 * pointers link tables, worker and draw lists to the views and patches, so teardown order matters.
 */
#include "engine/terrain/Terra_win.h"

#include <d3d9.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "engine/app/AppSettings.h"
#include "engine/core/RenderStats.h"
#include "engine/device/Device_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/FrameStateSorter.h"
#include "engine/light/Light_win.h"
#include "engine/render/OrderSorter.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/DeviceWorldTransform_win.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/ViewState.h"
#include "engine/terrain/PagingThread_win.h"
#include "engine/terrain/PatchBuffers_win.h"
#include "engine/terrain/SmokeInstance_win.h"
#include "engine/terrain/TerrainDebug.h"
#include "engine/terrain/WaterTables.h"
#include "engine/text/CheckedFormat.h"
#include "engine/text/StructuredDataText.h"

namespace Tk3D {

using namespace Terrain;

namespace {

// Depth bias of the ground overlays (splat ring, fake shadows).
constexpr float kOverlayDepthBias = -6.103609e-05f;

} // namespace

// Copies each new patch's geometry into managed, write-only buffers.
class JTerra::CPatchUploader : public CTerrainLod::IPatchUploader {
public:
    // On any failure the method returns with patch.device still empty and the geometry intact, and
    // drawGround skips the patch. The local unique_ptr releases buffers that were only partly set
    // up.
    void upload(CMetaTriangle& patch) override
    {
        IDirect3DDevice9* d = getDevice();
        const CPatchGeometry& g = patch.geometry;
        if (!d || g.vertices.empty() || g.indices.empty())
            return;
        auto buffers = std::make_unique<CPatchBuffers>();
        const UINT vertexBytes = UINT(g.vertices.size() * sizeof(CPatchVertex));
        const UINT indexBytes = UINT(g.indices.size() * sizeof(uint16_t));
        if (FAILED(d->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, kPatchVertexFormat, D3DPOOL_MANAGED,
                                         buffers->vertices.put(), nullptr)) ||
            FAILED(d->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                        buffers->indices.put(), nullptr)))
            return;
        void* target = nullptr;
        if (FAILED(buffers->vertices->Lock(0, vertexBytes, &target, 0)))
            return;
        std::memcpy(target, g.vertices.data(), vertexBytes);
        buffers->vertices->Unlock();
        if (FAILED(buffers->indices->Lock(0, indexBytes, &target, 0)))
            return;
        std::memcpy(target, g.indices.data(), indexBytes);
        buffers->indices->Unlock();
        // Assigned only after both buffers are filled, so a patch with a device object can be
        // drawn without further checks.
        patch.device = std::move(buffers);
        // The device holds the geometry now; the surface meshes and the box stay for drawing.
        patch.geometry.vertices = {};
        patch.geometry.indices = {};
    }
};

// The level-of-detail cache gets a bare pointer to the uploader, which m_uploader owns and must
// keep alive while the cache may create patches.
JTerra::JTerra() : m_uploader(std::make_unique<CPatchUploader>()), m_paging(&windowsPagingPlatform())
{
    installWindowsDebugOutput();
    m_lod.setUploader(m_uploader.get());
}

// Copies the settings but none of the built state: block views, patches, shared-table ownership
// and device registration stay with the source. The copy gets its own uploader and paging object
// and builds the rest when it is validated.
JTerra::JTerra(const JTerra& source, CloneMap* map)
    : JGroup(source, map), m_reflectionSource(source.m_reflectionSource), m_smokeTexture(source.m_smokeTexture),
      m_paged(source.m_paged), m_rect(source.m_rect), m_surfaceFormat(source.m_surfaceFormat),
      m_heightFormat(source.m_heightFormat), m_sun(source.m_sun), m_shadowMaterial(source.m_shadowMaterial),
      m_bases(source.m_bases), m_layers(source.m_layers), m_decals(source.m_decals),
      m_smokeGroups(source.m_smokeGroups), m_objectFadeLimit(source.m_objectFadeLimit),
      m_uploader(std::make_unique<CPatchUploader>()), m_paging(&windowsPagingPlatform())
{
    m_position.cloneFrom(source.m_position, map);
    m_lod.setUploader(m_uploader.get());
}

JTerra::~JTerra()
{
    // The worker stops first because it reads the mapped blocks that the members release after
    // this body.
    m_paging.stop();
    // Only the owner may clear the shared tables; otherwise destroying one terrain would withdraw
    // the data of another.
    if (terrainTables().owner == this)
        clearCurrentTables();
    if (m_deviceRegistered)
        unregisterDeviceNotify(this, DeviceGroupResources);
}

void JTerra::setPosition(const CVector3f& position)
{
    // As in the other setters that invalidate, this comes before the assignment, so what was built
    // from the old value is torn down while that value still stands.
    invalidate();
    m_position.set(*this, position);
}

void JTerra::setPositionValue(JAbstractValue<CVector3f>* value)
{
    m_position.bind(*this, value);
}

// The flag changes how the two format strings are read: when paged they are patterns that yield
// one file per block, otherwise each is the plain name of a single file.
void JTerra::setPaged(bool paged)
{
    invalidate();
    m_paged = paged;
}

void JTerra::setSurfaceBlockFormat(const std::string& format)
{
    invalidate();
    m_surfaceFormat = format;
}

void JTerra::setHeightBlockFormat(const std::string& format)
{
    invalidate();
    m_heightFormat = format;
}

// The upper bounds are exclusive: (0, 0) to (1024, 1024) covers 1024 x 1024 samples. A rectangle
// with x1 <= x0 or y1 <= y0 counts as empty.
void JTerra::setSampleRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    invalidate();
    m_rect = {x0, y0, x1, y1};
}

void JTerra::setSun(JLight* sun)
{
    invalidate();
    m_sun = sun;
}

void JTerra::setShadowMaterial(JMaterial2* material)
{
    invalidate();
    m_shadowMaterial = material;
}

void JTerra::setReflectionSource(JAbstractValue<IDirect3DBaseTexture9>* value)
{
    invalidate();
    m_reflectionSource = value;
}

void JTerra::setSmokeTexture(JAbstractValue<IDirect3DBaseTexture9>* value)
{
    invalidate();
    m_smokeTexture = value;
}

// Invalidation happens when the reference is taken, not when the vector is edited. A reference
// kept past the next validation can change the bases without the terrain noticing, so fetch it
// afresh for each edit.
std::vector<JPtr<JNode>>& JTerra::mutableBases()
{
    invalidate();
    return m_bases;
}

void JTerra::setSurfaceLayers(std::vector<CSurfaceLayer> layers)
{
    // Checked before invalidate, so a refused list leaves the terrain as it was. A layer's
    // position in the list is the surface index that meshes refer to, which must stay below the
    // same limit.
    if (layers.size() > size_t(kMaxSurfaceTypes))
        throw std::length_error("A terrain has at most 32 surface types");
    invalidate();
    m_layers = std::move(layers);
}

// Counts the blocks that have a file; null entries stand for blocks whose file was not found.
size_t JTerra::openBlockFiles() const
{
    size_t n = 0;
    for (const auto* blocks : {&m_heightBlocks, &m_surfaceBlocks})
        for (const JPtr<JMappedMemory>& block : *blocks)
            n += block ? 1 : 0;
    return n;
}

namespace {

// The block file `name` when it exists, as a view of its own, checked to hold `bytes` bytes.
JPtr<JMappedMemory> openTerrainBlock(const std::string& name, uint64_t bytes)
{
    // A missing file is not an error and yields null, while a file of the wrong size throws below,
    // since later reads rely on the expected number of samples being there.
    if (name.empty() || !resourceExists(name))
        return nullptr;
    JPtr<JMappedMemory> file = openResource(name);
    if (!file)
        return nullptr;
    if (uint64_t(file->getSize()) != bytes) {
        char message[600];
        std::snprintf(message, sizeof message, "Terrain block file \"%s\" holds %llu bytes instead of %llu",
                      name.c_str(), (unsigned long long)file->getSize(), (unsigned long long)bytes);
        throw std::runtime_error(message);
    }
    // A view of our own: nobody else's unmapping of the shared file can pull it away from the
    // paging worker.
    return file->createChild(0, uint32_t(bytes));
}

} // namespace

void JTerra::openBlockFiles(std::vector<JPtr<JMappedMemory>>& heights, std::vector<JPtr<JMappedMemory>>& surfaces) const
{
    if (!m_paged) {
        // Widening to 64 bits before subtracting avoids overflow with extreme corners. Heights
        // take two bytes per sample and surfaces one: 1025 x 1025 is 1050625 samples, so 2101250
        // height bytes. An empty rectangle expects zero bytes.
        const uint64_t samples = m_rect.x1 > m_rect.x0 && m_rect.y1 > m_rect.y0
                                     ? uint64_t(int64_t(m_rect.x1) - m_rect.x0) *
                                           uint64_t(int64_t(m_rect.y1) - m_rect.y0)
                                     : 0;
        heights.push_back(openTerrainBlock(m_heightFormat, samples * 2));
        surfaces.push_back(openTerrainBlock(m_surfaceFormat, samples));
        return;
    }
    // Block column and row: exactly two integer conversions, or the format is refused.
    const CFormatArg blockArgs[] = {0, 0};
    // Both patterns are checked before any file is opened, because they come from settings and are
    // then used to format block names from two integers.
    for (const auto& [format, which] : {std::pair{&m_heightFormat, "height"}, std::pair{&m_surfaceFormat, "surface"}})
        if (!formatMatches(*format, blockArgs)) {
            char message[600];
            std::snprintf(message, sizeof message,
                          "Terrain %s block format \"%s\" must hold exactly two integer conversions (block column, "
                          "block row)",
                          which, format->c_str());
            throw std::runtime_error(message);
        }
    const int nx = blockColumns(m_rect), ny = blockRows(m_rect);
    if (nx > kMaxBlocks || ny > kMaxBlocks) {
        char message[300];
        std::snprintf(message, sizeof message,
                      "Terrain sample rectangle (%d, %d) - (%d, %d) needs %d x %d blocks; at most 32 x 32 are allowed",
                      m_rect.x0, m_rect.y0, m_rect.x1, m_rect.y1, nx, ny);
        throw std::runtime_error(message);
    }
    // Blocks are stored row by row, at index row * nx + column: with nx = 4, column 1 of row 2 is
    // entry 9. Missing blocks are pushed as null so that the later ones keep their places.
    for (int row = 0; row < ny; ++row)
        for (int column = 0; column < nx; ++column) {
            heights.push_back(openTerrainBlock(formatChecked(m_heightFormat, {column, row}), kHeightBlockBytes));
            surfaces.push_back(openTerrainBlock(formatChecked(m_surfaceFormat, {column, row}), kSurfaceBlockBytes));
        }
}

void JTerra::validate()
{
    try {
        JGroup::validate();
        m_paging.stop(); // never running here: invalidation stopped it
        // Files are opened into local lists and moved into the members once all have been opened
        // and mapped, so an exception here cannot leave a half-filled set behind.
        std::vector<JPtr<JMappedMemory>> heights, surfaces;
        openBlockFiles(heights, surfaces);
        // Map the views now, on this thread, before any worker reads them.
        for (const auto* blocks : {&heights, &surfaces})
            for (const JPtr<JMappedMemory>& block : *blocks)
                if (block)
                    static_cast<const JMappedMemory&>(*block).getData();
        m_heightBlocks = std::move(heights);
        m_surfaceBlocks = std::move(surfaces);
        makeDecalRecords();
        waterTables().seed();
        // Reset first, so a sequence read earlier does not survive when the description is no
        // longer found.
        m_waterSequence.reset();
        if (resourceExists("terra/water.txt")) {
            CStructuredDataText text(openResource("terra/water.txt"), true);
            m_waterSequence = readWaterSequence(text);
        }
        makeReflection();
        if (resourceExists("smoke.fx", "terra/shaders")) {
            m_smokeMaterial = makeJ<JMaterial2>(loadEffectValue("smoke.fx", "terra/shaders").get());
            if (m_smokeTexture)
                m_smokeMaterial->setTexture("mainMap", m_smokeTexture.get());
            // The fade map is made once and reused, as invalidation drops the smoke material but
            // not this map.
            if (!m_fadeMap)
                m_fadeMap = makeFadeMap();
            m_smokeMaterial->setTextureMap("fadeMap", m_fadeMap.get());
            D3DMATERIAL9 material{};
            material.Ambient = {0, 0, 0, 0.8f};
            m_smokeMaterial->setMaterial(material);
        }
        // Registration comes last because onCreateDevice uses the water sequence and reflection
        // map prepared above. The flag prevents a second registration.
        if (!m_deviceRegistered) {
            registerDeviceNotify(this, DeviceGroupResources);
            m_deviceRegistered = true;
        }
    } catch (...) {
        // Stays changed, so that the next render or query reports the same error.
        markChangedQuietly();
        throw;
    }
}

void JTerra::onInvalidate()
{
    // The worker stops before anything else, since it reads the block views released below. The
    // shared tables hold bare pointers into those same views, so they are withdrawn next.
    m_paging.stop();
    if (terrainTables().owner == this)
        clearCurrentTables();
    // Draw lists and decal parts refer to patches in this cache, so they are emptied in the same
    // call and none is left pointing at a freed patch.
    m_lod.clear();
    for (auto& list : m_drawLists)
        list.clear();
    m_heightBlocks.clear();
    m_surfaceBlocks.clear();
    m_decalRecords.clear();
    for (auto& layer : m_decalLayers)
        layer.clear();
    clearObjectCache();
    m_smokeMaterial = nullptr;
    m_reflectionMap = nullptr;
    m_reflectionTexture = nullptr;
    if (m_deviceRegistered) {
        // The flag drops before the call, so if unregistering leads back here the terrain is not
        // unregistered twice.
        m_deviceRegistered = false;
        unregisterDeviceNotify(this, DeviceGroupResources);
    }
    JGroup::onInvalidate();
}

// Passes the flag on to the objects this node refers to outside the group's own children. Most
// pointers are tested, but each decal is expected to have a material.
void JTerra::setChanged(bool changed)
{
    JGroup::setChanged(changed);
    if (m_position.object())
        m_position.object()->setChanged(changed);
    for (JSceneGraphObject* object :
         {static_cast<JSceneGraphObject*>(m_noiseMap.get()), static_cast<JSceneGraphObject*>(m_reflectionMap.get()),
          static_cast<JSceneGraphObject*>(m_smokeMaterial.get())})
        if (object)
            object->setChanged(changed);
    if (m_shadowMaterial)
        m_shadowMaterial->setChanged(changed);
    for (const CSurfaceLayer& layer : m_layers) {
        for (JModelTextureMap* map : {layer.mainMap.get(), layer.detailMap.get()})
            if (map)
                map->setChanged(changed);
        for (const JPtr<JNode>& object : layer.objects)
            if (object)
                object->setChanged(changed);
        if (layer.material)
            layer.material->setChanged(changed);
    }
    for (const CPolyDecal& decal : m_decals)
        decal.material->setChanged(changed);
}

void JTerra::update()
{
    JGroup::update();
    stepWater();
}

// The list keeps the order of m_layers, so a type's index in the tables is also the index of its
// layer.
std::vector<CSurfaceTypeInfo> JTerra::surfaceTypes() const
{
    std::vector<CSurfaceTypeInfo> types;
    for (const CSurfaceLayer& layer : m_layers)
        types.push_back({layer.code, layer.namedByFile, layer.colour, false, 0.0f});
    return types;
}

// Validation comes first because it can follow an invalidation that withdrew the tables, which the
// owner test must then see. When two terrains are used in turn, each call takes the tables back
// from the other.
void JTerra::makeCurrent()
{
    validateIfChanged();
    if (terrainTables().owner == this)
        return;
    // Null pointers keep the places of missing blocks. The tables get bare addresses, so the views
    // in m_heightBlocks and m_surfaceBlocks must stay open while this terrain is the owner.
    std::vector<const void*> heights, surfaces;
    for (const JPtr<JMappedMemory>& block : m_heightBlocks)
        heights.push_back(block ? static_cast<const JMappedMemory&>(*block).getData() : nullptr);
    for (const JPtr<JMappedMemory>& block : m_surfaceBlocks)
        surfaces.push_back(block ? static_cast<const JMappedMemory&>(*block).getData() : nullptr);
    makeTablesCurrent(this, m_rect, m_paged, heights, surfaces, surfaceTypes());
}

JTerra::CPointQuery JTerra::queryPoint(float x, float z)
{
    // The tables may belong to another terrain, so they are claimed before the query. x and z go
    // through unchanged, with no conversion from world space as in containsPoint.
    makeCurrent();
    return Terrain::queryPoint(x, z);
}

// Returns 0 if the node's mask shares no bit with the current collision mask. The world-space
// point is then moved into the frame's space, where heights are looked up; below ground gives
// 0xFFFF, and a point at or above ground is tested against the objects.
int JTerra::containsPoint(const CVector3f& point)
{
    if (!(getMask(2) & sceneQueries().collisionMask))
        return 0;
    makeCurrent();
    JNode* frame = getFrameNode();
    const CVector3f p = frame ? frame->getInverseWorldMatrix().transformCoord(point) : point;
    const float ground = Terrain::heightAt(p.x, p.z);
    if (ground > p.y)
        return 0xFFFF;
    return objectsContainPoint(point, p, ground);
}

void JTerra::render(bool soundFlag, IRenderContext* context)
{
    // 1. Current terrain, device lights on (off again at the end).
    makeCurrent();
    IDirect3DDevice9* d = getDevice();
    if (!d)
        return;
    CLightScope lights(this, false);

    // 2. States and the node's transform.
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    JNode* frame = getFrameNode();
    setWorldTransformOfNode(this);

    // 3. The camera in terrain space and its view axis.
    const CMatrix* fromCamera = JNode::getFromCameraMatrix(frame);
    CVector3f camera, axis(0, 0, 1);
    // With row vectors, row 3 of the camera matrix is the camera's position and row 2 its z axis.
    // Without a matrix the axis stays at +z.
    if (fromCamera) {
        camera = {fromCamera->m[3][0], fromCamera->m[3][1], fromCamera->m[3][2]};
        axis = {fromCamera->m[2][0], fromCamera->m[2][1], fromCamera->m[2][2]};
    }

    // 4. The root cells.
    JCamera* active = activeCamera();
    const CRootCell cell = rootCellFor(camera, active ? active->getFarPlane() : JCamera::kDefaultFarPlane);

    // 5. Paging.
    if (m_paged) {
        // The block pointers come from the shared tables, which makeCurrent has just made this
        // terrain's own.
        const CTerrainTables& tables = terrainTables();
        m_paging.update(pagingWindowFor(cell, m_rect), tables.heightBlocks, tables.surfaceBlocks);
    }

    // 6. The ground.
    m_lod.tessellate(cell, camera);
    drawGround(frame);

    // 7. View depth for distance fades: q -> (d, q.y, d, 1), d = (camera - q) . unit axis.
    const CVector3f a = axis.normalized();
    CMatrix depth;
    depth.m[0][0] = -a.x, depth.m[1][0] = -a.y, depth.m[2][0] = -a.z, depth.m[3][0] = camera.dot(a);
    depth.m[0][1] = 0, depth.m[1][1] = 1, depth.m[2][1] = 0, depth.m[3][1] = 0;
    depth.m[0][2] = -a.x, depth.m[1][2] = -a.y, depth.m[2][2] = -a.z, depth.m[3][2] = camera.dot(a);
    depth.m[0][3] = 0, depth.m[1][3] = 0, depth.m[2][3] = 0, depth.m[3][3] = 1;
    // The camera matrix is applied first, so the combined matrix accepts positions in camera
    // space.
    m_viewDepth = fromCamera ? *fromCamera * depth : depth;
    drawDecalLayers(frame);
    // The shared smoke state is set before the children and objects are drawn and is closed by
    // endFrame after the last batch.
    smokeFrame().material = m_smokeMaterial;
    smokeFrame().viewDepth = m_viewDepth;

    // 8. Ground overlays under a depth bias (the splat ring and fake shadows draw here).
    const bool bias = (getDeviceCaps().RasterCaps & D3DPRASTERCAPS_DEPTHBIAS) != 0;
    if (bias) {
        // SetRenderState takes a DWORD, so the float's bits are copied unchanged; a numeric
        // conversion would turn this small fraction into 0.
        float value = kOverlayDepthBias;
        DWORD bits;
        std::memcpy(&bits, &value, sizeof bits);
        d->SetRenderState(D3DRS_DEPTHBIAS, bits);
    }
    drawSplats(frame);
    drawFakeShadows();
    // Put back to zero, or the children and objects drawn next would be shifted in depth as well.
    if (bias)
        d->SetRenderState(D3DRS_DEPTHBIAS, 0);

    // 9. Children and objects, then the transparent batches in order.
    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    d->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1);
    d->SetRenderState(D3DRS_ALPHAREF, 96);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Children and objects queue their ordered batches here instead of in the caller's context, so
    // they can be drawn after all the opaque parts of this terrain.
    COrderSorter ordered;
    JGroup::render(soundFlag, &ordered);
    CStateSorter& frameSorter = frameStateSorter();
    // State-sorted batches queued by the children are drawn now, under the opaque states and ahead
    // of the objects.
    if (!frameSorter.isEmpty())
        frameSorter.flush();
    renderObjects(camera, &ordered);
    // Set again because the drawing in between may have changed it. Transparent batches still test
    // depth but do not write it, so one does not hide another that is drawn later behind it.
    d->SetRenderState(D3DRS_ALPHAREF, 96);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    if (!ordered.isEmpty())
        ordered.flush();
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

    // 10. and 11. The smoke's frame ends, lights off when the scope ends; the caches trimmed.
    smokeFrame().endFrame();
    // Eviction waits until drawing is over, as this frame's decal parts and splats point into
    // cached patches.
    m_lod.evict(kMaxCachedPatches);
    trimObjectCache();
    (void)context;
}

// Sorts the visible meshes into one list per surface before drawing, so each material is started
// once per surface and not once per patch. Without a view polytope nothing is culled.
void JTerra::drawGround(JNode* frame)
{
    JBoundingPolytope* view = JNode::getViewPolytope(frame);
    for (const CMetaTriangle* patch : m_lod.shown()) {
        if (!patch->device || (view && !view->testBox(patch->geometry.box, ~0u)))
            continue;
        // Runs only for patches that pass the view test; render draws the collected parts after
        // the ground.
        collectDecalParts(*patch);
        const auto& meshes = patch->geometry.surfaces;
        for (size_t i = 0; i < meshes.size(); ++i) {
            const CMetaTriangleSurfaceMesh& mesh = meshes[i];
            // The surface number indexes m_drawLists, so values out of range are dropped here.
            if (mesh.surface < 0 || mesh.surface >= kMaxSurfaceTypes)
                continue;
            if (view && !view->testBox(CBoundingBoxf(mesh.boxMin, mesh.boxMax), ~0u))
                continue;
            m_drawLists[size_t(mesh.surface)].push_back({patch, i});
        }
    }
    IDirect3DDevice9* d = getDevice();
    beginScene();
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // Lighting takes its diffuse colour from the vertices for the ground; render switches the two
    // sources the other way before it draws children.
    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    d->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    d->SetFVF(kPatchVertexFormat);
    // Ascending order matters: without materials, a higher surface is blended over the lower ones
    // already drawn. Each list is emptied after use, so no patch pointer is kept for the next
    // frame.
    for (size_t k = 0; k < m_drawLists.size(); ++k)
        if (!m_drawLists[k].empty()) {
            drawSurface(k, frame);
            m_drawLists[k].clear();
        }
}

void JTerra::drawSurface(size_t surface, JNode* frame)
{
    IDirect3DDevice9* d = getDevice();
    const CMatrix* toCamera = JNode::getToCameraMatrix(frame);
    // A surface number beyond the configured layers is not an error; it takes the path without a
    // material.
    const CSurfaceLayer* layer = surface < m_layers.size() ? &m_layers[surface] : nullptr;
    JMaterial2* material = layer ? layer->material.get() : nullptr;
    RenderStats& stats = renderStats();

    // Shared by both paths below, and run once per pass when a material has several.
    auto drawMeshes = [&] {
        for (const auto& [patch, index] : m_drawLists[surface]) {
            const CMetaTriangleSurfaceMesh& mesh = patch->geometry.surfaces[index];
            const auto* buffers = static_cast<const CPatchBuffers*>(patch->device.get());
            // With row vectors the patch's own transform applies first and the camera's second, so
            // the device's world matrix takes vertices straight into camera space.
            const CMatrix world = toCamera ? patch->world * *toCamera : patch->world;
            setWorldMatrix(&world);
            d->SetStreamSource(0, buffers->vertices.get(), 0, sizeof(CPatchVertex));
            d->SetIndices(buffers->indices.get());
            d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(mesh.firstVertex), UINT(mesh.vertexCount),
                                    UINT(mesh.firstIndex), UINT(mesh.triangleCount));
            ++stats.drawCalls;
            stats.primitives += mesh.triangleCount;
            stats.vertices += mesh.vertexCount;
            // Draws the same triangles again as lines with stage 0 turned off, then puts back
            // solid fill and the colour operation that the path without a material sets.
            if (terraSettings().debugWireframe) {
                d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
                d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
                d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(mesh.firstVertex), UINT(mesh.vertexCount),
                                        UINT(mesh.firstIndex), UINT(mesh.triangleCount));
                d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
                d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
            }
        }
    };

    if (material) {
        const uint32_t c = layer->colour;
        const CVector3f colour(float((c >> 16) & 0xFF) / 255, float((c >> 8) & 0xFF) / 255, float(c & 0xFF) / 255);
        // Without a sun, light comes from straight above with white diffuse and untouched specular
        // and ambient, so the surface shows its layer colour.
        CVector3f sunDir(0, 1, 0), specular, diffuse(1, 1, 1), ambient;
        if (m_sun) {
            // The direction is the sun's position in the terrain's space, scaled to length 1, and
            // so points from the terrain's origin towards the sun.
            sunDir = JNode::getNodePositionIn(m_sun.get(), this).normalized();
            specular = m_sun->getSpecular();
            diffuse = m_sun->getDiffuse();
            ambient = m_sun->getAmbient();
        }
        material->setVector("sunDir", sunDir);
        material->setVector("sunSpecular", specular);
        // Diffuse and ambient are tinted by the layer colour, so a white sun on 0x808080 gives
        // about 0.502 per channel. Specular is passed on untinted.
        material->setVector("sunDiffuse", {diffuse.x * colour.x, diffuse.y * colour.y, diffuse.z * colour.z});
        material->setVector("sunAmbient", {ambient.x * colour.x, ambient.y * colour.y, ambient.z * colour.z});
        material->begin(this, 0);
        while (material->nextPass())
            drawMeshes();
        material->end();
        return;
    }
    // No material: the ground in its vertex colours, each higher surface blended over the lower
    // ones by its vertex alpha.
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetTexture(0, nullptr);
    // Selecting the second argument, the diffuse vertex colour, for both colour and alpha bypasses
    // the texture, which was just cleared.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // A vertex alpha of 0.25 gives a quarter of this surface's colour and three quarters of what
    // is already there.
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Overlapping surfaces of a patch can lie at the same depth, so equal depth has to pass or the
    // later ones would not blend over the first.
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    drawMeshes();
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
}

} // namespace Tk3D
