// The input source over the DirectInput keyboards and mice of the action map (ActionMap_win.h):
// each read acquires and polls the device (results ignored) and takes up to 16 buffered items with
// GetDeviceData. A record without a device interface is a COM error (E_POINTER). The Shift key's
// state is the thread's (GetKeyState).
#pragma once

#include "game/input/InputSource.h"

namespace Tk3D {

class CDirectInputSource final : public IInputSource {
public:
    bool isCaptured() const override;
    bool isActionMapMode() const override;
    bool isShiftDown() const override;
    int deviceCount() const override;
    bool read(int device, std::vector<CInputItem>& items) override;
    CCaptureResult capture(int device, int selected, std::span<const CCaptureItem> items) override;
};

// The one source over the action map's devices (the game's frame update reads it).
CDirectInputSource& directInputSource();

} // namespace Tk3D
