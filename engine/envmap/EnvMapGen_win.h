// Environment maps rendered from the scene itself. A JEnvMapGen is a group whose children are the
// scene to be reflected: it owns six face cameras and renders its children into a cube map, a
// hemisphere map or a paraboloid map, once after creation and after every device reset (render
// mode 1) or every frame (mode 2). Its JEnvMap is the texture value that materials read.
//
//   JPtr<JEnvMapGen> generator = makeJ<JEnvMapGen>(512, JEnvMapGen::Paraboloid);
//   generator->addChild(room);              // what the map shows
//   world->addChild(generator.get());       // updated with the world, which queues it
//   JPtr<JEnvMap> map = generator->getEnvMap();
//   ...                                     // engineRender renders the queued generators first
//
// Paraboloid and hemisphere maps show the hemisphere around +y of the generator's space, texel
// (c, r) the direction of platform/d3dx_envmap/ParaboloidMap.h for the kind. Kind 1 (sphere) makes
// a plane texture but renders nothing into it. Map textures are render targets in the
// default pool: they are made when the device is restored and released when it is lost, and the
// map is rendered again after every reset.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <array>
#include <cstdint>

#include "engine/core/ComPtr.h"
#include "engine/device/DeviceNotify.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Group.h"
#include "engine/texture/TextureValue_win.h"

namespace Tk3D {

class JEnvMap;

class JEnvMapGen : public JGroup, private ID3DDeviceNotify {
public:
    enum Kind : int32_t { Cube = 0, Sphere = 1, Hemisphere = 2, Paraboloid = 3 };
    enum RenderMode : int32_t { Idle = 0, Once = 1, EveryFrame = 2 };

    // A generator without transform value, near plane 10, far plane 90000, render mode 1.
    JEnvMapGen(int32_t size, int32_t kind);
    ~JEnvMapGen() override;
    // A clone of a generator is a plain group (the JGroup clone).

    // Validation makes the six face cameras (children of the generator that are not in its child
    // list) and registers for device events, which makes the map textures; a change removes both.
    void validate() override;
    void onInvalidate() override;
    // Render mode 0: nothing, not even the children's update. Otherwise the generator queues
    // itself for this frame's render, updates its children, and mode 1 becomes 0.
    void update() override;
    // The children are drawn only into the map.
    void render(bool soundFlag, IRenderContext* context) override {}

    // The generator's texture value, made on the first call (with the current cube or plane
    // texture, or none) and kept until nothing holds it.
    JPtr<JEnvMap> getEnvMap();

    // Renders every generator queued during the frame's update, in queue order, and empties the
    // queue. The engine's render step calls it before the scene root is drawn.
    static void renderQueued();
    static std::size_t queuedCount();

    // Renders the map now: closes the open scene, begins the renderer by kind, draws the children
    // once per face with only the depth buffer cleared, restores the camera, the viewport record
    // and the environment-map pass flag, and invalidates the JEnvMap so that textures computed
    // from it are computed again. A renderer that cannot begin (a kind without renderer, a missing
    // texture) draws nothing. Without render mode 2 the renderer is released afterwards.
    void renderEnvMap();
    // A renderer of the generator's size for the back buffer's format, with a 16-bit depth buffer.
    void createRenderer();

    // Properties: a setter marks the generator changed, then stores (new cameras and textures at
    // the next validation).
    int32_t size() const { return m_size; }
    int32_t kind() const { return m_kind; }
    float nearPlane() const { return m_nearPlane; }
    float farPlane() const { return m_farPlane; }
    int32_t renderMode() const { return m_renderMode; }
    void setSize(int32_t size) { change(m_size, size); }
    void setKind(int32_t kind) { change(m_kind, kind); }
    void setNearPlane(float distance) { change(m_nearPlane, distance); }
    void setFarPlane(float distance) { change(m_farPlane, distance); }
    void setRenderMode(int32_t mode) { m_renderMode = mode; }

    // Inspection.
    JCamera* faceCamera(uint32_t face) const { return m_faceCameras.at(face).get(); }
    ID3DXRenderToEnvMap* renderer() const { return m_renderer.get(); }
    IDirect3DTexture9* planeTexture() const { return m_planeTexture.get(); }
    IDirect3DCubeTexture9* cubeTexture() const { return m_cubeTexture.get(); }
    bool isRegistered() const { return m_registered; }

private:
    friend class JEnvMap;

    void onCreateDevice() override;
    void onDestroyDevice() override;
    void onResetDevice() override;
    void onLostDevice() override;
    IDirect3DBaseTexture9* currentTexture() const;
    void removeFaceCameras();
    template <class T>
    void change(T& property, T value)
    {
        invalidate();
        property = value;
    }

    ComPtr<ID3DXRenderToEnvMap> m_renderer;
    std::array<JPtr<JCamera>, 6> m_faceCameras;
    ComPtr<IDirect3DTexture9> m_planeTexture;
    ComPtr<IDirect3DCubeTexture9> m_cubeTexture;
    JEnvMap* m_envMap = nullptr; // not counted: the map clears it when it goes
    int32_t m_size;
    int32_t m_kind;
    float m_nearPlane = 10.0f;
    float m_farPlane = 90000.0f;
    int32_t m_renderMode = Once;
    bool m_registered = false;
};

// The texture value of a generator: its texture is the generator's map texture, handed over by
// the generator. It keeps the generator alive.
class JEnvMap : public JAbstractValue<IDirect3DBaseTexture9> {
public:
    explicit JEnvMap(JEnvMapGen* generator);
    ~JEnvMap() override;

    JEnvMapGen* generator() const { return m_generator.get(); }
    // Sets the texture (the value setter: a valid map and its dependants become invalid).
    void setTexture(IDirect3DBaseTexture9* texture) { setValue(texture); }
    // Registering again (after a change) takes the generator's current texture.
    void onCreateDevice() override;

private:
    JPtr<JEnvMapGen> m_generator;
};

} // namespace Tk3D
