// JSkinnedMesh: one skinned mesh on the device. It keeps the mesh's data block and, while a
// device exists, what the skinned model draws: the faces whose blending the device can do as a
// blended mesh with one hardware batch per bone combination, the others as a software mesh with
// its skin information over compact bone numbers, skinned on the processor every frame. Either
// part may be absent. The offset matrices (the inverse bind matrices) and the bind matrices of
// all bones serve both.
//
// A block that cannot be read is reported once (lastError, and a line on standard error) and the
// mesh has no device data; a part that cannot be made is left absent.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/ComPtr.h"
#include "engine/core/Math.h"
#include "engine/device/DeviceNotify.h"
#include "engine/resource/MappedMemory_win.h"
#include "engine/scene/SceneGraphObject.h"
#include "platform/d3dx_skin/SkinInfo.h"

namespace Tk3D {

struct CFaceSplit;
struct CSkinFaceGroup;
struct CSkinLimits;
struct CSkinMeshBlock;

class JSkinnedMesh : public JNodeComponent, private ID3DDeviceNotify {
public:
    TK3D_ALIGNED_NEW

    // One bone combination of the blended mesh: subset i of the hardware mesh is batch i.
    struct HardwareBatch {
        uint32_t attributeId = 0;
        std::vector<uint32_t> bones; // the bones of its slots, in slot order
    };

    explicit JSkinnedMesh(JMappedMemory* block);
    // Clone copy: the same data block; the device data is built again.
    JSkinnedMesh(const JSkinnedMesh& source, CloneMap* map);
    ~JSkinnedMesh() override;

    // Validation registers with the device events (building the device data when a device
    // exists); invalidation unregisters (dropping it) before the dependants hear of the change.
    void validate() override;
    void onInvalidate() override;
    TK3D_SCENE_CLONE(JSkinnedMesh)

    JMappedMemory* getData() const { return m_block.get(); }

    // The device data (empty while there is no device or the block is bad).
    uint32_t boneCount() const { return uint32_t(m_matrices.size() / 2); }
    const CMatrix* offsetMatrices() const { return m_matrices.data(); }
    const CMatrix* bindMatrices() const { return m_matrices.data() + boneCount(); }
    // The most influences of a hardware vertex with indexed blending; 0 for plain blending or
    // without hardware part.
    int32_t indexedInfluences() const { return m_indexedInfluences; }
    const std::vector<HardwareBatch>& hardwareBatches() const { return m_hardwareBatches; }
    ID3DXMesh* hardwareMesh() const { return m_hardwareMesh.get(); }
    ID3DXMesh* softwareMesh() const { return m_softwareMesh.get(); }
    const CSkinInfo* softwareSkinInfo() const { return m_softwareSkinInfo.get(); }
    // (bone, compact software bone number), bones ascending.
    const std::vector<std::pair<uint32_t, uint32_t>>& softwareBoneMap() const { return m_softwareBones; }

    // Why the device data was last not (fully) made; empty when it was.
    const std::string& lastError() const { return m_lastError; }

private:
    void onCreateDevice() override;
    void onDestroyDevice() override;

    void build();
    // Each makes its part of the device data, or returns what could not be made.
    std::string buildHardwarePart(const CSkinMeshBlock& data, const CSkinFaceGroup& group, const CSkinLimits& limits);
    std::string buildSoftwarePart(const CSkinMeshBlock& data, const CFaceSplit& split);
    void fail(const std::string& message);

    std::vector<CMatrix> m_matrices; // the offset matrices of all bones, then their bind matrices
    int32_t m_indexedInfluences = 0;
    std::vector<HardwareBatch> m_hardwareBatches;
    ComPtr<ID3DXMesh> m_hardwareMesh;
    ComPtr<ID3DXMesh> m_softwareMesh;
    std::unique_ptr<CSkinInfo> m_softwareSkinInfo;
    std::vector<std::pair<uint32_t, uint32_t>> m_softwareBones;
    JPtr<JMappedMemory> m_block;
    bool m_registered = false;
    std::string m_lastError;
};

} // namespace Tk3D
