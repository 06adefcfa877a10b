// The script members of texture maps, called through IDispatch alone: numbers, the texture, and
// calls of the wrong kind or count.
#include <gtest/gtest.h>

#include <d3d9.h>

#include <string>

#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/resource/tests/MemoryMapping_win.h"
#include "engine/script/tests/MemberTestSupport_win.h"
#include "engine/texture/MappedImage_win.h"
#include "engine/texture/ModelTextureMap_win.h"
#include "engine/texture/tests/ImageFiles.h"

using namespace Tk3D;
using namespace Tk3D::Testing;

namespace {

// The engine object binds the script tables; the device loads the images.
class TextureMapMembers : public DeviceTest {
protected:
    // The base class goes first because the texture is created on the device it sets up.
    void SetUp() override
    {
        DeviceTest::SetUp();
        engineObject();
        ASSERT_EQ(dev.get()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.put(), nullptr),
                  D3D_OK);
    }
    // Unbinds stage 0, which the tests apply maps to, because a bound texture is kept referenced
    // by the device. The texture is then released while the device still exists.
    void TearDown() override
    {
        dev.get()->SetTexture(0, nullptr);
        texture.reset();
        DeviceTest::TearDown();
    }

    ComPtr<IDirect3DTexture9> texture;
};

} // namespace

TEST_F(TextureMapMembers, NumbersReadAsIntAndStoreThroughTheSetters)
{
    JPtr<JModelTextureMap> map = makeJ<JModelTextureMap>();
    struct Case {
        const wchar_t* name;
        // A pointer to member, so one loop can check the stored field behind each script name.
        uint32_t TextureMapSettings::*field;
        uint32_t initial;
    };
    // The names are deliberately in mixed case: "minfilter" must find the same member as MinFilter
    // would.
    const Case cases[] = {
        {L"MagFilter", &TextureMapSettings::magFilter, 3},
        {L"minfilter", &TextureMapSettings::minFilter, 3},
        {L"MipFilter", &TextureMapSettings::mipFilter, 2},
        {L"WrapModeU", &TextureMapSettings::wrapU, 1},
        {L"WrapModeV", &TextureMapSettings::wrapV, 1},
        {L"CoordTransformFlags", &TextureMapSettings::coordTransformFlags, 0},
        {L"CoordSource", &TextureMapSettings::coordSource, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        Var got;
        ASSERT_EQ(invokeName(face(map.get()), c.name, GET, {}, &got), S_OK);
        EXPECT_EQ(got.vt, VT_INT);
        EXPECT_EQ(uint32_t(got.intVal), c.initial);
        // Applying the map clears its changed flag. The cases share one map, so without this a
        // flag left by an earlier put would satisfy the check below.
        JModelTextureMap::apply(map.get(), 0, false);
        // 4 differs from each initial value in the table, so a put that stored nothing would be
        // caught.
        ASSERT_EQ(invokeName(face(map.get()), c.name, PUT, {Var(L"4")}), S_OK) << "converted from text";
        EXPECT_EQ(map->settings().*c.field, 4u);
        EXPECT_TRUE(map->isChanged()) << "stored through the setter";
    }
}

TEST_F(TextureMapMembers, TextureTakesConstantsByContentAndOtherValuesBound)
{
    JPtr<JModelTextureMap> map = makeJ<JModelTextureMap>();
    // A constant is taken by content: the map ends up with the same texture pointer but in a value
    // object other than the script's, and does not count it as shared.
    JPtr<JValue<IDirect3DBaseTexture9>> constant = makeJ<JValue<IDirect3DBaseTexture9>>(texture.get());
    ASSERT_EQ(invokeName(face(map.get()), L"Texture", PUT, {objectArg(constant)}), S_OK);
    EXPECT_EQ(map->getTexture(), texture.get());
    EXPECT_NE(map->getTextureValue(), constant.get());
    EXPECT_FALSE(map->isTextureShared());

    // A mapped image is not a plain constant, so the map must keep this very object and report it
    // as shared.
    JPtr<JMappedImage> image = makeJ<JMappedImage>(
        makeJ<CMemoryMapping>(ImageFiles::tga(2, 2, 24, ImageFiles::solid(0xFF0000FF)), "c.tga").get());
    ASSERT_EQ(invokeName(face(map.get()), L"Texture", PUT, {objectArg(image)}), S_OK);
    EXPECT_EQ(map->getTextureValue(), image.get());
    EXPECT_TRUE(map->isTextureShared());

    Var got;
    ASSERT_EQ(invokeName(face(map.get()), L"Texture", GET, {}, &got), S_OK);
    auto* value = objectIn<JValue<IDirect3DBaseTexture9>>(got);
    ASSERT_NE(value, nullptr);
    // Compares the textures and not the value objects, so the get may return any value that leads
    // to the image's texture.
    EXPECT_EQ(value->getInterface(), image->getInterface());
}

TEST_F(TextureMapMembers, CallsOfTheWrongKindOrCountLeaveTheMapUnchanged)
{
    JPtr<JModelTextureMap> map = makeJ<JModelTextureMap>(nullptr);
    // Gives the map a texture to lose and then clears the changed flag, so that a rejected call
    // which still reached a setter would show in the checks at the end.
    map->setTexture(texture.get());
    JModelTextureMap::apply(map.get(), 0, false);
    const TextureMapSettings before = map->settings();
    JTextureValue* textureBefore = map->getTextureValue();
    IDispatch* script = face(map.get());
    JPtr<JValue<CMatrix>> matrix = makeJ<JValue<CMatrix>>(CMatrix());

    // An object holding another type and a plain number are refused with the same code.
    EXPECT_EQ(invokeName(script, L"Texture", PUT, {objectArg(matrix)}), DISP_E_BADVARTYPE);
    EXPECT_EQ(invokeName(script, L"Texture", PUT, {Var(3)}), DISP_E_BADVARTYPE);
    EXPECT_EQ(invokeName(script, L"MagFilter", PUT, {Var(1), Var(2)}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(invokeName(script, L"MagFilter", PUT, {}), DISP_E_BADPARAMCOUNT);
    Var ignored;
    EXPECT_EQ(invokeName(script, L"WrapModeU", GET, {Var(1)}, &ignored), DISP_E_BADPARAMCOUNT);
    // A property called as a method counts as an unknown member, not as a wrong argument count.
    EXPECT_EQ(invokeName(script, L"CoordSource", M, {}), DISP_E_MEMBERNOTFOUND);
    // Only failure is required here; the exact code for unreadable text is left open.
    EXPECT_TRUE(FAILED(invokeName(script, L"MinFilter", PUT, {Var(L"not a number")})));
    EXPECT_EQ(map->settings(), before);
    EXPECT_EQ(map->getTextureValue(), textureBefore);
    EXPECT_FALSE(map->isChanged());
}
