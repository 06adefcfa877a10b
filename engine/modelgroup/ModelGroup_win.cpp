/*
 * Draws a model group in two streams, opaque batches and one depth-ordered sorted block, and
 * answers picks and point queries. validate builds one CSubset per attribute record; render files
 * them through their materials, renders the children, flushes the frame's sorter if it is the
 * outermost call, and then queues or draws the sorted block. CSubset::draw and drawOrdered can run
 * later, when a sorter is flushed, so the subsets, data and materials must still be in place then.
 * Queries take world points into the frame node's space before asking the data.
 */
#include "engine/modelgroup/ModelGroup_win.h"

#include "engine/core/RenderStats.h"
#include "engine/device/Device_win.h"
#include "engine/effectmaterial/FrameStateSorter.h"
#include "engine/render/OrderSorter.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/ViewState.h"

namespace Tk3D {
namespace {

void setRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (IDirect3DDevice9* d = getDevice())
        d->SetRenderState(state, value);
}

// Answers 0 when there is no device.
DWORD renderState(D3DRENDERSTATETYPE state)
{
    DWORD value = 0;
    if (IDirect3DDevice9* d = getDevice())
        d->GetRenderState(state, &value);
    return value;
}

// The render states that drawing a model group changes, put back as they were when it is done.
class CSavedRenderStates {
public:
    CSavedRenderStates()
    {
        for (size_t i = 0; i < kCount; ++i)
            m_values[i] = renderState(kStates[i]);
    }
    ~CSavedRenderStates()
    {
        for (size_t i = 0; i < kCount; ++i)
            setRenderState(kStates[i], m_values[i]);
    }
    // A copy would put the states back a second time, at the end of its own life.
    CSavedRenderStates(const CSavedRenderStates&) = delete;
    CSavedRenderStates& operator=(const CSavedRenderStates&) = delete;

private:
    // m_values runs parallel to this list and kCount follows its length, so a state added here is
    // also saved and restored.
    static constexpr D3DRENDERSTATETYPE kStates[] = {D3DRS_ZENABLE, D3DRS_ALPHABLENDENABLE, D3DRS_ALPHATESTENABLE,
                                                     D3DRS_ZWRITEENABLE};
    static constexpr size_t kCount = sizeof(kStates) / sizeof(kStates[0]);
    DWORD m_values[kCount]{};
};

CVector3f centre(const CBoundingBoxf& box)
{
    return (box.min + box.max) * 0.5f;
}

} // namespace

CVector3f& modelGroupPickHitPoint()
{
    // One point shared by all groups: each new hit overwrites the last.
    static CVector3f point;
    return point;
}

JModelGroup::JModelGroup(JModelGroupData* data) : m_data(data) {}

JModelGroup::JModelGroup(const JPtr<JMappedMemory>& block, const MaterialVector& materials)
    : m_materials(materials), m_data(makeJ<JModelGroupData>(block.get()))
{
}

JModelGroup::JModelGroup(const JModelGroup& source, CloneMap* map) : JGroup(source, map)
{
    m_data = cloneComponent(source.m_data.get(), map);
    if (source.m_collision) {
        JPtr<JSceneGraphObject> copy;
        source.m_collision->clone(copy, map);
        auto* collision = static_cast<JCollisionObject*>(copy.get());
        // The copy is bound to this node: a fresh object on the same data.
        m_collision = makeJ<JCollisionObject>(collision->getData(), this);
    }
    m_materials.reserve(source.m_materials.size());
    // Order and slot count are kept, because attribute records choose their material by its index
    // here.
    for (const JPtr<JMaterial2>& material : source.m_materials)
        m_materials.push_back(cloneComponent(material.get(), map));
}

JModelGroup::~JModelGroup()
{
    if (m_registered)
        unregisterDeviceNotify(this, DeviceGroupResources);
}

void JModelGroup::setData(JModelGroupData* data)
{
    // The subsets point into the old data's attribute table, so they have to be rebuilt by
    // validate before they are used again.
    invalidate();
    m_data = data;
}

JModelGroup::MaterialVector& JModelGroup::editMaterials()
{
    // Invalidates at the moment of this call only. A change made later through a kept reference
    // brings no invalidation of its own.
    invalidate();
    return m_materials;
}

// Null drops the collision object. An existing one is kept and given the new data, so pointers
// from getCollisionObject stay good; only a newly made one invalidates the group here.
void JModelGroup::setCollisionData(JCollisionObject::JData* data)
{
    if (!data) {
        m_collision = nullptr;
        return;
    }
    if (m_collision) {
        m_collision->setData(data);
        return;
    }
    invalidate();
    m_collision = makeJ<JCollisionObject>(data, this);
}

void JModelGroup::validate()
{
    JGroup::validate();
    if (!m_data)
        return;
    // The data goes first, because the subsets below take pointers into its attribute table.
    m_data->validateIfChanged();
    const auto& attributes = m_data->attributes();
    m_subsets.resize(attributes.size());
    for (size_t i = 0; i < attributes.size(); ++i)
        m_subsets[i] = CSubset{};
    for (size_t i = 0; i < attributes.size(); ++i) {
        m_subsets[i].attribute = &attributes[i];
        m_subsets[i].group = this;
    }
    if (m_collision)
        m_collision->validateIfChanged();
    // The flag pairs each registration with one removal, in onInvalidate or in the destructor,
    // however often validate runs.
    if (!m_registered) {
        m_registered = true;
        registerDeviceNotify(this, DeviceGroupResources);
    }
}

void JModelGroup::onInvalidate()
{
    JGroup::onInvalidate();
    if (m_collision && !m_collision->isChanged())
        m_collision->invalidate();
    if (m_registered) {
        m_registered = false;
        unregisterDeviceNotify(this, DeviceGroupResources);
    }
}

void JModelGroup::setChanged(bool changed)
{
    JGroup::setChanged(changed);
    if (m_data)
        m_data->setChanged(changed);
    for (const JPtr<JMaterial2>& material : m_materials)
        if (material)
            material->setChanged(changed);
}

bool JModelGroup::visible(const CBoundingBoxf& box)
{
    // Without a view polytope everything counts as visible.
    JBoundingPolytope* view = JNode::getViewPolytope(frameNode());
    return !view || view->testBox(box, ~0u);
}

void JModelGroup::render(bool soundFlag, IRenderContext* context)
{
    validateIfChanged();
    CLightScope scope(this);
    CSavedRenderStates savedStates;
    JModelGroupData* data = m_data.get();

    if (data && !data->meshes().empty() && visible(data->boxMeshes())) {
        auto& meshes = data->meshes();
        for (CSubset& batch : m_subsets) {
            const JModelGroupData::CAttribute& record = *batch.attribute;
            // readAttributes does not compare mesh and material numbers with the tables, so both
            // are checked before use.
            if (record.mesh < 0 || size_t(record.mesh) >= meshes.size())
                continue;
            JModelGroupData::CLiveMesh& mesh = meshes[size_t(record.mesh)];
            // This attribute has no triangles in its mesh, so there is nothing to file.
            if (!mesh.range(record.id))
                continue;
            if (record.material < 0 || size_t(record.material) >= m_materials.size() ||
                !m_materials[size_t(record.material)])
                continue; // no material for this attribute: the batch is skipped
            // The mesh itself is the state of the batch, which lets the sorter bring together
            // batches that share it.
            m_materials[size_t(record.material)]->addBatchWithState(&batch, &mesh, false);
        }
        // Counts each live mesh once and whole, whichever of its batches were filed.
        RenderStats& stats = renderStats();
        for (const JModelGroupData::CLiveMesh& mesh : meshes) {
            if (!mesh.mesh)
                continue;
            stats.primitives += int32_t(mesh.mesh->GetNumFaces());
            stats.vertices += int32_t(mesh.mesh->GetNumVertices());
        }
    }

    COrderSorter localSorter;
    // A caller's context takes the ordered batches of the whole subtree. The outermost group uses
    // its own sorter if it has children, and otherwise none, as its sorted block is then the only
    // ordered batch.
    IRenderContext* sorter = context ? context : (getNumChildren() > 0 ? &localSorter : nullptr);
    JGroup::render(soundFlag, sorter);

    setRenderState(D3DRS_ZENABLE, TRUE);
    CStateSorter& frameSorter = frameStateSorter();
    // Only the outermost call flushes; nested groups leave their batches to it. The opaque
    // geometry has to be in the depth buffer before the transparent blocks are drawn over it.
    if (!context && !frameSorter.isEmpty()) {
        setRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        setRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        setRenderState(D3DRS_ZWRITEENABLE, TRUE);
        frameSorter.flush();
    }

    if (data && data->sortedTriangleCount() > 0 && visible(data->boxSorted())) {
        if (sorter) {
            // The whole block is ordered by the centre of its box, in camera space when that
            // matrix is available.
            CVector3f point = centre(data->boxSorted());
            if (const CMatrix* toCamera = JNode::getToCameraMatrix(frameNode()))
                point = toCamera->transformCoord(point);
            sorter->add(point, this);
        } else {
            drawOrdered();
        }
    }

    if (!localSorter.isEmpty()) {
        // Ordered batches blend over what is there: they are still tested against opaque depth but
        // write none, so they do not hide one another.
        setRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        setRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        setRenderState(D3DRS_ZWRITEENABLE, FALSE);
        localSorter.flush();
    }
}

void JModelGroup::CSubset::draw()
{
    JModelGroupData* data = group->m_data.get();
    // Checked again, because this runs when the sorter is flushed, not when render filed the
    // batch.
    if (!data || attribute->mesh < 0 || size_t(attribute->mesh) >= data->meshes().size())
        return;
    if (attribute->material < 0 || size_t(attribute->material) >= group->m_materials.size())
        return;
    JMaterial2* material = group->m_materials[size_t(attribute->material)].get();
    const JModelGroupData::CLiveMesh& mesh = data->meshes()[size_t(attribute->mesh)];
    const D3DXATTRIBUTERANGE* range = mesh.range(attribute->id);
    IDirect3DDevice9* d = getDevice();
    if (!material || !range || !d)
        return;
    d->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    beginScene();
    // The range is drawn once per material pass. FaceStart counts triangles and the call wants an
    // index position, so face 10 starts at index 30.
    material->beginFixedFunction(group, 0);
    while (material->nextPass())
        d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, range->VertexStart, range->VertexCount, range->FaceStart * 3,
                                range->FaceCount);
    // Counts one per batch, however many passes it took.
    ++renderStats().drawCalls;
    material->endFixedFunction();
    // Set to TRUE whatever it was before; CSavedRenderStates does not cover this state.
    d->SetRenderState(D3DRS_COLORVERTEX, TRUE);
}

void JModelGroup::drawOrdered()
{
    validateIfChanged();
    JModelGroupData* data = m_data.get();
    if (!data || data->sortedTriangleCount() == 0)
        return;
    CVector3f eye;
    // Row 3 of the matrix is its translation, which is where the camera's origin lands: the eye in
    // the node's space.
    if (const CMatrix* fromCamera = JNode::getFromCameraMatrix(frameNode()))
        eye = {fromCamera->m[3][0], fromCamera->m[3][1], fromCamera->m[3][2]};
    // The order depends on the eye, so the indices are rebuilt before each draw.
    data->buildSortedIndices(eye);
    data->drawSorted(this, m_materials);
}

void JModelGroup::pick(const CVector3f& from, const CVector3f& to, bool enabled)
{
    validateIfChanged();
    // Children are asked first, and a result already found by them or by an earlier node is kept.
    JGroup::pick(from, to, enabled);
    CSceneQueries& q = sceneQueries();
    if (q.pickResult || !m_data)
        return;
    if ((getMask(2) & q.pickMask) == 0)
        return;
    CVector3f a = from, b = to;
    if (JNode* frame = frameNode()) {
        const CMatrix& toFrame = frame->getInverseWorldMatrix();
        a = toFrame.transformCoord(from);
        b = toFrame.transformCoord(to);
    }
    const CBoundingBoxf& box = m_data->boxAll();
    // A segment lying wholly inside the box may cross none of its faces, so the end points are
    // tested too.
    if (!box.contains(a) && !box.contains(b) && !box.intersectSegment(a, b))
        return;
    bool hit = false;
    m_data->intersectSegment(a, b, &hit, &modelGroupPickHitPoint());
    q.pickResult = hit ? this : nullptr;
}

int JModelGroup::containsPoint(const CVector3f& point)
{
    validateIfChanged();
    // A mask mismatch skips the children as well, unlike in pick, where they are asked before the
    // mask is tested.
    if ((getMask(2) & sceneQueries().pickMask) == 0)
        return 0;
    CVector3f p = point;
    if (JNode* frame = frameNode())
        p = frame->getInverseWorldMatrix().transformCoord(point);
    const int own = m_data ? int(m_data->queryPoint(p)) : 0;
    // The children get the untransformed point, and the values are combined bit by bit.
    return own | JGroup::containsPoint(point);
}

bool JModelGroup::collectStaticTriangles(std::vector<CVector3f>& corners)
{
    if (m_data)
        m_data->appendTriangles(corners);
    return true;
}

void JModelGroup::computeBounds(CBoundingBoxf& box)
{
    JGroup::computeBounds(box);
    if (m_data) {
        // Brings the data up to date first, so that its box is current when merged.
        m_data->validateIfChanged();
        box.merge(m_data->boxAll());
    }
}

} // namespace Tk3D
