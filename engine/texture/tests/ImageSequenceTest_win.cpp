// Image sequences on a real device: Alpha picks the image, drawn as the player sees it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/texture/ImageSequence_win.h"

using namespace Tk3D;

namespace {

using JConstantTexture = JValue<IDirect3DBaseTexture9>;

// Builds one plain texture per colour and lets JImageSequence choose among them by its alpha. The
// fixture owns the images, and the tests hand the sequence its raw pointers. Each test then
// changes an input, such as the alpha or an image, and reads getInterface(), which must already
// reflect the change. Two tests also draw the chosen texture and compare a pixel of the back
// buffer, so the colours must be easy to tell apart.
constexpr uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

class ImageSequences : public Testing::DeviceTest {
protected:
    void SetUp() override
    {
        // Comes first because solid() creates its textures on the fixture's device.
        DeviceTest::SetUp();
        for (uint32_t colour : kColours)
            images.push_back(makeJ<JConstantTexture>(solid(colour).get()));
        for (const JPtr<JConstantTexture>& image : images)
            raw.push_back(image.get());
    }
    void TearDown() override
    {
        // The device holds a reference to the bound texture, so it is unbound before the images
        // go.
        dev.get()->SetTexture(0, nullptr);
        // These pointers do not own the images, so they are dropped first; the base class is torn
        // down last.
        raw.clear();
        images.clear();
        DeviceTest::TearDown();
    }

    // A 2 x 2 texture of one colour.
    ComPtr<IDirect3DBaseTexture9> solid(uint32_t colour)
    {
        ComPtr<IDirect3DTexture9> texture;
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_EQ(dev.get()->CreateTexture(2, 2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, texture.put(), nullptr),
                  D3D_OK);
        D3DLOCKED_RECT r{};
        if (texture && SUCCEEDED(texture->LockRect(0, &r, nullptr, 0))) {
            // Pitch is the length of a row in bytes and may exceed the 8 bytes of two texels, so
            // rows are stepped by Pitch / 4 texels.
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x)
                    static_cast<uint32_t*>(r.pBits)[y * r.Pitch / 4 + x] = 0xFF000000 | colour;
            texture->UnlockRect(0);
        }
        return ComPtr<IDirect3DBaseTexture9>(texture.get());
    }

    // Draws the texture over the whole back buffer and reads the middle pixel.
    uint32_t drawn(IDirect3DBaseTexture9* texture)
    {
        struct Vertex {
            float x, y, z, rhw, u, v;
        };
        // Direct3D 9 puts pixel centres at whole coordinates. Shifted by half a pixel, the quad
        // from -0.5 to 63.5 covers pixels 0 to 63 exactly.
        const Vertex quad[] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                               {63.5f, -0.5f, 0, 1, 1, 0},
                               {-0.5f, 63.5f, 0, 1, 0, 1},
                               {63.5f, 63.5f, 0, 1, 1, 1}};
        IDirect3DDevice9* d = dev.get();
        // Grey is none of the colours the tests expect, so a quad that was not drawn shows up as a
        // wrong pixel.
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
        d->BeginScene();
        d->SetTexture(0, texture);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        d->EndScene();
        return dev.readBackBufferPixel(32, 32);
    }

    std::vector<JPtr<JConstantTexture>> images;
    std::vector<JTextureValue*> raw;
};

} // namespace

TEST_F(ImageSequences, AlphaStepsThroughTheImagesAndIsClampedToTheFirstAndLast)
{
    JPtr<JImageSequence> sequence = makeJ<JImageSequence>();
    sequence->setImages(raw.data(), raw.size());
    struct Case {
        float alpha;
        std::size_t image;
    };
    // The index is alpha times the number of images, rounded down: 0.26 * 4 = 1.04 gives 1, and
    // 0.99 * 4 = 3.96 gives 3. At 1.0 the product is 4, one past the end, and is held at 3.
    // Converting -1e30 or NaN straight to an integer is undefined in C++, so these rows guard the
    // order of clamping and conversion.
    const Case cases[] = {
        {0.0f, 0},  {0.26f, 1},  {0.5f, 2},
        {0.99f, 3}, {-0.5f, 0},  {1.0f, 3},
        {7.0f, 3},  {-1e30f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        sequence->setAlphaValue(c.alpha);
        // Setting the alpha leaves the sequence invalid; the read on the next line brings it up to
        // date.
        EXPECT_FALSE(sequence->isValid());
        EXPECT_EQ(sequence->getInterface(), images[c.image]->getInterface());
        EXPECT_TRUE(Testing::closeTo(drawn(sequence->getInterface()), kColours[c.image]));
    }
}

TEST_F(ImageSequences, AnAlphaValueDrivesItAndNumbersMakeItPrivate)
{
    const JPtr<JValue<float>> alpha = makeJ<JValue<float>>(0.3f);
    JPtr<JImageSequence> sequence = makeJ<JImageSequence>(alpha.get(), raw.data(), raw.size());
    EXPECT_TRUE(sequence->isAlphaShared());
    EXPECT_EQ(sequence->getInterface(), images[1]->getInterface());
    // Changed through the shared value, not the sequence: 0.3 * 4 = 1.2 chose image 1, and 0.8 * 4
    // = 3.2 must now choose image 3.
    alpha->setValue(0.8f);
    EXPECT_EQ(sequence->getInterface(), images[3]->getInterface());

    // A plain number gives the sequence an alpha object of its own, so others that use the shared
    // value keep their 0.8.
    sequence->setAlphaValue(0.0f);
    EXPECT_FALSE(sequence->isAlphaShared());
    EXPECT_NE(sequence->getAlpha(), alpha.get());
    EXPECT_EQ(alpha->getValue(), 0.8f);
    EXPECT_EQ(sequence->getInterface(), images[0]->getInterface());
}

TEST_F(ImageSequences, AChangedImageIsShownOnTheNextRead)
{
    JPtr<JImageSequence> sequence = makeJ<JImageSequence>();
    sequence->setImages(raw.data(), raw.size());
    sequence->setAlphaValue(0.5f);
    EXPECT_EQ(sequence->getInterface(), images[2]->getInterface());
    const ComPtr<IDirect3DBaseTexture9> other = solid(0x00FFFF);
    // The image object stays the same and its texture is replaced, so the sequence has to notice a
    // change inside one of its inputs.
    images[2]->setValue(other.get());
    EXPECT_FALSE(sequence->isValid());
    EXPECT_EQ(sequence->getInterface(), other.get());
    EXPECT_TRUE(Testing::closeTo(drawn(sequence->getInterface()), 0x00FFFF));
}

TEST_F(ImageSequences, CloneSharesSharedInputsAndCopiesAPrivateAlpha)
{
    JPtr<JImageSequence> sequence = makeJ<JImageSequence>();
    sequence->setImages(raw.data(), raw.size());
    sequence->setAlphaValue(0.6f);
    // The object returned by clone() lives until the end of this statement, long enough for `copy`
    // to take its own hold on it.
    const JPtr<JImageSequence> copy(static_cast<JImageSequence*>(sequence->clone().get()));
    ASSERT_EQ(copy->images().size(), 4u);
    EXPECT_EQ(copy->images()[1].get(), images[1].get());
    EXPECT_FALSE(copy->isAlphaShared());
    EXPECT_NE(copy->getAlpha(), sequence->getAlpha());
    EXPECT_EQ(copy->getAlphaValue(), 0.6f);
    // Moves the original after cloning. The copy must stay at 0.6 * 4 = 2.4, image 2.
    sequence->setAlphaValue(0.0f);
    EXPECT_EQ(copy->getInterface(), images[2]->getInterface());
}
