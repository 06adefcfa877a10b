/*
 * Parses weather preset blocks into a table by name and answers lookups in it. CBlockReader walks
 * a block in one fixed order, and its key helpers look only at the current token: a key that
 * stands there is consumed with its value, and an absent one leaves the member as it was. That is
 * how a preset based on another changes just the values it names. The order of the calls in the
 * readers is therefore the order of keys in the text, and a new key must be read at its place in
 * it.
 */
#include "engine/sky/Weather.h"

#include <cmath>
#include <stdexcept>

#include "engine/text/Format.h"
#include "engine/text/StructuredDataText.h"

namespace Tk3D {

namespace {

using Text = CStructuredDataText;

constexpr float kDegrees = 0.0174532924f;
constexpr float kChannel = 1.0f / 255.0f;
constexpr int32_t kRainBlurTime = 50;

bool atKey(const Text& text, const char* key)
{
    return text.state() == Text::kElement && equalsIgnoringCase(text.token(), key);
}

// The value after `key` when the key stands here.
bool takeKey(Text& text, const char* key)
{
    // Nothing is consumed on a mismatch, so the next reader tests the same token.
    if (!atKey(text, key))
        return false;
    text.nextToken();
    return true;
}

void readFloatIf(Text& text, const char* key, float& out)
{
    if (takeKey(text, key))
        out = text.readFloat();
}

void readColourIf(Text& text, const char* key, CVector3f& out)
{
    if (!takeKey(text, key))
        return;
    float v[3];
    text.readFloatGroup(v, 3);
    // The text gives channels as 0..255; 51 becomes 0.2.
    out = CVector3f(v[0], v[1], v[2]) * kChannel;
}

class CBlockReader {
public:
    CBlockReader(Text& text, const char* folder, WeatherTextureLoader loader)
        : m_text(text), m_folder(folder), m_loader(loader)
    {
    }

    void readTextureIf(const char* key, CWeatherTexture& out)
    {
        if (!takeKey(m_text, key))
            return;
        // The name is consumed even without a loader, so the following key still lines up.
        const std::string name = m_text.getToken();
        out = m_loader ? m_loader(name, m_folder) : CWeatherTexture();
    }

    // Day, Sunset or Night: the member `slot` of every daytime colour and of the sun's size.
    void readDaytime(const char* key, CWeather& w, CVector3f CDaytimeColor::*slot, float CVector3f::*size)
    {
        if (!m_text.enterSection(key))
            return;
        if (m_text.enterSection("atmosphere")) {
            readColourIf(m_text, "hazeI", w.haze.*slot);
            readColourIf(m_text, "skyI", w.sky.*slot);
            // The key "sunI" occurs in two sections: here it is the glow around the sun, under
            // "light" it is the colour of the sun's light.
            readColourIf(m_text, "sunI", w.sunGlow.*slot);
            m_text.endSection();
        }
        readColourIf(m_text, "cloudsI", w.clouds.*slot);
        if (m_text.enterSection("light")) {
            readColourIf(m_text, "ambientI", w.ambientLight.*slot);
            readColourIf(m_text, "sunI", w.sunLight.*slot);
            m_text.endSection();
        }
        if (m_text.enterSection("sun")) {
            readColourIf(m_text, "diskI", w.sunDisk.*slot);
            // The file gives degrees: a size of 2 in the Night section stores about 0.0349 radians
            // in sunDiskSize.z.
            if (takeKey(m_text, "size"))
                w.sunDiskSize.*size = m_text.readFloat() * kDegrees;
            m_text.endSection();
        }
        m_text.endSection();
    }

    void readRain(CWeather& w)
    {
        // Set before the section is tested, so a preset that does not give blurTimeMS gets 50 even
        // when its base had another value; the other rain members keep the base's.
        w.rainBlurTime = kRainBlurTime;
        if (!m_text.enterSection("rain"))
            return;
        if (takeKey(m_text, "blurTimeMS"))
            w.rainBlurTime = m_text.readInt();
        readFloatIf(m_text, "density", w.rainDensity);
        readFloatIf(m_text, "dropSize", w.rainDropSize);
        if (takeKey(m_text, "colorI")) {
            float c[4];
            m_text.readFloatGroup(c, 4);
            w.rainColor = CVector4f(c[0] * kChannel, c[1] * kChannel, c[2] * kChannel, c[3] * kChannel);
        }
        if (takeKey(m_text, "speed")) {
            float v[3];
            m_text.readFloatGroup(v, 3);
            w.rainSpeed = CVector3f(v[0], v[1], v[2]);
        }
        readTextureIf("texture", w.rainTexture);
        m_text.endSection();
    }

    void readClouds(CWeather& w)
    {
        readTextureIf("flatTexture", w.flatTexture);
        readFloatIf(m_text, "flatScale", w.flatScale);
        readTextureIf("flatTextureAbove", w.flatTextureAbove);
        readTextureIf("metaballTexture", w.metaballTexture);
        if (takeKey(m_text, "textureVariants")) {
            const int32_t columns = m_text.readLong();
            const int32_t rows = m_text.readLong();
            if (columns < 1 || rows < 1)
                refuse(formatString("\"textureVariants\" %d %d: columns and rows must be at least 1", columns, rows));
            w.textureVariants[0] = columns;
            w.textureVariants[1] = rows;
        }
        if (takeKey(m_text, "metaballRadius")) {
            const float horizontal = m_text.readFloat();
            const float vertical = m_text.readFloat();
            // The negated comparisons also refuse a NaN, which would pass a test for <= 0.
            if (!(horizontal > 0.0f) || !(vertical > 0.0f))
                refuse(formatString("\"metaballRadius\" %g %g: both radii must be positive", horizontal, vertical));
            w.metaballRadius[0] = horizontal;
            w.metaballRadius[1] = vertical;
        }
        if (takeKey(m_text, "metaballDensity")) {
            const float density = m_text.readFloat();
            if (!(density > 0.0f) || density > 2.0f)
                refuse(formatString("\"metaballDensity\" %g must be greater than 0 and at most 2", density));
            // The limit of 2 above keeps this exponent from being negative.
            const int32_t d = weatherDensityExponent(density);
            // The field is 2^(d + 5) cells across: 32 for d = 0, 64 for d = 1. The smallest floats
            // give a d of more than 70, so the shift in the message is capped at 30 to stay within
            // an int.
            if (d > kMaxWeatherDensityExponent)
                refuse(formatString("\"metaballDensity\" %g is too small: the cloud field would be %d cells across "
                                    "(at most %d)",
                                    density, 1 << std::min(d + 5, 30), 1 << (kMaxWeatherDensityExponent + 5)));
            w.densityExponent = d;
        }
    }

    void readBlock(std::map<std::string, CWeather, CNameLess>& presets)
    {
        const std::string name = m_text.getToken();
        // A name already in the table continues its existing record, and a new one is inserted at
        // once. If a later read throws, the entry stays with what was read so far.
        CWeather& w = presets[name];
        w.starFactor = 2.0f;
        m_text.beginSection();
        if (takeKey(m_text, "basedOn")) {
            const std::string baseName = m_text.getToken();
            auto base = presets.find(baseName);
            if (base == presets.end())
                throw std::runtime_error(formatString("No such weather - \"%s\" to base on", baseName.c_str()));
            // Copies the whole record, so it has to come before the other keys or it would
            // overwrite them. The base must already be in the table, which means it stands earlier
            // in the text or came from an earlier read.
            w = base->second;
        }
        readFloatIf(m_text, "hazeGradientPower", w.hazeGradientPower);
        readFloatIf(m_text, "fogDensity", w.fogDensity);
        readFloatIf(m_text, "sunGradientPower", w.sunGradientPower);
        readFloatIf(m_text, "sunHazeGradientPower", w.sunHazeGradientPower);
        if (m_text.enterSection("cloudsColor")) {
            readColourIf(m_text, "flatI", w.flatCloudsIntensity);
            readColourIf(m_text, "particleI", w.particleCloudsIntensity);
            m_text.endSection();
        }
        // The size slots follow the order day, sunset, night as x, y, z, which is how blendDaytime
        // reads them.
        readDaytime("Day", w, &CDaytimeColor::day, &CVector3f::x);
        readDaytime("Sunset", w, &CDaytimeColor::sunset, &CVector3f::y);
        readDaytime("Night", w, &CDaytimeColor::night, &CVector3f::z);
        readRain(w);
        readClouds(w);
        m_text.endSection();
    }

private:
    [[noreturn]] void refuse(const std::string& message) const { throw Text::exception(m_text, message); }

    Text& m_text;
    const char* m_folder;
    WeatherTextureLoader m_loader;
};

} // namespace

int32_t weatherDensityExponent(float density)
{
    int exponent = 0;
    const float mantissa = std::frexp(density, &exponent); // density = mantissa x 2^exponent, 0.5 <= mantissa < 1
    // frexp gives an exact power of two a mantissa of 0.5 and an exponent one too high; taking
    // that one off makes e the base-2 logarithm rounded up.
    const int32_t e = mantissa == 0.5f ? exponent - 1 : exponent;
    // Halving truncates towards zero, so the result grows by one for each factor of four:
    // densities 2, 1 and 0.3 give 0, 0.25 gives 1 and 0.0625 gives 2.
    return -(e / 2);
}

void CWeatherPresets::read(Text& text, const char* textureFolder, WeatherTextureLoader loader)
{
    CBlockReader reader(text, textureFolder, loader);
    // Blocks are added to the presets already held, so several texts can build one table.
    while (text.state() != Text::kNone)
        reader.readBlock(m_presets);
}

const CWeather* CWeatherPresets::find(const std::string& name) const
{
    auto it = m_presets.find(name);
    // The pointer refers to the table's own record: it survives the adding of other presets, but
    // reading the same name again changes what it shows.
    return it == m_presets.end() ? nullptr : &it->second;
}

const CWeather& CWeatherPresets::presetToSet(const std::string& name) const
{
    const CWeather* w = find(name);
    if (!w)
        throw std::runtime_error(formatString("No such weather - \"%s\" to set", name.c_str()));
    return *w;
}

} // namespace Tk3D
