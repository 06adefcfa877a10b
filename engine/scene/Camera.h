// JCamera: a node whose frame defines the view. Activating a camera sets the projection transform,
// fills the camera-relative caches along its frame chain, publishes the view matrices and rebuilds
// the view polytopes. The projection is a cache that follows the field of view, the near and far
// planes and the aspect ratio of the current viewport.
#pragma once

#include "engine/scene/Node.h"
// After the scene headers, which bring in the Windows base types on Windows.
#include "engine/core/D3DTypes.h"

namespace Tk3D {

// The device side of cameras: the current viewport record (cameras link their projection to it)
// and the projection transform. The Windows scene library links it to the Direct3D device; the
// portable stand-in keeps both in memory.
class ICameraDevice {
public:
    virtual ~ICameraDevice() = default;
    virtual CDependentObject& viewportRecord() = 0;
    virtual D3DVIEWPORT9 viewport() = 0;
    virtual void setProjectionTransform(const CMatrix& projection) = 0;
};

// Installs the device link (null: the portable stand-in).
void setCameraDevice(ICameraDevice* device);
ICameraDevice& cameraDevice();

// The portable stand-in: a viewport record in memory and the last projection set.
class CMemoryCameraDevice : public ICameraDevice {
public:
    CDependentObject& viewportRecord() override { return m_record; }
    D3DVIEWPORT9 viewport() override { return m_viewport; }
    void setProjectionTransform(const CMatrix& projection) override
    {
        m_projection = projection;
        ++m_projectionCalls;
    }
    // Stores the viewport and invalidates the record's dependants (as the device's setViewport).
    void setViewport(const D3DVIEWPORT9& viewport)
    {
        m_viewport = viewport;
        m_record.invalidate();
    }
    const CMatrix& projection() const { return m_projection; }
    int projectionCalls() const { return m_projectionCalls; }

private:
    CDependentObject m_record{false};
    D3DVIEWPORT9 m_viewport{0, 0, 640, 480, 0.0f, 1.0f};
    CMatrix m_projection;
    int m_projectionCalls = 0;
};

CMemoryCameraDevice& memoryCameraDevice();

class JCamera : public JNode {
public:
    static constexpr float kDefaultFOV = 0.5236f;
    static constexpr float kDefaultNearPlane = 3.0f;
    static constexpr float kDefaultFarPlane = 2000000.0f;

    explicit JCamera(float fov = kDefaultFOV, float nearPlane = kDefaultNearPlane, float farPlane = kDefaultFarPlane,
                     unsigned long fovMode = 0);
    JCamera(const JCamera& source, CloneMap* map);
    ~JCamera() override;

    void validate() override;
    void onInvalidate() override;
    TK3D_SCENE_CLONE(JCamera)

    float getFOV() const { return m_fov.get(); }
    float getNearPlane() const { return m_near.get(); }
    float getFarPlane() const { return m_far.get(); }
    unsigned long getFOVMode() const { return m_fovMode; }
    void setFOV(float fov) { m_fov.set(*this, fov); }
    void setNearPlane(float distance) { m_near.set(*this, distance); }
    void setFarPlane(float distance) { m_far.set(*this, distance); }
    void setFOVValue(JAbstractValue<float>* value) { m_fov.bind(*this, value); }
    void setNearPlaneValue(JAbstractValue<float>* value) { m_near.bind(*this, value); }
    void setFarPlaneValue(JAbstractValue<float>* value) { m_far.bind(*this, value); }
    JAbstractValue<float>* getFOVValue() const { return m_fov.object(); }
    bool isFOVShared() const { return m_fov.isShared(); }
    const CValueProperty<float>& fovProperty() const { return m_fov; }
    const CValueProperty<float>& nearPlaneProperty() const { return m_near; }
    const CValueProperty<float>& farPlaneProperty() const { return m_far; }
    // 0: the field of view is vertical, 1: horizontal; other modes give the identity projection.
    void setFOVMode(unsigned long mode);

    // The projection matrix, recomputed only after FOV, planes, mode or viewport changed.
    const CMatrix& getProjectionMatrix();
    // The dependency part of the projection: its dependants are invalidated with it.
    CDependentObject& projectionDependency() { return m_projection; }

    // Makes the camera (or none) the active camera.
    static void applyViewProjection(JCamera* camera);
    void activate() { applyViewProjection(this); }
    bool isActiveCamera() const;

private:
    void linkProjection();
    void unlinkProjection();

    struct alignas(16) CProjection : CDependentObject {
        CMatrix matrix;
    };

    CProjection m_projection;
    unsigned long m_fovMode = 0;
    CValueProperty<float> m_fov;
    CValueProperty<float> m_near;
    CValueProperty<float> m_far;
    // The sources the projection is linked to (made in validate, removed in onInvalidate).
    CDependentObject* m_linked[4] = {};
};

} // namespace Tk3D
