// Values whose cache is a sound buffer. Every sound buffer value follows the sound device: when the
// device goes, a value that holds a buffer lets it go (its dependants are told). Sound nodes pass
// the device events on to their sound data; the values do not register themselves.
#pragma once

#include "engine/scene/ComValue.h"
#include "engine/sound/SoundNotify.h"
#include "platform/dxsound/DirectSound_win.h"

namespace Tk3D {

template <>
class JAbstractValue<IDirectSoundBuffer8> : public JAbstractComValue<IDirectSoundBuffer8>, public IDirectSoundNotify {
public:
    void onSoundDeviceLost() override
    {
        if (m_value)
            setValue(nullptr);
    }

protected:
    JAbstractValue() = default;
    JAbstractValue(const JAbstractValue& source, CloneMap* map) : JAbstractComValue<IDirectSoundBuffer8>(source, map) {}
};

// A settable sound buffer value, valid from construction: the private snapshot of a sound's data.
template <>
class JValue<IDirectSoundBuffer8> : public JComValue<IDirectSoundBuffer8, JAbstractValue<IDirectSoundBuffer8>> {
public:
    using JComValue::JComValue;
    TK3D_SCENE_CLONE(JValue)
};

using JSoundBufferValue = JAbstractValue<IDirectSoundBuffer8>;

} // namespace Tk3D
