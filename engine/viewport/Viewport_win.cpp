/*
 * Renders a subtree into a rectangle of the current target and, when requested and usable, passes
 * the image through the bloom chain. A device reset loads the effect and makes the bloom state, a
 * loss drops both, and validation registers the viewport for these notifications. In a frame,
 * render() sets the pixel viewport, beginPostProcess() may redirect drawing, the subtree renders,
 * endPostProcess() combines the image back, and the flares follow. The shared viewport record,
 * camera and flare collector change on the way and are put back, so viewports can nest.
 */
#include "engine/viewport/Viewport_win.h"

#include <exception>

#include "engine/core/ColourBytes.h"
#include "engine/device/Device_win.h"
#include "engine/light/LensFlare_win.h"
#include "engine/scene/ViewState.h"
#include "engine/viewport/Bloom_win.h"
#include "engine/viewport/ViewportRect.h"

namespace Tk3D {

namespace {

// The size of render target 0, or of the back buffer when it cannot be read.
void renderTargetSize(IDirect3DDevice9* d3d, UINT* width, UINT* height)
{
    D3DSURFACE_DESC desc = getBackBufferDesc();
    ComPtr<IDirect3DSurface9> target;
    if (SUCCEEDED(d3d->GetRenderTarget(0, target.put())) && target)
        target->GetDesc(&desc);
    *width = desc.Width;
    *height = desc.Height;
}

bool isMultisampled()
{
    return getBackBufferDesc().MultiSampleType != D3DMULTISAMPLE_NONE;
}

} // namespace

JViewport::JViewport() : m_position(D3DXVECTOR2(-1.0f, -1.0f)), m_size(D3DXVECTOR2(2.0f, 2.0f)) {}

// The clone shares the camera and takes over the bloom request, but not the bloom state or the
// registration; its own validation and device reset make those.
JViewport::JViewport(const JViewport& source, CloneMap* map)
    : JGroup(source, map), m_flareMode(source.m_flareMode), m_camera(source.m_camera),
      m_bloomRequested(source.m_bloomRequested)
{
    m_clearColour.cloneFrom(source.m_clearColour, map);
    m_clearDepth.cloneFrom(source.m_clearDepth, map);
    m_position.cloneFrom(source.m_position, map);
    m_size.cloneFrom(source.m_size, map);
}

JViewport::~JViewport()
{
    if (m_registered && !isExiting())
        unregisterDeviceNotify(this, DeviceGroupResources);
    m_bloom.reset();
}

void JViewport::validate()
{
    JGroup::validate();
    if (!m_registered) {
        m_registered = true;
        registerDeviceNotify(this, DeviceGroupResources);
    }
}

void JViewport::onInvalidate()
{
    if (m_registered) {
        m_registered = false;
        unregisterDeviceNotify(this, DeviceGroupResources);
    }
    JGroup::onInvalidate();
}

bool JViewport::isPostProcessEnabled()
{
    if (!isDeviceRestored())
        return false;
    // Validation may register the viewport and so run onResetDevice(), which settles the flag
    // returned below.
    validateIfChanged();
    return m_bloomAvailable;
}

IDirect3DTexture9* JViewport::bloomSceneTexture() const
{
    return m_bloom ? m_bloom->textures[0].get() : nullptr;
}

void JViewport::onResetDevice()
{
    validateIfChanged();
    m_bloomAvailable = false;
    JPtr<JMappedShader> effect;
    try {
        effect = loadEffectValue("ppf_Bloom.fx", "shaders");
        effect->validateIfChanged();
        m_bloomAvailable = effect->getInterface() && effect->effectDesc().Techniques >= 2;
    } catch (const std::exception&) {
        // Without a usable bloom effect the viewport renders straight into the target.
        m_bloomAvailable = false;
    }
    if (m_bloomAvailable)
        m_bloomEffect = effect;
    if (m_bloomRequested && m_bloomAvailable)
        m_bloom = std::make_unique<CBloom>(effect.get());
}

void JViewport::onLostDevice()
{
    // Direct3D 9 refuses to reset a device while render targets in the default pool are alive, so
    // the bloom state has to go here.
    m_bloom.reset();
    m_bloomEffect.reset();
}

void JViewport::setBloomRequested(bool requested)
{
    // The request is stored even when no state can be made now; onResetDevice() reads it later.
    m_bloomRequested = requested;
    if (!requested)
        m_bloom.reset();
    else if (!m_bloom && m_bloomEffect && isDeviceRestored())
        m_bloom = std::make_unique<CBloom>(m_bloomEffect.get());
}

void JViewport::beginPostProcess()
{
    if (!m_bloom)
        return;
    CBloom& bloom = *m_bloom;
    // Cleared first, so that each early return below leaves a frame that endPostProcess() ignores.
    bloom.active = false;
    if (!bloom.bindParameters())
        return;
    validateIfChanged();
    IDirect3DDevice9* d3d = getDevice();
    CD3DViewport& record = viewportRecord();
    if (!bloom.ensureTargets(record.viewport.Width, record.viewport.Height))
        return;
    d3d->GetRenderTarget(0, bloom.savedTarget.put());
    bloom.savedViewport = record.viewport;
    if (!bloom.savedTarget)
        return;
    bloom.active = true;
    // The scene target holds just this viewport, so drawing moves to its origin: a viewport at
    // (64, 0) is drawn at (0, 0). SetRenderTarget resets the device viewport to the whole target,
    // hence setViewport() comes after it. A multisampled frame stays in its own target and is
    // copied in endPostProcess().
    if (!isMultisampled()) {
        d3d->SetRenderTarget(0, bloom.surfaces[0].get());
        record.viewport.X = 0;
        record.viewport.Y = 0;
        setViewport();
    }
}

void JViewport::endPostProcess()
{
    if (!m_bloom || !m_bloom->active)
        return;
    CBloom& bloom = *m_bloom;
    bloom.active = false;
    IDirect3DDevice9* d3d = getDevice();
    const D3DVIEWPORT9 saved = bloom.savedViewport;
    // A texture cannot be multisampled, so StretchRect resolves the viewport's part into the
    // origin of the scene target. The depth surface is detached because its sample type would not
    // match the chain's targets.
    if (isMultisampled()) {
        const RECT source = {LONG(saved.X), LONG(saved.Y), LONG(saved.X + saved.Width), LONG(saved.Y + saved.Height)};
        const RECT dest = {0, 0, LONG(saved.Width), LONG(saved.Height)};
        d3d->StretchRect(bloom.savedTarget.get(), &source, bloom.surfaces[0].get(), &dest, D3DTEXF_LINEAR);
        d3d->GetDepthStencilSurface(bloom.detachedDepth.put());
        d3d->SetDepthStencilSurface(nullptr);
    }
    bloom.runChain(viewportRecord().viewport);
    // The target goes back before the viewport, since setting a target resets the device viewport.
    d3d->SetRenderTarget(0, bloom.savedTarget.get());
    if (bloom.detachedDepth) {
        d3d->SetDepthStencilSurface(bloom.detachedDepth.get());
        bloom.detachedDepth.reset();
    }
    bloom.savedTarget.reset();
    viewportRecord().viewport = saved;
    setViewport();
}

void JViewport::render(bool soundFlag, IRenderContext* context)
{
    IDirect3DDevice9* d3d = getDevice();
    const D3DXVECTOR2 corner = getPosition();
    const D3DXVECTOR2 extent = getSize();
    validateIfChanged();

    // 1-2. The rectangle in normalised device coordinates, corner at the top left.
    CVector3f p(corner.x, corner.y, 1.0f), s(extent.x, extent.y, 1.0f);
    // The corner transforms as a point and the extent as a direction, so a translation moves the
    // rectangle without changing its size.
    if (const CMatrix* toCamera = JNode::getToCameraMatrix(getFrameNode())) {
        p = toCamera->transformCoord(p);
        s = toCamera->transformNormal(s);
    }
    // This is still the enclosing camera; the viewport's own one is applied after the clear.
    if (JCamera* active = activeCamera()) {
        const CMatrix& projection = active->getProjectionMatrix();
        p = projection.transformCoord(p);
        s = projection.transformNormal(s);
    }
    const CViewportRect rect = normalizeViewportRect({p.x, p.y, s.x, s.y});

    // 3. The pixel viewport inside the current one, kept on the render target.
    CD3DViewport& record = viewportRecord();
    const bool changesViewport = !coversWholeViewport(rect);
    const D3DVIEWPORT9 savedRecord = record.viewport;
    if (changesViewport) {
        UINT targetWidth = 0, targetHeight = 0;
        renderTargetSize(d3d, &targetWidth, &targetHeight);
        // Corner (0, -1) with extent (1, 2) normalises to (0, 1, 1, -2), which in a 128 by 128
        // viewport gives x 64, y 0, width 64 and height 128.
        record.viewport = clampToTarget(pixelRectInside(rect, savedRecord), savedRecord, targetWidth, targetHeight);
        setViewport();
    }

    // 4-5. Post-process target and clear.
    beginPostProcess();
    DWORD flags = 0;
    D3DCOLOR colour = 0;
    if (hasClearColour()) {
        const D3DCOLORVALUE& c = getClearColour();
        flags |= D3DCLEAR_TARGET;
        colour = colourBytes(c.r, c.g, c.b, c.a);
    }
    const float depth = hasClearDepth() ? getClearDepth() : 1.0f;
    if (hasClearDepth())
        flags |= D3DCLEAR_ZBUFFER;
    // Clear is limited to the current viewport and acts on the current target, so it has to follow
    // beginPostProcess() to reach the scene target when drawing was redirected.
    if (flags)
        d3d->Clear(0, nullptr, flags, colour, depth, 0);

    // 6-8. The subtree with this viewport's camera and flare collection.
    JCamera* previousCamera = activeCamera();
    JCamera::applyViewProjection(m_camera.get());
    CLensFlareCollector* previousCollector = currentFlareCollector();
    JGroup* previousFlareViewport = currentFlareViewport();
    // Declared before the restore object below, which is therefore destroyed first and replaces
    // the global pointer while the collector still exists.
    CLensFlareCollector collector;
    if (m_flareMode == kFlaresOff)
        setCurrentFlareCollector(nullptr, nullptr);
    else if (m_flareMode == kFlaresCollect)
        setCurrentFlareCollector(&collector, this);

    // The previous state comes back however the subtree's render ends.
    struct CRestore {
        JViewport* self;
        CLensFlareCollector* collector;
        JGroup* flareViewport;
        JCamera* camera;
        bool viewport;
        D3DVIEWPORT9 record;
        ~CRestore()
        {
            setCurrentFlareCollector(collector, flareViewport);
            JCamera::applyViewProjection(camera);
            if (viewport) {
                viewportRecord().viewport = record;
                setViewport();
            }
        }
    } restore{this, previousCollector, previousFlareViewport, previousCamera, changesViewport, savedRecord};

    // The flares are drawn before this scope ends, while this viewport's collector, camera and
    // pixel rectangle are still current.
    JGroup::render(soundFlag, context);
    endPostProcess();

    // 10. The flares go on top of the (post-processed) image.
    if (m_flareMode == kFlaresCollect)
        JLight::renderLensFlares();
}

} // namespace Tk3D
