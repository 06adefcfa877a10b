// The font value: a value holding an ID3DXFont that it creates itself on every device, from the
// creation parameters it keeps, so that text survives device loss and device changes.
#pragma once

#include <windows.h>
#include <d3dx9.h>

#include <cstdint>
#include <string>

#include "engine/device/DeviceNotify.h"
#include "engine/scene/ComValue.h"

namespace Tk3D {

template <>
class JAbstractValue<ID3DXFont> : public JAbstractComValue<ID3DXFont>, public ID3DDeviceNotify {
public:
    // Keeps the parameters and the engine character set of this moment; holds no font yet.
    JAbstractValue(const char* faceName, INT height, UINT weight, bool italic);
    // Clone copy: the parameters and character set; no font and no metrics until its own creation.
    JAbstractValue(const JAbstractValue& source, CloneMap* map);
    ~JAbstractValue() override;

    // Registers for device events in group 0, which creates the font when a device exists.
    void validate() override;
    // Leaves the device events (dropping the font), then invalidates the value and its dependants.
    void onInvalidate() override;
    TK3D_SCENE_CLONE(JAbstractValue)

    // Creates the font. A creation that fails leaves the value as it was.
    void onCreateDevice() override;
    void onDestroyDevice() override;
    // Forwarded to the font; a value without font has nothing to do.
    void onResetDevice() override;
    void onLostDevice() override;

    const std::string& faceName() const { return m_faceName; }
    const TEXTMETRICA& textMetrics() const { return m_metrics; }
    uint32_t charset() const { return m_charset; }
    INT height() const { return m_height; }
    UINT weight() const { return m_weight; }
    bool italic() const { return m_italic; }
    bool isRegistered() const { return m_registered; }

protected:
    // A value over a font made elsewhere (the constant font value): no creation parameters.
    explicit JAbstractValue(ID3DXFont* font);
    // Holds `font` (may be null) and its text metrics; dependants are told when the value was valid.
    void holdFont(ID3DXFont* font);

private:
    std::string m_faceName;
    TEXTMETRICA m_metrics{};
    uint32_t m_charset;
    INT m_height;
    UINT m_weight;
    bool m_italic;
    bool m_registered = false;
};

using JFontValue = JAbstractValue<ID3DXFont>;

// The constant font value: holds a font interface handed to it and stays valid. The font belongs to
// whoever made it (and to its device); this value takes no part in device events. A clone holds
// the same interface.
template <>
class JValue<ID3DXFont> : public JFontValue {
public:
    explicit JValue(ID3DXFont* font = nullptr);
    JValue(const JValue& source, CloneMap* map);
    TK3D_SCENE_CLONE(JValue)

    // Holds `font` and, when the value was valid, tells its dependants; ends valid.
    void setValue(ID3DXFont* font);

    void validate() override;
    void onInvalidate() override;
    void evaluate() override {}
    void onCreateDevice() override {}
    void onDestroyDevice() override {}
};

} // namespace Tk3D
