// The weather as the sky node holds it: the table of presets and the current record, with the
// presets' textures from the texture cache and the game's "sky/weather.txt" read when a preset is
// set before any was read.
#pragma once

#include <string>

#include "engine/sky/Weather.h"

namespace Tk3D {

class CStructuredDataText;
class JSceneGraphObject;

class CSkyWeather {
public:
    // Reads preset blocks to the end of the text; texture names are resources of `textureFolder`.
    void readWeather(CStructuredDataText& text, const std::string& textureFolder);
    // Makes the named preset (any case) current. With no preset read yet, "sky/weather.txt" is read
    // first (texture folder "sky"). An unknown name throws std::runtime_error "No such weather -
    // \"<name>\" to set" and leaves the current weather as it was. `sky`, when given, is
    // invalidated before the record changes (its materials and derived data are made again).
    void setWeather(const std::string& name, JSceneGraphObject* sky = nullptr);

    // All zero, without textures, until a preset is set.
    const CWeather& current() const { return m_current; }
    const CWeatherPresets& presets() const { return m_presets; }

private:
    CWeatherPresets m_presets;
    CWeather m_current;
};

} // namespace Tk3D
