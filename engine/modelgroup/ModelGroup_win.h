// JModelGroup: the node that draws static scenery. Its opaque geometry goes to the frame's state
// sorter as one batch per attribute, so that batches sharing a mesh and a material are drawn
// together; its sorted (transparent) block is one depth-ordered batch drawn back to front. It also
// answers picks and point queries through the data's solid trees.
#pragma once

#include <vector>

#include "engine/collision/CollisionObject.h"
#include "engine/device/DeviceNotify.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/modelgroup/ModelGroupData_win.h"
#include "engine/render/RenderContext.h"
#include "engine/scene/Group.h"

namespace Tk3D {

class JModelGroup : public JGroup, public ID3DDeviceNotify, public IRenderContext::COrderedBatch {
public:
    TK3D_ALIGNED_NEW

    using MaterialVector = std::vector<JPtr<JMaterial2>>;

    // One opaque batch: the attribute record it draws and its group.
    class CSubset : public CStateSorter::IBatch {
    public:
        void draw() override;
        const JModelGroupData::CAttribute* attribute = nullptr;
        JModelGroup* group = nullptr;
    };

    explicit JModelGroup(JModelGroupData* data = nullptr);
    // The scene reader's form: a model-group data block and the materials of its attributes.
    JModelGroup(const JPtr<JMappedMemory>& block, const MaterialVector& materials);
    JModelGroup(const JModelGroup& source, CloneMap* map);
    ~JModelGroup() override;

    void validate() override;
    void onInvalidate() override;
    void setChanged(bool changed) override;
    TK3D_SCENE_CLONE(JModelGroup)

    void render(bool soundFlag, IRenderContext* context) override;
    int containsPoint(const CVector3f& point) override;
    void pick(const CVector3f& from, const CVector3f& to, bool enabled) override;
    void computeBounds(CBoundingBoxf& box) override;
    JCollisionObject* getCollisionObject() override { return m_collision.get(); }
    bool collectStaticTriangles(std::vector<CVector3f>& corners) override;

    // The depth-ordered batch: the sorted block, back to front for the current camera.
    void draw() override { drawOrdered(); }
    void drawOrdered();

    JModelGroupData* getData() const { return m_data.get(); }
    void setData(JModelGroupData* data);
    MaterialVector& editMaterials();
    const MaterialVector& materials() const { return m_materials; }
    void setCollisionData(JCollisionObject::JData* data);
    JCollisionObject::JData* getCollisionData() const { return m_collision ? m_collision->getData() : nullptr; }
    const std::vector<CSubset>& subsets() const { return m_subsets; }

private:
    JNode* frameNode() { return getFrameNode(); }
    bool visible(const CBoundingBoxf& box);

    std::vector<CSubset> m_subsets;
    JPtr<JCollisionObject> m_collision;
    MaterialVector m_materials;
    JPtr<JModelGroupData> m_data;
    bool m_registered = false;
};

// Where the last pick that hit a model group met its solid, in that group's space.
CVector3f& modelGroupPickHitPoint();

} // namespace Tk3D
