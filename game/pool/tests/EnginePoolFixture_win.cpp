/*
 * Builds a Media folder on disk for a test and connects the engine's resource loading to it.
 * installData writes the small scenes, scripts, effects and images, lets a derived fixture change
 * them through addMediaFiles, then mounts the folder and installs the scene kinds, texture
 * generators and game resources. addGeneratedGameData is meant for that hook, since it copies into
 * mediaRoot, which installData sets first. removeData undoes the global registrations and caches
 * afterwards.
 */
#include "game/pool/tests/EnginePoolFixture_win.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/effect/EffectValue_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/scenefile/SceneKindsRender_win.h"
#include "engine/scenefile/SceneKindsTexture_win.h"
#include "engine/texture/TextureGenerators_win.h"
#include "engine/texture/tests/ImageFiles.h"
#include "game/pool/GameResources_win.h"
#include "game/pool/tests/TestScenes.h"

namespace Tk3D::Testing {

namespace fs = std::filesystem;

namespace {

// Reads in binary so that line endings arrive unchanged; a file that cannot be opened gives an
// empty vector.
std::vector<uint8_t> shippedFile(const std::string& path)
{
    std::ifstream in(mediaFolder() + "/" + path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// Needs mediaRoot set. The parent folders are made first because ofstream creates none, and an
// existing file is truncated, so the last write of a path wins.
void CEnginePoolFixture::writeMediaFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const fs::path file = fs::path(mediaRoot) / path;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void CEnginePoolFixture::installData()
{
    mediaRoot = (fs::path(storageFolder) / "Media").string();
    writeMediaFile("Models/stol_test.scn", writeTableScene());
    writeMediaFile("Models/ball.scn", writeBallScene());
    for (const char* shipped : {"scripts/9ball.txt", "scripts/billiard.txt", "shaders/ball.fx", "shaders/table.fx",
                                "shaders/pooltable.fx", "shaders/cue.fx"})
        writeMediaFile(shipped, shippedFile(shipped));
    // The effect of materials made before their record names one.
    const std::string defaultEffect = "technique Default { pass P0 { Lighting = FALSE; } }\n";
    writeMediaFile("Shaders/default.fx", std::vector<uint8_t>(defaultEffect.begin(), defaultEffect.end()));
    // The ball model's own image: black.
    writeMediaFile("Textures/ball.bmp", ImageFiles::bmp(1, 1, 8));
    // Images of the balls 1 (red) and 2 (blue); the other balls keep the model's own.
    writeMediaFile("pool_tex/ball_1.tga", ImageFiles::tga(4, 4, 24, ImageFiles::solid(kBallOneColour)));
    writeMediaFile("pool_tex/ball_2.tga", ImageFiles::tga(4, 4, 24, ImageFiles::solid(kBallTwoColour)));
    addMediaFiles();
    resetResourceSearch();
    // A failed assertion returns from this function, so none of the installers below run without a
    // mounted folder.
    ASSERT_EQ(mountResources(mediaRoot.c_str()), 1);
    installRenderSceneKinds();
    installTextureSceneKinds();
    installTextureGenerators();
    installEngineGameResources();
}

void CEnginePoolFixture::addGeneratedGameData()
{
#ifndef TK_GENERATED_MEDIA_DIR
    FAIL() << "the build's generated Media folder is not known to this test program";
#else
    const fs::path generated = hostPathForWine(TK_GENERATED_MEDIA_DIR);
    // Checked before the walk, as the directory iterator throws on a missing folder.
    ASSERT_TRUE(fs::exists(generated / "Models" / "ball.scn")) << "the build did not make the game's data";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(generated))
        if (entry.is_regular_file()) {
            // The path below the generated folder is kept: its Models/ball.scn lands on
            // Models/ball.scn under mediaRoot.
            const fs::path target = fs::path(mediaRoot) / fs::relative(entry.path(), generated);
            fs::create_directories(target.parent_path());
            // Without overwrite_existing the copy would throw on files installData already wrote,
            // such as the ball scene.
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
        }
#endif
}

void CEnginePoolFixture::removeData()
{
    setGameResources(nullptr);
    setMappedImageFactory(nullptr);
    setEffectEvaluateHook(nullptr);
    clearResourceCaches();
    resetResourceSearch();
}

} // namespace Tk3D::Testing
