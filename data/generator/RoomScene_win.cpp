// The rooms as scenes: RoomHall.h's meshes with their baked light, drawn with "room.fx".
#include <d3d9.h>

#include "data/generator/HallLayout.h"
#include "data/generator/MediaScenes_win.h"
#include "data/generator/ModelBlocks.h"
#include "data/generator/RoomHall.h"
#include "data/generator/SceneParts_win.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/light/Light_win.h"
#include "engine/texture/ModelTextureMap_win.h"
#include "engine/texture/TextureValue_win.h"

namespace Tk3D::PoolData {

namespace {

// One material per slot of the room, each showing its image through "mainMap".
JModelGroup::MaterialVector roomMaterials(const CHallModel& model, JMappedShader* effect, CSceneExternals& names)
{
    // The order of model.materials is kept, because triangles name their material by slot number
    // and roomScene pairs names with materials by the same index.
    JModelGroup::MaterialVector materials;
    for (const CHallMaterial& slot : model.materials) {
        // The image value starts without a texture. Its entry in names is what ties it to the
        // slot's file, so the map and that entry must refer to the same object.
        JPtr<JValue<IDirect3DBaseTexture9>> image = makeJ<JValue<IDirect3DBaseTexture9>>(nullptr);
        JPtr<JModelTextureMap> map = makeJ<JModelTextureMap>(image.get());
        map->setFilters(D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
        map->setCoordTransformValue(nullptr);
        JPtr<JMaterial2> material = makeJ<JMaterial2>(effect);
        material->setMaterial(colourMaterial(1, 1, 1));
        material->setTextureMap("mainMap", map.get());
        materials.push_back(material);
        names.add(image.get(), slot.texture);
    }
    return materials;
}

JPtr<JModelGroup> litModelOf(const CHallMesh& part, const JModelGroup::MaterialVector& materials)
{
    // The whole material vector goes with the part, even if the part uses few of its slots, so the
    // shell and the canopy keep the slot numbers they were built with.
    return makeJ<JModelGroup>(blockOf(modelGroupBlock(part.mesh, part.light, uint32_t(materials.size()))), materials);
}

} // namespace

CRoomOptions gameRoomOptions(int room)
{
    CRoomOptions options;
    options.room = room;
    // The whole room is built here just to read its description; roomScene builds it again from
    // the room number.
    options.description = buildRoom(room).description;
    options.water = false;
    options.particles.clear();
    return options;
}

CBuiltScene roomScene(const CRoomOptions& options)
{
    const CHallModel model = buildRoom(options.room);
    CBuiltScene built;
    built.scene = makeJ<JScene>();
    JScene& scene = *built.scene;
    JPtr<JMappedShader> effect = namedEffect();
    built.names.add(effect.get(), "room.fx");
    const JModelGroup::MaterialVector materials = roomMaterials(model, effect.get(), built.names);
    for (size_t i = 0; i < model.materials.size(); ++i)
        scene.namedMaterials[model.materials[i].name] = materials[i];
    addNamed(scene, "hall", litModelOf(model.shell, materials).get());
    if (options.canopy)
        addNamed(scene, "naves", litModelOf(model.canopy, materials).get());

    // The water surfaces (drawn with "table.fx" until the game dresses "WaterMtl" as water): the
    // room's own, and a shallow basin by the far wall when the options ask for one.
    if (!model.water.vertices.empty() || options.water) {
        JPtr<JMappedShader> plain = namedEffect();
        built.names.add(plain.get(), "table.fx");
        // The sea and the basin share this one material, so both are built with a material count
        // of 1 and their triangles use slot 0.
        const JModelGroup::MaterialVector water = coloured(plain.get(), {colourMaterial(0.1f, 0.3f, 0.55f)});
        scene.namedMaterials["WaterMtl"] = water.front();
        if (!model.water.vertices.empty())
            addNamed(scene, "sea",
                     makeJ<JModelGroup>(blockOf(modelGroupBlock(model.water, kPositionNormal, 1)), water).get());
        if (options.water) {
            CMesh basin;
            // The basin is one metre square and ends half a metre short of the room's half width
            // and half length: with a half width of 4 it spans x from 2.5 to 3.5. Its surface lies
            // 2 cm above the floor at y = 0, so the two don't coincide.
            const float x = model.halfWidth - 1.5f, z = model.halfLength - 1.5f;
            basin.quad({x, 0.02f, z}, {x + 1, 0.02f, z}, {x + 1, 0.02f, z + 1}, {x, 0.02f, z + 1}, {0, 1, 0}, 0);
            addNamed(scene, "pool",
                     makeJ<JModelGroup>(blockOf(modelGroupBlock(basin, kPositionNormal, 1)), water).get());
        }
    }
    for (size_t i = 0; i < options.particles.size(); ++i) {
        JPtr<JNode> placeholder = makeJ<JNode>();
        // Placeholders stand 2 m apart from x = -1 (then 1, 3 and so on), half a metre inside the
        // +z end. The effect's file is carried in the node's name, after "ps ".
        placeholder->setTransform(CMatrix::translation(-1.0f + 2.0f * float(i), 0.3f, model.halfLength - 0.5f));
        addNamed(scene, "ps " + options.particles[i], placeholder.get());
    }

    for (const auto& [file, at] : model.particleSources) {
        JPtr<JNode> placeholder = makeJ<JNode>();
        placeholder->setTransform(CMatrix::translation(at.x, at.y, at.z));
        addNamed(scene, "ps " + file, placeholder.get());
    }

    // The light the table and balls take from the room: the room's main light first (the effects
    // that use one directional light take the first), then each lamp.
    const CRoomMainLight& main = model.mainLight;
    JPtr<JDirectionalLight> first = makeJ<JDirectionalLight>(main.ambient, main.diffuse, main.specular);
    first->setTransform(main.turn);
    addNamed(scene, main.name, first.get());
    first->addLitNode(&scene);
    namespace HL = HallLayout;
    for (int i = 0; i < HL::kLampCount; ++i) {
        CVector3f at = HL::lampLightPosition(i);
        // Lamp positions are measured from the cloth, while the room has its floor at y = 0.
        // addLampLight makes the same shift for the baked light, so the two must change together.
        at.y += HL::kFloorBelowCloth;
        const CVector3f colour(HL::kLampColour[0], HL::kLampColour[1], HL::kLampColour[2]);
        // Colour and attenuation are the constants that the bake uses, but the bake's cone and
        // table shadow are not passed on here.
        JPtr<JPointLight> lamp = makeJ<JPointLight>(CVector3f(0, 0, 0), colour, colour * 0.5f, at,
                                                    CVector3f(HL::kLampAttenuation[0], HL::kLampAttenuation[1],
                                                              HL::kLampAttenuation[2]));
        addNamed(scene, "lamp_" + std::to_string(i + 1), lamp.get());
        lamp->addLitNode(&scene);
    }

    // The text comes from the options, not from the model just built, so a caller who fills the
    // options by hand must set the description too, as gameRoomOptions does.
    scene.text = options.description;
    return built;
}

} // namespace Tk3D::PoolData
