/*
 * Fills the settings structures from a structured text reader, section by section. The reader
 * moves forward through the text, so the order of the calls is the order in which keys and
 * sections are accepted. Fields are overwritten in place, and what they held before serves as the
 * default.
 */
#include "engine/app/AppSettings.h"

#include "engine/text/StructuredDataText.h"

namespace Tk3D {

// Created on the first call and shared by all callers, who may change it through the reference.
TerraSettings& terraSettings()
{
    static TerraSettings settings;
    return settings;
}

void readTerraConfig(CStructuredDataText& r, TerraSettings& terra)
{
    r.readFloatIf("DetailRangeMultiplier", terra.detailRangeMultiplier);
    r.readBoolIf("DetailTextures", terra.detailTextures);
    r.readBoolIf("Debug_Wireframe", terra.debugWireframe);
}

namespace {

void readAudio(CStructuredDataText& r, AppSettings& s)
{
    r.readULongIf("BitsPerSample", s.bitsPerSample);
    r.readULongIf("Channels", s.channels);
    r.readBoolIf("HWAccel", s.hwAccel);
    r.readULongIf("SamplesPerSec", s.samplesPerSec);
}

void readVideo(CStructuredDataText& r, AppSettings& s, EngineTextureConfig& t)
{
    r.readIntIf("AntiAliasing", s.antiAliasing);
    r.readBoolIf("AutoGenMipMaps", t.autoGenMipMaps);
    // This key carries three numbers, such as 1024 768 32. Once the first is found the other two
    // are mandatory and are read without a key.
    if (r.readULongIf("FullscreenMode", s.width)) {
        s.height = r.readULong();
        s.bitsPerPixel = r.readULong();
    }
    r.readIntIf("TextureCompression", t.textureCompression);
    r.readIntIf("TextureResDegradation", t.textureResDegradation);
    r.readIntIf("VSyncType", s.vsyncType);
    // The field is an integer while the reader fills a bool, so the value passes through a local
    // and is stored as 0 or 1.
    bool windowed = s.windowed != 0;
    if (r.readBoolIf("Windowed", windowed))
        s.windowed = windowed ? 1 : 0;
}

} // namespace

void readEngineConfig(CStructuredDataText& r, AppSettings& settings, EngineTextureConfig& textures,
                      TerraSettings& terra)
{
    if (r.enterSection("Audio")) {
        readAudio(r, settings);
        r.endSection();
    }
    if (r.enterSection("Terra")) {
        readTerraConfig(r, terra);
        r.endSection();
    }
    if (r.enterSection("Video")) {
        readVideo(r, settings, textures);
        r.endSection();
    }
}

} // namespace Tk3D
