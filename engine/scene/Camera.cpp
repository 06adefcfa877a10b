/*
 * Turns a camera node into the matrices, velocities and culling volumes that the rest of a frame
 * reads from the shared view state. The projection is computed on demand and cached; validating a
 * camera links that cache to its inputs and the viewport record, and invalidating it removes the
 * links. Activation walks from the camera up to the root twice, first for matrices and then for
 * velocities, and the second walk depends on the results of the first.
 */
#include "engine/scene/Camera.h"

#include <cmath>

#include "engine/scene/MatrixUtil.h"
#include "engine/scene/ViewState.h"

namespace Tk3D {

namespace {

ICameraDevice* g_cameraDevice = nullptr;

// As D3DXMatrixPerspectiveLH: a view volume of width w and height h at the near plane.
CMatrix perspectiveLH(float w, float h, float zn, float zf)
{
    // Depth runs from 0 at zn to 1 at zf: (z * q - zn * q) / z is 0 for z = zn and 1 for z = zf.
    // The two planes must differ.
    const float q = zf / (zf - zn);
    return CMatrix(2 * zn / w, 0, 0, 0, 0, 2 * zn / h, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
}

// The determinant of an inverse from that of the matrix inverted; 0 stays 0 (no inverse).
float inverseDeterminant(float determinant)
{
    return determinant != 0.0f ? 1.0f / determinant : 0.0f;
}

} // namespace

CMemoryCameraDevice& memoryCameraDevice()
{
    // Allocated once and not deleted, so its viewport record outlives cameras destroyed during
    // static destruction.
    static CMemoryCameraDevice* device = new CMemoryCameraDevice;
    return *device;
}

void setCameraDevice(ICameraDevice* device)
{
    // The device is not owned. Cameras already linked keep the previous device's viewport record
    // until they validate again.
    g_cameraDevice = device;
}

ICameraDevice& cameraDevice()
{
    return g_cameraDevice ? *g_cameraDevice : memoryCameraDevice();
}

JCamera::JCamera(float fov, float nearPlane, float farPlane, unsigned long fovMode)
    : m_fovMode(fovMode), m_fov(fov), m_near(nearPlane), m_far(farPlane)
{
    m_projection.setValid(false);
}

JCamera::JCamera(const JCamera& source, CloneMap* map) : JNode(source, map), m_fovMode(source.m_fovMode)
{
    // The links are not copied from the source; the clone makes its own when it is validated.
    m_projection.setValid(false);
    m_fov.cloneFrom(source.m_fov, map);
    m_near.cloneFrom(source.m_near, map);
    m_far.cloneFrom(source.m_far, map);
}

JCamera::~JCamera()
{
    // The view state holds a plain pointer, which must not outlast the camera.
    if (viewState().activeCamera == this)
        viewState().activeCamera = nullptr;
    if (!isExiting())
        unlinkProjection();
}

void JCamera::validate()
{
    JNode::validate();
    linkProjection();
}

void JCamera::onInvalidate()
{
    if (!isExiting())
        unlinkProjection();
    m_projection.invalidate();
    JNode::onInvalidate();
}

void JCamera::linkProjection()
{
    // Old links go first, so that validating twice does not register the projection twice and a
    // replaced value no longer reaches it.
    unlinkProjection();
    JAbstractValue<float>* inputs[3] = {m_fov.object(), m_near.object(), m_far.object()};
    for (int i = 0; i < 3; ++i)
        if (inputs[i])
            m_linked[i] = &inputs[i]->dependency();
    m_linked[3] = &cameraDevice().viewportRecord();
    for (CDependentObject* source : m_linked)
        if (source)
            CDependentObject::addDependant(*source, &m_projection);
}

void JCamera::unlinkProjection()
{
    for (CDependentObject*& source : m_linked) {
        if (source)
            CDependentObject::removeDependant(*source, &m_projection);
        source = nullptr;
    }
}

void JCamera::setFOVMode(unsigned long mode)
{
    invalidate();
    m_fovMode = mode;
}

bool JCamera::isActiveCamera() const
{
    return viewState().activeCamera == this;
}

const CMatrix& JCamera::getProjectionMatrix()
{
    if (m_projection.isValid())
        return m_projection.matrix;
    // Validation comes before the inputs are read because it links the projection to their current
    // sources; a later change to one of them can then invalidate the result.
    validateIfChanged();
    ICameraDevice& device = cameraDevice();
    const D3DVIEWPORT9 viewport = device.viewport();
    // The record is read now: a later viewport change must reach this projection again.
    device.viewportRecord().setValid(true);
    // A viewport without area has no aspect ratio; it is taken as square rather than dividing by 0.
    const float aspect = viewport.Width != 0 && viewport.Height != 0
                             ? static_cast<float>(viewport.Width) / static_cast<float>(viewport.Height)
                             : 1.0f;
    const float fov = getFOV(), zn = getNearPlane(), zf = getFarPlane();
    CMatrix projection;
    if (m_fovMode == 0) {
        projection = CMatrix::perspectiveFovLH(fov, aspect, zn, zf);
    } else if (m_fovMode == 1) {
        // The width of the view at the near plane, from half the horizontal angle. With 90 degrees
        // and zn = 3 it is 6, and an aspect of 2 makes the height 3.
        const float width = 2 * zn * std::tan(fov / 2);
        projection = perspectiveLH(width, width / aspect, zn, zf);
    }
    m_projection.matrix = projection;
    m_projection.setValid(true);
    return m_projection.matrix;
}

void JCamera::applyViewProjection(JCamera* camera)
{
    CViewState& view = viewState();
    // Activating the camera that is already active does nothing, so the published matrices and
    // polytopes are not refreshed this way.
    if (camera == view.activeCamera)
        return;
    const uint32_t frameNumber = renderFrameNumber();
    CMatrix m;
    if (camera) {
        camera->validateIfChanged();
        JNode* cameraFrame = camera->m_frameNode;
        // On entry to each step m maps the camera's frame to f; multiplying by f's transform takes
        // it on to the parent. After the root it maps to world space, and without a camera it
        // stays the identity.
        for (JNode* f = cameraFrame; f;) {
            f->validateIfChanged();
            f->m_toCamera = {CMatrix(), frameNumber, cameraFrame, true};
            f->m_fromCamera = {m, frameNumber, cameraFrame, true};
            f->m_toCameraDeterminant = inverseDeterminant(invertOrCollapse(m, f->m_toCamera.value));
            m = m * f->getTransform();
            f = f->m_parentFrame;
        }
    }
    view.cameraToWorld = m;
    view.viewDeterminant = inverseDeterminant(invertOrCollapse(m, view.view));
    // The camera becomes active before the velocities are read, so that the caches filled above
    // count as made for it.
    view.activeCamera = camera;

    CVector3f accumulator;
    for (JNode* n = camera; n; n = n->m_parent) {
        n->validateIfChanged();
        // Each node stores the sum gathered below it, before its own velocity is subtracted.
        n->m_cameraVelocity = {accumulator, frameNumber, camera ? camera->m_frameNode : nullptr, true};
        if (n->getVelocityValue()) {
            // A node's velocity is given in its parent's space, or world space at the root, and is
            // turned into camera space without translation. An unrotated camera moving at (1, 0,
            // 0) under a still chain gives a listener velocity of (-1, 0, 0).
            const CMatrix* toCamera = n->m_parent ? getToCameraMatrix(n->m_parent->getFrameNode()) : &view.view;
            const CVector3f velocity = n->getVelocity();
            accumulator -= toCamera ? toCamera->transformNormal(velocity) : velocity;
        }
    }
    view.listenerVelocity = accumulator;

    cameraDevice().setProjectionTransform(camera ? camera->getProjectionMatrix() : CMatrix());

    view.cameraSpacePolytope->makeFrustumPolytope(camera);
    if (camera && camera->m_frameNode) {
        *view.worldSpacePolytope = *view.cameraSpacePolytope;
        // The inverse world matrix maps world to camera space, so its transpose carries the
        // camera-space planes into world space.
        view.worldSpacePolytope->transformPlanes(camera->m_frameNode->getInverseWorldMatrix().transposed());
    }
    setWorldTransformOwner(kNoWorldTransformOwner);
}

} // namespace Tk3D
