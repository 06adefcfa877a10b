/*
 * Puts a texture and its sampler and stage states on a device texture stage, and sets the states
 * back afterwards. apply() binds the texture and replays a state block, which recordBlocks()
 * records on the first use of a stage; restore() replays the counterpart recorded at the same
 * time, so it has an effect only after an apply() on that stage. Texture matrices stay outside the
 * blocks: apply() or applyCoordTransform() sets them, depending on the coordinate source. Blocks
 * depend on both the device and m_settings, so losing the device or invalidating the map drops
 * them.
 */
#include "engine/texture/ModelTextureMap_win.h"

#include "engine/core/RenderStats.h"
#include "engine/device/Device_win.h"
#include "engine/scene/Node.h"

namespace Tk3D {

static_assert(SamplerStateType::AddressU == D3DSAMP_ADDRESSU && SamplerStateType::AddressV == D3DSAMP_ADDRESSV &&
              SamplerStateType::BorderColour == D3DSAMP_BORDERCOLOR &&
              SamplerStateType::MagFilter == D3DSAMP_MAGFILTER && SamplerStateType::MinFilter == D3DSAMP_MINFILTER &&
              SamplerStateType::MipFilter == D3DSAMP_MIPFILTER);
static_assert(StageStateType::TexCoordIndex == D3DTSS_TEXCOORDINDEX &&
              StageStateType::TextureTransformFlags == D3DTSS_TEXTURETRANSFORMFLAGS);
static_assert(kAddressWrap == D3DTADDRESS_WRAP && kAddressBorder == D3DTADDRESS_BORDER &&
              kTransformCount3 == D3DTTFF_COUNT3);

namespace {

void setStates(IDirect3DDevice9* device, uint32_t stage, const std::vector<StageState>& states)
{
    for (const StageState& s : states) {
        if (s.kind == StageState::Sampler)
            device->SetSamplerState(stage, D3DSAMPLERSTATETYPE(s.state), s.value);
        else
            device->SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(s.state), s.value);
    }
}

void setTextureTransform(uint32_t stage, const CMatrix& m)
{
    device()->SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage), reinterpret_cast<const D3DMATRIX*>(&m));
}

} // namespace

JModelTextureMap::JModelTextureMap(JTextureValue* texture) : m_texture(texture) {}

JModelTextureMap::JModelTextureMap(const JModelTextureMap& source, CloneMap* map)
    : JTextureMapInput(source, map), m_textureShared(source.m_textureShared), m_settings(source.m_settings)
{
    // A shared texture value goes through the clone map like other components. An unshared one
    // gets a new holder around the same Direct3D texture, so setTexture() on the clone leaves the
    // source alone.
    if (source.m_textureShared)
        m_texture = cloneComponent<JTextureValue>(source.m_texture.get(), map);
    else
        m_texture = makeJ<JValue<IDirect3DBaseTexture9>>(source.getTexture());
    m_transform.cloneFrom(source.m_transform, map);
}

JModelTextureMap::~JModelTextureMap()
{
    if (m_registered && !isExiting())
        unregisterDeviceNotify(this, DeviceGroupResources);
    m_registered = false;
}

void JModelTextureMap::validate()
{
    // The flag keeps repeated validation from registering twice and tells the destructor and
    // onInvalidate() whether there is a registration to remove.
    if (!m_registered) {
        m_registered = true;
        registerDeviceNotify(this, DeviceGroupResources);
    }
}

void JModelTextureMap::onInvalidate()
{
    if (m_registered) {
        m_registered = false;
        unregisterDeviceNotify(this, DeviceGroupResources);
    }
    releaseBlocks(); // also when no device was restored to tell us
    JNodeComponent::onInvalidate();
}

void JModelTextureMap::setChanged(bool changed)
{
    JSceneGraphObject::setChanged(changed);
    if (JAbstractValue<CMatrix>* transform = m_transform.object())
        transform->setChanged(changed);
    if (m_texture)
        m_texture->setChanged(changed);
}

void JModelTextureMap::onLostDevice()
{
    // Direct3D 9 refuses to reset a device while state blocks still exist, so they are released
    // here and recorded again on demand.
    releaseBlocks();
}

void JModelTextureMap::releaseBlocks()
{
    for (auto& block : m_applyBlocks)
        block.reset();
    for (auto& block : m_restoreBlocks)
        block.reset();
}

void JModelTextureMap::recordBlocks(uint32_t stage)
{
    const DefaultFilters& best = getDefaultFilters();
    const StageBlockPlan plan =
        planStageBlocks(m_settings, BestFilters{uint32_t(best.mag), uint32_t(best.min), uint32_t(best.mip)}, stage);
    const ComPtr<IDirect3DDevice9>& d = device();
    // Cleared first, so that a plan with nothing to restore leaves no block and restore() does
    // nothing.
    m_restoreBlocks[stage].reset();
    if (!plan.restore.empty()) {
        // Between BeginStateBlock and EndStateBlock the device records state calls instead of
        // carrying them out, so recording does not alter the current states.
        d->BeginStateBlock();
        setStates(d.get(), stage, plan.restore);
        IDirect3DStateBlock9* block = nullptr;
        d->EndStateBlock(&block);
        m_restoreBlocks[stage] = ComPtr<IDirect3DStateBlock9>::attach(block);
    }
    d->BeginStateBlock();
    setStates(d.get(), stage, plan.apply);
    IDirect3DStateBlock9* block = nullptr;
    d->EndStateBlock(&block);
    // apply() uses this block without testing it, so its absence is an error; a missing restore
    // block is tolerated because restore() tests for it.
    if (!block)
        throwComError(E_POINTER);
    m_applyBlocks[stage] = ComPtr<IDirect3DStateBlock9>::attach(block);
}

void JModelTextureMap::apply(JModelTextureMap* map, uint32_t stage, bool bindTexture)
{
    if (!map) {
        device()->SetTexture(stage, nullptr);
        return;
    }
    // Refers to the slot and not to a block, so the block that recordBlocks() stores there is the
    // one applied below.
    ComPtr<IDirect3DStateBlock9>& applyBlock = map->m_applyBlocks.at(stage);
    map->validateIfChanged();
    if (bindTexture && map->m_texture) {
        device()->SetTexture(stage, map->m_texture->getInterface());
        renderStats().textureChanges += 1;
    }
    if (!applyBlock)
        map->recordBlocks(stage);
    applyBlock->Apply();
    const TextureMapSettings& s = map->m_settings;
    // Set on each call rather than recorded, so a changing matrix needs no new block. Generated
    // coordinates are left to applyCoordTransform(), which is given the node they depend on.
    if (!hasGeneratedCoords(s.coordSource) && s.coordTransformFlags != 0 && map->m_transform.hasObject())
        setTextureTransform(stage, map->m_transform.get());
}

void JModelTextureMap::restore(JModelTextureMap* map, uint32_t stage)
{
    if (!map)
        return;
    if (const ComPtr<IDirect3DStateBlock9>& block = map->m_restoreBlocks.at(stage))
        block->Apply();
}

void JModelTextureMap::applyCoordTransform(JModelTextureMap* map, uint32_t stage, JNode* frame)
{
    if (!map)
        return;
    const TextureMapSettings& s = map->m_settings;
    // The opposite test on the coordinate source from the one in apply(), so for a given source at
    // most one of the two functions sets the stage's matrix.
    if (!hasGeneratedCoords(s.coordSource) || !map->m_transform.hasObject())
        return;
    const CMatrix* cameraToNode = JNode::getFromCameraMatrix(generatesInWorldSpace(s.coordSource) ? nullptr : frame);
    setTextureTransform(stage, generatedCoordTransform(cameraToNode, s.coordSource, s.coordTransformFlags,
                                                       map->m_transform.get()));
}

CStateSorter::CState* JModelTextureMap::stageState(uint32_t stage)
{
    if (!m_texture || stage >= kStages)
        return nullptr;
    // The state belongs to the texture value, so maps that share one texture also share its
    // sorting state.
    return &m_texture->stageState(stage);
}

void JModelTextureMap::updateTransform()
{
    // The result is dropped; the call is made so that the transform brings its value up to date.
    if (JAbstractValue<CMatrix>* transform = m_transform.object())
        transform->getValue();
}

IDirect3DBaseTexture9* JModelTextureMap::getTexture() const
{
    return m_texture ? m_texture->getInterface() : nullptr;
}

void JModelTextureMap::setTexture(IDirect3DBaseTexture9* texture)
{
    invalidate();
    // The downcast relies on an unshared texture being a JValue, as created below and in the copy
    // constructor. A shared one is replaced instead of written to, so its other holders keep their
    // texture.
    if (!m_textureShared && m_texture) {
        static_cast<JValue<IDirect3DBaseTexture9>*>(m_texture.get())->setValue(texture);
        return;
    }
    m_texture = makeJ<JValue<IDirect3DBaseTexture9>>(texture);
    m_textureShared = false;
}

void JModelTextureMap::setTextureValue(JTextureValue* texture)
{
    invalidate();
    m_texture = texture;
    // Marks the value as foreign, which stops setTexture() from casting it to a JValue and
    // overwriting it.
    m_textureShared = true;
}

void JModelTextureMap::setFilters(uint32_t mag, uint32_t min, uint32_t mip)
{
    // Recorded blocks contain the old filters, so the map is invalidated along with the change.
    invalidate();
    m_settings.magFilter = mag;
    m_settings.minFilter = min;
    m_settings.mipFilter = mip;
}

void JModelTextureMap::change(uint32_t TextureMapSettings::*field, uint32_t value)
{
    invalidate();
    m_settings.*field = value;
}

} // namespace Tk3D
