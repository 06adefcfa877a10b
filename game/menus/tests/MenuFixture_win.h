// The menus' tests: the simulation's fixture (a fresh world with an effects recorder, the game
// types "9ball" and "billiard" registered), the world's device members, the test "all.ui" (its
// text sheets' "shaders/ui.fx" from a mounted folder, where tests may add files), and the quit
// message and the settings writes recorded in one log.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/resource/tests/TempTree_win.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/ui/UIRoot.h"
#include "game/menus/MenuHandlers_win.h"
#include "game/menus/MenuSetup_win.h"
#include "game/menus/tests/MenuTestUI_win.h"
#include "game/pool/tests/PoolFixture.h"
#include "game/world/WorldDevice_win.h"

namespace Tk3D::Testing {

class CMenuFixture : public CPoolFixture {
protected:
    void SetUp() override
    {
        CPoolFixture::SetUp();
        resetResourceSearch();
        files.write("shaders/ui.fx", std::string("technique T { pass P { } }\n"));
        ASSERT_EQ(mountResources(files.path().c_str()), 1);
        ui.build();
        quitLog().clear();
        UI::JUIRoot::reset(true);
        UI::uiState().postQuit = [](int code) { quitLog().push_back("quit " + std::to_string(code)); };
        m_savedWriter = settingsWriter();
        settingsWriter() = [](const JWorld&) {
            quitLog().push_back("settings written");
            return true;
        };
        world().device = {new CWorldDevice, {[](CWorldDevice* d) { delete d; }}};
        world().setEffects(&recorder);
        gameTypes().clear();
        for (const char* type : {"billiard", "9ball"})
            gameTypes().push_back(makeJ<CRecordingGame>(type, recorder));
    }
    void TearDown() override
    {
        gameTypes().clear();
        world().device.reset();
        UI::JUIRoot::reset(true);
        UI::uiState().postQuit = nullptr;
        settingsWriter() = m_savedWriter;
        ui.images.clear();
        ui.subtitles = nullptr;
        clearResourceCaches();
        clearEffectCache();
        resetResourceSearch();
        CPoolFixture::TearDown();
    }

    // The test UI loaded and bound as the set-up binds it.
    void bindAll()
    {
        ui.load();
        bindMenuPages(world(), [this] { return ui.subtitles; });
    }

    // The page of the submenu `menu` that is current.
    static std::string currentPage(const std::string& menu)
    {
        JPtr<UI::JSubMenu> sub;
        UI::getUIObject(menu, sub);
        return sub->getChild(size_t(sub->currentPage))->name();
    }

    static std::vector<std::string>& quitLog()
    {
        static std::vector<std::string> log;
        return log;
    }

    CMenuTestUI ui;
    TempTree files;

private:
    SettingsWriter m_savedWriter = nullptr;
};

} // namespace Tk3D::Testing
