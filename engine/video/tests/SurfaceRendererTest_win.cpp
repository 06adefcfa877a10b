/*
 * Drives a CSurfaceRenderer directly on a test device, without a filter graph: media types are
 * offered and set, samples are handed to DoRenderSample, and the surface is read back pixel by
 * pixel. SetMediaType has to come first, because it makes the surface that a sample is drawn into.
 * A frame that is drawn raises the handover's pending count, while a dropped one answers S_FALSE
 * and leaves the surface as it was. The tests play the showing thread themselves where they need
 * the surface claimed.
 */
#include <gtest/gtest.h>

#include <comdef.h>

#include <optional>
#include <vector>

#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/video/SurfaceRenderer_win.h"
#include "platform/dshow/tests/DShowTestKit_win.h"

namespace Tk3D {
namespace {

using DShow::CMediaType;
using DShow::Testing::CSamplePool;
using DShow::Testing::videoType;

// Gives each test a new renderer with no media type set, and a pool from which its samples are
// taken.
class SurfaceRenderer : public Testing::DeviceTest {
protected:
    SurfaceRenderer() : DeviceTest(64, 64, Testing::DeviceUse::TestOnly) {}

    void SetUp() override
    {
        DeviceTest::SetUp();
        // Starts as a failure, so S_OK below proves that the constructor wrote its result.
        HRESULT hr = E_FAIL;
        renderer = ComPtr<CSurfaceRenderer>::attach(new CSurfaceRenderer(nullptr, &hr, dev.get()));
        ASSERT_EQ(hr, S_OK);
        samples.emplace(256);
        ASSERT_TRUE(samples->ok());
    }

    // One pixel of the renderer's surface as 0x00RRGGBB.
    uint32_t surfacePixel(UINT x, UINT y) { return Testing::readSurfacePixel(renderer->surface(), x, y); }

    HRESULT render(const std::vector<uint8_t>& bytes) { return renderer->DoRenderSample(samples->sample(bytes).get()); }

    ComPtr<CSurfaceRenderer> renderer;
    std::optional<CSamplePool> samples;
};

TEST_F(SurfaceRenderer, Construction)
{
    EXPECT_EQ(renderer->preferredSubtype(), VideoSubtype::Rgb32); // the test device's X8R8G8B8
    // There is no surface until a media type has been set.
    EXPECT_EQ(renderer->surface(), nullptr);
    CLSID id{};
    renderer->GetClassID(&id);
    EXPECT_EQ(id, CLSID_SurfaceRenderer);

    HRESULT hr = S_OK;
    // The constructor can refuse only through `hr`, so the object exists all the same and is
    // attached to be released.
    ComPtr<CSurfaceRenderer> aggregated = ComPtr<CSurfaceRenderer>::attach(
        new CSurfaceRenderer(reinterpret_cast<IUnknown*>(renderer.get()), &hr, dev.get()));
    EXPECT_EQ(hr, CLASS_E_NOAGGREGATION);

    try {
        // A constructor that throws leaves no object behind, so the pointer need not be kept.
        new CSurfaceRenderer(nullptr, &hr, nullptr);
        ADD_FAILURE() << "a null device was taken";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
}

TEST_F(SurfaceRenderer, MediaTypeAnswers)
{
    // Two kinds of refusal are told apart: E_FAIL for a type that can be read but is not wanted,
    // E_INVALIDARG for a format block that cannot be read as a VIDEOINFOHEADER.
    struct Case {
        const char* what;
        CMediaType type;
        HRESULT answer;
    };
    std::vector<Case> cases;
    cases.push_back({"RGB32, the preferred subtype", videoType(MEDIASUBTYPE_RGB32, 8, 8, 32), S_OK});
    cases.push_back({"RGB24 on any back buffer", videoType(MEDIASUBTYPE_RGB24, 8, 8, 24), S_OK});
    // A negative height is a valid top-down frame; a negative width, further down, is refused.
    cases.push_back({"top-down RGB24", videoType(MEDIASUBTYPE_RGB24, 3, -5, 24), S_OK});
    cases.push_back({"RGB565 on a 32-bit back buffer", videoType(MEDIASUBTYPE_RGB565, 8, 8, 16), E_FAIL});
    cases.push_back({"RGB555 on a 32-bit back buffer", videoType(MEDIASUBTYPE_RGB555, 8, 8, 16), E_FAIL});
    cases.push_back({"palette", videoType(MEDIASUBTYPE_RGB8, 8, 8, 8), E_FAIL});
    cases.push_back({"YUV", videoType(MEDIASUBTYPE_YUY2, 8, 8, 16), E_FAIL});
    cases.push_back({"no width", videoType(MEDIASUBTYPE_RGB32, 0, 8, 32), E_FAIL});
    cases.push_back({"negative width", videoType(MEDIASUBTYPE_RGB32, -8, 8, 32), E_FAIL});
    cases.push_back({"no height", videoType(MEDIASUBTYPE_RGB32, 8, 0, 32), E_FAIL});
    {
        // These three start from a type that would be accepted and spoil one field, so the answer
        // can come only from that field.
        Case audio{"audio", videoType(MEDIASUBTYPE_RGB32, 8, 8, 32), E_FAIL};
        audio.type.get().majortype = MEDIATYPE_Audio;
        cases.push_back(std::move(audio));
        Case wave{"not a video info header", videoType(MEDIASUBTYPE_RGB32, 8, 8, 32), E_INVALIDARG};
        wave.type.get().formattype = FORMAT_WaveFormatEx;
        cases.push_back(std::move(wave));
        Case cut{"a cut video info header", videoType(MEDIASUBTYPE_RGB32, 8, 8, 32), E_INVALIDARG};
        cut.type.get().cbFormat = sizeof(VIDEOINFOHEADER) - 1;
        cases.push_back(std::move(cut));
    }
    for (const Case& c : cases)
        EXPECT_EQ(renderer->CheckMediaType(&c.type.get()), c.answer) << c.what;
    // Filled in by hand, because its size claims a whole header while the block pointer stays
    // null. A check of cbFormat alone would let it through to a null read.
    AM_MEDIA_TYPE noFormat{};
    noFormat.majortype = MEDIATYPE_Video;
    noFormat.subtype = MEDIASUBTYPE_RGB32;
    noFormat.formattype = FORMAT_VideoInfo;
    noFormat.cbFormat = sizeof(VIDEOINFOHEADER); // but no block
    EXPECT_EQ(renderer->CheckMediaType(&noFormat), E_INVALIDARG);
    EXPECT_EQ(renderer->CheckMediaType(nullptr), E_POINTER);

    // The renderer offers a single type, its preferred subtype at index 0; the indexes on either
    // side are refused.
    CMediaType offer;
    ASSERT_EQ(renderer->GetMediaType(0, offer.put()), S_OK);
    EXPECT_EQ(offer.get().majortype, MEDIATYPE_Video);
    EXPECT_EQ(offer.get().subtype, MEDIASUBTYPE_RGB32);
    EXPECT_EQ(renderer->GetMediaType(1, offer.put()), E_UNEXPECTED);
    EXPECT_EQ(renderer->GetMediaType(-1, offer.put()), E_UNEXPECTED);
}

TEST_F(SurfaceRenderer, AcceptedTypeMakesABlackSurface)
{
    ASSERT_EQ(renderer->SetMediaType(&videoType(MEDIASUBTYPE_RGB24, 5, -3, 24).get()), S_OK);
    ASSERT_NE(renderer->surface(), nullptr);
    D3DSURFACE_DESC desc{};
    renderer->surface()->GetDesc(&desc);
    // The surface takes the height without its sign and the format of the back buffer, not that of
    // the RGB24 video.
    EXPECT_EQ(desc.Width, 5u);
    EXPECT_EQ(desc.Height, 3u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    // 5 pixels x 3 bytes = 15, padded to 16.
    EXPECT_EQ(renderer->frameLayout().stride, 16u);
    EXPECT_TRUE(renderer->frameLayout().topDown);
    for (UINT y = 0; y < 3; ++y)
        for (UINT x = 0; x < 5; ++x)
            EXPECT_EQ(surfacePixel(x, y), 0u);

    // CheckMediaType answers E_FAIL for a zero width, but setting such a type answers
    // E_INVALIDARG.
    EXPECT_EQ(renderer->SetMediaType(&videoType(MEDIASUBTYPE_RGB32, 0, 3, 32).get()), E_INVALIDARG);
}

// Frames as stored in samples, and the surface they make, top row first.
struct FrameCase {
    const char* what;
    GUID subtype;
    // A negative height means that the sample holds its top row first.
    LONG width, height;
    WORD bits;
    std::vector<uint8_t> sample;
    // Indexed as surface[y][x].
    std::vector<std::vector<uint32_t>> surface;
};

// Written as 0x00RRGGBB to match surfacePixel; the RGB24 and RGB32 samples store the same colours
// blue byte first.
constexpr uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;

TEST_F(SurfaceRenderer, FramesAreDrawnTheRightWayUp)
{
    // The padding bytes hold 0xEE or 0xAA, which belong to no expected pixel. If the 3-pixel RGB24
    // rows were read 9 bytes apart instead of 12, the second row would begin in the padding and
    // the comparison would fail.
    const FrameCase cases[] = {
        {"bottom-up RGB24, rows of 3 pixels padded to 12 bytes",
         MEDIASUBTYPE_RGB24,
         3,
         2,
         24,
         {
             255, 0, 0,   255, 0,   0, 255, 0, 0,   0xEE, 0xEE, 0xEE, // bottom row first: blue
             0,   0, 255, 0,   255, 0, 0,   0, 255, 0xEE, 0xEE, 0xEE, // top: red, green, red
         },
         {{R, G, R}, {B, B, B}}},
        {"top-down RGB32",
         MEDIASUBTYPE_RGB32,
         2,
         -2,
         32,
         {
             0, 0, 255, 0, 0, 0, 255, 0, // top row first: red
             255, 0, 0, 0, 0, 255, 0, 0, // bottom: blue, green
         },
         {{R, R}, {B, G}}},
        // Taken here without asking: a 16-bit back buffer would prefer this subtype.
        {"bottom-up RGB565, rows of 3 pixels padded to 8 bytes",
         MEDIASUBTYPE_RGB565,
         3,
         2,
         16,
         {
             0x1F, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0xAA, 0xAA, // bottom row first: blue
             0x00, 0xF8, 0xE0, 0x07, 0x00, 0xF8, 0xAA, 0xAA, // top: red, green, red
         },
         {{R, G, R}, {B, B, B}}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        // One renderer goes through all the cases, so a newly set type has to replace the layout
        // and surface of the one before.
        ASSERT_EQ(renderer->SetMediaType(&videoType(c.subtype, c.width, c.height, c.bits).get()), S_OK);
        EXPECT_EQ(renderer->frameLayout().frameBytes(), c.sample.size());
        // No frame is shown in this loop, so the count is compared with its value before the
        // render, not with a fixed number.
        const uint32_t pendingBefore = renderer->handover().pendingFrames();
        EXPECT_EQ(render(c.sample), S_OK);
        EXPECT_EQ(renderer->handover().pendingFrames(), pendingBefore + 1);
        for (UINT y = 0; y < c.surface.size(); ++y)
            for (UINT x = 0; x < c.surface[y].size(); ++x)
                EXPECT_EQ(surfacePixel(x, y), c.surface[y][x]) << x << ", " << y;
    }
}

TEST_F(SurfaceRenderer, ShortSampleIsDropped)
{
    ASSERT_EQ(renderer->SetMediaType(&videoType(MEDIASUBTYPE_RGB24, 3, 2, 24).get()), S_OK);
    // A 3 x 2 RGB24 frame needs 2 rows x 12 bytes = 24. The sizes are one byte short, one whole
    // row, and a single byte; white data would stand out on the black surface if part of it were
    // copied.
    for (const size_t size : {23, 12, 1}) {
        EXPECT_EQ(render(std::vector<uint8_t>(size, 0xFF)), S_FALSE) << size;
        EXPECT_EQ(renderer->handover().pendingFrames(), 0u);
        EXPECT_FALSE(renderer->handover().busy());
        EXPECT_EQ(surfacePixel(0, 0), 0u);
        EXPECT_EQ(surfacePixel(2, 1), 0u);
    }
    // A whole frame in a sample that says it holds less is still too short.
    ComPtr<IMediaSample> sample = samples->sample(std::vector<uint8_t>(24, 0xFF));
    sample->SetActualDataLength(23);
    EXPECT_EQ(renderer->DoRenderSample(sample.get()), S_FALSE);
    // A whole frame still gets through after the drops, so none of them left the surface claimed.
    EXPECT_EQ(render(std::vector<uint8_t>(24, 0xFF)), S_OK);
    EXPECT_EQ(surfacePixel(2, 1), 0xFFFFFFu);
}

TEST_F(SurfaceRenderer, FrameArrivingWhileShownIsDropped)
{
    ASSERT_EQ(renderer->SetMediaType(&videoType(MEDIASUBTYPE_RGB24, 3, 2, 24).get()), S_OK);
    ASSERT_EQ(render(std::vector<uint8_t>(24, 0x40)), S_OK);
    // Claims the surface as the showing thread would; until endShow the renderer must not write to
    // it.
    ASSERT_TRUE(renderer->handover().beginShow());
    EXPECT_EQ(render(std::vector<uint8_t>(24, 0xFF)), S_FALSE);
    renderer->handover().endShow();
    // Still the first frame: its 0x40 bytes, not the 0xFF of the dropped one.
    EXPECT_EQ(surfacePixel(0, 0), 0x404040u);
}

TEST_F(SurfaceRenderer, NoSampleOrNoSurface)
{
    EXPECT_EQ(render(std::vector<uint8_t>(24, 0)), E_UNEXPECTED); // no type set yet
    // A render that fails must not leave the handover claimed, or later frames would be dropped.
    EXPECT_FALSE(renderer->handover().busy());
    // There is still no surface here, yet the answer is E_POINTER, so the null sample is noticed
    // first.
    EXPECT_EQ(renderer->DoRenderSample(nullptr), E_POINTER);
    EXPECT_FALSE(renderer->handover().busy());
    EXPECT_EQ(renderer->handover().pendingFrames(), 0u);
}

} // namespace
} // namespace Tk3D
