// PoolData: writes the game's own ball model, ball images and pool table into a Media folder.
//
//   PoolData.exe <scripts' Media folder> <output Media folder>
//
// The nine-ball script of the first folder names the ball model, the ball images and the pool
// table, the billiard script the carom table (each script's "Balls" radius places its table's
// marks at ball height); the output folder receives
//   Models/<model>         the ball: material "BallMtl" on "ball.fx" with the texture map "mainMap"
//   Models/<table>.scn     the pool table: "sukno", "rezina", "derevo", "luza_1" .. "luza_6",
//                          "mark_front", "mark_center", "mark_back", drawn with "table.fx"
//   Models/<carom>.scn     the carom table: the same without pockets
//   pool_tex/ball_0.tga .. ball_15.tga and the carom balls' images
// Files are replaced whole (a failed write leaves the old file). Errors are printed and end the
// program with exit code 1.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include "data/generator/BallImages.h"
#include "data/generator/BallModel.h"
#include "data/generator/ModelBlocks.h"
#include "data/generator/TableModel.h"
#include "engine/core/FileReplace.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/modelgroup/ModelGroup_win.h"
#include "engine/resource/MemoryBlock_win.h"
#include "engine/scenefile/SceneFileSave.h"
#include "engine/scenefile/SceneFormat.h"
#include "engine/scenefile/SceneKindsRender_win.h"
#include "engine/scenefile/SceneKindsTexture_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/texture/ModelTextureMap_win.h"
#include "engine/texture/TextureValue_win.h"
#include "engine/texture/tests/ImageFiles.h"
#include "game/pool/GameScript.h"

using namespace Tk3D;
using namespace Tk3D::PoolData;

namespace {

namespace fs = std::filesystem;

std::vector<char> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot open " + path.string());
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    writeFileReplacing(path.string(), {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

struct CGameScript {
    CGameTypeHeader header;
    CRackScript rack;
};

CGameScript readGameScript(const fs::path& media, const std::string& gameType)
{
    const std::vector<char> text = readFile(media / kGameScriptFolder / gameScriptName(gameType));
    CGameScript script;
    CStructuredDataText header;
    header.open(text.data(), text.size());
    script.header = readGameTypeHeader(header);
    CStructuredDataText rack;
    rack.open(text.data(), text.size());
    script.rack = readRackScript(rack);
    if (!script.rack.hasBalls || script.rack.classes.empty() || script.rack.radius <= 0)
        throw std::runtime_error("The " + gameType + " script names no balls");
    if (script.header.table.empty())
        throw std::runtime_error("The " + gameType + " script names no table");
    return script;
}

// Stand-ins for what the files refer to by name: the reader finds them in the game's folders.
JPtr<JMappedShader> namedEffect()
{
    return makeJ<JMappedShader>(makeJ<JMemoryBlock>(std::vector<uint8_t>()).get());
}

JPtr<JMappedMemory> blockOf(std::vector<uint8_t> bytes)
{
    return JPtr<JMappedMemory>(makeJ<JMemoryBlock>(std::move(bytes)).get());
}

void writeBallModel(const fs::path& out, const std::string& modelName, const std::string& textureName)
{
    JPtr<JScene> scene = makeJ<JScene>();
    JPtr<JMappedShader> effect = namedEffect();
    JPtr<JValue<IDirect3DBaseTexture9>> image = makeJ<JValue<IDirect3DBaseTexture9>>(nullptr);
    JPtr<JModelTextureMap> mainMap = makeJ<JModelTextureMap>(image.get());
    mainMap->setFilters(D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
    mainMap->setCoordTransformValue(nullptr);
    JPtr<JMaterial2> material = makeJ<JMaterial2>(effect.get());
    material->setTextureMap("mainMap", mainMap.get());
    JPtr<JModelGroup> ball = makeJ<JModelGroup>(blockOf(modelGroupBlock(buildBallSphere(), kPositionNormalTexture, 1)),
                                                JModelGroup::MaterialVector{material});
    ball->setName("ball");
    scene->addChild(ball.get());
    scene->namedNodes["ball"] = ball;
    scene->namedMaterials["BallMtl"] = material;

    CSceneExternals names;
    names.add(effect.get(), "ball.fx");
    names.add(image.get(), textureName);
    writeFile(out / "Models" / modelName, sceneFileBytes(*scene, names));
}

D3DMATERIAL9 colourMaterial(float r, float g, float b)
{
    D3DMATERIAL9 m{};
    m.Diffuse = {r, g, b, 1};
    m.Ambient = {r, g, b, 1};
    return m;
}

void writeTable(const fs::path& out, const std::string& tableName, const CTableModel& model)
{
    JPtr<JMappedShader> effect = namedEffect();
    JModelGroup::MaterialVector materials(kTableMaterialCount);
    const D3DMATERIAL9 colours[kTableMaterialCount] = {
        colourMaterial(0.05f, 0.45f, 0.17f), // cloth: green baize
        colourMaterial(0.04f, 0.38f, 0.14f), // cushions, covered in the same cloth
        colourMaterial(0.34f, 0.15f, 0.06f), // wood: mahogany
        colourMaterial(0.93f, 0.91f, 0.84f), // sights: mother of pearl
        colourMaterial(0.03f, 0.03f, 0.03f), // pockets
    };
    for (uint32_t i = 0; i < kTableMaterialCount; ++i) {
        materials[i] = makeJ<JMaterial2>(effect.get());
        materials[i]->setMaterial(colours[i]);
    }

    JPtr<JScene> scene = makeJ<JScene>();
    const auto add = [&](const std::string& name, JNode* node) {
        node->setName(name);
        scene->addChild(node);
        scene->namedNodes[name] = JPtr<JNode>(node);
    };
    const auto part = [&](const std::string& name, const CMesh& mesh) {
        add(name,
            makeJ<JModelGroup>(blockOf(modelGroupBlock(mesh, kPositionNormal, kTableMaterialCount)), materials).get());
    };
    part("sukno", model.cloth);
    part("rezina", model.cushions);
    part("derevo", model.wood);
    for (size_t i = 0; i < model.pockets.size(); ++i)
        part("luza_" + std::to_string(i + 1), model.pockets[i]);
    const char* markNames[3] = {"mark_front", "mark_center", "mark_back"};
    for (size_t i = 0; i < 3; ++i) {
        JPtr<JNode> mark = makeJ<JNode>();
        mark->setTransform(CMatrix::translation(model.marks[i].x, model.marks[i].y, model.marks[i].z));
        add(markNames[i], mark.get());
    }

    CSceneExternals names;
    names.add(effect.get(), "table.fx");
    writeFile(out / "Models" / (tableName + ".scn"), sceneFileBytes(*scene, names));
}

std::vector<uint8_t> tgaOf(const CImage& image)
{
    return Testing::ImageFiles::tga(uint16_t(image.width), uint16_t(image.height), 24,
                                    [&](uint32_t x, uint32_t y, uint32_t) { return image.at(x, y); });
}

void run(const fs::path& media, const fs::path& out)
{
    const CGameScript nineBall = readGameScript(media, "9ball");
    const CGameScript billiard = readGameScript(media, "billiard");
    std::set<std::string> images;
    for (int number = 0; number <= 15; ++number) {
        const std::string name = "ball_" + std::to_string(number) + ".tga";
        writeFile(out / "pool_tex" / name, tgaOf(paintPoolBall(number)));
        images.insert(name);
    }
    const std::pair<const char*, uint32_t> carom[3] = {{"billiard_red.tga", 0xFFC41E22},
                                                       {"billiard_white.tga", kBallWhite},
                                                       {"billiard_yellow.tga", 0xFFF0C419}};
    for (const auto& [name, colour] : carom)
        writeFile(out / "pool_tex" / name, tgaOf(paintPlainBall(colour)));

    const std::string modelName = nineBall.rack.classes.front().model;
    for (const CBallClassEntry& entry : nineBall.rack.classes) {
        if (entry.model != modelName)
            throw std::runtime_error("The nine-ball script names a second ball model, " + entry.model);
        if (!entry.texture.empty() && !images.count(entry.texture))
            throw std::runtime_error("The nine-ball script names an image that is not made here, " + entry.texture);
    }
    // The model's own image is the cue ball's.
    writeBallModel(out, modelName, "pool_tex\\ball_0.tga");
    writeTable(out, nineBall.header.table, buildPoolTable(nineBall.rack.radius));
    writeTable(out, billiard.header.table, buildCaromTable(billiard.rack.radius));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage: PoolData <scripts' Media folder> <output Media folder>\n");
        return 2;
    }
    try {
        installRenderSceneKinds();
        installTextureSceneKinds();
        run(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "PoolData: %s\n", e.what());
        return 1;
    }
    return 0;
}
