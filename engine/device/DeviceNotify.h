// The device events that every owner of Direct3D resources receives.
#pragma once

namespace Tk3D {

class ID3DDeviceNotify {
public:
    virtual ~ID3DDeviceNotify() = default;
    // A device exists: create device resources (managed pool, effects, meshes).
    virtual void onCreateDevice() {}
    // The device goes away: release everything made in onCreateDevice.
    virtual void onDestroyDevice() {}
    // The device is restored (after creation or after Reset): create default-pool resources.
    virtual void onResetDevice() {}
    // The device is lost or about to be reset or destroyed: release default-pool resources.
    virtual void onLostDevice() {}
};

// Group 1 holds effects, group 0 everything else. Group 1 is created and restored before group 0,
// which may use it, and lost and destroyed after it.
enum DeviceNotifyGroup { DeviceGroupResources = 0, DeviceGroupEffects = 1 };

// Brings the object up to the current device state (create, then reset when restored) and enters
// it in the group. Safe to call from inside a device event; an object entered during a walk is
// not visited by that walk, since it was brought up to date here.
void registerDeviceNotify(ID3DDeviceNotify* notify, int group);
// Leaves the group (unless the program is exiting), then lost when restored and destroy when a
// device exists. Safe to call from inside a device event.
void unregisterDeviceNotify(ID3DDeviceNotify* notify, int group);

} // namespace Tk3D
