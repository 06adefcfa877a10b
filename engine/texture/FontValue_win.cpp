/*
 * Creates a Direct3D font from stored parameters whenever a device appears and drops it when the
 * device goes. Validation registers the value for device events, and invalidation or destruction
 * ends that registration, with m_registered recording which state holds. Fonts enter through
 * holdFont, which keeps the text metrics in step with the font. The constant variant holds a font
 * made elsewhere, does not register, and sets itself valid again after each change.
 */
#include "engine/texture/FontValue_win.h"

#include <algorithm>
#include <cstring>

#include "engine/device/Device_win.h"

namespace Tk3D {

// A null face name becomes an empty one, because a std::string cannot be built from null.
JAbstractValue<ID3DXFont>::JAbstractValue(const char* faceName, INT height, UINT weight, bool italic)
    : m_faceName(faceName ? faceName : ""), m_charset(getEngineCharset()), m_height(height), m_weight(weight),
      m_italic(italic)
{
}

// The registration is not copied: m_registered starts false, so the clone has to be validated
// itself to receive device events.
JAbstractValue<ID3DXFont>::JAbstractValue(const JAbstractValue& source, CloneMap* map)
    : JAbstractComValue<ID3DXFont>(source, map), m_faceName(source.m_faceName), m_charset(source.m_charset),
      m_height(source.m_height), m_weight(source.m_weight), m_italic(source.m_italic)
{
}

JAbstractValue<ID3DXFont>::JAbstractValue(ID3DXFont* font)
    : m_charset(getEngineCharset()), m_height(0), m_weight(0), m_italic(false)
{
    holdFont(font);
}

void JAbstractValue<ID3DXFont>::holdFont(ID3DXFont* font)
{
    // Cleared first, so a null font leaves zero metrics. They are filled before setValue, so a
    // dependant told of the change finds the new figures.
    m_metrics = {};
    if (font)
        font->GetTextMetricsA(&m_metrics);
    setValue(font);
}

// A value destroyed while registered leaves its device group, so the group holds no dangling entry.
JAbstractValue<ID3DXFont>::~JAbstractValue()
{
    // Unregistering is skipped while the program exits.
    if (m_registered && !isExiting())
        unregisterDeviceNotify(this, DeviceGroupResources);
    m_registered = false;
}

void JAbstractValue<ID3DXFont>::validate()
{
    m_registered = true;
    registerDeviceNotify(this, DeviceGroupResources);
}

void JAbstractValue<ID3DXFont>::onInvalidate()
{
    if (m_registered) {
        m_registered = false;
        unregisterDeviceNotify(this, DeviceGroupResources);
    }
    JAbstractComValue<ID3DXFont>::onInvalidate(); // the value part, then the component part
}

void JAbstractValue<ID3DXFont>::onCreateDevice()
{
    D3DXFONT_DESCA desc{};
    desc.Height = m_height;
    desc.Width = 0;
    desc.Weight = m_weight;
    desc.MipLevels = 0;
    desc.Italic = m_italic ? 1 : 0;
    desc.CharSet = BYTE(m_charset & 0xFF);
    desc.OutputPrecision = OUT_TT_PRECIS;
    desc.Quality = ANTIALIASED_QUALITY;
    desc.PitchAndFamily = 0;
    // The name field has LF_FACESIZE characters including the terminator, so a longer name is cut.
    const size_t length = std::min(m_faceName.size(), size_t(LF_FACESIZE - 1));
    std::memcpy(desc.FaceName, m_faceName.data(), length);
    desc.FaceName[length] = '\0';

    ID3DXFont* font = nullptr;
    if (FAILED(D3DXCreateFontIndirectA(getDevice(), &desc, &font)) || !font)
        return;
    holdFont(font); // the value takes its own reference
    font->Release();
}

void JAbstractValue<ID3DXFont>::onDestroyDevice()
{
    // The metrics stay as they were until holdFont runs again.
    setValue(nullptr);
}

void JAbstractValue<ID3DXFont>::onResetDevice()
{
    if (ID3DXFont* font = m_value.get())
        font->OnResetDevice();
}

void JAbstractValue<ID3DXFont>::onLostDevice()
{
    // D3DX needs this before the device is reset, and OnResetDevice afterwards, because the font
    // owns device resources.
    if (ID3DXFont* font = m_value.get())
        font->OnLostDevice();
}

// ---- the constant font value --------------------------------------------------------------------------

JValue<ID3DXFont>::JValue(ID3DXFont* font) : JFontValue(font)
{
    setValid(true);
}

JValue<ID3DXFont>::JValue(const JValue& source, CloneMap* map) : JFontValue(source, map)
{
    // The base copy brings no font, so the shared interface is taken from the source here.
    holdFont(source.m_value.get());
    setValid(true);
}

void JValue<ID3DXFont>::setValue(ID3DXFont* font)
{
    holdFont(font);
    setValid(true);
}

void JValue<ID3DXFont>::validate()
{
    setValid(true);
}

void JValue<ID3DXFont>::onInvalidate()
{
    // Skips the font value's own version, since there is no registration to end.
    JAbstractComValue<ID3DXFont>::onInvalidate();
    setValid(true);
}

} // namespace Tk3D
