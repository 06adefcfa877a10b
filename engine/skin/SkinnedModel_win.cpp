/*
 * Draws a skinned mesh with this model's materials and bones. After a device reset it makes one
 * small batch per hardware bone combination and per software attribute range; each frame render()
 * skins the software vertices, hands opaque batches to their materials and, when a material
 * blends, queues the model itself for drawOrdered(). Batches, the software vertex buffer and the
 * matrix palette mirror the mesh's device data, so the model must stay linked to its mesh as a
 * structural dependant. Bone matrices lead straight to camera space, so neither part is drawn
 * through the model's own world transform.
 */
#include "engine/skin/SkinnedModel_win.h"

#include "engine/core/RenderStats.h"
#include "engine/device/Device_win.h"
#include "engine/effectmaterial/FrameStateSorter.h"
#include "engine/render/OrderSorter.h"
#include "engine/scene/DeviceWorldTransform_win.h"
#include "engine/scene/SceneQueries.h"
#include "engine/skin/SkinLimits.h"
#include "engine/skin/SkinPalette.h"
#include "platform/d3dx_skin/SkinVertices.h"

namespace Tk3D {
namespace {

// Does nothing without a device, so a batch can put states back even then.
void setRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (IDirect3DDevice9* d = getDevice())
        d->SetRenderState(state, value);
}

const D3DMATRIX& asD3D(const CMatrix& m)
{
    return reinterpret_cast<const D3DMATRIX&>(m);
}

} // namespace

JSkinnedModel::JSkinnedModel() = default;

JSkinnedModel::JSkinnedModel(const JSkinnedModel& source, CloneMap* map) : JNode(source, map)
{
    m_materials.reserve(source.m_materials.size());
    // One entry is pushed for each source entry, so slot numbers keep their meaning in the clone.
    for (const JPtr<JMaterial2>& material : source.m_materials)
        m_materials.push_back(cloneComponent(material.get(), map));
    m_bones.reserve(source.m_bones.size());
    for (const JPtr<JNode>& bone : source.m_bones)
        m_bones.push_back(cloneNodeReference(bone.get(), map));
    m_mesh = cloneComponent(source.m_mesh.get(), map);
    // The source's link does not cover this model; without its own, a mesh change would leave
    // stale batches here.
    if (m_mesh)
        m_mesh->addStructuralDependant(this);
}

JSkinnedModel::~JSkinnedModel()
{
    if (m_registered)
        unregisterDeviceNotify(this, DeviceGroupResources);
}

JSkinnedModel::MaterialVector& JSkinnedModel::editMaterials()
{
    // Invalidates before the caller writes, so edit through a fresh call each time: changes made
    // later through a kept reference go unnoticed.
    invalidate();
    return m_materials;
}

JSkinnedModel::BoneVector& JSkinnedModel::editBones()
{
    invalidate();
    return m_bones;
}

void JSkinnedModel::setMesh(JSkinnedMesh* mesh)
{
    invalidate();
    if (m_mesh)
        m_mesh->removeStructuralDependant(this);
    m_mesh = mesh;
    // A mesh that changes drops its device data: the model drops its batches with it.
    if (m_mesh)
        m_mesh->addStructuralDependant(this);
}

void JSkinnedModel::validate()
{
    JNode::validate();
    for (const JPtr<JMaterial2>& material : m_materials)
        if (material)
            material->validateIfChanged();
    // The mesh goes before the registration below, so that its device data can exist when
    // onResetDevice sizes the batches from it.
    if (m_mesh)
        m_mesh->validateIfChanged();
    if (!m_registered) {
        m_registered = true;
        registerDeviceNotify(this, DeviceGroupResources);
    }
}

void JSkinnedModel::onInvalidate()
{
    if (m_registered) {
        m_registered = false;
        unregisterDeviceNotify(this, DeviceGroupResources);
    }
    JNode::onInvalidate();
}

// ---- device events -----------------------------------------------------------------------------

void JSkinnedModel::onResetDevice()
{
    m_hardwareBatches.clear();
    m_softwareBatches.clear();
    if (!m_mesh)
        return;
    const JSkinnedMesh& mesh = *m_mesh;
    m_hardwareBatches.resize(mesh.hardwareBatches().size());
    for (uint32_t i = 0; i < m_hardwareBatches.size(); ++i) {
        m_hardwareBatches[i].index = i;
        m_hardwareBatches[i].model = this;
    }

    ID3DXMesh* software = mesh.softwareMesh();
    IDirect3DDevice9* d = getDevice();
    if (!software || !d)
        return;
    DWORD count = 0;
    std::vector<D3DXATTRIBUTERANGE> table;
    // The first call asks for the number of ranges and the second fills them; a failure of either
    // leaves the table empty and so no software batches.
    if (SUCCEEDED(software->GetAttributeTable(nullptr, &count)) && count > 0) {
        table.resize(count);
        if (FAILED(software->GetAttributeTable(table.data(), &count)))
            count = 0;
        table.resize(count);
    }
    m_softwareVertices.reset();
    // Skinning writes one output vertex per input in the same format: 1000 vertices of 32 bytes
    // take 32000 bytes.
    const UINT bytes = software->GetNumVertices() * D3DXGetFVFVertexSize(software->GetFVF());
    // Without its vertex buffer the software part is not drawn.
    if (FAILED(d->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, software->GetFVF(), D3DPOOL_MANAGED,
                                     m_softwareVertices.put(), nullptr)) ||
        !m_softwareVertices) {
        m_softwareVertices.reset();
        return;
    }
    // With 3 software bones, entries 0 to 2 are for positions and 3 to 5 for normals.
    m_palette.assign(2 * mesh.softwareBoneMap().size(), CMatrix());
    for (const D3DXATTRIBUTERANGE& range : table) {
        m_softwareBatches.push_back({});
        m_softwareBatches.back().range = range;
        m_softwareBatches.back().model = this;
    }
}

// Hardware batches own nothing on the device; the software part also gives up its vertex buffer
// and palette, which onResetDevice makes again.
void JSkinnedModel::onLostDevice()
{
    m_hardwareBatches.clear();
    if (!m_softwareBatches.empty()) {
        m_softwareBatches.clear();
        m_softwareVertices.reset();
        m_palette.clear();
    }
}

// ---- per frame ---------------------------------------------------------------------------------

JMaterial2* JSkinnedModel::materialFor(uint32_t attributeId) const
{
    // Ids beyond the list wrap round: with 3 materials, id 7 takes slot 1. The empty test also
    // keeps the remainder from dividing by zero.
    return m_materials.empty() ? nullptr : m_materials[attributeId % m_materials.size()].get();
}

JNode* JSkinnedModel::boneFrame(uint32_t index) const
{
    JNode* bone = index < m_bones.size() ? m_bones[index].get() : nullptr;
    return bone ? bone->getFrameNode() : nullptr;
}

void JSkinnedModel::render(bool soundFlag, IRenderContext* context)
{
    validateIfChanged();
    if (!m_mesh || m_materials.empty())
        return;
    CLightScope scope(this);
    const JSkinnedMesh& mesh = *m_mesh;
    bool ordered = false;
    // An opaque batch goes to its material; one of a blending material makes the model ordered.
    auto file = [&ordered](JMaterial2* material, CStateSorter::IBatch& batch) {
        // The batch goes by address, so its vector must not be changed until the sorter has drawn
        // it.
        if (material && material->settings.blendMode == 0)
            material->addBatch(&batch, false);
        else if (material)
            ordered = true;
    };
    for (CHWBatch& batch : m_hardwareBatches)
        if (batch.index < mesh.hardwareBatches().size())
            file(materialFor(mesh.hardwareBatches()[batch.index].attributeId), batch);
    if (!m_softwareBatches.empty()) {
        // Done once per call, before the batches are drawn, since opaque and blended ranges share
        // the one vertex buffer.
        skinSoftwarePart();
        for (CSWBatch& batch : m_softwareBatches)
            file(materialFor(batch.range.AttribId), batch);
    }

    COrderSorter localSorter;
    IRenderContext* sorter = context ? context : &localSorter;
    // Added once however many batches blend: drawOrdered() goes through them all.
    if (ordered)
        sorter->add(CVector3f(0, 0, 0), this);
    // With a context, flushing is left to the caller; without one, the model draws everything
    // itself here.
    if (context)
        return;
    CStateSorter& frameSorter = frameStateSorter();
    if (!frameSorter.isEmpty()) {
        // Opaque batches go first and write depth, so the blended ones, which do not write it, can
        // still be hidden behind them.
        setRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        setRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        setRenderState(D3DRS_ZWRITEENABLE, TRUE);
        frameSorter.flush();
    }
    if (!localSorter.isEmpty()) {
        setRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        setRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        setRenderState(D3DRS_ZWRITEENABLE, FALSE);
        localSorter.flush();
    }
}

void JSkinnedModel::skinSoftwarePart()
{
    const JSkinnedMesh& mesh = *m_mesh;
    ID3DXMesh* software = mesh.softwareMesh();
    const CSkinInfo* info = mesh.softwareSkinInfo();
    const auto& bones = mesh.softwareBoneMap();
    const size_t count = bones.size();
    // The skinning below goes by these counts; a mismatch could read or write past the palette or
    // the buffers.
    if (!software || !info || !m_softwareVertices || m_palette.size() != 2 * count ||
        info->vertexCount() != software->GetNumVertices())
        return;
    for (const auto& [bone, compact] : bones) {
        JNode* frame = boneFrame(bone);
        // For the pair (7, 1) with 3 software bones, bone 7 fills entries 1 and 4.
        m_palette[compact] = skinningMatrix(mesh.offsetMatrices()[bone], JNode::getToCameraMatrix(frame));
        m_palette[count + compact] = skinningNormalMatrix(mesh.bindMatrices()[bone], JNode::getFromCameraMatrix(frame));
    }
    // A lock that fails writes nothing: the buffer keeps the vertices of the last frame.
    void* source = nullptr;
    if (FAILED(software->LockVertexBuffer(D3DLOCK_READONLY, &source)))
        return;
    void* target = nullptr;
    if (source && SUCCEEDED(m_softwareVertices->Lock(0, 0, &target, 0))) {
        if (target)
            updateSkinnedMesh(*info, m_palette.data(), m_palette.data() + count, source, target);
        m_softwareVertices->Unlock();
    }
    software->UnlockVertexBuffer();
}

// ---- drawing -----------------------------------------------------------------------------------

void JSkinnedModel::drawHardwareBatch(uint32_t index)
{
    if (!m_mesh)
        return;
    const JSkinnedMesh& mesh = *m_mesh;
    if (index >= mesh.hardwareBatches().size() || !mesh.hardwareMesh())
        return;
    const JSkinnedMesh::HardwareBatch& batch = mesh.hardwareBatches()[index];
    JMaterial2* material = materialFor(batch.attributeId);
    if (batch.bones.empty() || !material)
        return;
    IDirect3DDevice9* d = device().operator->();
    beginScene();
    material->beginFixedFunction(this, JMaterial2::KeepWorldTransform);
    setWorldTransformOfNode(this);
    // The vertices refer to matrices by slot, so matrix i must be that of the combination's bone
    // i. They are computed at each draw, since bones and camera move between frames.
    for (uint32_t slot = 0; slot < batch.bones.size(); ++slot) {
        const uint32_t bone = batch.bones[slot];
        const CMatrix matrix = skinningMatrix(mesh.offsetMatrices()[bone], JNode::getToCameraMatrix(boneFrame(bone)));
        if (slot == 0)
            setWorldMatrix(&matrix); // world matrix 0 belongs to no frame now
        else
            d->SetTransform(D3DTS_WORLDMATRIX(slot), &asD3D(matrix));
    }
    // Plain blending of 3 bones gives 2, as the last weight follows from the others; indexed
    // blending with 3 influences also gives 2, with the enable flag set.
    const CBlendStates states = blendStates(mesh.indexedInfluences(), uint32_t(batch.bones.size()));
    d->SetRenderState(D3DRS_VERTEXBLEND, states.vertexBlend);
    d->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, states.indexed ? TRUE : FALSE);
    // Bone matrices may scale, which would change the brightness of normals left at their scaled
    // length.
    d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    RenderStats& stats = renderStats();
    while (material->nextPass()) {
        mesh.hardwareMesh()->DrawSubset(index);
        ++stats.drawCalls;
    }
    material->endFixedFunction();
}

void JSkinnedModel::CHWBatch::draw()
{
    model->drawHardwareBatch(index);
    // Put back even when nothing was drawn, so later draws do not inherit the blending.
    setRenderState(D3DRS_NORMALIZENORMALS, FALSE);
    setRenderState(D3DRS_VERTEXBLEND, kVertexBlendDisable);
}

void JSkinnedModel::drawSoftwareBatch(const D3DXATTRIBUTERANGE& range)
{
    ID3DXMesh* software = m_mesh ? m_mesh->softwareMesh() : nullptr;
    JMaterial2* material = materialFor(range.AttribId);
    if (!software || !m_softwareVertices || !material)
        return;
    IDirect3DDevice9* d = device().operator->();
    material->beginFixedFunction(this, JMaterial2::KeepWorldTransform);
    d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    setWorldMatrix(nullptr); // skinned vertices are in camera space
    ComPtr<IDirect3DIndexBuffer9> indices;
    // Only the indices come from the mesh; the vertices are those skinSoftwarePart() wrote, in the
    // same order, so the indices fit.
    software->GetIndexBuffer(indices.put());
    d->SetFVF(software->GetFVF());
    d->SetIndices(indices.get());
    d->SetStreamSource(0, m_softwareVertices.get(), 0, software->GetNumBytesPerVertex());
    beginScene();
    RenderStats& stats = renderStats();
    while (material->nextPass()) {
        // FaceStart counts triangles and the call wants an index: face 10 starts at index 30.
        d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, range.VertexStart, range.VertexCount, 3 * range.FaceStart,
                                range.FaceCount);
        stats.vertices += int32_t(range.VertexCount);
        stats.primitives += int32_t(range.FaceCount);
        ++stats.drawCalls;
    }
    material->endFixedFunction();
}

void JSkinnedModel::CSWBatch::draw()
{
    model->drawSoftwareBatch(range);
    setRenderState(D3DRS_NORMALIZENORMALS, FALSE);
}

// Draws the blending batches that render() held back, with the software vertices it skinned;
// opaque ones are skipped, as their materials were already given them.
void JSkinnedModel::drawOrdered()
{
    validateIfChanged();
    if (!m_mesh)
        return;
    constexpr uint8_t kBatchBindsItself = JMaterial2::SkipObjectBinding;
    for (const CHWBatch& batch : m_hardwareBatches) {
        if (batch.index >= m_mesh->hardwareBatches().size())
            continue;
        JMaterial2* material = materialFor(m_mesh->hardwareBatches()[batch.index].attributeId);
        if (!material || material->settings.blendMode == 0)
            continue;
        {
            CEffectDraw scope(*material, this, kBatchBindsItself);
            // Called directly and not through CHWBatch::draw(), so the states are put back here,
            // after the effect scope has closed.
            drawHardwareBatch(batch.index);
        }
        setRenderState(D3DRS_NORMALIZENORMALS, FALSE);
        setRenderState(D3DRS_VERTEXBLEND, kVertexBlendDisable);
    }
    if (!m_mesh->softwareMesh())
        return;
    for (const CSWBatch& batch : m_softwareBatches) {
        JMaterial2* material = materialFor(batch.range.AttribId);
        if (!material || material->settings.blendMode == 0)
            continue;
        CEffectDraw scope(*material, this, kBatchBindsItself);
        drawSoftwareBatch(batch.range);
        setRenderState(D3DRS_NORMALIZENORMALS, FALSE);
    }
}

} // namespace Tk3D
