// Feeds arbitrary bytes to the readers of the engine settings section and of the splash
// description: they either read values or raise the reader's exception, and whatever they read
// places the loading text without overflow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/app/AppSettings.h"
#include "engine/app/SplashDescription.h"
#include "engine/text/StructuredDataText.h"

using namespace Tk3D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        CStructuredDataText r;
        r.open(data, size);
        AppSettings settings;
        EngineTextureConfig textures;
        TerraSettings terra;
        readEngineConfig(r, settings, textures, terra);
    } catch (const CStructuredDataText::exception&) {
    }
    try {
        CStructuredDataText r;
        r.open(data, size);
        SplashDescription d;
        size_t files = 0;
        SplashFiles opened{[&](const std::string&) { ++files; }, [&](const std::string&) { ++files; }};
        readSplashDescription(r, d, opened);
        if (!(d.baseWidth >= 0.5f && d.baseHeight >= 0.5f))
            std::abort(); // the reader lets no base resolution through that rounds to nothing
        const SplashPicturePlacement p = placeSplashPicture(1600, 1200, 1024, 768);
        placeSplashText(d, p.left, p.top, p.right - p.left, p.bottom - p.top);
    } catch (const CStructuredDataText::exception&) {
    }
    return 0;
}
