/*
 * Maps a result code to the text of the fatal error box. baseText picks the message by code, and
 * fatalErrorText appends the exit sentence to whatever it returns.
 */
#include "engine/app/ErrorTexts.h"

namespace Tk3D {

const char* const kExitSentence = "\n\nThis sample will now exit.";

namespace {

// Starts with a line feed because it is appended directly to a finished sentence.
const char* const kChooseAnotherMode = "\nPlease choose another display mode in the\nvideo settings.";

std::string baseText(uint32_t hr)
{
    switch (hr) {
    case kAppErrNoDirect3D:
        return "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is correctly "
               "installed on your\nsystem.  Also make sure that this program\nwas compiled with header files that "
               "match\nthe installed DirectX DLLs.";
    case kAppErrNoCompatibleDevices:
        return "Could not find any compatible Direct3D\ndevices.";
    case kAppErrNoWindowableDevices:
        return "This sample cannot run in a desktop\nwindow with the current display settings.\nPlease change your "
               "desktop settings to a\n16- or 32-bit display mode and re-run this\nsample.";
    case kAppErrNoHardwareDevice:
        return "No hardware-accelerated Direct3D devices\nwere found.";
    case kAppErrHalNotCompatible:
        return "This sample requires functionality that is\nnot available on your Direct3D hardware\naccelerator.";
    case kAppErrNoWindowedHal:
        // The std::string is needed for the addition: two character pointers cannot be joined with
        // +.
        return std::string("Your Direct3D hardware accelerator cannot\nrender into a window.") + kChooseAnotherMode;
    case kAppErrNoDesktopHal:
        return std::string("Your Direct3D hardware accelerator cannot\nrender into a window with the current\ndesktop "
                           "display settings.") +
               kChooseAnotherMode;
    case kAppErrNoHalThisMode:
        return std::string("This sample requires functionality that is\nnot available on your Direct3D hardware\n"
                           "accelerator with the current desktop display\nsettings.") +
               kChooseAnotherMode;
    case kAppErrNonZeroRefCount:
        return "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up).";
    case kAppErrMediaNotFound:
        return "Could not load required media.";
    case kAppErrResetFailed:
        return "Could not reset the Direct3D device.";
    // These two codes are not in the kAppErr enum; they are general system and Direct3D results
    // that reach the same box.
    case 0x8007000E:
        return "Not enough memory.";
    case 0x8876017C:
        return "Not enough video memory.";
    // Unlisted codes end here, so the box has a message for every value.
    default:
        return "Generic application error. Enable\ndebug output for detailed information.";
    }
}

} // namespace

std::string fatalErrorText(uint32_t hr)
{
    // For kAppErrMediaNotFound this gives "Could not load required media.", an empty line and
    // "This sample will now exit."
    return baseText(hr) + kExitSentence;
}

} // namespace Tk3D
