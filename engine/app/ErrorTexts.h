// The texts of the application's fatal error box.
#pragma once

#include <cstdint>
#include <string>

namespace Tk3D {

// Result codes of the application frame's own failures.
enum : uint32_t {
    kAppErrNoDirect3D = 0x82000001,
    kAppErrNoCompatibleDevices = 0x82000003,
    kAppErrNoWindowableDevices = 0x82000004,
    kAppErrNoHardwareDevice = 0x82000005,
    kAppErrHalNotCompatible = 0x82000006,
    kAppErrNoWindowedHal = 0x82000007,
    kAppErrNoDesktopHal = 0x82000008,
    kAppErrNoHalThisMode = 0x82000009,
    kAppErrNonZeroRefCount = 0x8200000A,
    kAppErrMediaNotFound = 0x8200000B,
    kAppErrResetFailed = 0x8200000C,
};

// The box text for a result code, ending with the exit sentence.
std::string fatalErrorText(uint32_t hr);

extern const char* const kExitSentence;

} // namespace Tk3D
