// Texture values and procedural images on a real device: stage records, device changes, fills,
// the refill on the engine clock and cloning.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/RenderStats.h"
#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/render/StateSorter.h"
#include "engine/texture/ProceduralImage_win.h"
#include "platform/d3dx_texshader/TextureShader_win.h"

using namespace Tk3D;

namespace {

// Compiles the function `f` for the texture shader profile. A failed compile gives a null pointer,
// which callers check with ASSERT_TRUE before they build an image from it.
ComPtr<ID3DXTextureShader> compileShader(const char* source)
{
    ID3DXBuffer* code = nullptr;
    ComPtr<ID3DXTextureShader> shader;
    if (SUCCEEDED(D3DXCompileShader(source, UINT(std::strlen(source)), nullptr, nullptr, "f", "tx_1_0", 0, &code,
                                    nullptr, nullptr)) &&
        code) {
        // The shader is created from the buffer's bytes, so the buffer may be released only after
        // this call.
        Tx::createTextureShader(code->GetBufferPointer(), UINT(code->GetBufferSize()), shader.put());
        code->Release();
    }
    return shader;
}

// Red is the horizontal coordinate at the texel's centre, so the first texel of a row of 4 holds
// 0.5 / 4 = 0.125.
const char* const kPlane = "float4 f(float2 uv : POSITION) : COLOR { return float4(uv, 0, 1); }";
// Red is the clock's time itself, so reading one texel tells at which time the image was last
// filled.
const char* const kTime = "float time; float4 f(float2 uv : POSITION) : COLOR { return float4(time, uv.y, 0, 1); }";

// The first texel of level 0 of a plane texture in A32B32G32R32F.
float firstRed(IDirect3DBaseTexture9* base)
{
    // The cast is unchecked: the caller must pass a plane texture, not a cube.
    auto* texture = static_cast<IDirect3DTexture9*>(base);
    D3DLOCKED_RECT r{};
    // kPlane never writes a negative red, so -1 cannot pass for one of its texels.
    if (FAILED(texture->LockRect(0, &r, nullptr, D3DLOCK_READONLY)))
        return -1;
    float red;
    // Red is the first of the four floats of a texel in this format, so the first 4 bytes of the
    // level are enough.
    std::memcpy(&red, r.pBits, 4);
    texture->UnlockRect(0);
    return red;
}

class TextureValues : public Testing::DeviceTest {};

} // namespace

TEST_F(TextureValues, AStageRecordSetsTheTextureOnItsStageAndCountsIt)
{
    ComPtr<ID3DXTextureShader> shader = compileShader(kPlane);
    ASSERT_TRUE(shader);
    JPtr<JProceduralImage> image(new JProceduralImage(D3DFMT_A8R8G8B8, 4, 4, 1, shader.get()));
    // Cleared just before the sorter runs, so that the count of 1 below comes from this flush
    // alone.
    renderStats().reset();
    CStateSorter sorter;
    image->addToSorter(sorter, 3);
    // A batch that draws nothing lets the flush run without any geometry. It is declared in the
    // test's own scope because the sorter is given its address and must find it alive in flush().
    struct NoBatch : CStateSorter::IBatch {
        void draw() override {}
    } batch;
    sorter.addBatch(&batch);
    sorter.flush();
    // GetTexture adds a reference to what it returns; the ComPtr gives it back.
    ComPtr<IDirect3DBaseTexture9> bound;
    ASSERT_EQ(dev.get()->GetTexture(3, bound.put()), D3D_OK);
    EXPECT_NE(bound.get(), nullptr);
    EXPECT_EQ(bound.get(), image->getInterface());
    EXPECT_EQ(renderStats().textureChanges, 1);
    // A bound texture is referenced by the device, so it is unbound here to let it go with the
    // image.
    dev.get()->SetTexture(3, nullptr);
}

TEST_F(TextureValues, AProceduralImageIsFilledWhenReadAndItsTextureFollowsTheDevice)
{
    ComPtr<ID3DXTextureShader> shader = compileShader(kPlane);
    ASSERT_TRUE(shader);
    JPtr<JProceduralImage> image(new JProceduralImage(D3DFMT_A32B32G32R32F, 4, 2, 1, shader.get()));
    // Stands for any object built on the image: it must turn invalid together with the image when
    // the device goes.
    CDependentObject dependant(true);
    CDependentObject::addDependant(*image, &dependant);
    IDirect3DBaseTexture9* first = image->getInterface();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(image->isRegistered());
    EXPECT_EQ(first->GetType(), D3DRTYPE_TEXTURE);
    EXPECT_FLOAT_EQ(firstRed(first), 0.125f);
    EXPECT_EQ(image->timeConstant(), nullptr);
    frameClock().advance(16); // no "time": the image stays filled
    EXPECT_TRUE(image->isValid());

    // Takes the device away. From here on `first` must not be used; the image has no texture to
    // give until a device is back.
    setDeviceRestored(false);
    setDevice(nullptr);
    EXPECT_FALSE(image->isValid());
    EXPECT_FALSE(dependant.isValid());
    EXPECT_EQ(image->getInterface(), nullptr);
    useAsEngineDevice();
    // Nothing refills the image explicitly: asking for the interface creates the texture on the
    // new device and fills it again.
    IDirect3DBaseTexture9* second = image->getInterface();
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(firstRed(second), 0.125f);
    // The dependant is a local declared after the image and so is destroyed before it; the link is
    // removed while both still exist.
    CDependentObject::removeDependant(*image, &dependant);
}

TEST_F(TextureValues, AnImageReadingTimeIsRefilledAtEachClockStep)
{
    ComPtr<ID3DXTextureShader> shader = compileShader(kTime);
    ASSERT_TRUE(shader);
    JPtr<JProceduralImage> image(new JProceduralImage(D3DFMT_A32B32G32R32F, 2, 2, 1, shader.get()));
    ASSERT_NE(image->getInterface(), nullptr);
    EXPECT_NE(image->timeConstant(), nullptr);
    EXPECT_FLOAT_EQ(firstRed(image->getInterface()), float(frameClock().time));
    // The step only marks the image invalid. The refill waits for the next getInterface(), which
    // is why each check asks for the interface again instead of keeping the pointer.
    frameClock().advance(40);
    EXPECT_FALSE(image->isValid());
    EXPECT_FLOAT_EQ(firstRed(image->getInterface()), float(frameClock().time));
    // A second step shows that the image still follows the clock after a refill.
    frameClock().advance(7);
    EXPECT_FLOAT_EQ(firstRed(image->getInterface()), float(frameClock().time));

    image->invalidate(); // leaves the clock and the device events
    EXPECT_FALSE(image->isRegistered());
    EXPECT_EQ(frameClock().dependants().count(image.get()), 0u);
}

TEST_F(TextureValues, ANegativeHeightMakesACubeWithTheWidthAsEdgeAndMipsAreBuilt)
{
    ComPtr<ID3DXTextureShader> shader = compileShader(
        "float4 f(float3 p : POSITION) : COLOR { return float4(p * 0.5 + 0.5, 1); }");
    ASSERT_TRUE(shader);
    // Height -1 asks for a cube, with edge 8 taken from the width; the 2 is the number of mip
    // levels.
    JPtr<JProceduralImage> image(new JProceduralImage(D3DFMT_A8R8G8B8, 8, -1, 2, shader.get()));
    IDirect3DBaseTexture9* texture = image->getInterface();
    ASSERT_NE(texture, nullptr);
    // Guards the cast below, which would be wrong for a plane texture.
    ASSERT_EQ(texture->GetType(), D3DRTYPE_CUBETEXTURE);
    auto* cube = static_cast<IDirect3DCubeTexture9*>(texture);
    EXPECT_EQ(cube->GetLevelCount(), 2u);
    D3DSURFACE_DESC desc{};
    cube->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 8u);
    D3DLOCKED_RECT r{};
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t texel;
    std::memcpy(&texel, r.pBits, 4);
    cube->UnlockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0);
    // On this face p.x is 1, and 1 * 0.5 + 0.5 = 1.0 is stored as 255. Red occupies bits 16 to 23
    // of an A8R8G8B8 texel, and the shift binds tighter than the mask.
    EXPECT_EQ(texel >> 16 & 0xFF, 0xFFu); // +X face: red channel 1.0
}

TEST_F(TextureValues, CloningAProceduralImageGivesAnEmptyTextureValue)
{
    ComPtr<ID3DXTextureShader> shader = compileShader(kPlane);
    JPtr<JProceduralImage> image(new JProceduralImage(D3DFMT_A8R8G8B8, 4, 4, 1, shader.get()));
    // Gives the source a texture first, so that the null interface of the copy shows that the
    // texture is not carried over.
    ASSERT_NE(image->getInterface(), nullptr);
    JPtr<JSceneGraphObject> copy = image->clone();
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_EQ(dynamic_cast<JProceduralImage*>(copy.get()), nullptr);
    auto* value = dynamic_cast<JTextureValue*>(copy.get());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getInterface(), nullptr);
}
