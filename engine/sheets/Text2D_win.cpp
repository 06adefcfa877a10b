/*
 * Draws a text node through a shared D3DX sprite and exposes its text, position, colour and font
 * to scripts. Each of these is held as a value object that is either shared or private, and script
 * puts follow that split: a value object is bound, a plain value is copied in. The font keeps its
 * own shared flag, which decides whether a new font interface goes into the existing value or into
 * a fresh one. Rendering reads the current values each time and keeps no layout between calls.
 */
#include "engine/sheets/Text2D_win.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "engine/device/SharedSprite_win.h"
#include "engine/scene/DeviceWorldTransform_win.h"
#include "engine/script/ValueMemberKit_win.h"

namespace Tk3D {

namespace {

// A property whose plain value a script passes as a scalar: get gives it; a put of a value object
// of its type binds it, any other put is converted and set copy-on-write.
template <class T, auto Get, auto Set, auto Bind, auto Arg, auto Result>
HRESULT scalarProperty(JText2D& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    if (access == PropertyAccess::Get) {
        Result(call, (self.*Get)());
    } else if (isObjectArg(call.arg(0))) {
        const JPtr<JAbstractValue<T>> value = argObject<JAbstractValue<T>>(call, 0);
        // An object of another value type is refused here, before the node changes.
        if (!value)
            return DISP_E_BADVARTYPE;
        (self.*Bind)(value);
    } else {
        (self.*Set)(Arg(call, 0));
    }
    return S_OK;
}

HRESULT font(JText2D& self, const DispatchCall& call)
{
    PropertyAccess access;
    if (const HRESULT hr = checkProperty(call, access); FAILED(hr))
        return hr;
    if (access == PropertyAccess::Get) {
        resultObject(call, self.getFontValue());
        return S_OK;
    }
    // A font has no plain script form, so a put takes only a font value object.
    const JPtr<JFontValue> value = argObject<JFontValue>(call, 0);
    if (!value)
        return DISP_E_BADVARTYPE;
    self.setFontValue(value);
    return S_OK;
}

const DispatchEntry kText2DEntries[] = {
    {-1, L"Text",
     member<&scalarProperty<std::string, &JText2D::getText, &JText2D::setTextString, &JText2D::setTextValue, &argString,
                            &resultString>>},
    {-1, L"Position",
     member<
         &valueProperty<JText2D, CVector3f, &JText2D::getPosition, &JText2D::setPosition, &JText2D::setPositionValue>>},
    {-1, L"Colour",
     member<&scalarProperty<unsigned long, &JText2D::getColour, &JText2D::setColour, &JText2D::setColourValue, &argUI4,
                            &resultUI4>>},
    {-1, L"Font", member<&font>},
    {-1, nullptr, nullptr},
};

} // namespace

JText2D::JText2D(JFontValue* font, const std::string& text, D3DCOLOR colour)
    : m_text(text), m_position(CVector3f()), m_colour((unsigned long)colour), m_font(font)
{
}

JText2D::JText2D(const JText2D& source, CloneMap* map) : JNode(source, map), m_format(source.m_format)
{
    m_text.cloneFrom(source.m_text, map);
    m_position.cloneFrom(source.m_position, map);
    m_colour.cloneFrom(source.m_colour, map);
    m_fontShared = source.m_fontShared;
    // A shared font value follows the clone rule. A private one gets a new value around the same
    // font interface, so a later setFont on either node leaves the other's font alone.
    if (source.m_fontShared)
        m_font = cloneComponent<JFontValue>(source.m_font.get(), map);
    else
        m_font = new JValue<ID3DXFont>(source.getFont());
}

void JText2D::setText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measuring;
    // The first vsnprintf only measures and uses up its argument list, so it works on a copy and
    // the second pass reads the original. A result of "42" measures 2 and needs a buffer of 3 for
    // the terminator.
    va_copy(measuring, args);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string text;
    if (length > 0) {
        std::vector<char> buffer(std::size_t(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), std::size_t(length));
    }
    va_end(args);
    // A formatting error keeps the old text. An empty result is no error and clears it.
    if (length < 0 || text == getText())
        return;
    setTextString(text);
}

void JText2D::setFont(ID3DXFont* font)
{
    if (!m_fontShared && m_font) {
        // The cast relies on a rule of this class: the shared flag is false only where setFont or
        // the clone constructor has just made a JValue<ID3DXFont>. Code that stores another kind
        // of value must set the flag.
        static_cast<JValue<ID3DXFont>*>(m_font.get())->setValue(font);
        return;
    }
    JPtr<JFontValue> fresh(new JValue<ID3DXFont>(font));
    invalidate();
    m_font = fresh;
    m_fontShared = false;
}

void JText2D::setFontValue(JFontValue* value)
{
    invalidate();
    m_font = value;
    m_fontShared = true;
}

void JText2D::setChanged(bool changed)
{
    JNode::setChanged(changed);
    if (m_font)
        m_font->setChanged(changed);
}

LONG JText2D::roundedCoordinate(float value)
{
    return LONG(std::nearbyint(value)); // the default rounding: to nearest, halves to even
}

void JText2D::render(bool, IRenderContext*)
{
    setChanged(false);
    ID3DXFont* font = getFont();
    ID3DXSprite* sprite = sharedSprite();
    if (!font || !sprite)
        return;
    // An object-space sprite takes the device's world transform when its batch is drawn, so the
    // transform must be in place before End and stay unchanged until then.
    setWorldTransformOfNode(this);
    if (FAILED(sprite->Begin(D3DXSPRITE_OBJECTSPACE | D3DXSPRITE_SORT_TEXTURE)))
        return;
    const CVector3f& position = getPosition();
    const LONG x = roundedCoordinate(position.x);
    // DrawText places the top of the line, so the ascent is taken off the baseline: y 20.5 rounds
    // to 20, and an ascent of 12 gives top 8. The rectangle has no size, which works because
    // DT_NOCLIP is added below.
    const LONG top = roundedCoordinate(position.y) - LONG(m_font->textMetrics().tmAscent);
    RECT rect = {x, top, x, top};
    font->DrawTextA(sprite, getText().c_str(), -1, &rect, m_format | DT_NOCLIP, getColour());
    sprite->End();
}

const CDispatchTable* JText2D::dispatchTable() const
{
    static const CDispatchTable table(kText2DEntries);
    return &table;
}

} // namespace Tk3D
