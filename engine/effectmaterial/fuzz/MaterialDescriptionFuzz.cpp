// Material descriptions of any bytes: the reader either reads them or raises an exception.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "engine/effectmaterial/tests/RecordingTarget.h"
#include "engine/text/StructuredDataText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tk3D::CStructuredDataText text;
    Tk3D::Testing::RecordingTarget target;
    try {
        text.open(data, size);
        Tk3D::readMaterialDescription(text, target);
    } catch (const std::exception&) {
    }
    return 0;
}
