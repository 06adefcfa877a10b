// The weather of the sky: colours for day, sunset and night, fog, sun glow and disk, cloud
// textures and cloud particles, and rain. Named presets are read from the brace-structured text
// "sky/weather.txt"; a preset may be based on one read before it. The sky node owns a preset table
// and its current record (engine/sky/SkyWeather_win.h); reading and the records are portable.
//
//   "overcast" {
//     hazeGradientPower 1.5  fogDensity 0.002  sunGradientPower 8  sunHazeGradientPower 2
//     cloudsColor { flatI 200 200 200  particleI 180 180 190 }
//     Day { atmosphere { hazeI 190 195 200  skyI 150 160 175  sunI 255 250 235 }
//           cloudsI 210 210 215  light { ambientI 120 120 125  sunI 200 200 200 }
//           sun { diskI 255 255 240  size 1.5 } }
//     Sunset { ... }  Night { ... }
//     rain { blurTimeMS 40  density 0.5  dropSize 0.01  colorI 200 200 220 90  speed 0 -8 0
//            texture "drop.tga" }
//     flatTexture "clouds.tga"  flatScale 4  flatTextureAbove "clouds_top.tga"
//     metaballTexture "puffs.tga"  textureVariants 2 2  metaballRadius 40 20  metaballDensity 0.25
//   }
//   "rain" { basedOn "overcast"  fogDensity 0.004 }
//
// Contracts:
// - Keys and section names compare without regard to case; those present stand in this order.
// - Colours are given 0..255 and stored divided by 255; the sun's size is given in degrees.
// - Every block sets the star factor to 2 and the rain blur time to 50 unless its rain section
//   gives "blurTimeMS"; other fields a block leaves out keep their value (of the base, or of the
//   preset's earlier block).
// - Values the sky cannot use are refused at the reader's position: "textureVariants" below 1,
//   a "metaballRadius" that is not positive, a "metaballDensity" not above 0 or above 2, or one
//   so small that the cloud field would exceed kMaxWeatherDensityExponent.
// - Parse errors leave the presets read before in the table, and the preset being read partly
//   updated.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/JClass.h"
#include "engine/core/Math.h"
#include "engine/core/NameCompare.h"

namespace Tk3D {

class CStructuredDataText;

// A colour for each time of day, channels 0..1.
struct CDaytimeColor {
    CVector3f day, sunset, night;
};

// A texture of the weather: the texture value the texture cache gives for its file, or null.
using CWeatherTexture = JPtr<JClass>;

struct CWeather {
    float starFactor = 0.0f;
    float fogDensity = 0.0f;
    float hazeGradientPower = 0.0f;
    float sunGradientPower = 0.0f;
    float sunHazeGradientPower = 0.0f;
    CVector3f flatCloudsIntensity;
    CVector3f particleCloudsIntensity;
    CDaytimeColor clouds;
    CDaytimeColor haze;
    CDaytimeColor sky;
    CDaytimeColor sunGlow;
    CDaytimeColor sunDisk;
    CVector3f sunDiskSize; // radians: day, sunset, night
    CDaytimeColor ambientLight;
    CDaytimeColor sunLight;
    CWeatherTexture flatTexture;
    float flatScale = 0.0f;
    CWeatherTexture flatTextureAbove;
    CWeatherTexture metaballTexture;
    int32_t textureVariants[2] = {0, 0}; // columns, rows
    float metaballRadius[2] = {0, 0};    // horizontal, vertical
    int32_t densityExponent = 0;         // d: each cloud grid point is kept with probability 4^-d
    CWeatherTexture rainTexture;
    float rainDensity = 0.0f;
    float rainDropSize = 0.0f;
    CVector4f rainColor;
    CVector3f rainSpeed;
    int32_t rainBlurTime = 0; // milliseconds
};

// The largest density exponent accepted: a cloud field of 2^(d + 5) = 2048 cells across, whose
// 4,194,304 grid points the sky walks when it builds its clouds.
constexpr int32_t kMaxWeatherDensityExponent = 6;

// d for a "metaballDensity" p: -(e / 2) truncated toward zero, e the smallest with p <= 2^e.
int32_t weatherDensityExponent(float density);

// Gives the texture value of a file named in the weather text, relative to `folder`.
using WeatherTextureLoader = CWeatherTexture (*)(const std::string& name, const char* folder);

class CWeatherPresets {
public:
    // Reads preset blocks until the end of the text, adding or updating presets. Textures go
    // through `loader` (null: textures stay null).
    void read(CStructuredDataText& text, const char* textureFolder, WeatherTextureLoader loader);

    bool empty() const { return m_presets.empty(); }
    std::size_t size() const { return m_presets.size(); }
    // The preset of that name (any case), or null.
    const CWeather* find(const std::string& name) const;
    // The preset to make current; std::runtime_error "No such weather - \"<name>\" to set".
    const CWeather& presetToSet(const std::string& name) const;

private:
    std::map<std::string, CWeather, CNameLess> m_presets;
};

} // namespace Tk3D
