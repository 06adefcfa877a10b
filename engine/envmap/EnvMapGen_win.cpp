/*
 * Renders the children of a generator node into an environment map, seen by six face cameras. An
 * update puts the generator in a shared queue; renderQueued later draws each queued one and
 * empties the queue, also after an exception. Drawing borrows the global camera, viewport record
 * and scene flag, and puts them back. Device events create, release and replace the textures and
 * the D3DX renderer, and the JEnvMap that users hold is told of each new texture. The render mode
 * decides whether an update queues the generator and whether the renderer is kept between renders.
 */
#include "engine/envmap/EnvMapGen_win.h"

#include <algorithm>
#include <vector>

#include "engine/device/Device_win.h"
#include "engine/envmap/EnvMapPass.h"
#include "engine/envmap/FaceCameras.h"
#include "engine/scene/ViewState.h"
#include "platform/d3dx_envmap/RenderToEnvMap_win.h"

namespace Tk3D {

namespace {

// Generators queued by their update, rendered and emptied by renderQueued. Uncounted: a generator
// that goes leaves the queue.
std::vector<JEnvMapGen*>& queue()
{
    // A local static is built on first use, so the queue exists no matter which static object asks
    // for it first.
    static std::vector<JEnvMapGen*> generators;
    return generators;
}

} // namespace

// ---- generator ----------------------------------------------------------------------------------

JEnvMapGen::JEnvMapGen(int32_t size, int32_t kind) : m_size(size), m_kind(kind) {}

// Takes the generator out of everything that points to it without a reference: the device
// notifications, the queue and the parent links of the cameras. A camera held elsewhere may
// outlive the generator, so its parent must not be left dangling.
JEnvMapGen::~JEnvMapGen()
{
    if (m_registered && !isExiting())
        unregisterDeviceNotify(this, DeviceGroupResources);
    m_registered = false;
    // Removes every entry, since a generator updated twice before a render is in the queue twice.
    std::erase(queue(), this);
    for (JPtr<JCamera>& camera : m_faceCameras)
        if (camera && camera->getParent() == this)
            camera->setParent(nullptr);
}

// Builds six new cameras from the present near and far planes and swaps them for the old ones. It
// may run again while valid, so old cameras are detached and the registration is guarded by its
// flag.
void JEnvMapGen::validate()
{
    JGroup::validate();
    for (uint32_t face = 0; face < 6; ++face) {
        JPtr<JCamera> camera = makeJ<JCamera>(kFaceFieldOfView, m_nearPlane, m_farPlane, 0);
        camera->setTransform(faceCameraTransform(face));
        attachChild(camera.get());
        // A camera that has since been given another parent is left where it is.
        if (m_faceCameras[face] && m_faceCameras[face]->getParent() == this)
            detachChild(m_faceCameras[face].get());
        m_faceCameras[face] = camera;
    }
    if (!m_registered) {
        m_registered = true;
        registerDeviceNotify(this, DeviceGroupResources);
    }
}

void JEnvMapGen::onInvalidate()
{
    if (m_registered) {
        m_registered = false;
        unregisterDeviceNotify(this, DeviceGroupResources);
    }
    removeFaceCameras();
    JGroup::onInvalidate();
}

// The references are dropped as well as the links, so the next validate starts with empty slots.
void JEnvMapGen::removeFaceCameras()
{
    for (JPtr<JCamera>& camera : m_faceCameras) {
        if (camera && camera->getParent() == this)
            detachChild(camera.get());
        camera = nullptr;
    }
}

// An idle generator returns before its children are updated. A Once request falls back to Idle as
// soon as it is queued, so a later update does not queue it again, and by the time renderEnvMap
// runs the mode already reads Idle.
void JEnvMapGen::update()
{
    if (m_renderMode == Idle)
        return;
    queue().push_back(this);
    JGroup::update();
    if (m_renderMode == Once)
        m_renderMode = Idle;
}

// The generator keeps a plain pointer that the map's destructor clears; the returned reference is
// what keeps the map alive. Callers share one map while any of them holds it, and a later call
// makes a new one.
JPtr<JEnvMap> JEnvMapGen::getEnvMap()
{
    if (!m_envMap) {
        m_envMap = new JEnvMap(this);
        m_envMap->setTexture(currentTexture());
    }
    return JPtr<JEnvMap>(m_envMap);
}

// Null when neither texture exists, as between a lost and a reset device.
IDirect3DBaseTexture9* JEnvMapGen::currentTexture() const
{
    if (m_cubeTexture)
        return m_cubeTexture.get();
    return m_planeTexture.get();
}

void JEnvMapGen::renderQueued()
{
    // Emptied also when a render fails.
    struct Emptying {
        ~Emptying() { queue().clear(); }
    } emptying;
    std::vector<JEnvMapGen*>& pending = queue();
    // Goes by index and reads the size on each turn, so a generator queued during a render is
    // still reached and growth of the vector does no harm.
    for (std::size_t i = 0; i < pending.size(); ++i)
        pending[i]->renderEnvMap();
}

std::size_t JEnvMapGen::queuedCount()
{
    return queue().size();
}

void JEnvMapGen::createRenderer()
{
    m_renderer.reset();
    Em::createRenderToEnvMap(device().get(), UINT(m_size), 1, getBackBufferDesc().Format, TRUE, D3DFMT_D16,
                             m_renderer.put());
}

void JEnvMapGen::renderEnvMap()
{
    validateIfChanged();
    // The D3DX renderer opens a scene for each face, and Direct3D scenes cannot be nested, so the
    // current one must end first.
    endScene();
    if (!m_renderer)
        createRenderer();
    ID3DXRenderToEnvMap* renderer = m_renderer.operator->(); // E_POINTER without a renderer
    // Starts as a failure, so a kind without a case below leaves through the error path.
    HRESULT begun = E_NOTIMPL;
    switch (m_kind) {
    case Cube:
        begun = renderer->BeginCube(m_cubeTexture.get());
        break;
    case Hemisphere:
        begun = renderer->BeginHemisphere(m_planeTexture.get(), nullptr);
        break;
    case Paraboloid:
        begun = renderer->BeginParabolic(m_planeTexture.get(), nullptr);
        break;
    default:
        break; // kind 1 makes a plane texture but renders nothing into it
    }
    // Leaves before any global state has been changed, so there is nothing to put back.
    if (FAILED(begun)) {
        if (m_renderMode != EveryFrame)
            m_renderer.reset();
        return;
    }

    setInScene(true); // the renderer opens and closes the scenes of its faces
    JCamera* savedCamera = activeCamera();
    // Copies, not references: the records are overwritten just below and must come back unchanged.
    const D3DVIEWPORT9 savedViewport = viewportRecord().viewport;
    const bool savedPass = environmentMapPass();
    viewportRecord().viewport.Width = UINT(m_size);
    viewportRecord().viewport.Height = UINT(m_size);
    viewportRecord().invalidate();
    environmentMapPass() = true;

    // Puts everything back, also when drawing a face throws.
    auto finish = [&] {
        // The viewport record is restored before the saved camera is applied, so the camera meets
        // its own viewport again. End goes through the plain pointer, so the renderer may be
        // released only after it.
        environmentMapPass() = savedPass;
        viewportRecord().viewport = savedViewport;
        viewportRecord().invalidate();
        JCamera::applyViewProjection(savedCamera);
        renderer->End(0);
        setViewport(); // the renderer gave the device back its own target and viewport
        // Once and Idle generators give up the renderer after each render; an EveryFrame one keeps
        // it to avoid building it anew every frame.
        if (m_renderMode != EveryFrame)
            m_renderer.reset();
        setInScene(false);
    };
    try {
        // All kinds draw six faces, the hemisphere and paraboloid too, since D3DX builds those
        // maps from the faces. The loop index serves both as camera slot and as D3DCUBEMAP_FACES
        // value, which runs from 0 to 5.
        for (uint32_t face = 0; face < 6; ++face) {
            JCamera::applyViewProjection(m_faceCameras[face].get());
            renderer->Face(D3DCUBEMAP_FACES(face), 0);
            device()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            JGroup::render(false, nullptr);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    // The texture object is the same but its content is new, so a valid map is told that its value
    // is out of date.
    if (m_envMap && m_envMap->isValid())
        m_envMap->invalidateValue();
}

// ---- device events --------------------------------------------------------------------------------

void JEnvMapGen::onCreateDevice()
{
    // Other modes wait for renderEnvMap, which makes the renderer when it finds none.
    if (m_renderMode == EveryFrame)
        createRenderer();
}

// The renderer holds the device that goes; the next render or device makes a new one.
void JEnvMapGen::onDestroyDevice()
{
    m_renderer.reset();
}

// Default pool textures do not survive a device reset, so the one for this kind is made again in
// the present back buffer format. If a render target cannot be created, a plain texture of the
// same size is tried. The map is given the result last.
void JEnvMapGen::onResetDevice()
{
    if (m_renderer)
        m_renderer->OnResetDevice();
    IDirect3DDevice9* d3d = device().get();
    const D3DFORMAT format = getBackBufferDesc().Format;
    const UINT size = UINT(m_size);
    if (m_kind == Cube) {
        m_cubeTexture.reset();
        if (FAILED(D3DXCreateCubeTexture(d3d, size, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                         m_cubeTexture.put())))
            D3DXCreateCubeTexture(d3d, size, 1, 0, format, D3DPOOL_DEFAULT, m_cubeTexture.put());
    } else {
        m_planeTexture.reset();
        if (FAILED(D3DXCreateTexture(d3d, size, size, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT,
                                     m_planeTexture.put())))
            D3DXCreateTexture(d3d, size, size, 1, 0, format, D3DPOOL_DEFAULT, m_planeTexture.put());
    }
    if (m_envMap)
        m_envMap->setTexture(currentTexture());
}

void JEnvMapGen::onLostDevice()
{
    // The rendered content is lost with the texture, so an idle generator asks for one more render
    // at its next update.
    if (m_renderMode == Idle)
        m_renderMode = Once;
    // A device cannot be reset while default pool resources are held, so the generator's
    // references and the one given to the map must all go.
    m_planeTexture.reset();
    m_cubeTexture.reset();
    if (m_envMap)
        m_envMap->setTexture(nullptr);
    if (m_renderer)
        m_renderer->OnLostDevice();
}

// ---- map --------------------------------------------------------------------------------------------

JEnvMap::JEnvMap(JEnvMapGen* generator) : m_generator(generator) {}

JEnvMap::~JEnvMap()
{
    // Clears the link if it still points to this map, so that getEnvMap does not hand out a
    // destroyed object.
    if (m_generator && m_generator->m_envMap == this)
        m_generator->m_envMap = nullptr;
}

void JEnvMap::onCreateDevice()
{
    if (m_generator)
        setValue(m_generator->currentTexture());
}

} // namespace Tk3D
