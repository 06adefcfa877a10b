// The 2D text node on a real device: where its text lands, and its values (copy-on-write, printf
// text, clones).
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <vector>

#include "engine/core/WorldTransform.h"
#include "engine/device/Device_win.h"
#include "engine/device/SharedSprite_win.h"
#include "engine/script/tests/DispatchTestSupport_win.h"
#include "engine/sheets/Text2D_win.h"
#include "engine/sheets/tests/SheetDevice_win.h"

using namespace Tk3D;

namespace {

// Compares the text node's picture with the same text drawn directly through the font, both on a
// 96 x 64 back buffer. The scene and font are dropped before the base class tears down; as members
// they would otherwise live until the fixture is destroyed.
class Text2D : public Testing::SheetDeviceTest {
protected:
    Text2D() : SheetDeviceTest(96, 64) {}

    void SetUp() override
    {
        SheetDeviceTest::SetUp();
        font = makeJ<JFontValue>("Arial", 16, 400, false);
        scene = pixelScene();
    }
    void TearDown() override
    {
        scene = nullptr;
        font = nullptr;
        SheetDeviceTest::TearDown();
    }

    // The node drawn in the pixel scene.
    std::vector<uint32_t> drawnByNode(JText2D& node)
    {
        // drawnAt() writes its own matrix to D3DTS_WORLD, so no owner may be on record when the
        // node draws.
        setWorldTransformOwner(kNoWorldTransformOwner);
        drawFrame(&node);
        return pixels;
    }
    // The same text drawn straight with the font in the pixel scene's space, its baseline's left
    // end at (x, y).
    std::vector<uint32_t> drawnAt(const char* text, LONG x, LONG y)
    {
        dev.get()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        beginScene();
        dev.get()->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&scene->getTransform()));
        setWorldTransformOwner(kNoWorldTransformOwner);
        ID3DXSprite* sprite = sharedSprite();
        // Object space makes the sprite keep the device's world transform, which is why the
        // scene's matrix set above decides where the text lands.
        sprite->Begin(D3DXSPRITE_OBJECTSPACE | D3DXSPRITE_SORT_TEXTURE);
        // DrawText places the top of the character cell, and the baseline lies tmAscent below it.
        // With an ascent of 15, a baseline at 20 needs the top at 5.
        const LONG top = y - font->textMetrics().tmAscent;
        // The rectangle is empty; DT_NOCLIP lets the text run out of it, so its corner serves as a
        // mere starting point.
        RECT rect = {x, top, x, top};
        font->getInterface()->DrawTextA(sprite, text, -1, &rect, DT_EXPANDTABS | DT_NOCLIP, 0xFFFFFFFF);
        sprite->End();
        endScene();
        return dev.readBackBuffer();
    }

    JPtr<JFontValue> font;
    JPtr<JScene> scene;
};

// The lowest row holding a lit pixel, or -1.
int lowestLitRow(const std::vector<uint32_t>& pixels, int width)
{
    for (int i = int(pixels.size()) - 1; i >= 0; --i)
        if (pixels[i] & 0x808080)
            return i / width;
    return -1;
}

// The leftmost column holding a lit pixel, or -1.
int leftmostLitColumn(const std::vector<uint32_t>& pixels, int width)
{
    int best = -1;
    for (std::size_t i = 0; i < pixels.size(); ++i)
        if ((pixels[i] & 0x808080) && (best < 0 || int(i) % width < best))
            best = int(i) % width;
    return best;
}

} // namespace

TEST_F(Text2D, DrawsItsTextWithTheBaselineAtTheRoundedPosition)
{
    ASSERT_NE(font->getInterface(), nullptr);
    ASSERT_NE(sharedSprite(), nullptr);
    JPtr<JText2D> node = makeJ<JText2D>(font.get(), "HIH", 0xFFFFFFFF);
    // drawFrame() renders the node itself, not the scene, so the pixel space reaches it through
    // this parent link.
    scene->addChild(node.get());
    EXPECT_EQ(node->getFormat(), uint32_t(DT_EXPANDTABS));
    struct Case {
        CVector3f position;
        LONG x, y;
    };
    const Case cases[] = {
        {{10.5f, 20.4f, 0}, 10, 20}, // halves go to the even neighbour
        {{11.5f, 30.6f, 0}, 12, 31},
        {{-0.4f, 40.5f, 0}, 0, 40},
    };
    int firstLowest = -1, firstLeftmost = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        node->setPosition(c.position);
        const std::vector<uint32_t> drawn = drawnByNode(*node);
        ASSERT_FALSE(drawn.empty());
        // The whole pictures must match pixel for pixel, so a wrongly rounded position shows up as
        // a difference.
        EXPECT_EQ(drawn, drawnAt("HIH", c.x, c.y));
        // "H" has no descender: it ends just above the baseline (the font's own placement may
        // leave a row or two), and it moves by whole pixels with the rounded position.
        const int lowest = lowestLitRow(drawn, 96), leftmost = leftmostLitColumn(drawn, 96);
        EXPECT_LT(lowest, c.y);
        EXPECT_GE(lowest, c.y - 4);
        if (firstLowest < 0) {
            firstLowest = lowest - c.y;
            firstLeftmost = leftmost - c.x;
        }
        EXPECT_EQ(lowest - c.y, firstLowest);
        EXPECT_EQ(leftmost - c.x, firstLeftmost);
    }
    node->setPosition({10.5f, 20.4f, 0});
    drawnByNode(*node);
    saveShot("text2d");
}

TEST_F(Text2D, PrintfTextReplacesTheTextOnlyWhenItChanges)
{
    const JPtr<JValue<std::string>> shared = makeJ<JValue<std::string>>("score 7");
    JPtr<JText2D> node = makeJ<JText2D>(font.get(), "", 0xFFFFFFFF);
    node->setTextValue(shared.get());
    // The result equals the shared text "score 7", so the node keeps the shared value instead of
    // making its own.
    node->setText("score %d", 7);
    EXPECT_TRUE(node->isTextShared());
    EXPECT_EQ(node->getTextValue(), shared.get());

    // A different text must not reach other users of the shared value: the node moves to a private
    // one and the shared one still reads "score 7".
    node->setText("score %d of %s", 8, "ten");
    EXPECT_FALSE(node->isTextShared());
    EXPECT_EQ(node->getText(), "score 8 of ten");
    EXPECT_EQ(shared->getValue(), "score 7");
    JAbstractValue<std::string>* own = node->getTextValue();
    node->setText("%s", std::string(300, 'x').c_str()); // private: set in place
    EXPECT_EQ(node->getTextValue(), own);
    EXPECT_EQ(node->getText().size(), 300u);
}

TEST_F(Text2D, ClonesCopyPrivateValuesAndKeepSharedOnes)
{
    JPtr<JText2D> node = makeJ<JText2D>(font.get(), "text", 0xFF102030);
    const JPtr<JValue<CVector3f>> position = makeJ<JValue<CVector3f>>(CVector3f(1, 2, 0));
    node->setPositionValue(position.get());
    // The clone's temporary pointer lives until the end of this statement, by which time `copy`
    // holds its own reference.
    const JPtr<JText2D> copy(static_cast<JText2D*>(node->clone().get()));
    // Colour and text were given to the constructor as plain values and are private, so the clone
    // gets copies. Position and font came as value objects, so both nodes go on using the same
    // ones.
    EXPECT_FALSE(copy->isColourShared());
    EXPECT_NE(copy->getColourValue(), node->getColourValue());
    EXPECT_EQ(copy->getColour(), D3DCOLOR(0xFF102030));
    EXPECT_EQ(copy->getText(), "text");
    EXPECT_TRUE(copy->isPositionShared());
    EXPECT_EQ(copy->getPositionValue(), position.get());
    EXPECT_TRUE(copy->isFontShared());
    EXPECT_EQ(copy->getFontValue(), font.get());

    node->setColour(0xFFFFFFFF);
    EXPECT_EQ(copy->getColour(), D3DCOLOR(0xFF102030));

    node->setFont(font->getInterface()); // a private constant font value holding that font
    EXPECT_FALSE(node->isFontShared());
    EXPECT_NE(node->getFontValue(), font.get());
    EXPECT_EQ(node->getFont(), font->getInterface());
    EXPECT_EQ(node->getFontValue()->textMetrics().tmAscent, font->textMetrics().tmAscent);
    // Cloning a private font value gives the clone a private value too, but the font inside is the
    // same one.
    const JPtr<JText2D> second(static_cast<JText2D*>(node->clone().get()));
    EXPECT_FALSE(second->isFontShared());
    EXPECT_EQ(second->getFont(), font->getInterface());
}

TEST_F(Text2D, ScriptPropertiesSetValuesAndBindValueObjects)
{
    JPtr<JText2D> node = makeJ<JText2D>(font.get(), "a", 0xFF000000);
    IDispatch* face = node->comInterface();
    using Testing::invokeName;
    using Testing::Var;

    // The property is written as "text" and read as "Text": the lookup ignores case.
    EXPECT_EQ(invokeName(face, L"text", DISPATCH_PROPERTYPUT, {Var(L"score")}), S_OK);
    EXPECT_EQ(node->getText(), "score");
    Var got;
    ASSERT_EQ(invokeName(face, L"Text", DISPATCH_PROPERTYGET, {}, &got), S_OK);
    ASSERT_EQ(got.vt, VT_BSTR);
    EXPECT_STREQ(got.bstrVal, L"score");

    // A plain number sets a private colour exactly as given, with alpha 0 here; no opaque alpha is
    // added.
    EXPECT_EQ(invokeName(face, L"Colour", DISPATCH_PROPERTYPUT, {Var(0x00FF00)}), S_OK);
    EXPECT_EQ(node->getColour(), D3DCOLOR(0x00FF00));
    EXPECT_FALSE(node->isColourShared());

    const JPtr<JValue<CVector3f>> position = makeJ<JValue<CVector3f>>(CVector3f(4, 5, 0));
    // An object argument binds the value object itself rather than setting a number, so the node
    // then reads (4, 5, 0) from it.
    EXPECT_EQ(invokeName(face, L"Position", DISPATCH_PROPERTYPUT,
                         {Var(static_cast<IUnknown*>(position->comInterface()))}),
              S_OK);
    EXPECT_EQ(node->getPosition(), CVector3f(4, 5, 0));

    const JPtr<JFontValue> other = makeJ<JFontValue>("Arial", 10, 700, false);
    EXPECT_EQ(invokeName(face, L"Font", DISPATCH_PROPERTYPUT, {Var(static_cast<IUnknown*>(other->comInterface()))}),
              S_OK);
    EXPECT_EQ(node->getFontValue(), other.get());
    EXPECT_TRUE(node->isFontShared());
    // A number is no font and is refused by its type; two arguments to a property put are refused
    // by their count.
    EXPECT_EQ(invokeName(face, L"Font", DISPATCH_PROPERTYPUT, {Var(3)}), DISP_E_BADVARTYPE);
    EXPECT_EQ(invokeName(face, L"Text", DISPATCH_PROPERTYPUT, {Var(1), Var(2)}), DISP_E_BADPARAMCOUNT);
}
