// JTerra: a group node that draws a large height field of up to 32 x 32 memory-mapped blocks of
// 512 x 512 samples (16-bit heights, 8-bit surface codes), tessellated every frame around the
// camera by a triangle bintree with cached patches, and, when paged, with a worker that pages the
// blocks around the camera in ahead of use. Its children draw after the terrain.
//
// Contracts:
// - Every property setter invalidates the terrain; the next render or query validates it: block
//   files are opened (paged: names from the block formats with block column and row; unpaged: the
//   format is the name), the surface-type tables are built, and the terrain becomes current.
// - Validation fails with std::runtime_error, having opened and started nothing, when a block
//   format does not hold exactly two integer conversions, when the rectangle needs more than 32
//   blocks in a direction, or when a block file has another size than its samples need (the
//   message names the file). A missing block file reads as height 0 and surface code 0.
// - Invalidation and destruction stop and join the paging worker before any block is released.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/device/DeviceNotify.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/resource/MappedMemory_win.h"
#include "engine/scene/Group.h"
#include "engine/terrain/PagingWorker.h"
#include "engine/terrain/SplatRing.h"
#include "engine/terrain/TerrainDecals.h"
#include "engine/terrain/TerrainLod.h"
#include "engine/terrain/TerrainTables.h"
#include "engine/terrain/WaterTables.h"
#include "engine/texture/ModelTextureMap_win.h"
#include "engine/texture/TextureValue_win.h"

namespace Tk3D {

class CStructuredDataText;
class JLight;
class JModelTextureMap;
class JScene;
class JSmokeInstance;

class JTerra : public JGroup, public ID3DDeviceNotify {
public:
    using CMetaTriangle = Terrain::CMetaTriangle;
    using CMetaTriangleCacheKey = Terrain::CMetaTriangleCacheKey;
    using CMetaTriangleCacheComparator = Terrain::CMetaTriangleCacheComparator;
    using CMetaTriangleSurfaceMesh = Terrain::CMetaTriangleSurfaceMesh;
    using CPointQuery = Terrain::CPointQuery;

    // One surface type: the code it stands for, its colour and the material that draws it (none:
    // the ground of that type is drawn in its vertex colours), its textures and the objects that
    // grow on it (an N x M x 6 table, faded out between the near and far distances).
    struct CSurfaceLayer {
        int code = 0;
        uint32_t colour = 0xFFFFFFFF;
        JPtr<JMaterial2> material;
        bool namedByFile = false;
        int effectNumber = -1; // N of "trtype<N>.fx"; -1 when named by file
        JPtr<JModelTextureMap> mainMap;
        JPtr<JModelTextureMap> detailMap;
        std::vector<JPtr<JNode>> objects;
        CBoundingBoxf objectsBox;
        int columns = 0; // N; 0: no objects
        int rows = 0;    // M
        JPtr<JModelTextureMap> fadeMap;
        JPtr<JModelTextureMap> fadeMap2;
        float nearDistance = 0, farDistance = 0;
    };
    // The objects made for one cell, keyed by (row << 32) + column; a null group: none.
    struct CObjectCacheElem {
        uint64_t key = 0;
        JPtr<JGroup> group;
    };
    // Scene name -> source name -> smoke template.
    using CSmokeSources = std::map<std::string, JPtr<JSmokeInstance>, CNameLess>;
    using CSmokeGroups = std::map<std::string, CSmokeSources, CNameLess>;
    static constexpr size_t kObjectCacheSize = 512;

    // A decal of the base list: layer 0 (base outlines) or 1 (roads), the material that draws it,
    // and its polygon in terrain space (clockwise seen from above, see TerrainDecals.h).
    struct CPolyDecal {
        int layer = 0;
        JPtr<JMaterial2> material;
        std::vector<Terrain::CDecalPoint> polygon;
    };
    // A decal's record (edge planes and centroid), made by validation.
    using CPolyDecal2 = Terrain::CDecalRecord;
    // The part of one decal inside one patch (in the patch's buffers, after its surface meshes).
    using CMetaTrianglePolyDecal = Terrain::CMetaTrianglePolyDecal;
    // The patch decal parts one material draws this frame.
    struct CPolyDecalLayer {
        std::vector<std::pair<const CMetaTriangle*, const CMetaTrianglePolyDecal*>> parts;
    };
    // The footprint of a shadow-casting node: a texture map over the parallelogram
    // centre ± u ± v, all in the node's space.
    struct CFakeShadow {
        JPtr<JModelTextureMap> map;
        CVector3f u, v, centre;
    };

    JTerra();
    JTerra(const JTerra& source, CloneMap* map);
    ~JTerra() override;
    TK3D_SCENE_CLONE(JTerra)

    void validate() override;
    void onInvalidate() override;
    void setChanged(bool changed) override;
    void update() override;
    void render(bool soundFlag, IRenderContext* context) override;
    // The point query: 0 unless mask 2 shares a bit with the collision mask; 0xFFFF below the
    // ground; else what the objects on the ground around the point answer.
    int containsPoint(const CVector3f& point) override;

    void onCreateDevice() override;
    void onDestroyDevice() override;

    // Properties.
    const CVector3f& getPosition() const { return m_position.get(); }
    void setPosition(const CVector3f& position);
    void setPositionValue(JAbstractValue<CVector3f>* value);
    JAbstractValue<CVector3f>* getPositionValue() const { return m_position.object(); }
    bool isPaged() const { return m_paged; }
    void setPaged(bool paged);
    const std::string& getSurfaceBlockFormat() const { return m_surfaceFormat; }
    const std::string& getHeightBlockFormat() const { return m_heightFormat; }
    void setSurfaceBlockFormat(const std::string& format);
    void setHeightBlockFormat(const std::string& format);
    const Terrain::CSampleRect& getSampleRect() const { return m_rect; }
    void setSampleRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    JLight* getSun() const { return m_sun.get(); }
    void setSun(JLight* sun);
    JMaterial2* getShadowMaterial() const { return m_shadowMaterial.get(); }
    void setShadowMaterial(JMaterial2* material);
    JAbstractValue<IDirect3DBaseTexture9>* getReflectionSource() const { return m_reflectionSource.get(); }
    void setReflectionSource(JAbstractValue<IDirect3DBaseTexture9>* value);
    JAbstractValue<IDirect3DBaseTexture9>* getSmokeTexture() const { return m_smokeTexture.get(); }
    void setSmokeTexture(JAbstractValue<IDirect3DBaseTexture9>* value);
    const std::vector<JPtr<JNode>>& getBases() const { return m_bases; }
    std::vector<JPtr<JNode>>& mutableBases();
    // At most 32 (std::length_error).
    const std::vector<CSurfaceLayer>& getSurfaceLayers() const { return m_layers; }
    void setSurfaceLayers(std::vector<CSurfaceLayer> layers);

    // Decals (invalidate the terrain: the next validation makes their records and the patches are
    // cut again). A decal without a material, of a layer other than 0 and 1, or with fewer than
    // three points throws std::invalid_argument.
    void addDecal(CPolyDecal decal);
    void clearDecals();
    const std::vector<CPolyDecal>& getDecals() const { return m_decals; }
    const std::vector<CPolyDecal2>& decalRecords() const { return m_decalRecords; }

    // Lays a square mark of half size s centred on (x, z) on the ground (terrain space), drawn with
    // the shadow material; the oldest marks make room. Refused, with the ring untouched, when the
    // mark could never fit (std::invalid_argument, see SplatRing.h). Makes the terrain current.
    void addSplat(float x, float z, float s);
    const Terrain::CSplatRing& splats() const { return m_splats; }

    // Shadow casters: `node` gets (or replaces) its footprint, drawn under it every frame until it
    // is removed. A shadow without a texture map throws std::invalid_argument.
    void addShadowCaster(JNode* node, const CFakeShadow& shadow);
    // False when the node casts no shadow here.
    bool removeShadowCaster(JNode* node);
    size_t shadowCasterCount() const { return m_fakeShadows.size(); }
    // Draws every caster's footprint (the render calls it); answers how many were drawn.
    int drawFakeShadows();

    // Places the base scenes of `bases` (their anchors, smoke and outlines as decals of layer 0)
    // and lays the roads of `roads` (decals of layer 1). `nearDistance` and `farDistance` fade the
    // bases' smoke; `worldCoordinates` chooses terrain coordinates over block coordinates for
    // placements and road points; `smoothRoads` smooths the road polylines. Errors are
    // std::runtime_error with the message; what was added before an error stays.
    void loadBases(CStructuredDataText& bases, CStructuredDataText& roads, float nearDistance, float farDistance,
                   bool worldCoordinates, bool smoothRoads);
    // Smooths a road polyline (`anchored[k]`: point k stays): corners sharper than the roads
    // allow become Bezier curves.
    static std::vector<CVector3f> smoothPolyline(const std::vector<CVector3f>& points,
                                                 const std::vector<bool>& anchored);
    // Surface types, detail textures and smoke groups from their texts (any reader may be null;
    // `scene` holds the textures and object groups named by code, and may be null when no entry
    // names a scene). Errors are std::runtime_error; the types read before the error stay.
    void loadSurfaces(CStructuredDataText* surfaces, CStructuredDataText* details, JScene* scene,
                      CStructuredDataText* smoke);
    // Gives the objects of a type their fade materials ("trees.fx" clones); needs N != 0.
    void prepareSurfaceObjects(CSurfaceLayer& layer);
    // A corner sample of a cell: its position, surface type, and whether objects show there (the
    // type has objects and the sample is nearer the camera than the type's far distance).
    struct CCellCorner {
        CVector3f position;
        int surface = 0;
        bool inRange = false;
    };
    CCellCorner cellCorner(int column, int row, const CVector3f& camera) const;
    // The objects of cell (column, row), corners in the scatter's order (cellCornerSamples), each
    // standing on its ground triangle; null when no corner is in range or no object was placed.
    // Cached by cell, at most kObjectCacheSize cells after a render.
    JGroup* getCellObjects(int column, int row, const CCellCorner (&corners)[4]);
    // Puts clones of the smoke group's templates at the children of `group` named like a source,
    // placed relative to `target` (the group itself: the clone replaces the child).
    static void attachSmoke(const CSmokeSources& smoke, JGroup* group, JGroup* target, const CMatrix& fadeTransform);
    const CSmokeGroups& smokeGroups() const { return m_smokeGroups; }
    float objectFadeLimit() const { return m_objectFadeLimit; }
    size_t objectCacheSize() const { return m_objectCache.size(); }
    JMaterial2* smokeMaterial() const { return m_smokeMaterial.get(); }

    // One step of the water waves (only while the wave texture exists).
    void stepWater();
    // The device textures (for tests and tools).
    JModelTextureMap* noiseMap() const { return m_noiseMap.get(); }
    JModelTextureMap* waterBumpMap() const { return m_waterBumpMap.get(); }
    IDirect3DTexture9* waveTexture() const { return m_waveTexture.get(); }
    IDirect3DTexture9* fresnelTexture() const { return m_fresnelTexture.get(); }
    JModelTextureMap* reflectionMap() const { return m_reflectionMap.get(); }
    JTextureValue* reflectionTexture() const { return m_reflectionTexture.get(); }
    const CBoundingBoxf& objectsBox() const { return m_objectsBox; }

    // Installs this terrain's tables as the module-wide ones (validating it first when changed).
    void makeCurrent();
    // Sampling and queries (terrain space; they make the terrain current).
    static float sampleHeight(int column, int row) { return Terrain::sampleHeight(column, row); }
    static int sampleSurface(int column, int row) { return Terrain::sampleSurface(column, row); }
    CPointQuery queryPoint(float x, float z);
    float heightAt(float x, float z) { return queryPoint(x, z).height; }
    bool surfaceFlagAt(float x, float z) { return queryPoint(x, z).flag; }

    // What the render keeps (for tests and tools).
    Terrain::CTerrainLod& lod() { return m_lod; }
    Terrain::CPagingRecord& paging() { return m_paging; }
    const CMatrix& viewDepthMatrix() const { return m_viewDepth; }
    size_t openBlockFiles() const;
    // The worker's system calls (null: the Windows threads and page locking).
    void setPagingPlatform(Terrain::IPagingPlatform* platform) { m_paging.setPlatform(platform); }

private:
    class CPatchUploader;

    void openBlockFiles(std::vector<JPtr<JMappedMemory>>& heights, std::vector<JPtr<JMappedMemory>>& surfaces) const;
    void drawGround(JNode* frame);
    void drawSurface(size_t surface, JNode* frame);
    void makeDecalRecords();
    void collectDecalParts(const CMetaTriangle& patch);
    void drawDecalLayers(JNode* frame);
    void drawSplats(JNode* frame);
    void uploadSplats(bool whole);
    void releaseSplatBuffers();
    std::vector<Terrain::CSurfaceTypeInfo> surfaceTypes() const;
    void renderObjects(const CVector3f& camera, IRenderContext* context);
    // The point query of the objects around a point above the ground (`point` in world space,
    // `local` in the terrain's).
    int objectsContainPoint(const CVector3f& point, const CVector3f& local, float ground);
    void trimObjectCache();
    // A distance-fade map: camera-space positions through a three-component transform into
    // "textures/alphacolor01.tga", clamped in u.
    static JPtr<JModelTextureMap> makeFadeMap();
    void clearObjectCache();
    void makeReflection();
    void makeWaterBumpMap();
    void bindSurfaceTextures();

    // Properties.
    CValueProperty<CVector3f> m_position{CVector3f()};
    JPtr<JAbstractValue<IDirect3DBaseTexture9>> m_reflectionSource;
    JPtr<JAbstractValue<IDirect3DBaseTexture9>> m_smokeTexture;
    bool m_paged = false;
    Terrain::CSampleRect m_rect;
    std::string m_surfaceFormat;
    std::string m_heightFormat;
    JPtr<JLight> m_sun;
    JPtr<JMaterial2> m_shadowMaterial;
    std::vector<JPtr<JNode>> m_bases;
    std::vector<CSurfaceLayer> m_layers;
    std::vector<CPolyDecal> m_decals;

    // Surfaces and their objects.
    CSmokeGroups m_smokeGroups;
    float m_objectFadeLimit = 0;
    std::list<CObjectCacheElem> m_objectCache; // oldest use first
    std::unordered_map<uint64_t, std::list<CObjectCacheElem>::iterator> m_objectIndex;
    CBoundingBoxf m_objectsBox;

    // Device textures.
    JPtr<JModelTextureMap> m_noiseMap;
    JPtr<JModelTextureMap> m_waterBumpMap;
    ComPtr<IDirect3DTexture9> m_waveTexture;
    ComPtr<IDirect3DTexture9> m_fresnelTexture;
    JPtr<JModelTextureMap> m_reflectionMap;
    JPtr<JTextureValue> m_reflectionTexture;
    JPtr<JMaterial2> m_smokeMaterial;
    JPtr<JModelTextureMap> m_fadeMap;                       // the smoke's distance fade
    std::optional<Terrain::CWaterSequence> m_waterSequence; // "terra/water.txt", read by validation

    // Made by validation.
    std::vector<JPtr<JMappedMemory>> m_heightBlocks;
    std::vector<JPtr<JMappedMemory>> m_surfaceBlocks;
    bool m_deviceRegistered = false;

    // Drawing.
    Terrain::CTerrainLod m_lod;
    std::unique_ptr<CPatchUploader> m_uploader;
    std::array<std::vector<std::pair<const CMetaTriangle*, size_t>>, Terrain::kMaxSurfaceTypes> m_drawLists;
    CMatrix m_viewDepth;
    Terrain::CPagingRecord m_paging;

    // Decals, splats, fake shadows.
    std::vector<CPolyDecal2> m_decalRecords;
    std::array<std::unordered_map<JMaterial2*, CPolyDecalLayer>, 2> m_decalLayers;
    Terrain::CSplatRing m_splats;
    ComPtr<IDirect3DVertexBuffer9> m_splatVertices;
    ComPtr<IDirect3DIndexBuffer9> m_splatIndices;
    std::vector<std::pair<JPtr<JNode>, CFakeShadow>> m_fakeShadows;
};

} // namespace Tk3D
