// Bases and roads: base scenes placed on the terrain with their anchors, smoke and outlines, and
// roads laid between points and anchors, both as decals of the terrain.
#include <d3d9.h>

#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "engine/core/NameCompare.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/modelgroup/MeshTriangles.h"
#include "engine/modelgroup/ModelGroupData_win.h"
#include "engine/modelgroup/ModelGroupFormat.h"
#include "engine/modelgroup/ModelGroup_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/scene/Scene.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/terrain/SurfaceEntries.h"
#include "engine/terrain/Terra_win.h"
#include "engine/text/Format.h"
#include "engine/text/StructuredDataText.h"
#include "engine/texture/MappedImage_win.h"
#include "engine/texture/ModelTextureMap_win.h"

namespace Tk3D {

using namespace Terrain;

namespace {

// 180 degrees times this factor gives pi, so an angle of 90 from the bases text becomes about
// 1.5708 before it reaches rotationY.
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
// Offset of the first texture coordinates in the outline's vertex formats (position, normal,
// diffuse colour, then the coordinate sets).
constexpr uint32_t kBaseTexCoordOffset = 28;

// Makes a new material on each call; loadBases calls it once per distinct road texture and fills
// in map and colours itself.
JPtr<JMaterial2> spotlightMaterial()
{
    return makeJ<JMaterial2>(loadEffectValue("spotlight.fx", "shaders").get());
}

// The fade transform of smoke between `nearDistance` and `farDistance`.
CMatrix smokeFadeTransform(float nearDistance, float farDistance)
{
    const float range = farDistance - nearDistance;
    // Both terms divide by the range, so the caller must make sure that `farDistance` is greater
    // than `nearDistance`. With 100 and 300, s is 0.00125 and t is 0.75: an input of -100 gives
    // 0.625 and an input of -300 gives 0.375.
    const float s = 0.25f / range, t = 0.25f * farDistance / range + 0.375f;
    return CMatrix::scaling(s, s, s) * CMatrix::translation(t, t, t);
}

// The model group a base draws its outline from: the named node "base", else the scene's first
// child, when that is a model group.
JModelGroup* baseModelOf(JScene& scene)
{
    // A node named "base" that is not a model group does not end the search; the first child is
    // still tried.
    if (auto* named = dynamic_cast<JModelGroup*>(scene.getNamedNode("base")))
        return named;
    if (scene.getNumChildren() > 0)
        return dynamic_cast<JModelGroup*>(scene.getChild(0));
    return nullptr;
}

} // namespace

std::vector<CVector3f> JTerra::smoothPolyline(const std::vector<CVector3f>& points, const std::vector<bool>& anchored)
{
    // The qualifier is needed: inside this member the bare name would find the member itself and
    // recurse.
    return Terrain::smoothPolyline(points, anchored);
}

// Reads the bases text to its end, then the roads. The order matters, because road points may
// refer to anchors that the bases put into `anchors`. An exception ends the load but leaves the
// decals and smoke of earlier entries in place.
void JTerra::loadBases(CStructuredDataText& bases, CStructuredDataText& roads, float nearDistance, float farDistance,
                       bool worldCoordinates, bool smoothRoads)
{
    invalidate();
    CAnchorMap anchors;
    // Turns a block column and row with local offsets into a terrain point of height 0. The same
    // function goes to readRoads, so bases and roads share one reading of block coordinates.
    auto fromBlock = [this](int column, int row, float localX, float localZ) {
        float x = 0, z = 0;
        blockToTerrain(m_rect, {column, row, localX, localZ}, x, z);
        return CVector3f{x, 0, z};
    };

    while (bases.state() != CStructuredDataText::kNone) {
        // 1. An optional group name, then the entry's section.
        std::string group;
        // Without a leading name `group` stays empty, and the base then records no anchors.
        if (bases.state() == CStructuredDataText::kElement)
            group = bases.getToken();
        bases.beginSection();
        const std::string sceneName = bases.getToken();
        CVector3f at;
        float angle = 0;
        // The token order is fixed: scene name, position, angle. The position takes two values in
        // world coordinates and four in block form.
        if (worldCoordinates) {
            at.x = bases.readFloat();
            at.z = bases.readFloat();
        } else {
            const int column = bases.readInt();
            const int row = bases.readInt();
            const float localX = bases.readFloat();
            const float localZ = bases.readFloat();
            at = fromBlock(column, row, localX, localZ);
        }
        angle = bases.readFloat();
        bases.endSection();
        // Rotation comes first, so the scene turns about its own origin and is then moved to its
        // place.
        const CMatrix placement = CMatrix::rotationY(angle * kDegreesToRadians) * CMatrix::translation(at.x, 0, at.z);

        // 2. The scene and its anchors.
        JPtr<JScene> scene = openScene(sceneName);
        if (!group.empty()) {
            // Two bases with the same group name share one set of points, and a point name that
            // occurs again takes the later position.
            auto& points = anchors[group];
            points["__self"] = placement.transformCoord({});
            for (const auto& [name, node] : scene->namedNodes)
                if (node)
                    points[name] = placement.transformCoord(JNode::getNodePositionIn(node.get(), scene.get()));
        }

        // 3. Smoke, left as children of the terrain.
        const auto smoke = m_smokeGroups.find(sceneName);
        // The distance test also protects the division in smokeFadeTransform, which needs a range
        // above zero.
        if (farDistance > nearDistance && farDistance > 0 && smoke != m_smokeGroups.end()) {
            // The placement is set on a clone, so the opened scene keeps its own transform; the
            // anchors above and the outline below multiply by `placement` themselves.
            JPtr<JScene> placed = dynamic_pointer_cast<JScene>(scene->clone());
            placed->setTransform(placement);
            // The clone has to hang below the terrain while attachSmoke works out positions
            // relative to the terrain. The smoke goes to the terrain, not to the clone, and so
            // stays when the clone is removed.
            addChild(placed.get());
            try {
                attachSmoke(smoke->second, placed.get(), this, smokeFadeTransform(nearDistance, farDistance));
            } catch (...) {
                // The temporary scene is taken out on failure too, before the exception travels
                // on.
                removeChild(placed.get());
                throw;
            }
            removeChild(placed.get());
        }

        // 4. The outline of the base model as a decal of layer 0.
        JModelGroup* model = baseModelOf(*scene);
        // Such a base has already given its anchors and smoke; it just gets no outline.
        if (!model || !model->getData() || !model->getData()->getSource())
            continue;
        JModelGroupData& data = *model->getData();
        const JMappedMemory& source = *data.getSource();
        const uint8_t* bytes = source.getData();
        const CModelGroupBlock block = readModelGroupBlock(bytes, source.getSize());
        const std::string baseName = model->getName();
        // Both formats hold position (12 bytes), normal (12) and diffuse colour (4), which puts
        // the first texture coordinates at byte 28; they differ in having two or three coordinate
        // sets.
        if ((block.version != 11 && block.version != 12) || block.meshes.size() != 1 ||
            (block.meshes[0].fvf != 0x252 && block.meshes[0].fvf != 0x352))
            throw std::runtime_error(formatString("Base \"%s\", scene \"%s\": the base model must hold one mesh of "
                                                  "version 11 or 12 with vertex format 0x252 or 0x352",
                                                  baseName.c_str(), sceneName.c_str()));
        const CMeshBlock& mesh = block.meshes[0];
        if (mesh.isEmpty())
            continue;
        std::vector<uint16_t> indices(size_t(mesh.triangleCount) * 3);
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = mesh.index(i);
        const std::vector<uint16_t> outline = baseOutline(indices, mesh.vertexCount, baseName, sceneName);
        if (outline.empty())
            continue;
        // From model space to scene space, then by the placement to the terrain.
        const CMatrix toTerrain = JNode::relativeTransform(model, scene.get()) * placement;
        CPolyDecal decal;
        decal.layer = 0;
        const auto& materials = model->materials();
        if (materials.empty() || !materials[0])
            throw std::runtime_error(formatString("Base \"%s\", scene \"%s\" has no material for its outline",
                                                  baseName.c_str(), sceneName.c_str()));
        // The effect is replaced on a clone, so the model's own material keeps its effect.
        decal.material = dynamic_pointer_cast<JMaterial2>(materials[0]->clone());
        decal.material->setEffect(loadEffectValue("spotlight.fx", "shaders").get());
        for (uint16_t v : outline) {
            const CVector3f p = toTerrain.transformCoord(meshPosition(mesh, v));
            const uint8_t* vertex = mesh.vertices + size_t(v) * mesh.vertexSize;
            float uv[2];
            std::memcpy(uv, vertex + kBaseTexCoordOffset, sizeof uv);
            // A decal point has no height: y is dropped and the model's first texture coordinates
            // are kept.
            decal.polygon.push_back({p.x, p.z, uv[0], uv[1]});
        }
        addDecal(std::move(decal));
    }

    // Roads, after every base (their anchors are known now).
    std::map<std::string, JPtr<JMaterial2>, CNameLess> roadMaterials;
    for (const CRoad& road : readRoads(roads, anchors, worldCoordinates, fromBlock)) {
        // Roads with the same texture name share one material, so collectDecalParts later gathers
        // their parts in one list and the material is begun once for all of them.
        JPtr<JMaterial2>& material = roadMaterials[road.texture];
        if (!material) {
            material = spotlightMaterial();
            JPtr<JModelTextureMap> map = makeJ<JModelTextureMap>(
                makeJ<JMappedImage>(openResource(road.texture).get()).get());
            material->setTextureMap("mainMap", map.get());
            D3DMATERIAL9 colours = {};
            colours.Diffuse = colours.Ambient = {0.85f, 0.85f, 0.85f, 1.0f};
            material->setMaterial(colours);
        }
        const std::vector<CVector3f> points = smoothRoads ? smoothPolyline(road.points, road.anchored) : road.points;
        // Each quad is a decal of its own in layer 1, which is drawn after layer 0, so roads lie
        // over base outlines.
        for (std::vector<CDecalPoint>& quad : roadQuads(points, road.width, road.width2))
            addDecal({1, material, std::move(quad)});
    }
}

} // namespace Tk3D
