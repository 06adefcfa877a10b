// The terrain's surface types: their loading from the surface, detail and smoke texts, the objects
// scattered over the cells near the camera with their distance fade, and the smoke placed at
// named nodes.
#include <d3d9.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "engine/app/AppSettings.h"
#include "engine/device/Device_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/FrameStateSorter.h"
#include "engine/modelgroup/ModelGroup_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/scene/Scene.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/terrain/SmokeInstance_win.h"
#include "engine/terrain/SurfaceEntries.h"
#include "engine/terrain/Terra_win.h"
#include "engine/text/Format.h"
#include "engine/text/StructuredDataText.h"
#include "engine/texture/ImageHeader.h"
#include "engine/texture/MappedImage_win.h"

namespace Tk3D {

using namespace Terrain;

namespace {

constexpr const char* kSurfaceShaders = "terra/shaders";
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

// The texture value of an image resource (null when it is missing).
JPtr<JTextureValue> surfaceTexture(const std::string& name)
{
    // A missing image is no error here: loadSurfaces then goes on with a surface type that has no
    // main map.
    if (!resourceExists(name))
        return nullptr;
    JPtr<JClass> value = loadTextureValue(name, nullptr);
    return JPtr<JTextureValue>(dynamic_cast<JTextureValue*>(value.get()));
}

// Width and height of the image a texture value was made from.
std::pair<float, float> surfaceImageSize(JTextureValue* texture, const std::string& surface)
{
    // The size is read from the file's header, so a texture value that is no mapped image has none
    // to give.
    auto* image = dynamic_cast<JMappedImage*>(texture);
    if (!image || !image->file())
        throw std::runtime_error(formatString("The texture of surface %s is not an image file", surface.c_str()));
    JMappedMemory* file = image->file();
    const uint8_t* bytes = static_cast<const JMappedMemory&>(*file).getData();
    try {
        const CImageHeader header = checkImageHeader({bytes, file->getSize()});
        return {float(header.width), float(header.height)};
    } catch (const std::exception& e) {
        // The header check does not know the surface, so its message is passed on with the name in
        // front.
        throw std::runtime_error(formatString("The texture of surface %s: ", surface.c_str()) + e.what());
    }
}

// The distance fade of objects between `near` and `far`: 0.625 at near, 0.375 at far.
CMatrix objectFadeTransform(float nearDistance, float farDistance)
{
    // The distances must differ. With 1000 and 2000, k is 0.00025 and t is 0.875, so an input of
    // -1000 gives 0.625 and -2000 gives 0.375. The inputs are negative, as the transform is
    // applied after m_viewDepth.
    const float k = 0.25f / (farDistance - nearDistance);
    const float t = 0.25f * farDistance / (farDistance - nearDistance) + 0.375f;
    return CMatrix::scaling(k, k, k) * CMatrix::translation(t, t, t);
}

// Where a child sits relative to `target`: its own translation when `target` is its parent.
CVector3f positionIn(JNode* child, JGroup* parent, JGroup* target)
{
    // Row 3 of the matrix holds the translation, so rotation and scale are ignored; a child
    // without a transform sits at the origin.
    if (target == parent) {
        if (!child->hasTransform())
            return {};
        const CMatrix& m = child->getTransform();
        return {m.m[3][0], m.m[3][1], m.m[3][2]};
    }
    return JNode::getNodePositionIn(child, target);
}

} // namespace

// Fills the detail maps and smoke templates first, because each surface entry looks them up while
// it is built. The pointers may be null: without a text its part is skipped, and the scene is
// required only by entries that name one. An exception leaves the types already added in m_layers.
void JTerra::loadSurfaces(CStructuredDataText* surfaces, CStructuredDataText* details, JScene* scene,
                          CStructuredDataText* smoke)
{
    invalidate();
    m_objectFadeLimit = 0;

    // Detail textures by surface code.
    std::map<int, JPtr<JModelTextureMap>> detailMaps;
    if (terraSettings().detailTextures && details && details->state() != CStructuredDataText::kNone)
        for (const CDetailEntry& entry : readDetailEntries(*details)) {
            auto map = makeJ<JModelTextureMap>(surfaceTexture(entry.texture).get());
            // The scale is the ground length of one repeat: at 64, s is 0.015625 and 128 units
            // show the texture twice. The quarter turn lays the texture's plane onto the ground's
            // x and z.
            const float s = 1.0f / entry.scale;
            map->setCoordTransform(CMatrix::rotationX(kHalfPi) * CMatrix::scaling(s, s, s));
            detailMaps[entry.code] = map;
        }

    // Smoke templates.
    if (smoke)
        for (const auto& [group, sources] : readSmokeGroups(*smoke))
            for (const CSmokeSource& source : sources) {
                // These instances are templates; attachSmoke clones one for each place where smoke
                // stands.
                auto instance = makeJ<JSmokeInstance>();
                instance->setColour({source.colour[0], source.colour[1], source.colour[2]});
                instance->setSize(source.size);
                m_smokeGroups[group][source.name] = instance;
            }

    // Surface entries; each is whole before it joins the types.
    while (surfaces && surfaces->state() != CStructuredDataText::kNone) {
        checkSurfaceTypeCount(m_layers.size());
        const CSurfaceEntry entry = readSurfaceEntry(*surfaces, terraSettings().detailRangeMultiplier);
        CSurfaceLayer layer;
        layer.code = entry.code;
        if (auto it = detailMaps.find(entry.code); it != detailMaps.end())
            layer.detailMap = it->second;

        // The test looks in the folder the effect is then loaded from, so a file found here is the
        // one that is used.
        const CSurfaceEffect effect = resolveSurfaceEffect(entry.effect, entry.name, [](const std::string& file) {
            return resourceExists(file, kSurfaceShaders);
        });
        layer.effectNumber = effect.number;
        layer.namedByFile = effect.number == -1;
        layer.material = makeJ<JMaterial2>(loadEffectValue(effect.file, kSurfaceShaders).get());

        // Main map: a texture of its own, or the texture "<code>" of the scene.
        if (!namesScene(entry.name)) {
            if (JPtr<JTextureValue> texture = surfaceTexture(entry.name))
                layer.mainMap = makeJ<JModelTextureMap>(texture.get());
        } else {
            if (!scene)
                throw std::runtime_error(
                    formatString("Surface %s names a scene, but no scene was given", entry.name.c_str()));
            auto* named = scene->getNamedTextureMap<JModelTextureMap>(std::to_string(entry.code));
            if (!named || !named->getTextureValue())
                throw std::runtime_error(
                    formatString("Surface %s: the scene has no texture \"%d\"", entry.name.c_str(), entry.code));
            // The scene's texture value gets a map of its own here, so the transform set below
            // does not alter the scene's map.
            layer.mainMap = makeJ<JModelTextureMap>(named->getTextureValue());
        }
        if (layer.mainMap) {
            const auto [w, h] = surfaceImageSize(layer.mainMap->getTextureValue(), entry.name);
            const float s = entry.textureScale;
            // The shift by 128 is half a cell of 256 units. The scale is the width of one repeat,
            // and v is corrected by the image's proportions: for scale 512 and a 256 x 128 image,
            // u repeats every 512 units and v every 256.
            layer.mainMap->setCoordTransform(CMatrix::rotationX(kHalfPi) * CMatrix::translation(-128, -128, 0) *
                                             CMatrix::scaling(1 / s, w / (s * h), 1));
        }

        // The largest far distance of the types sets how far renderObjects looks for cells.
        m_objectFadeLimit = std::max(m_objectFadeLimit, entry.farDistance);
        layer.nearDistance = entry.nearDistance;
        layer.farDistance = entry.farDistance;
        // Clamps first, so that no channel spills into its neighbour: 1.2 gives 255, and 0.5 gives
        // 128 after rounding.
        const auto channel = [](float c) { return uint32_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255)); };
        // Packed as opaque ARGB: the colour (1, 0.5, 0) becomes 0xFFFF8000.
        layer.colour = 0xFF000000u | channel(entry.colour[0]) << 16 | channel(entry.colour[1]) << 8 |
                       channel(entry.colour[2]);

        D3DMATERIAL9 material{};
        // The material takes double the entry's colour, unclamped, so 0.5 gives full diffuse.
        material.Diffuse = {2 * entry.colour[0], 2 * entry.colour[1], 2 * entry.colour[2], 1};
        material.Ambient = material.Diffuse;
        layer.material->setMaterial(material);
        // A map that the material already has under this name wins over the entry's.
        if (layer.mainMap && !layer.material->getTextureMap("mainMap"))
            layer.material->setTextureMap("mainMap", layer.mainMap.get());
        if (layer.detailMap && !layer.material->getTextureMap("detailMap"))
            layer.material->setTextureMap("detailMap", layer.detailMap.get());

        // Objects: the group "<code>" of the scene, named by its column count.
        JGroup* objects = nullptr;
        // Equal or reversed distances mean no objects, which also keeps objectFadeTransform from
        // dividing by zero.
        if (scene && entry.nearDistance < entry.farDistance)
            objects = dynamic_cast<JGroup*>(scene->getNamedNode(std::to_string(entry.code)));
        if (objects) {
            const CObjectTableShape shape = objectTableShape(objects->name(), objects->getNumChildren(), entry.name);
            const CMatrix fade = objectFadeTransform(entry.nearDistance, entry.farDistance);
            auto smokeGroup = m_smokeGroups.find(entry.name);
            // Smoke goes into the objects themselves, under the group named like the surface,
            // before getCellObjects starts cloning them. Group and target are the same here, so
            // the marker nodes are replaced.
            for (size_t i = 0; i < objects->getNumChildren(); ++i)
                if (auto* child = dynamic_cast<JGroup*>(objects->getChild(i));
                    child && smokeGroup != m_smokeGroups.end())
                    attachSmoke(smokeGroup->second, child, child, fade);
            // The children's order is kept, as objectTableEntry picks objects by their position in
            // this list.
            for (size_t i = 0; i < objects->getNumChildren(); ++i)
                layer.objects.push_back(JPtr<JNode>(objects->getChild(i)));
            layer.columns = shape.columns;
            layer.rows = shape.rows;
        }
        // Joins the list only when complete: an exception earlier in the entry adds no half-built
        // type.
        m_layers.push_back(std::move(layer));
    }

    // A set fadeMap marks a type prepared by an earlier load, whose materials must not be cloned a
    // second time.
    for (CSurfaceLayer& layer : m_layers)
        if (layer.columns != 0 && !layer.fadeMap)
            prepareSurfaceObjects(layer);
}

JPtr<JModelTextureMap> JTerra::makeFadeMap()
{
    auto map = makeJ<JModelTextureMap>();
    map->setCoordSource(D3DTSS_TCI_CAMERASPACEPOSITION);
    map->setCoordTransformFlags(D3DTTFF_COUNT3);
    // Only a starting value; renderObjects sets the real transform before the queued objects are
    // drawn.
    map->setCoordTransform(CMatrix());
    map->setTextureValue(surfaceTexture("textures/alphacolor01.tga").get());
    map->setFilters(D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_NONE);
    // Beyond the ends of the fade the coordinate keeps the edge texel instead of starting the ramp
    // again.
    map->setWrapU(D3DTADDRESS_CLAMP);
    return map;
}

// Gives a type its two fade maps and moves its model groups to cloned materials with the trees
// effect. The objects are changed in place, so this has to happen before getCellObjects clones
// them.
void JTerra::prepareSurfaceObjects(CSurfaceLayer& layer)
{
    if (layer.columns == 0)
        throw std::logic_error("prepareSurfaceObjects: the surface type has no objects");
    // The fade maps: coordinates from the camera-space position through a three-component
    // transform that the render sets every frame.
    layer.fadeMap2 = makeJ<JModelTextureMap>();
    layer.fadeMap2->setCoordSource(D3DTSS_TCI_CAMERASPACEPOSITION);
    layer.fadeMap2->setCoordTransformFlags(D3DTTFF_COUNT3);
    layer.fadeMap2->setCoordTransform(CMatrix());
    layer.fadeMap = makeFadeMap();

    // Maps each original material to its clone, so objects that shared a material still share one:
    // five objects with one material give one clone.
    std::map<JMaterial2*, JPtr<JMaterial2>> clones;
    JPtr<JMappedShader> trees;
    for (JPtr<JNode>& object : layer.objects) {
        auto* group = dynamic_cast<JModelGroup*>(object.get());
        if (!group) {
            // Plain groups keep drawing as they are; anything else has no place in the table.
            if (!dynamic_cast<JGroup*>(object.get()) || static_cast<JGroup*>(object.get())->getNumChildren() == 0)
                object = nullptr;
            // A dropped object leaves a null in its slot, so the others keep their table
            // positions; getCellObjects skips nulls.
            continue;
        }
        for (JPtr<JMaterial2>& material : group->editMaterials()) {
            if (!material)
                continue;
            JPtr<JMaterial2>& clone = clones[material.get()];
            if (!clone) {
                // Loaded for the first material that needs it, then shared by all clones of this
                // type.
                if (!trees)
                    trees = loadEffectValue("trees.fx", kSurfaceShaders);
                clone = JPtr<JMaterial2>(static_cast<JMaterial2*>(material->clone().get()));
                clone->setEffect(trees.get());
                if (auto* main = dynamic_cast<JModelTextureMap*>(clone->getTextureMap("mainMap")))
                    main->setFilters(D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT);
                // The clones refer to the type's own two maps, so renderObjects updates the fade
                // once per type and not per object.
                clone->setTextureMap("fadeMap", layer.fadeMap.get());
                clone->setTextureMap("fadeMapPS", layer.fadeMap2.get());
                clone->setMatrixValue("fadeMapPSXForm", layer.fadeMap2->getCoordTransformValue());
                clone->setVector4("ambientAndDiffuse", {0.7f, 0.7f, 0.7f, 1});
            }
            material = clone;
        }
    }
}

// Puts a clone of the matching template at each direct child of `group` whose name is in `smoke`.
// With target and group the same, the clone replaces the child; otherwise it joins the target and
// the group stays as it is, which is how loadBases leaves smoke on the terrain.
void JTerra::attachSmoke(const CSmokeSources& smoke, JGroup* group, JGroup* target, const CMatrix& fadeTransform)
{
    for (size_t i = 0; i < group->getNumChildren(); ++i) {
        JNode* child = group->getChild(i);
        auto source = smoke.find(child->name());
        if (source == smoke.end() || !source->second)
            continue;
        const JSmokeInstance& templ = *source->second;
        JPtr<JSmokeInstance> clone(static_cast<JSmokeInstance*>(source->second->clone().get()));
        clone->setFadeTransform(fadeTransform);
        // Read before the child is removed below, as it may not outlive that. Only the position is
        // taken; the size comes from the template.
        const CVector3f at = positionIn(child, group, target);
        clone->setTransform(CMatrix::scaling(templ.size(), templ.size(), templ.size()) *
                            CMatrix::translation(at.x, at.y, at.z));
        if (target == group) {
            // Taking out and putting in at the same index keeps the child count, so the loop goes
            // on correctly and the others keep their places.
            group->removeChildAt(i);
            group->insertChildAt(i, JPtr<JNode>(clone.get()));
            group->attachChild(clone.get());
        } else {
            target->addChild(clone.get());
        }
    }
}

// Returns the cell's objects, from the cache or newly built, or null when no corner is in range or
// nothing stands there. The cache holds the group, so the pointer is good only until
// trimObjectCache or clearObjectCache drops the cell.
JGroup* JTerra::getCellObjects(int column, int row, const CCellCorner (&corners)[4])
{
    makeCurrent();
    if (std::none_of(std::begin(corners), std::end(corners), [](const CCellCorner& c) { return c.inRange; }))
        return nullptr;
    // Row in the upper half, column in the lower. The casts to uint32_t keep a negative column
    // from spreading into the row: row 2, column -1 gives 0x00000002FFFFFFFF.
    const uint64_t key = (uint64_t(uint32_t(row)) << 32) + uint32_t(column);
    if (auto hit = m_objectIndex.find(key); hit != m_objectIndex.end()) {
        // Moves the hit to the back, so the front stays the least recently used cell. Splicing
        // keeps the iterator in m_objectIndex valid.
        m_objectCache.splice(m_objectCache.end(), m_objectCache, hit->second);
        return hit->second->group.get();
    }

    auto cell = makeJ<JGroup>();
    // The cell's two triangles share corners 0 and 1.
    static constexpr int kTriangleCorners[2][3] = {{0, 1, 2}, {1, 0, 3}};
    for (int t = 0; t < 2; ++t) {
        auto part = makeJ<JGroup>();
        for (int c = 0; c < 3; ++c) {
            // Each corner adds at most one object of its own surface type, so a triangle holds up
            // to three. inRange is not checked per corner: the group is cached and has to be
            // complete for later camera positions.
            const CCellCorner& corner = corners[kTriangleCorners[t][c]];
            if (corner.surface < 0 || size_t(corner.surface) >= m_layers.size())
                continue;
            const CSurfaceLayer& layer = m_layers[size_t(corner.surface)];
            if (layer.columns == 0)
                continue;
            const size_t entry = objectTableEntry({layer.columns, layer.rows}, t, c, column, row);
            if (entry >= layer.objects.size() || !layer.objects[entry])
                continue;
            JPtr<JSceneGraphObject> copy = layer.objects[entry]->clone();
            part->addChild(static_cast<JNode*>(copy.get()));
        }
        if (part->getNumChildren() == 0)
            continue;
        // Onto the triangle's plane: y += height of the plane at the point's x, z.
        const CVector3f& p0 = corners[kTriangleCorners[t][0]].position;
        // The cross product of two edges is the triangle's normal, from which the slopes along x
        // and z follow. With p0 at (0, 10, 0) and a normal of (-1, 2, 0), gx is 0.5 and a point at
        // x = 4 rises by 12.
        const CVector3f n =
            (corners[kTriangleCorners[t][1]].position - p0).cross(corners[kTriangleCorners[t][2]].position - p0);
        CMatrix onPlane;
        // A vertical triangle has no height over x and z, so its objects stay unraised.
        if (n.y != 0) {
            const float gx = -n.x / n.y, gz = -n.z / n.y;
            onPlane.m[0][1] = gx;
            onPlane.m[2][1] = gz;
            onPlane.m[3][1] = p0.y - gx * p0.x - gz * p0.z;
        }
        // The move to the cell comes first, since the plane is given in terrain coordinates:
        // column 3, row 2 starts at x = 768, z = 512.
        part->setTransform(CMatrix::translation(float(column) * 256, 0, float(row) * 256) * onPlane);
        cell->addChild(part.get());
    }

    // An empty cell is cached with a null group, so it is not built again on each request.
    CObjectCacheElem elem{key, nullptr};
    if (cell->getNumChildren() > 0) {
        cell->setMask(2, 0xFFFFFFFFul, 0, 1 | 2);
        attachChild(cell.get()); // placed in the terrain's space, drawn by the terrain itself
        elem.group = cell;
    }
    m_objectCache.push_back(std::move(elem));
    m_objectIndex[key] = std::prev(m_objectCache.end());
    return m_objectCache.back().group.get();
}

JTerra::CCellCorner JTerra::cellCorner(int column, int row, const CVector3f& camera) const
{
    CCellCorner corner;
    corner.position = {float(column) * 256, Terrain::sampleHeight(column, row), float(row) * 256};
    corner.surface = Terrain::sampleSurface(column, row);
    if (corner.surface >= 0 && size_t(corner.surface) < m_layers.size()) {
        const CSurfaceLayer& layer = m_layers[size_t(corner.surface)];
        // Types without objects are never in range. The camera has to be in terrain space, like
        // the corner.
        corner.inRange = layer.columns != 0 && (corner.position - camera).length() < layer.farDistance;
    }
    return corner;
}

// Renders the objects of cells around the camera, which must be given in terrain space, then sets
// each type's fade and flushes the frame's state sorter.
void JTerra::renderObjects(const CVector3f& camera, IRenderContext* context)
{
    if (std::none_of(m_layers.begin(), m_layers.end(), [](const CSurfaceLayer& l) { return l.columns != 0; }))
        return;
    // Half a cell is added to the largest far distance. For camera.x 1000 and a limit of 600 the
    // range is 728, so c0 is 1, c1 is 6 and columns 1 to 5 are visited.
    const float range = m_objectFadeLimit + 128;
    // floor and not a plain cast, which would round -0.04 to column 0 instead of -1.
    const int c0 = int(std::floor((camera.x - range) / 256)), c1 = int(std::floor((camera.x + range) / 256));
    const int r0 = int(std::floor((camera.z - range) / 256)), r1 = int(std::floor((camera.z + range) / 256));
    for (int row = r0; row < r1; ++row)
        for (int column = c0; column < c1; ++column) {
            int columns[4], rows[4];
            cellCornerSamples(column, row, columns, rows);
            CCellCorner corners[4];
            for (int k = 0; k < 4; ++k)
                corners[k] = cellCorner(columns[k], rows[k], camera);
            if (JGroup* objects = getCellObjects(column, row, corners))
                objects->render(false, context);
        }

    CStateSorter& sorter = frameStateSorter();
    if (sorter.isEmpty())
        return;
    if (IDirect3DDevice9* d = getDevice())
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The fade transforms have to be in place before the flush below draws what was queued.
    for (CSurfaceLayer& layer : m_layers) {
        const float span = layer.farDistance - layer.nearDistance;
        if (span <= 0)
            continue;
        if (layer.fadeMap2) {
            // This ramp runs from 1 to 0: with distances 1000 and 2000, an input of -1000 gives 1,
            // -1500 gives 0.5 and -2000 gives 0.
            const float k = 1 / span;
            layer.fadeMap2->setCoordTransform(
                m_viewDepth * CMatrix::translation(layer.farDistance, layer.farDistance, layer.farDistance) *
                CMatrix::scaling(k, k, k));
        }
        if (layer.fadeMap)
            layer.fadeMap->setCoordTransform(m_viewDepth * objectFadeTransform(layer.nearDistance, layer.farDistance));
    }
    sorter.flush();
}

// Joins the containsPoint results of the cells around the point, or returns 0. `local` is the
// point in terrain space and selects the cells, `point` goes to the objects unchanged, and
// `ground` is the height that the object boxes are measured from.
int JTerra::objectsContainPoint(const CVector3f& point, const CVector3f& local, float ground)
{
    // A cheap first test against the box of all objects: a point above the tallest one needs no
    // search.
    if (!m_objectsBox.isNonEmpty() || local.y > ground + m_objectsBox.max.y)
        return 0;
    // Only samples whose objects reach up to the point count.
    const int column = int(std::lround(local.x / 256)), row = int(std::lround(local.z / 256));
    bool reached = false;
    // Looks at the nearest sample and its eight neighbours: local.x = 700 rounds to column 3, so
    // columns 2 to 4 are checked.
    for (int r = row - 1; r <= row + 1 && !reached; ++r)
        for (int c = column - 1; c <= column + 1 && !reached; ++c) {
            const int surface = Terrain::sampleSurface(c, r);
            if (surface >= 0 && size_t(surface) < m_layers.size()) {
                const CSurfaceLayer& layer = m_layers[size_t(surface)];
                reached = layer.columns != 0 && layer.objectsBox.isNonEmpty() &&
                          local.y < ground + layer.objectsBox.max.y;
            }
        }
    if (!reached)
        return 0;
    int result = 0;
    // The four cells that meet at the nearest sample.
    for (int r = row - 1; r <= row; ++r)
        for (int c = column - 1; c <= column; ++c) {
            int columns[4], rows[4];
            cellCornerSamples(c, r, columns, rows);
            CCellCorner corners[4];
            for (int k = 0; k < 4; ++k) {
                corners[k] = cellCorner(columns[k], rows[k], local);
                const int s = corners[k].surface;
                // Overrides the distance test of cellCorner: the query wants objects whatever
                // their far distance, so a corner counts as soon as its type has any.
                corners[k].inRange = s >= 0 && size_t(s) < m_layers.size() && m_layers[size_t(s)].columns != 0;
            }
            if (JGroup* objects = getCellObjects(c, r, corners))
                result |= objects->containsPoint(point);
        }
    return result;
}

// Drops cells from the front, the least recently used, until the limit holds. getCellObjects
// itself never trims, so the cache can exceed the limit until this runs.
void JTerra::trimObjectCache()
{
    while (m_objectCache.size() > kObjectCacheSize) {
        CObjectCacheElem& oldest = m_objectCache.front();
        // getCellObjects attached the group to the terrain, so it is detached before its cache
        // entry goes.
        if (oldest.group)
            detachChild(oldest.group.get());
        // `oldest` refers into the list, so its key has to be used before pop_front.
        m_objectIndex.erase(oldest.key);
        m_objectCache.pop_front();
    }
}

void JTerra::clearObjectCache()
{
    for (CObjectCacheElem& elem : m_objectCache)
        if (elem.group)
            detachChild(elem.group.get());
    // List and index are emptied together, as the index holds iterators into the list.
    m_objectCache.clear();
    m_objectIndex.clear();
}

} // namespace Tk3D
