// The loading screen's description ("ui/splash.txt") and the placement of its picture and text
// on a back buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Tk3D {

class CStructuredDataText;

struct SplashTextStyle {
    std::string faceName = "Courier";
    int32_t size = 10;    // font height in base-resolution units
    int32_t weight = 400; // 700 for bold
    bool italic = false;
    uint32_t color = 0xFFFFFFFF;
    int32_t alignment = 0; // 0 left, 1 centre, 2 right of the text position
    int32_t x = 0;         // text position in base-resolution units
    int32_t y = 0;
};

struct SplashDescription {
    float baseWidth = 1024;
    float baseHeight = 768;
    uint32_t progressBarColor = 0xFFFFFFFF;
    float progressBarRect[4] = {0.0f, 0.985f, 1.0f, 1.0f}; // left, top, right, bottom: picture fractions
    float progressBarStep = 1.0f;
    SplashTextStyle text;
    std::string loadingText;
};

// What the description names: called as soon as each file name is read, so that a missing file
// fails where it is named.
struct SplashFiles {
    std::function<void(const std::string&)> backgroundImage;
    std::function<void(const std::string&)> progressBarImage;
};

// Reads a splash description into `d`, which holds the current state: keys that are absent leave
// their fields as they are, except the text style, which returns to its defaults. A base resolution
// that rounds to less than one pixel is an error.
void readSplashDescription(CStructuredDataText& reader, SplashDescription& d, const SplashFiles& files);

// A colour component 0..1 as a byte.
uint8_t colorByte(float component);

// Where a picture of the given size lands on a back buffer: shrunk to fit (never enlarged), centred.
struct SplashPicturePlacement {
    uint32_t width = 0, height = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
SplashPicturePlacement placeSplashPicture(uint32_t backBufferWidth, uint32_t backBufferHeight, uint32_t pictureWidth,
                                          uint32_t pictureHeight);

// Where and how large the loading text is drawn, in the picture's own coordinate system mapped onto
// the picture's rectangle (all zero when no picture was drawn).
struct SplashTextPlacement {
    int32_t fontHeight = 0;
    int32_t x = 0, y = 0; // back-buffer pixels
};
SplashTextPlacement placeSplashText(const SplashDescription& d, int32_t pictureLeft, int32_t pictureTop,
                                    int32_t pictureWidth, int32_t pictureHeight);

} // namespace Tk3D
