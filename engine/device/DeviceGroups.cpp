#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/core/JClass.h"
#include "engine/device/DeviceGroups.h"

namespace Tk3D {

namespace {

// Members ordered by address, each with the serial of its registration, so a walk can tell a
// member that left (or left and came back) during the walk from one it took a snapshot of.
struct Group {
    std::map<ID3DDeviceNotify*, uint64_t> members;
};

Group& group(int index)
{
    // Never destroyed: owners may still unregister during static destruction.
    static Group* groups = new Group[2];
    return groups[index == DeviceGroupEffects ? 1 : 0];
}

uint64_t g_nextSerial = 1;

} // namespace

void forEachInGroup(int index, void (ID3DDeviceNotify::*event)())
{
    Group& g = group(index);
    std::vector<std::pair<ID3DDeviceNotify*, uint64_t>> snapshot(g.members.begin(), g.members.end());
    for (const auto& [notify, serial] : snapshot) {
        const auto it = g.members.find(notify);
        if (it == g.members.end() || it->second != serial)
            continue; // left the group during this walk
        (notify->*event)();
    }
}

void addToGroup(ID3DDeviceNotify* notify, int index)
{
    group(index).members.emplace(notify, g_nextSerial++);
}

void removeFromGroup(ID3DDeviceNotify* notify, int index)
{
    group(index).members.erase(notify);
}

bool isInGroup(const ID3DDeviceNotify* notify, int index)
{
    return group(index).members.count(const_cast<ID3DDeviceNotify*>(notify)) != 0;
}

} // namespace Tk3D
