#include "engine/effect/EffectValue_win.h"

#include "engine/device/Device_win.h"

namespace Tk3D {

namespace {
EffectEvaluateHook g_evaluateHook = nullptr;
}

void setEffectEvaluateHook(EffectEvaluateHook hook)
{
    g_evaluateHook = hook;
}

JAbstractValue<ID3DXEffect>::JAbstractValue(const JAbstractValue& source, CloneMap* map)
    : JAbstractComValue<ID3DXEffect>(source, map)
{
}

// A value destroyed while registered leaves its device group, so the group holds no dangling entry.
JAbstractValue<ID3DXEffect>::~JAbstractValue()
{
    if (m_registered && !isExiting())
        unregisterDeviceNotify(this, DeviceGroupEffects);
    m_registered = false;
    m_source = nullptr;
    m_generatorData = nullptr;
    m_techniques.clear();
}

// Registration with a device present compiles at once. A compile that fails leaves the value
// unregistered and changed, so the next reader validates again and meets the error again.
void JAbstractValue<ID3DXEffect>::validate()
{
    try {
        registerDeviceNotify(this, DeviceGroupEffects);
    } catch (...) {
        markChangedQuietly();
        throw;
    }
    m_registered = true;
}

void JAbstractValue<ID3DXEffect>::onInvalidate()
{
    JAbstractComValue<ID3DXEffect>::onInvalidate(); // the value part, then the component part
    if (m_registered) {
        m_registered = false;
        unregisterDeviceNotify(this, DeviceGroupEffects);
    }
}

// Validates, empties the technique records and, with an effect, reads its description and lets the
// texture generators build the rest. A failure there leaves the value not valid.
void JAbstractValue<ID3DXEffect>::evaluate()
{
    validateIfChanged();
    m_techniques.clear();
    setValid(true);
    if (ID3DXEffect* effect = m_value.get()) {
        effect->GetDesc(&m_desc);
        if (g_evaluateHook)
            g_evaluateHook(*this, effect);
    }
}

void JAbstractValue<ID3DXEffect>::onDestroyDevice()
{
    if (m_value)
        setValue(nullptr);
}

void JAbstractValue<ID3DXEffect>::onLostDevice()
{
    if (m_value)
        m_value->OnLostDevice();
}

void JAbstractValue<ID3DXEffect>::onResetDevice()
{
    if (m_value)
        m_value->OnResetDevice();
}

} // namespace Tk3D
