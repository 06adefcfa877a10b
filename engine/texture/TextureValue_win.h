// Texture values: values whose content is a Direct3D base texture, created when a device exists
// and dropped when it goes, with one sampler-stage state record per stage 0 to 7 for the frame's
// state sorter.
#pragma once

#include <d3d9.h>

#include <array>
#include <cstdint>

#include "engine/device/DeviceNotify.h"
#include "engine/render/StateSorter.h"
#include "engine/scene/ComValue.h"

namespace Tk3D {

template <>
class JAbstractValue<IDirect3DBaseTexture9> : public JAbstractComValue<IDirect3DBaseTexture9>, public ID3DDeviceNotify {
public:
    // Sets the owner's texture on one sampler stage, evaluating the owner first when it is not valid.
    class CMyState : public CStateSorter::CState {
    public:
        void apply() override;

        uint32_t stage = 0;
        JAbstractValue* owner = nullptr; // not counted: the record lives inside its owner
    };

    static constexpr uint32_t kStages = 8;

    // Changed, not valid, without texture.
    JAbstractValue();
    // Clone copy: the component part, no dependants, not valid, no texture, fresh stage records.
    JAbstractValue(const JAbstractValue& source, CloneMap* map);
    ~JAbstractValue() override;

    // Registers for device events in group 0 (creating the texture when a device exists).
    void validate() override;
    // Invalidates the value and its dependants, then leaves the device events, dropping the texture.
    void onInvalidate() override;
    // Derived kinds that keep this clone give an empty texture value.
    TK3D_SCENE_CLONE(JAbstractValue)

    void onDestroyDevice() override;

    // Files this value's record for `stage` (0 to 7) with the sorter.
    void addToSorter(CStateSorter& sorter, uint32_t stage);
    CMyState& stageState(uint32_t stage) { return m_states[stage]; }
    bool isRegistered() const { return m_registered; }

private:
    void initStates();

    std::array<CMyState, kStages> m_states;
    bool m_registered = false;
};

using JTextureValue = JAbstractValue<IDirect3DBaseTexture9>;

// The constant texture value: holds a texture handed to it from outside and stays valid. Like every
// texture value it takes part in device events, so the texture, which belongs to the device it
// was made on, is dropped when that device goes; a change that invalidates it keeps the texture.
template <>
class JValue<IDirect3DBaseTexture9> : public JComValue<IDirect3DBaseTexture9, JTextureValue> {
public:
    explicit JValue(IDirect3DBaseTexture9* texture = nullptr) : JComValue(texture) {}
    // Clone copy: the same texture.
    JValue(const JValue& source, CloneMap* map) : JComValue(source, map) {}
    TK3D_SCENE_CLONE(JValue)

    // Holds `texture` (a counted reference) and, when it was valid, invalidates every dependant;
    // ends valid.
    void setValue(IDirect3DBaseTexture9* texture);

    // The value and component parts of an invalidation; the texture and the device registration
    // stay.
    void onInvalidate() override;
    void onDestroyDevice() override;
};

} // namespace Tk3D
