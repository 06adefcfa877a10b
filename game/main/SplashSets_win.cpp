/*
 * Joins the splash sets to the application: loading fills the shared sets, and picking gives one
 * image to the loading screen, so loading must come first.
 */
#include "game/main/SplashSets_win.h"

#include "engine/app/Application_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/text/StructuredDataText.h"
#include "game/main/SplashSets.h"

namespace Tk3D {

void loadSplashSets()
{
    // Cleared before opening, so a missing file leaves no old sets.
    splashSets().sets.clear();
    CStructuredDataText r(openResource("splash_set.txt", "ui"), true);
    loadSplashSets(splashSets(), r);
}

bool pickSplashFrom(const std::string& name)
{
    CApplication& app = application();
    app.setSplashImage(nullptr);
    const std::optional<std::string> image = chooseSplash(splashSets(), name);
    if (!image)
        return false;
    app.setSplashImage(openResource(*image, "ui").get());
    return true;
}

bool pickSplash()
{
    return pickSplashFrom("default");
}

} // namespace Tk3D
