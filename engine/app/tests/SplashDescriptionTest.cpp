/*
 * Checks the reading of a splash screen description and the placing of its picture and text on the
 * screen. readText runs a string through the structured text reader and notes the image callbacks
 * in the order they come, so no image files are needed. The reader takes keys in a fixed order: a
 * key that comes too late stays unread and makes leaving its section fail. The layout tests skip
 * the reader and pass numbers straight to the placement functions.
 */
#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

#include <ostream>

#include <string>
#include <vector>

#include "engine/app/SplashDescription.h"
#include "engine/text/StructuredDataText.h"
#include "tests/support/ErrorText.h"

namespace Tk3D {
namespace {

struct Read {
    SplashDescription d;
    std::vector<std::string> opened; // "bg:name" and "bar:name", in order
};

// The description is read over a copy of start, so a test can see which earlier values are
// replaced.
Read readText(const std::string& text, SplashDescription start = {})
{
    CStructuredDataText r;
    r.open(text.data(), text.size());
    // The callbacks below hold a reference to this object, so it has to exist before them and
    // outlive the read.
    Read out{start, {}};
    SplashFiles files;
    files.backgroundImage = [&](const std::string& n) { out.opened.push_back("bg:" + n); };
    files.progressBarImage = [&](const std::string& n) { out.opened.push_back("bar:" + n); };
    readSplashDescription(r, out.d, files);
    return out;
}

// Runs readText only for the exception it throws; what was read is dropped.
std::string splashFailureOf(const std::string& text)
{
    return Testing::errorOf<CStructuredDataText::exception>([&] { readText(text); });
}

TEST(SplashDescription, FullDescription)
{
    const Read r = readText("BackgroundImage \"splash.jpg\"\n"
                            "BaseResolution 800 600\n"
                            "ProgressBar { Color { 0.5 1.5 0 } ImageFile bar.png Rect 0 580 400 600 Step 2 }\n"
                            "Text {\n"
                            "  Font { name Arial size 20 weight BOLD italic true color 0x80FF0000 halign Center }\n"
                            "  pos 400 550\n"
                            "  text \"Loading...\"\n"
                            "}\n");
    EXPECT_EQ(r.opened, (std::vector<std::string>{"bg:splash.jpg", "bar:bar.png"}));
    const SplashDescription& d = r.d;
    EXPECT_FLOAT_EQ(d.baseWidth, 800);
    EXPECT_FLOAT_EQ(d.baseHeight, 600);
    // The channels 0.5, 1.5 and 0 become 80, FF (clamped) and 00, under an alpha of FF.
    EXPECT_EQ(d.progressBarColor, 0xFF80FF00u);
    EXPECT_FLOAT_EQ(d.progressBarRect[0], 0.0f);
    // The rectangle is given in base resolution units and stored as fractions: x is divided by 800
    // and y by 600.
    EXPECT_FLOAT_EQ(d.progressBarRect[1], 580.0f / 600.0f);
    EXPECT_FLOAT_EQ(d.progressBarRect[2], 0.5f);
    EXPECT_FLOAT_EQ(d.progressBarRect[3], 1.0f);
    // The step is stored as a fraction of the bar's own width, 400 units here, and not of the
    // screen.
    EXPECT_FLOAT_EQ(d.progressBarStep, 2.0f / 400.0f);
    EXPECT_EQ(d.text.faceName, "Arial");
    EXPECT_EQ(d.text.size, 20);
    EXPECT_EQ(d.text.weight, 700);
    EXPECT_TRUE(d.text.italic);
    EXPECT_EQ(d.text.color, 0x80FF0000u);
    EXPECT_EQ(d.text.alignment, 1);
    EXPECT_EQ(d.text.x, 400);
    EXPECT_EQ(d.text.y, 550);
    EXPECT_EQ(d.loadingText, "Loading...");
}

TEST(SplashDescription, AbsentKeysTakeTheirDefaultsAndTheTextStyleResets)
{
    SplashDescription start;
    // These stand for values left by an earlier description. Reading an empty text must replace
    // all three.
    start.text.faceName = "Old";
    start.text.size = 99;
    start.loadingText = "old text";
    const Read r = readText("", start);
    EXPECT_TRUE(r.opened.empty());
    EXPECT_FLOAT_EQ(r.d.baseWidth, 1024);
    EXPECT_FLOAT_EQ(r.d.baseHeight, 768);
    EXPECT_FLOAT_EQ(r.d.progressBarRect[1], 0.985f);
    EXPECT_EQ(r.d.text.faceName, "Courier");
    EXPECT_EQ(r.d.text.size, 10);
    EXPECT_EQ(r.d.text.weight, 400);
    EXPECT_EQ(r.d.text.color, 0xFFFFFFFFu);
    EXPECT_EQ(r.d.loadingText, "");
}

// Unknown words are no error: the weight stays at 400 and the alignment at 0. Center gives 1 and
// right gives 2.
TEST(SplashDescription, OtherWeightsAndAlignmentsKeepTheirDefaults)
{
    const Read r = readText("Text { Font { weight heavy halign middle } text x }");
    EXPECT_EQ(r.d.text.weight, 400);
    EXPECT_EQ(r.d.text.alignment, 0);
    EXPECT_EQ(readText("Text { Font { halign RIGHT } text x }").d.text.alignment, 2);
}

// Without BaseResolution the numbers are stored undivided, although the base size still defaults
// to 1024 x 768. The step is relative to the bar width as before: 0.25 / (0.6 - 0.1) = 0.5.
// Without a Rect, the number after Step has no effect and the result is 1 / 1000.
TEST(SplashDescription, RectWithoutBaseResolutionIsTakenAsFractions)
{
    const Read r = readText("ProgressBar { Rect 0.1 0.9 0.6 1 Step 0.25 }");
    EXPECT_FLOAT_EQ(r.d.progressBarRect[0], 0.1f);
    EXPECT_FLOAT_EQ(r.d.progressBarRect[2], 0.6f);
    EXPECT_FLOAT_EQ(r.d.progressBarStep, 0.5f);
    // No Rect: one base-resolution unit.
    EXPECT_FLOAT_EQ(readText("BaseResolution 1000 500 ProgressBar { Step 7 }").d.progressBarStep, 0.001f);
    // A bar of zero width cannot be divided by, so one step fills it.
    EXPECT_FLOAT_EQ(readText("ProgressBar { Rect 5 0 5 1 }").d.progressBarStep, 1.0f); // zero width
}

TEST(SplashDescription, ColorBytes)
{
    // 0.5 gives 128 and not 127, and 0.999 already reaches 255. Values outside 0 to 1 are clamped.
    EXPECT_EQ(colorByte(0.5f), 128);
    EXPECT_EQ(colorByte(1.0f), 255);
    EXPECT_EQ(colorByte(7.0f), 255);
    EXPECT_EQ(colorByte(0.0f), 0);
    EXPECT_EQ(colorByte(-1.0f), 0);
    EXPECT_EQ(colorByte(0.999f), 255);
}

// The expected string is only a part of the message, so the message may say more around it.
struct SplashErrorCase {
    const char* text;
    const char* expected;
};

// GoogleTest finds PrintTo through the namespace of its argument, so it must stay beside the type.
// It shows the input text when a case fails.
void PrintTo(const SplashErrorCase& c, std::ostream* os)
{
    *os << c.text;
}

class SplashErrors : public testing::TestWithParam<SplashErrorCase> {};

TEST_P(SplashErrors, Fail)
{
    const std::string message = splashFailureOf(GetParam().text);
    EXPECT_NE(message.find(GetParam().expected), std::string::npos) << message;
}

// The value 0.4 shows that the limit is 1 and not merely above zero. The last three cases hold
// valid keys in the wrong order: pos after text, Rect after Step, and BackgroundImage after
// BaseResolution.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplashErrors,
    testing::Values(
        SplashErrorCase{"BaseResolution 0 768", "BaseResolution must be at least 1 by 1"},
        SplashErrorCase{"BaseResolution 1024 0.4", "BaseResolution must be at least 1 by 1"},
        SplashErrorCase{"BaseResolution -1024 768", "BaseResolution must be at least 1 by 1"},
        SplashErrorCase{"BaseResolution 1024", "past the end of text"}, SplashErrorCase{"Text { pos 1 2 }", "Expected \"text\""},
        SplashErrorCase{"Text { text a pos 1 2 }", "Attempt to leave section before all data is read"},
        SplashErrorCase{"ProgressBar { Step 1 Rect 0 0 1 1 }", "Attempt to leave section before all data is read"},
        SplashErrorCase{"BaseResolution 800 600 BackgroundImage a.jpg", "Attempt to leave section before all data is read"}),
    Tk3D::Testing::CaseName());

// The picture keeps its size and is centred: (1600 - 1024) / 2 = 288 and (1200 - 768) / 2 = 216.
// It is as large as the base resolution, so the text is only moved by that corner: 288 + 512 = 800
// and 216 + 700 = 916.
TEST(SplashLayout, ExampleOf1600By1200)
{
    SplashDescription d; // base 1024 x 768
    d.text.x = 512;
    d.text.y = 700;
    d.text.size = 20;
    const SplashPicturePlacement p = placeSplashPicture(1600, 1200, 1024, 768);
    EXPECT_EQ(p.width, 1024u);
    EXPECT_EQ(p.height, 768u);
    EXPECT_EQ(p.left, 288);
    EXPECT_EQ(p.top, 216);
    const SplashTextPlacement t = placeSplashText(d, p.left, p.top, p.right - p.left, p.bottom - p.top);
    EXPECT_EQ(t.x, 800);
    EXPECT_EQ(t.y, 916);
    EXPECT_EQ(t.fontHeight, 20);
}

// The back buffer size comes first, then the picture size, then the expected size and corner.
struct FitCase {
    uint32_t bbW, bbH, picW, picH;
    uint32_t w, h;
    int32_t left, top;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.picW << "x" << c.picH << " on " << c.bbW << "x" << c.bbH;
}

class SplashFit : public testing::TestWithParam<FitCase> {};

TEST_P(SplashFit, ShrinksToFitAndCentres)
{
    const FitCase& c = GetParam();
    const SplashPicturePlacement p = placeSplashPicture(c.bbW, c.bbH, c.picW, c.picH);
    EXPECT_EQ(p.width, c.w);
    EXPECT_EQ(p.height, c.h);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.top, c.top);
    EXPECT_EQ(p.right, c.left + int32_t(c.w));
    EXPECT_EQ(p.bottom, c.top + int32_t(c.h));
}

// For 1280 x 600 the height allows the smaller scale, 600 / 768 = 0.78125, which makes the width
// 800 and leaves (1280 - 800) / 2 = 240 at the left. Odd margins round down: (801 - 400) / 2 gives
// 200. A picture with a zero side gets an empty rectangle at the origin and is not centred.
INSTANTIATE_TEST_SUITE_P(Cases, SplashFit,
                         testing::Values(FitCase{800, 600, 1024, 768, 800, 600, 0, 0},
                                         FitCase{1280, 600, 1024, 768, 800, 600, 240, 0}, // height decides
                                         FitCase{801, 601, 400, 300, 400, 300, 200, 150}, // never enlarged
                                         FitCase{800, 600, 0, 300, 0, 0, 0, 0}),
                         Tk3D::Testing::CaseName()); // unreadable picture

// Text position and size scale with the picture, so a picture of size zero brings them all to
// zero.
TEST(SplashLayout, WithoutPictureTheTextSitsAtTheCornerWithHeightZero)
{
    SplashDescription d;
    d.text.x = 512;
    d.text.y = 700;
    const SplashTextPlacement t = placeSplashText(d, 0, 0, 0, 0);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.fontHeight, 0);
}

// With a base of 1 and a picture of 1000 the scale is 1000, so 2000000000 would become
// 2000000000000. Both results must stop at the largest int32_t, also after the left offset of 100
// is added to x.
TEST(SplashLayout, HugeValuesFromTheFileDoNotOverflow)
{
    SplashDescription d;
    d.baseWidth = 1;
    d.baseHeight = 1;
    d.text.size = 2000000000;
    d.text.x = 2000000000;
    const SplashTextPlacement t = placeSplashText(d, 100, 0, 1000, 1000);
    EXPECT_EQ(t.fontHeight, 2147483647);
    EXPECT_EQ(t.x, 2147483647);
}

} // namespace
} // namespace Tk3D
