/*
 * Turns a structured text description into the values the loading screen draws with, and fits its
 * picture and text to a back buffer. Reading asks for the keys in a fixed order, stores values
 * straight into the caller's description and passes image names to the callbacks on the way. Text
 * left over at the end raises an exception, by which time the earlier values are already stored.
 * The placement functions only compute: the picture comes first, because the text is placed
 * relative to its rectangle.
 */
#include "engine/app/SplashDescription.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/NameCompare.h"
#include "engine/text/StructuredDataText.h"

namespace Tk3D {

namespace {

int32_t clampToInt32(int64_t v)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Whole base-resolution units; the description guarantees at least 1.
int64_t roundedBase(float base)
{
    // The floor of 1 keeps placeSplashText from dividing by zero.
    return std::max<int64_t>(1, std::llround(base));
}

void readProgressBar(CStructuredDataText& r, SplashDescription& d, bool hasBase, const SplashFiles& files)
{
    float rgb[3];
    if (r.readNamedVector3("Color", rgb))
        d.progressBarColor = 0xFF000000u | uint32_t(colorByte(rgb[0])) << 16 | uint32_t(colorByte(rgb[1])) << 8 |
                             uint32_t(colorByte(rgb[2]));
    std::string image;
    if (r.readStringIf("ImageFile", image) && files.progressBarImage)
        files.progressBarImage(image);
    // Only a BaseResolution read in this same pass makes the rectangle count in base units;
    // without one its numbers are taken as fractions already. With a base of 1024 by 768, a top of
    // 756 becomes 756 / 768 = 0.984.
    const float divW = hasBase ? d.baseWidth : 1.0f;
    const float divH = hasBase ? d.baseHeight : 1.0f;
    float barWidth = 0;
    bool hasRect = false;
    float rect[4];
    if (r.readFloatIf("Rect", rect[0])) {
        for (int i = 1; i < 4; ++i)
            rect[i] = r.readFloat();
        hasRect = true;
        // Taken before the division, because Step is in the same units as Rect: a step of 8 in a
        // bar 512 wide gives 1/64 of the bar.
        barWidth = rect[2] - rect[0];
        d.progressBarRect[0] = rect[0] / divW;
        d.progressBarRect[1] = rect[1] / divH;
        d.progressBarRect[2] = rect[2] / divW;
        d.progressBarRect[3] = rect[3] / divH;
    }
    float step = 1.0f;
    r.readFloatIf("Step", step);
    d.progressBarStep = (hasRect && barWidth != 0) ? step / barWidth : 1.0f / divW;
}

void readFont(CStructuredDataText& r, SplashTextStyle& t)
{
    r.readStringIf("name", t.faceName);
    r.readIntIf("size", t.size);
    std::string weight;
    // Other weights keep the 400 that the style was reset to before this call.
    if (r.readStringIf("weight", weight) && equalsIgnoringCase(weight, "bold"))
        t.weight = 700;
    r.readBoolIf("italic", t.italic);
    int32_t color = -1;
    // The key is read as signed, so -1 becomes 0xFFFFFFFF, opaque white.
    if (r.readIntIf("color", color))
        t.color = static_cast<uint32_t>(color);
    std::string align;
    if (r.readStringIf("halign", align)) {
        if (equalsIgnoringCase(align, "center"))
            t.alignment = 1;
        else if (equalsIgnoringCase(align, "right"))
            t.alignment = 2;
    }
}

} // namespace

uint8_t colorByte(float c)
{
    if (c >= 1.0f)
        return 255;
    if (!(c > 0.0f)) // also NaN
        return 0;
    // Any positive component gives at least 1; 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<uint8_t>(std::lround(c * 255.0f + 0.5f)); // below 255.5 for c < 1
}

void readSplashDescription(CStructuredDataText& r, SplashDescription& d, const SplashFiles& files)
{
    std::string image;
    if (r.readStringIf("BackgroundImage", image) && files.backgroundImage)
        files.backgroundImage(image);

    bool hasBase = false;
    float w = 0;
    if (r.readFloatIf("BaseResolution", w)) {
        const float h = r.readFloat();
        // The base resolution divides positions and sizes: it must be at least one whole unit.
        if (!(std::isfinite(w) && std::isfinite(h) && std::llround(w) >= 1 && std::llround(h) >= 1))
            throw CStructuredDataText::exception(r, "BaseResolution must be at least 1 by 1");
        // Stored only once both numbers have passed, so a refused pair leaves the old base in
        // place.
        d.baseWidth = w;
        d.baseHeight = h;
        hasBase = true;
    }

    if (r.enterSection("ProgressBar")) {
        readProgressBar(r, d, hasBase, files);
        r.endSection();
    }

    // Reset even when the file has no Text section, so no text or style of an earlier description
    // remains.
    d.text = SplashTextStyle();
    d.loadingText.clear();
    if (r.enterSection("Text")) {
        if (r.enterSection("Font")) {
            readFont(r, d.text);
            r.endSection();
        }
        if (r.readIntIf("pos", d.text.x))
            d.text.y = r.readInt();
        r.readString("text", d.loadingText);
        r.endSection();
    }
    // The file is the enclosing section of its keys: whatever is left was misplaced or unknown.
    if (r.state() != CStructuredDataText::kNone)
        throw CStructuredDataText::exception(r, "Attempt to leave section before all data is read");
}

SplashPicturePlacement placeSplashPicture(uint32_t bbWidth, uint32_t bbHeight, uint32_t picWidth, uint32_t picHeight)
{
    SplashPicturePlacement p;
    if (picWidth == 0 || picHeight == 0)
        return p;
    // The smaller ratio makes both sides fit: a 3200 by 1200 picture on 1600 by 1200 gets min(0.5,
    // 1) = 0.5, so it becomes 1600 by 600 with its top at 300.
    double s = std::min(double(bbWidth) / double(picWidth), double(bbHeight) / double(picHeight));
    if (s >= 1.0)
        s = 1.0;
    p.width = static_cast<uint32_t>(std::llround(picWidth * s));
    p.height = static_cast<uint32_t>(std::llround(picHeight * s));
    p.left = static_cast<int32_t>((int64_t(bbWidth) - int64_t(p.width)) / 2);
    p.top = static_cast<int32_t>((int64_t(bbHeight) - int64_t(p.height)) / 2);
    p.right = p.left + static_cast<int32_t>(p.width);
    p.bottom = p.top + static_cast<int32_t>(p.height);
    return p;
}

SplashTextPlacement placeSplashText(const SplashDescription& d, int32_t left, int32_t top, int32_t pw, int32_t ph)
{
    const int64_t baseW = roundedBase(d.baseWidth);
    const int64_t baseH = roundedBase(d.baseHeight);
    SplashTextPlacement t;
    // Multiplying first, in 64 bits, keeps the fraction: size 10 on a picture 600 high with base
    // 768 gives 6000 / 768 = 7, while 10 / 768 would already be 0.
    t.fontHeight = clampToInt32(int64_t(d.text.size) * ph / baseH);
    t.x = clampToInt32(int64_t(d.text.x) * pw / baseW + left);
    t.y = clampToInt32(int64_t(d.text.y) * ph / baseH + top);
    return t;
}

} // namespace Tk3D
