/*
 * Loads the weather presets on first need and copies the chosen one into the current record.
 */
#include "engine/sky/SkyWeather_win.h"

#include "engine/resource/ResourceSearch_win.h"
#include "engine/scene/SceneGraphObject.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/text/StructuredDataText.h"

namespace Tk3D {

void CSkyWeather::readWeather(CStructuredDataText& text, const std::string& textureFolder)
{
    m_presets.read(text, textureFolder.c_str(), &loadTextureValue);
}

void CSkyWeather::setWeather(const std::string& name, JSceneGraphObject* sky)
{
    if (m_presets.empty()) {
        CStructuredDataText text(openResource("sky/weather.txt"), true);
        readWeather(text, "sky");
    }
    // The lookup comes before invalidate because it throws for an unknown name: a failed call then
    // does not disturb the sky node.
    const CWeather& preset = m_presets.presetToSet(name);
    if (sky)
        sky->invalidate();
    m_current = preset;
}

} // namespace Tk3D
