// The interface of objects that own DirectSound resources: told when the sound system binds to a
// device (create them) and when it leaves one (stop and release them).
#pragma once

namespace Tk3D {

class IDirectSoundNotify {
public:
    virtual void onSoundDeviceCreated() {}
    virtual void onSoundDeviceLost() {}

protected:
    ~IDirectSoundNotify() = default;
};

} // namespace Tk3D
