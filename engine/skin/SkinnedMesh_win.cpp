/*
 * Turns the raw block of a skinned mesh into device data when a device appears, and drops that
 * data when the device goes. onCreateDevice guards build(), which parses the block, stores the
 * bone matrices and splits the faces between a hardware part, blended by the device, and a
 * software part, skinned on the processor. The two parts are made independently, so one may fail
 * while the other is kept. The m_registered flag keeps validate, onInvalidate and the destructor
 * in step over the device registration. Parsed arrays point into the mapped block, which is
 * unmapped only after build() has ended.
 */
#include "engine/skin/SkinnedMesh_win.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "engine/device/Device_win.h"
#include "engine/device/DirectXException_win.h"
#include "engine/skin/FaceSplit.h"
#include "platform/d3dx_skin/BlendedMesh.h"
#include "platform/d3dx_skin/MeshArrays_win.h"

namespace Tk3D {
namespace {

// Influences below this weight do not take a blend slot.
constexpr float kMinBoneInfluence = 0.02f;
constexpr DWORD kBlendedMeshOptions = D3DXMESH_MANAGED;
// The processor reads these vertices every frame, so they stay in system memory; the device draws
// from the indices, so those are managed.
constexpr DWORD kSoftwareMeshOptions = D3DXMESH_VB_SYSTEMMEM | D3DXMESH_IB_MANAGED;
constexpr DWORD kSoftwareOptimisation = D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_ATTRSORT;

CSkinLimits deviceLimits(uint32_t boneCount)
{
    const D3DCAPS9& caps = getDeviceCaps();
    const bool software = (getCreationParameters().BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
    return skinLimits(software, caps.MaxVertexBlendMatrices, caps.MaxVertexBlendMatrixIndex, boneCount);
}

// The skin information of one group: its bones' influences, renumbered as `bones` says (bone,
// number in the skin information), or by bone index when `bones` is empty.
CSkinInfo groupSkinInfo(const CSkinFaceGroup& group, uint32_t fvf, uint32_t boneCount,
                        const std::vector<std::pair<uint32_t, uint32_t>>& bones)
{
    // With bones {(3, 0), (7, 1)} the information has two bones, and the influences of bone 7 are
    // filed under number 1.
    CSkinInfo info(group.vertexCount(), fvf, bones.empty() ? boneCount : uint32_t(bones.size()));
    info.setMinBoneInfluence(kMinBoneInfluence);
    if (bones.empty()) {
        for (uint32_t bone = 0; bone < boneCount; ++bone)
            if (!group.influences[bone].empty())
                info.setBoneInfluence(bone, group.influences[bone]);
    } else {
        for (const auto& [bone, number] : bones)
            if (!group.influences[bone].empty())
                info.setBoneInfluence(number, group.influences[bone]);
    }
    return info;
}

} // namespace

JSkinnedMesh::JSkinnedMesh(JMappedMemory* block) : m_block(block) {}

JSkinnedMesh::JSkinnedMesh(const JSkinnedMesh& source, CloneMap* map)
    : JNodeComponent(source, map), m_block(source.m_block)
{
}

JSkinnedMesh::~JSkinnedMesh()
{
    if (m_registered)
        unregisterDeviceNotify(this, DeviceGroupResources);
}

void JSkinnedMesh::validate()
{
    if (!m_registered) {
        m_registered = true;
        registerDeviceNotify(this, DeviceGroupResources);
    }
}

void JSkinnedMesh::onInvalidate()
{
    if (m_registered) {
        m_registered = false;
        unregisterDeviceNotify(this, DeviceGroupResources);
    }
    JNodeComponent::onInvalidate();
}

// A message is printed only when it differs from the last one, so a block that fails again at each
// new device prints one line; a full success clears m_lastError and lets it print again.
void JSkinnedMesh::fail(const std::string& message)
{
    if (message != m_lastError)
        std::fprintf(stderr, "%s\n", message.c_str());
    m_lastError = message;
}

void JSkinnedMesh::onCreateDevice()
{
    // build() appends to the batch list, so it must start from empty data.
    onDestroyDevice();
    if (!m_block)
        return;
    // Called inside the walk over the device's objects: nothing may escape it.
    try {
        build();
    } catch (const std::exception& e) {
        onDestroyDevice();
        fail(std::string(e.what()) + " in \"" + m_block->getName() + "\"");
    } catch (...) {
        onDestroyDevice();
        fail("Skinned mesh: the device data of \"" + m_block->getName() + "\" could not be made");
    }
    // The arrays read in place are used only during build(), so the mapping can go, after failure
    // as well as success.
    m_block->unmap();
}

void JSkinnedMesh::build()
{
    const JMappedMemory& block = *m_block;
    const uint8_t* bytes = block.getData();
    // A block without bytes becomes an empty span, which the reader refuses at its first field, so
    // it is reported like any other bad block.
    const CSkinMeshBlock data = readSkinMeshBlock({bytes, bytes ? block.getSize() : 0});
    const uint32_t boneCount = data.boneCount();
    // With 3 bones, entries 0 to 2 are offset matrices and 3 to 5 bind matrices; boneCount()
    // relies on this length being twice the count.
    m_matrices.resize(2 * size_t(boneCount));
    for (uint32_t b = 0; b < boneCount; ++b) {
        const CMatrix& bind = data.bones[b].bind;
        if (!bind.inverse(m_matrices[b]))
            m_matrices[b] = CMatrix(); // a singular bind matrix has no inverse: the bone stays put
        m_matrices[boneCount + b] = bind;
    }

    const CVertexInfluences influences(data);
    const CSkinLimits limits = deviceLimits(boneCount);
    const CFaceSplit split = splitFaces(data, influences, limits);
    std::string problems;
    // Each part returns its problem with a leading space, so that both can follow "could not make"
    // in one message.
    if (!split.hardware.empty())
        problems += buildHardwarePart(data, split.hardware, limits);
    if (!split.software.empty())
        problems += buildSoftwarePart(data, split);
    if (problems.empty())
        m_lastError.clear();
    else
        fail("Skinned mesh: could not make" + problems + " of \"" + m_block->getName() + "\"");
}

std::string JSkinnedMesh::buildHardwarePart(const CSkinMeshBlock& data, const CSkinFaceGroup& group,
                                            const CSkinLimits& limits)
{
    const CSkinInfo info = groupSkinInfo(group, data.fvf, data.boneCount(), {});
    const std::vector<uint8_t> vertices = group.vertexBytes(data);
    try {
        const CBlendedMesh blended = limits.indexed()
                                         ? convertToIndexedBlendedMesh(info, group.arrays(vertices), limits.paletteSize)
                                         : convertToBlendedMesh(info, group.arrays(vertices));
        const HRESULT hr = createBlendedMesh(device().operator->(), kBlendedMeshOptions, blended, m_hardwareMesh);
        if (FAILED(hr))
            return " the blended mesh (" + directXErrorName(hr) + ")";
        // The model takes 0 as plain blending, so the influence count is kept for indexed meshes
        // only.
        m_indexedInfluences = limits.indexed() ? int32_t(blended.maxInfluences) : 0;
        for (const CBoneCombination& combination : blended.combinations)
            m_hardwareBatches.push_back({combination.attributeId, combination.usedBones()});
        return {};
    } catch (const std::invalid_argument& e) {
        // Caught here and not in onCreateDevice, so that the software part is still tried.
        return std::string(" the blended mesh (") + e.what() + ")";
    }
}

std::string JSkinnedMesh::buildSoftwarePart(const CSkinMeshBlock& data, const CFaceSplit& split)
{
    const CSkinFaceGroup& group = split.software;
    const std::vector<uint8_t> vertices = group.vertexBytes(data);
    ComPtr<ID3DXMesh> mesh;
    HRESULT hr = createMeshFromArrays(device().operator->(), kSoftwareMeshOptions, data.fvf, group.vertexCount(),
                                      group.arrays(vertices), mesh);
    ComPtr<ID3DXBuffer> remap;
    if (SUCCEEDED(hr)) {
        // Vertex-cache order only speeds drawing up; where the platform lacks it, sorting by
        // attribute alone still gives every attribute id one range.
        static_assert(sizeof(DWORD) == sizeof(uint32_t));
        const auto* adjacency = reinterpret_cast<const DWORD*>(group.adjacency.data());
        hr = mesh->OptimizeInplace(kSoftwareOptimisation, adjacency, nullptr, nullptr, remap.put());
        if (FAILED(hr))
            hr = mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, adjacency, nullptr, nullptr, remap.put());
    }
    const DWORD vertexCount = mesh ? mesh->GetNumVertices() : 0;
    // The remap is read below as one DWORD per vertex, so a missing or short buffer counts as a
    // failure.
    if (SUCCEEDED(hr) && (!remap || remap->GetBufferSize() < vertexCount * sizeof(DWORD)))
        hr = E_POINTER;
    if (FAILED(hr))
        return " the software mesh (" + directXErrorName(hr) + ")";
    // The optimisation may have reordered the vertices: the influences follow them.
    auto info = std::make_unique<CSkinInfo>(groupSkinInfo(group, data.fvf, data.boneCount(), split.softwareBones));
    info->remap({static_cast<const uint32_t*>(remap->GetBufferPointer()), vertexCount});
    // The members are set only after the last failure return, so a part that fails leaves them
    // empty.
    m_softwareMesh = std::move(mesh);
    m_softwareSkinInfo = std::move(info);
    m_softwareBones = split.softwareBones;
    return {};
}

// The block and m_lastError stay: the next device builds from the one, and the other remains
// readable.
void JSkinnedMesh::onDestroyDevice()
{
    m_matrices.clear();
    m_indexedInfluences = 0;
    m_hardwareBatches.clear();
    m_hardwareMesh.reset();
    m_softwareMesh.reset();
    m_softwareSkinInfo.reset();
    m_softwareBones.clear();
}

} // namespace Tk3D
