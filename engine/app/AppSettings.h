// The application's video and audio settings with their defaults, the terrain settings, and the
// reader of the engine section of the settings file.
#pragma once

#include <cstdint>

namespace Tk3D {

class CStructuredDataText;

struct AppSettings {
    uint32_t adapter = 0;
    uint32_t device = 0;
    uint32_t width = 1024;
    uint32_t height = 768;
    uint32_t bitsPerPixel = 32;
    uint32_t windowed = 0; // 0 or 1
    int32_t antiAliasing = 0;
    int32_t vsyncType = 1; // 0 synchronised, 1 unsynchronised, 2 synchronised with two back buffers
    bool hwAccel = true;
    uint32_t channels = 2;
    uint32_t samplesPerSec = 48000;
    uint32_t bitsPerSample = 16;
};

// The texture settings that the engine core keeps; the settings file sets them here too.
struct EngineTextureConfig {
    bool autoGenMipMaps = false;
    int32_t textureCompression = 0;
    int32_t textureResDegradation = 0;
};

// Kept for a terrain renderer; nothing in the application reads them.
struct TerraSettings {
    float detailRangeMultiplier = 1.0f;
    bool detailTextures = true;
    bool debugWireframe = false;
};

TerraSettings& terraSettings();

// Reads the body of the engine section: the optional sections Audio, Terra and Video, each with
// its optional keys in a fixed order. A missing key leaves its field unchanged; a key out of order
// or unknown makes the end of its section fail.
void readEngineConfig(CStructuredDataText& reader, AppSettings& settings, EngineTextureConfig& textures,
                      TerraSettings& terra);

// The body of the Terra section.
void readTerraConfig(CStructuredDataText& reader, TerraSettings& terra);

} // namespace Tk3D
