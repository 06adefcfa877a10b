// The two device event groups (internal to the device module).
#pragma once

#include "engine/device/DeviceNotify.h"

namespace Tk3D {

// Calls `event` on every member of the group. Members that leave during the walk are skipped;
// members that join during it are not visited.
void forEachInGroup(int group, void (ID3DDeviceNotify::*event)());
void addToGroup(ID3DDeviceNotify* notify, int group);
void removeFromGroup(ID3DDeviceNotify* notify, int group);
bool isInGroup(const ID3DDeviceNotify* notify, int group);

} // namespace Tk3D
