/*
 * Connects the portable settings text with the resources, the application and the disk. Reading
 * fills the world, the action map and the application's settings; writing gathers the same values,
 * formats them completely and only then replaces the file.
 */
#include "game/world/Settings_win.h"

#include "engine/app/Application_win.h"
#include "engine/app/ErrorLog_win.h"
#include "engine/core/ClassName.h"
#include "engine/core/FileReplace.h"
#include "engine/device/Device_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/text/StructuredDataText.h"
#include "game/input/Actions.h"
#include "game/world/Settings.h"

namespace Tk3D {

namespace {

const char* const kSettingsName = "global.txt";
const char* const kSettingsPath = "Storage\\global.txt";

} // namespace

void readSettings(JWorld& world)
{
    CApplication& app = application();
    const auto readEngine = [&app](CStructuredDataText& r) { app.readConfig(r); };
    if (!resourceExists(kSettingsName)) {
        CStructuredDataText empty;
        // A missing file takes the same path with a reader that has no text, so no section is
        // entered.
        readSettingsText(empty, world, actionMapState(), readEngine);
        return;
    }
    CStructuredDataText r(openResource(kSettingsName), true);
    readSettingsText(r, world, actionMapState(), readEngine);
}

bool writeSettings(const JWorld& world)
{
    // The cached mapping would keep the old file open, and a later read must see the new one.
    forgetResource(kSettingsName);
    const TextureSettings& engine = textureSettings();
    // Filled by position, so the order must match the fields of EngineTextureConfig.
    const EngineTextureConfig textures{engine.autoGenMipMaps, engine.compression, engine.resDegradation};
    const std::string text = formatSettings(world, actionMapState(), application().settings, textures);
    try {
        writeFileReplacing(kSettingsPath, text);
    } catch (const CFileWriteError& e) {
        // Only a write error becomes a false result; other exceptions reach the caller.
        appendErrorLogLine(classNameOf(e), e.what());
        return false;
    }
    return true;
}

} // namespace Tk3D
