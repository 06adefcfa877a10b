// The font value through device loss, reset, destruction and re-creation.
#include <gtest/gtest.h>

#include "engine/device/Device_win.h"
#include "engine/device/tests/DeviceFixture_win.h"
#include "engine/texture/FontValue_win.h"

using namespace Tk3D;

namespace {

class FontValues : public Testing::DeviceTest {
protected:
    // The fixture's device becomes the engine's only when a test calls useAsEngineDevice, so tests
    // can make values before a device exists.
    FontValues() : DeviceTest(64, 64, Testing::DeviceUse::TestOnly) {}

    void SetUp() override
    {
        DeviceTest::SetUp();
        // The character set is shared by the whole engine; without this reset, the 204 one test
        // sets would reach fonts of the next.
        setEngineCharset(0);
    }
    void TearDown() override
    {
        DeviceTest::TearDown();
        setEngineCharset(0);
    }
    static D3DXFONT_DESCA descOf(ID3DXFont* font)
    {
        D3DXFONT_DESCA d{};
        if (font)
            font->GetDescA(&d);
        return d;
    }
};

} // namespace

TEST_F(FontValues, TheFirstReadCreatesTheFontWithTheValuesParameters)
{
    useAsEngineDevice();
    JPtr<JFontValue> font(new JFontValue("Arial", 10, 700, true));
    ID3DXFont* f = font->getInterface();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(font->isRegistered());
    D3DXFONT_DESCA d = descOf(f);
    EXPECT_EQ(d.Height, 10);
    EXPECT_EQ(d.Weight, 700u);
    EXPECT_EQ(d.Italic, TRUE);
    EXPECT_STREQ(d.FaceName, "Arial");
    EXPECT_GT(font->textMetrics().tmHeight, 0);
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT measures the text without drawing it; the positive result is its height.
    EXPECT_GT(f->DrawTextA(nullptr, "text", -1, &r, DT_NOCLIP | DT_CALCRECT, 0xFFFFFFFF), 0);
}

TEST_F(FontValues, LossAndResetKeepTheFontWhileDestroyingTheDeviceDropsIt)
{
    useAsEngineDevice();
    JPtr<JFontValue> font(new JFontValue("Arial", 12, 400, false));
    ID3DXFont* f = font->getInterface();
    ASSERT_NE(f, nullptr);
    // The extra reference keeps the font's address from being reused, so equal pointers after the
    // reset prove it is the same font.
    f->AddRef();
    setDeviceRestored(false);
    ASSERT_EQ(dev.reset(), D3D_OK);
    setDeviceRestored(true);
    EXPECT_EQ(font->getInterface(), f);
    f->Release();

    // Starts valid, so finding it invalid later shows that dropping the font reached the value's
    // dependants.
    CDependentObject dependant(true);
    CDependentObject::addDependant(*font, &dependant);
    setDeviceRestored(false);
    setDevice(nullptr);
    EXPECT_FALSE(dependant.isValid());
    // This read without a device must not keep the value from making a new font once a device is
    // back.
    EXPECT_EQ(font->getInterface(), nullptr);
    useAsEngineDevice();
    EXPECT_NE(font->getInterface(), nullptr);
    CDependentObject::removeDependant(*font, &dependant);
}

TEST_F(FontValues, LongFaceNamesAreCutTo31Characters)
{
    useAsEngineDevice();
    // FaceName in the description has 32 bytes, 31 characters and the closing zero, while the
    // value itself keeps all 40.
    const std::string face(40, 'F');
    JPtr<JFontValue> font(new JFontValue(face.c_str(), 10, 400, false));
    ASSERT_NE(font->getInterface(), nullptr);
    EXPECT_EQ(std::string(descOf(font->getInterface()).FaceName), face.substr(0, 31));
    EXPECT_EQ(font->faceName(), face);
}

TEST_F(FontValues, TheCharacterSetIsTakenWhenTheValueIsMade)
{
    JPtr<JFontValue> before(new JFontValue("Arial", 10, 400, false));
    setEngineCharset(204); // RUSSIAN_CHARSET
    JPtr<JFontValue> after(new JFontValue("Arial", 10, 400, false));
    // Both fonts are created only now, under character set 204, so the 0 of the first can come
    // only from what its value kept when it was made.
    useAsEngineDevice();
    EXPECT_EQ(descOf(before->getInterface()).CharSet, 0);
    EXPECT_EQ(descOf(after->getInterface()).CharSet, 204);
}

TEST_F(FontValues, ACloneMakesItsOwnFont)
{
    useAsEngineDevice();
    JPtr<JFontValue> font(new JFontValue("Arial", 10, 400, false));
    ASSERT_NE(font->getInterface(), nullptr);
    JPtr<JSceneGraphObject> copy = font->clone();
    auto* clone = dynamic_cast<JFontValue*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->faceName(), "Arial");
    ID3DXFont* own = clone->getInterface();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, font->getInterface());
}

TEST_F(FontValues, AValueWithoutFontPassesLossAndResetQuietly)
{
    JPtr<JFontValue> font(new JFontValue("Arial", 10, 400, false));
    EXPECT_EQ(font->getInterface(), nullptr); // registered, but no device yet
    // The read above registered the value, so these events can reach it with no font to pass them
    // on to.
    EXPECT_NO_THROW(font->onLostDevice());
    EXPECT_NO_THROW(font->onResetDevice());
    // Invalidating ends the registration even though no font was ever made.
    font->invalidate();
    EXPECT_FALSE(font->isRegistered());
}
