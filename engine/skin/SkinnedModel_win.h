// JSkinnedModel: the node that draws a skinned mesh deformed by a list of bone nodes, with one
// effect material per attribute id (the material of id a is materials[a mod count]).
//
// Skinning works in camera space: a bone's matrix is its offset matrix followed by the to-camera
// matrix of the frame that places the bone node. Every render skins the mesh's software part on
// the processor into a vertex buffer of the model's own, then hands one batch per hardware bone
// combination and per software attribute range to its material, through the frame's state
// sorter. Batches of blending materials are drawn instead, all together, as the model's one
// ordered batch at depth 0 of the render context.
//
// A model without mesh or without materials draws nothing. A bone index past the bone list, and
// a null bone, stand for a bone placed in world space.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <vector>

#include "engine/core/ComPtr.h"
#include "engine/device/DeviceNotify.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/render/RenderContext.h"
#include "engine/scene/Node.h"
#include "engine/skin/SkinnedMesh_win.h"

namespace Tk3D {

class JSkinnedModel : public JNode, private ID3DDeviceNotify, public IRenderContext::COrderedBatch {
public:
    TK3D_ALIGNED_NEW

    using MaterialVector = std::vector<JPtr<JMaterial2>>;
    using BoneVector = std::vector<JPtr<JNode>>;

    // One bone combination of the mesh's blended mesh (batch and subset `index`).
    class CHWBatch : public CStateSorter::IBatch {
    public:
        void draw() override;
        uint32_t index = 0;
        JSkinnedModel* model = nullptr;
    };
    // One attribute range of the mesh's software mesh.
    class CSWBatch : public CStateSorter::IBatch {
    public:
        void draw() override;
        D3DXATTRIBUTERANGE range{};
        JSkinnedModel* model = nullptr;
    };

    JSkinnedModel();
    // Clone copy: the clones of its mesh, materials and bones made by the same clone operation
    // (the same objects where they are not cloned); batches, buffer and palette are made again.
    JSkinnedModel(const JSkinnedModel& source, CloneMap* map);
    ~JSkinnedModel() override;

    void validate() override;
    void onInvalidate() override;
    TK3D_SCENE_CLONE(JSkinnedModel)

    void render(bool soundFlag, IRenderContext* context) override;

    // Filling: each marks the model changed.
    MaterialVector& editMaterials();
    BoneVector& editBones();
    void setMesh(JSkinnedMesh* mesh);

    const MaterialVector& materials() const { return m_materials; }
    const BoneVector& bones() const { return m_bones; }
    JSkinnedMesh* getMesh() const { return m_mesh.get(); }
    const std::vector<CHWBatch>& hardwareBatches() const { return m_hardwareBatches; }
    const std::vector<CSWBatch>& softwareBatches() const { return m_softwareBatches; }
    IDirect3DVertexBuffer9* softwareVertices() const { return m_softwareVertices.get(); }

    // Drawing one batch inside its material (begun by the state sorter or by drawOrdered).
    void drawHardwareBatch(uint32_t index);
    void drawSoftwareBatch(const D3DXATTRIBUTERANGE& range);
    // The ordered batch: every batch of a blending material, hardware first.
    void draw() override { drawOrdered(); }
    void drawOrdered();

private:
    void onResetDevice() override;
    void onLostDevice() override;

    // The material of an attribute id; null without materials.
    JMaterial2* materialFor(uint32_t attributeId) const;
    // The frame that places bone `index` (null: world space).
    JNode* boneFrame(uint32_t index) const;
    void skinSoftwarePart();

    MaterialVector m_materials;
    BoneVector m_bones;
    std::vector<CHWBatch> m_hardwareBatches;
    ComPtr<IDirect3DVertexBuffer9> m_softwareVertices;
    std::vector<CSWBatch> m_softwareBatches;
    std::vector<CMatrix> m_palette; // the skinning matrices of the compact bones, then their normal matrices
    JPtr<JSkinnedMesh> m_mesh;
    bool m_registered = false;
};

} // namespace Tk3D
