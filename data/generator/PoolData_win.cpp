// PoolData: writes the game's own models and images into a Media folder.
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
//   Models/room_1.scn .. room_3.scn  the rooms (RoomHall.h, RoomTerrace.h): "hall", "naves",
//                          the terrace's "sea", a light from above (the terrace's sun) and one
//                          per lamp, descriptions naming their sky; room_tex/*.tga
//   Models/kiy.scn, center_pointer.scn, goal_arrow.scn, ball_mover.scn: the cue and aiming aids
//   pool_tex/table_cloth.tga, table_wood.tga, table_leather.tga, table_pearl.tga: the table's
//                          images; pool_tex/kii/kiy_bg.dds, kiy_w.dds, kiy_rus.dds: the cues'
//   sky/sunflare1.tga, textures/waterNMap.dds (a volume), cue_tip_aim.dds, ballshadow.dds
//   sky/moon.tga, clouds.tga, clouds_above.tga, puffs.tga, drop.tga, Particles/puff.tga (SkyImages.h)
//   ui/*.psd               the menus' layered images (MenuImages.h)
//   Sound/*.wav            the sound events' waves (SoundWaves.h), Music/*.mid the playlist's
//                          tunes (MusicLoops.h)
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
#include "data/generator/CueImages.h"
#include "data/generator/EffectImages.h"
#include "data/generator/MediaScenes_win.h"
#include "data/generator/MenuImages.h"
#include "data/generator/MusicLoops.h"
#include "data/generator/RoomHall.h"
#include "data/generator/RoomImages.h"
#include "data/generator/SkyImages.h"
#include "data/generator/SoundWaves.h"
#include "data/generator/TableImages.h"
#include "data/generator/TableModel.h"
#include "engine/core/FileReplace.h"
#include "engine/scenefile/SceneKindsRender_win.h"
#include "engine/scenefile/SceneKindsTexture_win.h"
#include "engine/text/StructuredDataText.h"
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
    // The network's simulation sync carries ball ids in seven bits.
    for (const CBallClassEntry& entry : script.rack.classes)
        if (entry.id < 0 || entry.id >= 127)
            throw std::runtime_error("The " + gameType + " script gives a ball the id " + std::to_string(entry.id) +
                                     ", outside 0 to 126");
    return script;
}

// The image as a TGA file of 24 bits per pixel, or 32 with its alpha.
std::vector<uint8_t> tgaOf(const CImage& image, uint8_t bits = 24)
{
    return Testing::ImageFiles::tga(uint16_t(image.width), uint16_t(image.height), bits,
                                    [&](uint32_t x, uint32_t y, uint32_t) { return image.at(x, y); });
}

// The images the world's effects and sky use.
void writeImages(const fs::path& out)
{
    using Testing::ImageFiles::DdsKind;
    writeFile(out / "sky" / "sunflare1.tga", Testing::ImageFiles::tga(64, 64, 32, [](uint32_t x, uint32_t y, uint32_t) {
                  return sunFlareTexel(x, y, 64);
              }));
    writeFile(out / "textures" / "waterNMap.dds",
              Testing::ImageFiles::dds(DdsKind::VolumeArgb8, 32, 32, 1, 8, [](uint32_t x, uint32_t y, uint32_t z) {
                  return waterNormalTexel(x, y, z, 32, 8);
              }));
    writeFile(out / "textures" / "cue_tip_aim.dds",
              Testing::ImageFiles::dds(DdsKind::Argb8, 64, 64, 1, 1,
                                       [](uint32_t x, uint32_t y, uint32_t) { return aimSpotTexel(x, y, 64); }));
    writeFile(out / "textures" / "ballshadow.dds",
              Testing::ImageFiles::dds(DdsKind::Argb8, 64, 64, 1, 1,
                                       [](uint32_t x, uint32_t y, uint32_t) { return ballShadowTexel(x, y, 64); }));
}

// The waves lie beside "Sound/Events.txt" (the game looks them up in "sound": names ignore case).
void writeSoundsAndMusic(const fs::path& out)
{
    for (const CGeneratedSound& sound : gameSounds())
        writeFile(out / "Sound" / sound.file, waveFileOf(sound.samples));
    for (const CMusicTune& tune : loungeTunes())
        writeFile(out / "Music" / tune.file, midiFileOf(composeTune(tune)));
}

// Table, ball and cue look: the images of the table's surfaces and of the three cues.
void writeTableAndCueImages(const fs::path& out)
{
    const std::pair<const char*, CImage> table[] = {{"table_cloth.tga", paintCloth()},
                                                    {"table_wood.tga", paintWood()},
                                                    {"table_leather.tga", paintLeather()},
                                                    {"table_pearl.tga", paintPearl()}};
    for (const auto& [name, image] : table)
        writeFile(out / "pool_tex" / name, tgaOf(image));
    for (int style = 0; style < kCueStyleCount; ++style) {
        const CImage image = paintCue(CueStyle(style));
        writeFile(out / "pool_tex" / "kii" / cueImageName(CueStyle(style)),
                  Testing::ImageFiles::dds(Testing::ImageFiles::DdsKind::Argb8, image.width, image.height, 1, 1,
                                           [&](uint32_t x, uint32_t y, uint32_t) { return image.at(x, y); }));
    }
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
    saveScene(out / "Models" / modelName, ballScene("pool_tex\\ball_0.tga"));
    saveScene(out / "Models" / (nineBall.header.table + ".scn"), tableScene(buildPoolTable(nineBall.rack.radius)));
    saveScene(out / "Models" / (billiard.header.table + ".scn"), tableScene(buildCaromTable(billiard.rack.radius)));

    // Rooms: the scenes "room_1.scn" to "room_3.scn" and their images.
    for (int room = 1; room <= kRoomCount; ++room)
        saveScene(out / "Models" / ("room_" + std::to_string(room) + ".scn"), roomScene(gameRoomOptions(room)));
    for (const CRoomImage& image : roomImages())
        writeFile(out / image.file, tgaOf(image.image));
    // Sky and particle images.
    for (const CSkyImage& image : skyImages())
        writeFile(out / image.file, tgaOf(image.image, 32));
    saveScene(out / "Models" / "kiy.scn", cueScene());
    saveScene(out / "Models" / "center_pointer.scn", centerPointerScene());
    saveScene(out / "Models" / "goal_arrow.scn", goalArrowScene());
    saveScene(out / "Models" / "ball_mover.scn", ballMoverScene());
    writeImages(out);
    writeTableAndCueImages(out);
    for (const CMenuImage& image : menuImages())
        writeFile(out / "ui" / image.file, image.bytes);
    writeSoundsAndMusic(out);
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
