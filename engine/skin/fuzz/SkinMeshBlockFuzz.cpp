// Any bytes as a skinned-mesh data block: the reader refuses what does not fit with its own error;
// a block it accepts goes through the influences and the face split for the device kinds there
// are, and each group through the blended-mesh conversions, as a device creation would.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "engine/skin/FaceSplit.h"
#include "platform/d3dx_skin/BlendedMesh.h"

using namespace Tk3D;

namespace {

void convertGroups(const CSkinMeshBlock& block, const CFaceSplit& split, const CSkinLimits& limits)
{
    if (!split.hardware.empty()) {
        CSkinInfo info(split.hardware.vertexCount(), block.fvf, block.boneCount());
        info.setMinBoneInfluence(0.02f);
        for (uint32_t bone = 0; bone < block.boneCount(); ++bone)
            if (!split.hardware.influences[bone].empty())
                info.setBoneInfluence(bone, split.hardware.influences[bone]);
        const std::vector<uint8_t> bytes = split.hardware.vertexBytes(block);
        try {
            if (limits.indexed())
                convertToIndexedBlendedMesh(info, split.hardware.arrays(bytes), limits.paletteSize);
            else
                convertToBlendedMesh(info, split.hardware.arrays(bytes));
        } catch (const std::invalid_argument&) {
            // More bones than the device blends: the hardware part stays absent.
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSkinMeshBlock block;
    try {
        block = readSkinMeshBlock({data, size});
    } catch (const CSkinMeshFormatError&) {
        return 0;
    }
    const CVertexInfluences influences(block);
    for (const CSkinLimits limits : {CSkinLimits{0, 0}, CSkinLimits{4, 0}, CSkinLimits{4, 8}, CSkinLimits{2, 6}})
        convertGroups(block, splitFaces(block, influences, limits), limits);
    return 0;
}
