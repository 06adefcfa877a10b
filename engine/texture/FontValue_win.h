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

} // namespace Tk3D
