// The game's entry: prepares the process, mounts the data, shows the loading screen, creates the
// window and devices and runs the main loop. An exception that escapes the game ends in
// runGuarded: it is written to the error log and shown.
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/app/Application_win.h"
#include "engine/core/JClass.h"
#include "engine/core/Random.h"
#include "engine/device/Device_win.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/frame/EngineFrame.h"
#include "engine/psd/PSDScene_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/scene/DeviceCamera_win.h"
#include "engine/scenefile/SceneKindsRender_win.h"
#include "engine/scenefile/SceneKindsTexture_win.h"
#include "engine/script/JEngine_win.h"
#include "engine/skin/SkinSceneKind_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/TextSheetCharset.h"
#include "engine/text/TextTable.h"
#include "engine/texture/TextureGenerators_win.h"
#include "game/main/GuardedRun_win.h"
#include "game/main/PoolResources.h"
#include "game/main/ProgramFolder_win.h"
#include "game/main/SmokeRun_win.h"
#include "game/main/SplashSets_win.h"
#include "game/main/StartupTexts.h"
#include "game/main/Storage_win.h"
#include "game/main/WorldTrace_win.h"
#include "game/pool/World.h"
#include "game/world/Settings_win.h"
#include "game/world/WorldDevice_win.h"
#include "platform/dplay8/DirectPlay8_win.h"

namespace Tk3D {

namespace {

// The character set of "locale/settings.txt" for the engine's fonts and the text sheets, then the
// texts of "locale/strings.txt".
void readLocale()
{
    {
        CStructuredDataText settings(openResource("locale/settings.txt"), true);
        if (const std::optional<uint32_t> charset = readLocaleCharset(settings)) {
            setEngineCharset(*charset);
            setTextSheetCharset(*charset);
        }
    }
    CStructuredDataText strings(openResource("locale/strings.txt"), true);
    loadTextTable(globalTextTable(), strings);
}

// Start-up after the Storage folder and the error log: returns the program's exit code.
int playGame(HINSTANCE instance)
{
    seedRandom(static_cast<uint32_t>(std::time(nullptr)));
    CoInitialize(nullptr);
    // Our DirectPlay 8 layer answers for the peer and address classes on this thread.
    Net::registerDirectPlay8Classes();
    engineObject(); // the script-visible engine object, with every class's script table bound

    mountResources("Media");
    mountResources("data*.tpk");
    mountResources("Storage");

    readLocale();
    CApplication& app = application();
    app.loadSplash("ui", "splash.txt");
    app.setLoadingText(getText("loadingText"));
    loadSplashSets();
    pickSplash();
    readSettings(JWorld::instance());
    app.setWindowTitle(getText("windowTitle").c_str());
    if (isSmokeRun())
        startSmokeRun(app);
    if (isWorldTraceOn())
        startWorldTrace(app);

    installDeviceCameraLink();
    installTextureGenerators();
    installRenderSceneKinds();
    installSkinSceneKind();
    installTextureSceneKinds();
    installPSDSceneLoader();
    setGeneratedTextureLookup(&findGeneratedTexture);
    if (app.create(LoadCursorA(instance, MAKEINTRESOURCEA(TK_POOL_CURSOR))) != 0)
        return 1; // the frame has shown its error box
    if (HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(TK_POOL_ICON)))
        SetClassLongPtrA(app.mainWindow(), GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));

    startWorld();
    // A close message to the window (its close box, or the start script's Ctrl-C) ends the game as
    // its Quit does: the settings are written first.
    app.onCloseRequest = [] { writeSettings(JWorld::instance()); };
    const int code = app.run();
    app.onCloseRequest = nullptr;
    shutdownWorld();
    Net::revokeDirectPlay8Classes();
    CoUninitialize();
    endWorldTrace(code);
    return code;
}

} // namespace

// A failure before the error log is open goes to the standard error the program was started with
// (and to the box, as every other).
int runGame(HINSTANCE instance)
{
    return runGuarded(
        [instance] {
            enterProgramFolder();
            openStorage();
            return playGame(instance);
        },
        !isSmokeRun());
}

} // namespace Tk3D

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    const int code = Tk3D::runGame(instance);
    // From here on objects released by static destruction no longer unlink themselves from
    // containers that may already be gone.
    Tk3D::beginExit();
    return code;
}
