/*
 * Turns settings text into live values and back. Reading stores values straight into the world and
 * the action map, and a callback takes the engine section's body. Writing builds the whole text in
 * memory through a small indenting writer. The Game keys must stand in the same order in both
 * directions, because the reader accepts them in that order only.
 */
#include "game/world/Settings.h"

#include <locale>
#include <sstream>

#include "engine/text/StructuredDataText.h"
#include "game/input/Actions.h"
#include "game/pool/World.h"

namespace Tk3D {

namespace {

// Also takes a value that is not a number to the lower bound.
float clamped(float v, float lo, float hi)
{
    // Every comparison with a NaN is false, so testing v >= lo first sends it to lo; a leading v <
    // lo test would let it through.
    return v >= lo ? (v <= hi ? v : hi) : lo;
}

void readGame(CStructuredDataText& r, JWorld& w)
{
    r.readBoolIf("DebugStats", w.debugStats);
    r.readBoolIf("InvertY", w.invertY);
    if (r.readFloatIf("MusicVolume", w.musicVolume))
        w.musicVolume = clamped(w.musicVolume, 0, 1);
    r.readBoolIf("PostProcessing", w.postProcessing);
    if (r.readFloatIf("Sensitivity", w.sensitivity))
        w.sensitivity = clamped(w.sensitivity, 0, 1);
    // The lower bound is -1 because a negative volume means that none was set: -3 becomes -1 and
    // keeps that meaning.
    if (r.readFloatIf("Volume", w.volume))
        w.volume = clamped(w.volume, -1, 1);
}

class CSettingsWriter {
public:
    // The classic locale keeps a point as the decimal sign and leaves digits ungrouped, whatever
    // the global locale is.
    CSettingsWriter() { m_out.imbue(std::locale::classic()); }

    void open(const char* name)
    {
        indent();
        m_out << name << " {\r\n";
        ++m_depth;
    }
    void close()
    {
        // The depth drops before the indent, so the brace lines up with its opening line. A close
        // needs an earlier open, since indentText would turn a negative depth into a huge count.
        --m_depth;
        indent();
        m_out << "}\r\n";
    }
    template <class... Values>
    void line(const char* key, const Values&... values)
    {
        // At depth 2, line("FullScreenMode", 800, 600, 32) gives four blanks, then "FullScreenMode
        // 800 600 32".
        indent();
        m_out << key;
        ((m_out << ' ', put(values)), ...);
        m_out << "\r\n";
    }
    void blank() { m_out << "\r\n"; }
    void raw(const std::string& text) { m_out << text; }
    std::string indentText() const { return std::string(std::size_t(m_depth) * 2, ' '); }
    std::string text() const { return m_out.str(); }

private:
    void indent() { m_out << indentText(); }
    void put(bool v) { m_out << (v ? "true" : "false"); }
    void put(float v) { m_out << v; }
    void put(int32_t v) { m_out << v; }
    void put(uint32_t v) { m_out << v; }

    std::ostringstream m_out;
    int m_depth = 0;
};

} // namespace

void readSettingsText(CStructuredDataText& r, JWorld& world, CActionMapState& controls,
                      const std::function<void(CStructuredDataText&)>& readEngineSection)
{
    if (r.enterSection("Controls")) {
        readControls(r, controls);
        r.endSection();
    }
    if (r.enterSection("Game")) {
        readGame(r, world);
        r.endSection();
    }
    if (r.enterSection("Tk3D")) {
        readEngineSection(r);
        r.endSection();
    }
}

std::string formatSettings(const JWorld& w, const CActionMapState& controls, const AppSettings& app,
                           const EngineTextureConfig& textures)
{
    CSettingsWriter out;
    out.open("Controls");
    std::string lines;
    writeControls(lines, controls, out.indentText());
    out.raw(lines);
    out.close();
    out.blank();

    out.open("Game");
    out.line("DebugStats", w.debugStats);
    out.line("InvertY", w.invertY);
    out.line("MusicVolume", w.musicVolume);
    out.line("PostProcessing", w.postProcessing);
    out.line("Sensitivity", w.sensitivity);
    // Leaving out a negative volume means the next read does not touch world.volume, so
    // applyOutputVolume can take it from the output again.
    if (w.volume >= 0)
        out.line("Volume", w.volume);
    out.close();
    out.blank();

    out.open("Tk3D");
    out.open("Audio");
    out.line("HWAccel", app.hwAccel);
    out.line("SamplesPerSec", app.samplesPerSec);
    out.close();
    out.open("Video");
    out.line("AntiAliasing", app.antiAliasing);
    out.line("AutoGenMipmaps", textures.autoGenMipMaps);
    out.line("FullScreenMode", app.width, app.height, app.bitsPerPixel);
    out.line("TextureCompression", textures.textureCompression);
    out.line("TextureResDegradation", textures.textureResDegradation);
    out.line("VSyncType", app.vsyncType);
    out.line("Windowed", app.windowed != 0);
    out.close();
    out.close();
    out.blank();
    return out.text();
}

} // namespace Tk3D
