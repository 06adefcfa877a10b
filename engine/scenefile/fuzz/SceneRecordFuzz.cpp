// Reads arbitrary bytes as a scene file. The reader either fails with one of its own exceptions or
// returns records whose every offset lies inside the input; the dump touches all of them. The
// lenient reading of the external-reference block never fails and never reads past the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/scenefile/ReferenceNames.h"
#include "engine/scenefile/SceneRecordReader.h"
#include "engine/scenefile/tests/SceneDump.h"

using namespace Tk3D::SceneFile;

namespace {

void checkInside(const SceneRecords& r, uint32_t offset, uint64_t size)
{
    if (offset + size > r.size)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A private copy, so that reads past the end are caught by the sanitizers.
    const std::vector<uint8_t> bytes(data, data + size);
    for (const std::string& name : readReferenceNames(bytes, 259))
        if (name.empty() || name.size() > 259)
            std::abort();
    try {
        const SceneRecords r = readSceneRecords(bytes.data(), bytes.size());
        for (const DataBlockRecord& block : r.dataBlocks)
            checkInside(r, block.offset, block.size);
        for (const PathRecord& path : r.paths)
            checkInside(r, path.keysOffset, uint64_t(path.keyCount) * keySize(path.keyType));
        for (const ModelGroupDataRecord& data : r.modelGroupData)
            for (const ModelGroupSubset& subset : data.subsets)
                checkInside(r, subset.materialMapOffset, uint64_t(subset.materialCount) * 4);
        (void)Testing::dumpRecords(r);
    } catch (const CVersionError&) {
    } catch (const std::runtime_error&) {
    }
    return 0;
}
