/*
 * Builds the ball, table, cue and aiming-aid scenes in memory and writes a built scene to disk.
 * Each builder turns a mesh into a byte block, joins it with a material list in a JModelGroup and
 * hangs that in the scene through addNamed. Effects and images are empty objects here; their file
 * names go into the CSceneExternals of the same CBuiltScene, entered by the object's pointer. So
 * the pointer given to names.add must be the very object the materials use, and scene and names
 * must reach saveScene together.
 */
#include "data/generator/MediaScenes_win.h"

#include <d3d9.h>

#include <map>

#include "data/generator/BallModel.h"
#include "data/generator/CueImages.h"
#include "data/generator/CueModel.h"
#include "data/generator/ModelBlocks.h"
#include "data/generator/RoomModel.h"
#include "data/generator/SceneParts_win.h"
#include "engine/core/FileReplace.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/light/Light_win.h"
#include "engine/modelgroup/ModelGroup_win.h"
#include "engine/resource/MemoryBlock_win.h"
#include "engine/texture/ModelTextureMap_win.h"
#include "engine/texture/TextureValue_win.h"

namespace Tk3D::PoolData {

// Stand-ins for what the files refer to by name: the reader finds them in the game's folders.
JPtr<JMappedShader> namedEffect()
{
    // Each call makes a separate shader over an empty block, so a builder calls this once, shares
    // the result among its materials and enters that same pointer in its names.
    return makeJ<JMappedShader>(makeJ<JMemoryBlock>(std::vector<uint8_t>()).get());
}

JPtr<JMappedMemory> blockOf(std::vector<uint8_t> bytes)
{
    // The returned JPtr takes its hold on the block before the temporary from makeJ ends with the
    // statement.
    return JPtr<JMappedMemory>(makeJ<JMemoryBlock>(std::move(bytes)).get());
}

// Adds a named child to the scene.
void addNamed(JScene& scene, const std::string& name, JNode* node)
{
    // Callers may pass the raw pointer of a temporary JPtr: the temporary lasts until the call's
    // full expression ends, and by then namedNodes holds the node. A repeated name would add a
    // second child but leave only the later node in namedNodes.
    node->setName(name);
    scene.addChild(node);
    scene.namedNodes[name] = JPtr<JNode>(node);
}

D3DMATERIAL9 colourMaterial(float r, float g, float b, float shine)
{
    // Zeroing first leaves the emissive colour and the specular power at 0; `shine` sets only the
    // brightness of the specular colour.
    D3DMATERIAL9 m{};
    m.Diffuse = {r, g, b, 1};
    m.Ambient = {r, g, b, 1};
    m.Specular = {shine, shine, shine, 1};
    return m;
}

namespace {

// Materials on one effect that show images through "mainMap": one material per entry, its image
// named by file (images named twice are one texture value).
struct CTexturedSlot {
    const char* image;
    D3DMATERIAL9 colour;
};
JModelGroup::MaterialVector textured(JMappedShader* effect, std::initializer_list<CTexturedSlot> slots,
                                     CSceneExternals& names)
{
    // Keyed by std::string, so equal names match by their text and not by the address of the
    // literal.
    std::map<std::string, JPtr<JValue<IDirect3DBaseTexture9>>> images;
    JModelGroup::MaterialVector materials;
    for (const CTexturedSlot& slot : slots) {
        // A reference into the map: filling it below also stores the value for later slots. The
        // table's five slots name the cloth twice, giving five materials but four image values and
        // four entries in `names`.
        JPtr<JValue<IDirect3DBaseTexture9>>& image = images[slot.image];
        if (!image) {
            image = makeJ<JValue<IDirect3DBaseTexture9>>(nullptr);
            names.add(image.get(), slot.image);
        }
        JPtr<JModelTextureMap> mainMap = makeJ<JModelTextureMap>(image.get());
        mainMap->setFilters(D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
        mainMap->setCoordTransformValue(nullptr);
        materials.push_back(makeJ<JMaterial2>(effect));
        materials.back()->setMaterial(slot.colour);
        materials.back()->setTextureMap("mainMap", mainMap.get());
    }
    return materials;
}

JPtr<JModelGroup> texturedModelOf(const CMesh& mesh, const JModelGroup::MaterialVector& materials)
{
    // The block is told the size of the same vector that goes into the group, so the two material
    // counts cannot differ.
    return makeJ<JModelGroup>(blockOf(modelGroupBlock(mesh, kPositionNormalTexture, uint32_t(materials.size()))),
                              materials);
}

} // namespace

// Materials on one effect, one per colour.
JModelGroup::MaterialVector coloured(JMappedShader* effect, std::initializer_list<D3DMATERIAL9> colours)
{
    JModelGroup::MaterialVector materials;
    for (const D3DMATERIAL9& colour : colours) {
        materials.push_back(makeJ<JMaterial2>(effect));
        materials.back()->setMaterial(colour);
    }
    return materials;
}

namespace {

JPtr<JModelGroup> modelOf(const CMesh& mesh, const JModelGroup::MaterialVector& materials)
{
    // These vertices carry no texture coordinates, which suits the materials from coloured(): they
    // have no texture map.
    return makeJ<JModelGroup>(blockOf(modelGroupBlock(mesh, kPositionNormal, uint32_t(materials.size()))), materials);
}

// A scene of one model drawn with "table.fx".
CBuiltScene singleModel(const std::string& name, const CMesh& mesh, std::initializer_list<D3DMATERIAL9> colours,
                        const char* materialName = nullptr)
{
    CBuiltScene built;
    built.scene = makeJ<JScene>();
    JPtr<JMappedShader> effect = namedEffect();
    const JModelGroup::MaterialVector materials = coloured(effect.get(), colours);
    addNamed(*built.scene, name, modelOf(mesh, materials).get());
    // front() needs at least one colour in the list; the aiming aids each pass exactly one.
    if (materialName)
        built.scene->namedMaterials[materialName] = materials.front();
    built.names.add(effect.get(), "table.fx");
    return built;
}

} // namespace

CBuiltScene ballScene(const std::string& textureName)
{
    CBuiltScene built;
    built.scene = makeJ<JScene>();
    JPtr<JMappedShader> effect = namedEffect();
    JPtr<JValue<IDirect3DBaseTexture9>> image = makeJ<JValue<IDirect3DBaseTexture9>>(nullptr);
    JPtr<JModelTextureMap> mainMap = makeJ<JModelTextureMap>(image.get());
    mainMap->setFilters(D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
    mainMap->setCoordTransformValue(nullptr);
    JPtr<JMaterial2> material = makeJ<JMaterial2>(effect.get());
    material->setTextureMap("mainMap", mainMap.get());
    // The count of 1 must match the one-element material vector beside it.
    JPtr<JModelGroup> ball = makeJ<JModelGroup>(blockOf(modelGroupBlock(buildBallSphere(), kPositionNormalTexture, 1)),
                                                JModelGroup::MaterialVector{material});
    addNamed(*built.scene, "ball", ball.get());
    built.scene->namedMaterials["BallMtl"] = material;
    built.names.add(effect.get(), "ball.fx");
    built.names.add(image.get(), textureName);
    return built;
}

CBuiltScene tableScene(const CTableModel& model)
{
    CBuiltScene built;
    built.scene = makeJ<JScene>();
    JPtr<JMappedShader> effect = namedEffect();
    // In the order of TableMaterial: the cloth's green, the cushions a shade darker, varnished
    // wood, pearl sights and soft leather.
    const JModelGroup::MaterialVector materials = textured(effect.get(),
                                                           {
                                                               {kClothImage, colourMaterial(0.1f, 0.52f, 0.22f)},
                                                               {kClothImage, colourMaterial(0.08f, 0.42f, 0.18f)},
                                                               {kWoodImage, colourMaterial(0.85f, 0.85f, 0.85f, 0.3f)},
                                                               {kPearlImage, colourMaterial(1.0f, 1.0f, 1.0f, 0.6f)},
                                                               {kLeatherImage, colourMaterial(1.0f, 1.0f, 1.0f, 0.12f)},
                                                           },
                                                           built.names);
    // Every part gets the whole material list, even if it shows only one of them, so a material's
    // position means the same in each part's mesh.
    JScene& scene = *built.scene;
    addNamed(scene, "sukno", texturedModelOf(model.cloth, materials).get());
    addNamed(scene, "rezina", texturedModelOf(model.cushions, materials).get());
    addNamed(scene, "derevo", texturedModelOf(model.wood, materials).get());
    // Names count from 1 while the vector counts from 0: pockets[0] becomes "luza_1". A model
    // without pockets adds no such node.
    for (size_t i = 0; i < model.pockets.size(); ++i)
        addNamed(scene, "luza_" + std::to_string(i + 1), texturedModelOf(model.pockets[i], materials).get());
    const char* markNames[3] = {"mark_front", "mark_center", "mark_back"};
    for (size_t i = 0; i < 3; ++i) {
        // A mark is a bare node without geometry; its translation alone carries the position. The
        // names follow the order of model.marks, so marks[0] is "mark_front".
        JPtr<JNode> mark = makeJ<JNode>();
        mark->setTransform(CMatrix::translation(model.marks[i].x, model.marks[i].y, model.marks[i].z));
        addNamed(scene, markNames[i], mark.get());
    }
    built.names.add(effect.get(), "pooltable.fx");
    return built;
}

CBuiltScene cueScene()
{
    CBuiltScene built;
    built.scene = makeJ<JScene>();
    JPtr<JMappedShader> effect = namedEffect();
    // Kept in a local because the slot stores only a bare char pointer, which must stay valid
    // until textured() returns.
    const std::string image = std::string("pool_tex\\kii\\") + cueImageName(kCueClassic);
    const JModelGroup::MaterialVector materials =
        textured(effect.get(), {{image.c_str(), colourMaterial(1.0f, 1.0f, 1.0f, 0.5f)}}, built.names);
    addNamed(*built.scene, "kiy", texturedModelOf(buildCueModel(), materials).get());
    built.scene->namedMaterials["KiyMtl"] = materials.front();
    built.names.add(effect.get(), "cue.fx");
    return built;
}

// No material name is passed, so singleModel adds nothing to namedMaterials.
CBuiltScene centerPointerScene()
{
    return singleModel("center_pointer", buildCenterPointer(), {colourMaterial(1.0f, 1.0f, 1.0f)});
}

CBuiltScene goalArrowScene()
{
    return singleModel("goal_arrow", buildGoalArrow(), {colourMaterial(1.0f, 0.85f, 0.1f)}, "Mtl");
}

CBuiltScene ballMoverScene()
{
    return singleModel("ball_mover", buildBallMover(), {colourMaterial(0.2f, 0.6f, 1.0f)});
}

void saveScene(const std::filesystem::path& file, const CBuiltScene& built)
{
    // The bytes are complete before the disk is touched, so an exception while building them
    // creates no folder and leaves an existing file alone.
    const std::vector<uint8_t> bytes = sceneFileBytes(*built.scene, built.names);
    std::filesystem::create_directories(file.parent_path());
    // The length is passed with the pointer, so zero bytes within the binary data do not cut it
    // short.
    writeFileReplacing(file.string(), {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

} // namespace Tk3D::PoolData
