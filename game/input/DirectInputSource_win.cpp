/*
 * Adapts the action map's device list to the portable input source interface, copying
 * DirectInput's buffered records into plain items so that the frame's reading rules need no
 * platform types.
 */
#include "game/input/DirectInputSource_win.h"

#include "game/input/ActionMap_win.h"

namespace Tk3D {

bool CDirectInputSource::isCaptured() const
{
    return isInputCaptured();
}

bool CDirectInputSource::isActionMapMode() const
{
    // Qualified on purpose: the bare name would find this member and call itself without end.
    return Tk3D::isActionMapMode();
}

bool CDirectInputSource::isShiftDown() const
{
    return GetKeyState(VK_SHIFT) < 0;
}

int CDirectInputSource::deviceCount() const
{
    return static_cast<int>(inputDevices().size());
}

bool CDirectInputSource::read(int device, std::vector<CInputItem>& items)
{
    items.clear();
    const InputDevice& record = inputDevices().at(std::size_t(device));
    record.device->Acquire();
    record.device->Poll();
    // The platform's item record: 20 bytes on 32-bit Windows, 24 on 64-bit (the application data
    // is pointer-sized).
    DIDEVICEOBJECTDATA data[kInputItemsPerRead];
    DWORD count = kInputItemsPerRead;
    // `count` goes in as the room in `data` and comes back as the number of items delivered. Flags
    // of 0 take the items out of the device's buffer, so the next read starts after them.
    if (FAILED(record.device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0)))
        return false;
    for (DWORD i = 0; i < count && i < kInputItemsPerRead; ++i)
        items.push_back({data[i].dwOfs, data[i].dwData, static_cast<uint32_t>(data[i].uAppData)});
    return true;
}

CCaptureResult CDirectInputSource::capture(int device, int selected, std::span<const CCaptureItem> items)
{
    return captureDeviceItems(device, selected, items);
}

CDirectInputSource& directInputSource()
{
    static CDirectInputSource source;
    return source;
}

} // namespace Tk3D
