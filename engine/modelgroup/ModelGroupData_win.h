// JModelGroupData: the shared geometry of static scenery, built from one data block or from placed
// subsets: D3DX meshes, lightmaps, the sorted (transparent) block and its sort tree, solid trees
// for point and segment queries, and the attribute table that ties triangles to materials.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/ComPtr.h"
#include "engine/device/DeviceNotify.h"
#include "engine/modelgroup/ModelGroupFormat.h"
#include "engine/modelgroup/SolidTree.h"
#include "engine/render/StateSorter.h"
#include "engine/resource/MappedMemory_win.h"
#include "engine/scene/Bounds.h"
#include "engine/scene/SceneGraphObject.h"

namespace Tk3D {

class JMaterial2;
class JNode;

class JModelGroupData : public JNodeComponent, public ID3DDeviceNotify {
public:
    TK3D_ALIGNED_NEW

    // One mesh and its attribute ranges; applied as a state, it sets the mesh's buffers.
    class CLiveMesh : public CStateSorter::CState {
    public:
        void apply() override;
        const D3DXATTRIBUTERANGE* range(uint32_t attributeId) const;

        uint32_t fvf = 0;
        ComPtr<ID3DXMesh> mesh; // null for an empty mesh block
        std::unordered_map<uint32_t, D3DXATTRIBUTERANGE> ranges;
    };

    class CLightmap : public CStateSorter::CState {
    public:
        void apply() override;
        ComPtr<IDirect3DBaseTexture9> texture;
    };

    using CAttribute = CAttributeRecord;

    struct CSubsetData {
        CSolidTree solidNodes;
        CMatrix inverse;
        CBoundingBoxf box{{-1, -1, -1}, {1, 1, 1}};
        JPtr<JMappedMemory> data;
        CMatrix placement;
        std::vector<uint32_t> materialMap;
    };

    explicit JModelGroupData(JMappedMemory* source = nullptr);
    // Clone copy: the version and the shared source; everything else starts empty.
    JModelGroupData(const JModelGroupData& source, CloneMap* map);
    ~JModelGroupData() override;

    void validate() override;
    void onInvalidate() override;
    TK3D_SCENE_CLONE(JModelGroupData)

    void onCreateDevice() override;
    void onDestroyDevice() override;

    JPtr<JMappedMemory> getSource() const { return m_source; }
    void setSource(JMappedMemory* source);
    void setFormat(uint32_t version);
    std::vector<CSubsetData>& editSubsets();
    const std::vector<CSubsetData>& subsets() const { return m_subsets; }
    uint32_t getVersion() const { return m_version; }

    // Appends the corners of the mesh triangles (three per triangle, in the data's space): every
    // mesh of the source block, or the placed subsets. Needs no device; the sorted block is not
    // included.
    void appendTriangles(std::vector<CVector3f>& corners) const;

    uint32_t queryPoint(const CVector3f& p);
    uint32_t intersectSegment(const CVector3f& p0, const CVector3f& p1, bool* hit = nullptr,
                              CVector3f* hitPoint = nullptr);

    // The sorted block's per-frame sort (eye in the data's space) and draw with the group's materials.
    void buildSortedIndices(const CVector3f& eye);
    void drawSorted(JNode* group, const std::vector<JPtr<JMaterial2>>& materials);

    std::vector<CLiveMesh>& meshes() { return m_meshes; }
    const std::vector<CAttribute>& attributes() const { return m_attributes; }
    const std::vector<CLightmap>& lightmaps() const { return m_lightmaps; }
    const CBoundingBoxf& boxMeshes() const { return m_boxMeshes; }
    const CBoundingBoxf& boxSorted() const { return m_boxSorted; }
    const CBoundingBoxf& boxAll() const { return m_boxAll; }
    uint32_t sortedVertexCount() const { return m_sortedVertexCount; }
    uint32_t sortedTriangleCount() const { return m_sortedTriangleCount; }
    uint32_t emittedTriangleCount() const { return m_emitCount; }
    // Why the data last failed to build (empty when it built).
    const std::string& lastError() const { return m_lastError; }

private:
    void updateBounds();
    void updateSubsetBounds();
    void updateSourceBounds();
    void createFromSource();
    void createFromSubsets();
    void optimiseMeshes();
    void fail(const std::string& message);

    std::vector<CLiveMesh> m_meshes;
    uint32_t m_sortedFVF = 0;
    ComPtr<IDirect3DVertexBuffer9> m_sortedVertices;
    std::vector<CLightmap> m_lightmaps;
    std::vector<CAttribute> m_attributes;
    CModelGroupBlock m_block; // the source block as read, pointing into the mapped source
    bool m_blockRead = false;
    CSolidTree m_solidNodes;
    std::vector<CSubsetData> m_subsets;
    int32_t m_totalVertices = 0;
    int32_t m_totalTriangles = 0;
    uint32_t m_version = 12;
    JPtr<JMappedMemory> m_source;
    CBoundingBoxf m_boxMeshes{{-1, -1, -1}, {1, 1, 1}};
    CBoundingBoxf m_boxSorted{{-1, -1, -1}, {1, 1, 1}};
    CBoundingBoxf m_boxAll{{-1, -1, -1}, {1, 1, 1}};
    uint32_t m_sortedVertexCount = 0;
    uint32_t m_sortedTriangleCount = 0;
    std::vector<uint32_t> m_emittedAttributes;
    int32_t m_emitFirstIndex = -1;
    uint32_t m_emitCount = 0;
    bool m_registered = false;
    std::string m_lastError;
};

} // namespace Tk3D
