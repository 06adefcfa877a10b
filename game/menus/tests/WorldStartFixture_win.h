// The world on the test device with a small data set: the menus' test description with every
// bound page (one table item unless menuTables says more, so no table is loaded, and no room
// scene), the aiming aids, the
// overlay effects and images, the computer players, the sky, sound events and playlist of
// data/Media. A test starts the world with startWorld() and ends it with shutdownWorld().
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/resource/tests/HostPath_win.h"
#include "engine/texture/tests/ImageFiles.h"
#include "game/menus/tests/MenuTestUI_win.h"
#include "game/pool/tests/EnginePoolFixture_win.h"
#include "game/pool/tests/TestScenes.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D::Testing {

class CWorldStartFixture : public CEnginePoolFixture {
protected:
    void SetUp() override
    {
        m_device.setUp();
        if (HasFatalFailure())
            return;
        CEnginePoolFixture::SetUp();
        m_menus.build({"9ball", "billiard"}, menuTables, 3);
        writeMediaFile("ui/all.ui", bytesOf(m_menus.description));
        for (const auto& [name, image] : m_menus.images)
            writeMediaFile("ui/" + name, bytesOf("8BPS"));
    }
    void TearDown() override
    {
        JWorld::releaseInstance();
        CEnginePoolFixture::TearDown();
        m_device.tearDown();
        clearEffectCache();
    }
    void addMediaFiles() override
    {
        writeMediaFile("Models/kiy.scn", writeBallScene());
        writeMediaFile("models/center_pointer.scn", writeBallScene());
        writeMediaFile("models/goal_arrow.scn", writeBallScene({.withBallMaterial = false}));
        writeMediaFile("models/ball_mover.scn", writeBallScene());
        const std::string plain = "technique Plain { pass P0 { Lighting = FALSE; } }\n";
        writeMediaFile("shaders/ball_Shadow.fx", bytesOf("texture texShadow;\n" + plain));
        writeMediaFile("shaders/traces.fx", bytesOf(plain));
        writeMediaFile("textures/ballshadow.dds", ImageFiles::dds(ImageFiles::DdsKind::Argb8, 4, 4));
        writeMediaFile("textures/cue_tip_aim.dds", ImageFiles::dds(ImageFiles::DdsKind::Argb8, 4, 4));
        writeMediaFile("ui/game_subtitles.psd", bytesOf("8BPS"));
        writeMediaFile("locale/ai.txt", bytesOf("Bob 1\n"));
        writeMediaFile("shaders/ui.fx", sourceMediaFile("shaders/ui.fx"));
        for (const char* sky : {"Zvezdy.dat", "moon.tga", "weather.txt", "clouds.tga", "clouds_above.tga", "puffs.tga",
                                "drop.tga", "cldFlat.fx", "cldPart.fx", "raindrop.fx", "sky.fx"})
            writeMediaFile(std::string("Sky/") + sky, sourceMediaFile(std::string("sky/") + sky));
        writeMediaFile("Sound/Events.txt", sourceMediaFile("Sound/Events.txt"));
        writeMediaFile("Music/playlist.txt", sourceMediaFile("Music/playlist.txt"));
        // The waves and tunes they name, as the build generated them.
        for (const char* folder : {"Sound", "Music"})
            for (const auto& entry :
                 std::filesystem::directory_iterator(hostPathForWine(TK_GENERATED_MEDIA_DIR) + "/" + folder))
                writeMediaFile(std::string(folder) + "/" + entry.path().filename().string(),
                               fileBytes(entry.path().string()));
    }

    static std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }
    static std::vector<uint8_t> fileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // A file of the game's own data: its text files (data/Media), else what the build generated.
    static std::vector<uint8_t> sourceMediaFile(const std::string& path)
    {
        const std::string source = hostPathForWine(TK_MEDIA_DIR) + "/" + path;
        if (std::filesystem::exists(source))
            return fileBytes(source);
        return fileBytes(hostPathForWine(TK_GENERATED_MEDIA_DIR) + "/" + path);
    }

    // The table items of the settings page (only the second can be chosen).
    int menuTables = 1;
    EngineTestDevice m_device;
    CMenuTestUI m_menus;
};

} // namespace Tk3D::Testing
