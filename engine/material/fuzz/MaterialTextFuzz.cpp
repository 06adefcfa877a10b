// Reads arbitrary text as a material section: every outcome is a material or the text reader's
// own exception, and the material then evaluates.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/material/Material.h"
#include "engine/text/StructuredDataText.h"

using namespace Tk3D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JPtr<JMaterial> material = makeJ<JMaterial>();
    try {
        CStructuredDataText text;
        text.open(data, size);
        material->readMaterialProperty(text);
    } catch (const CStructuredDataText::exception& e) {
        if (std::string(e.what()).rfind("File \"", 0) != 0)
            std::abort();
    }
    const D3DMATERIAL9& m = material->getValue();
    if (m.Ambient.a != 0 || m.Specular.a != 0 || m.Emissive.a != 0)
        std::abort();
    return 0;
}
