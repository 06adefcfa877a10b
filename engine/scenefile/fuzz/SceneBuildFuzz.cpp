// Reads arbitrary bytes as a scene file and, when the records are well formed, builds the engine
// objects from them over in-memory resources: every accepted file must build without a crash.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/scenefile/SceneRecordReader.h"
#include "engine/scenefile/tests/MemorySceneResources.h"

using namespace Tk3D;
using namespace Tk3D::SceneFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    SceneRecords records;
    try {
        records = readSceneRecords(bytes.data(), bytes.size());
    } catch (const CVersionError&) {
        return 0;
    } catch (const std::runtime_error&) {
        return 0;
    }
    Testing::CMemorySceneResources resources;
    resources.file = bytes.data();
    JPtr<JScene> scene = buildScene(records, resources);
    (void)scene->getNumChildren();
    return 0;
}
