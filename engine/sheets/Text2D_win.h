// JText2D: a node drawing one line of text with a D3DX font, through the engine's shared sprite,
// in the node's own coordinate frame. Its text, position, colour and font are values that may be
// shared with other objects (and animated) or private to the node. The position's x and y, rounded
// to whole units (halves to even), give the left end of the text's baseline.
#pragma once

#include <windows.h>
#include <d3dx9.h>

#include <cstdint>
#include <string>

#include "engine/scene/Node.h"
#include "engine/texture/FontValue_win.h"

namespace Tk3D {

class JText2D : public JNode {
public:
    // The DrawText flags a new node draws with: tabs expanded.
    static constexpr uint32_t kDefaultFormat = DT_EXPANDTABS;

    // Text and colour private, position a private (0, 0, 0); the font value is held shared.
    JText2D(JFontValue* font, const std::string& text, D3DCOLOR colour);
    JText2D(const JText2D& source, CloneMap* map);
    TK3D_SCENE_CLONE(JText2D)

    // Text.
    const std::string& getText() const { return m_text.get(); }
    JAbstractValue<std::string>* getTextValue() const { return m_text.object(); }
    bool isTextShared() const { return m_text.isShared(); }
    void setTextString(const std::string& text) { m_text.set(*this, text); }
    void setTextValue(JAbstractValue<std::string>* value) { m_text.bind(*this, value); }
    // Formats the text printf-style and sets it (copy-on-write) only when it differs from the
    // current text: an equal result leaves a shared text value shared.
    void setText(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Position (x and y place the baseline's left end).
    const CVector3f& getPosition() const { return m_position.get(); }
    JAbstractValue<CVector3f>* getPositionValue() const { return m_position.object(); }
    bool isPositionShared() const { return m_position.isShared(); }
    void setPosition(const CVector3f& position) { m_position.set(*this, position); }
    void setPositionValue(JAbstractValue<CVector3f>* value) { m_position.bind(*this, value); }

    // Colour (a D3DCOLOR).
    D3DCOLOR getColour() const { return D3DCOLOR(m_colour.get()); }
    JAbstractValue<unsigned long>* getColourValue() const { return m_colour.object(); }
    bool isColourShared() const { return m_colour.isShared(); }
    void setColour(D3DCOLOR colour) { m_colour.set(*this, colour); }
    void setColourValue(JAbstractValue<unsigned long>* value) { m_colour.bind(*this, value); }

    // Font: the interface (null without a font value), the value, and its shared flag. Setting an
    // interface holds it in a new private constant font value.
    ID3DXFont* getFont() const { return m_font ? m_font->getInterface() : nullptr; }
    JFontValue* getFontValue() const { return m_font.get(); }
    bool isFontShared() const { return m_fontShared; }
    void setFont(ID3DXFont* font);
    void setFontValue(JFontValue* value);

    // The DrawText flags (DT_NOCLIP is added when drawing).
    uint32_t getFormat() const { return m_format; }

    // Also brings the font value to the same state.
    void setChanged(bool changed) override;
    // Draws the text between Begin and End of the shared sprite (object space, sorted by texture),
    // with the node's world transform on the device. Nothing is drawn without a font or a sprite.
    void render(bool soundFlag, IRenderContext* context) override;

    // The whole unit a coordinate of the position draws at: the nearest, halves to even.
    static LONG roundedCoordinate(float value);

protected:
    // Script properties Text (a string), Position (a vector value), Colour (a number) and Font (a
    // font value): a put of a plain value sets it copy-on-write, a put of a value object binds it.
    const CDispatchTable* dispatchTable() const override;

private:
    CValueProperty<std::string> m_text;
    CValueProperty<CVector3f> m_position;
    uint32_t m_format = kDefaultFormat;
    CValueProperty<unsigned long> m_colour;
    JPtr<JFontValue> m_font;
    bool m_fontShared = true;
};

} // namespace Tk3D
