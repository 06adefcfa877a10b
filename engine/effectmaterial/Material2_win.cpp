/*
 * Holds an effect with its named inputs and draws geometry through the effect's passes. A setter
 * either invalidates the material, which drops its binding and state blocks, or writes a private
 * constant in place and leaves both alone. Drawing runs begin, nextPass until it returns false,
 * then end, which takes back what begin put on the device; the shared render phase counter tracks
 * how far this has got. Batches filed during a frame wait in lists until the state sorter calls
 * draw, and they count as current while the sorter's flush count stays the same.
 */
#include "engine/effectmaterial/Material2_win.h"

#include <algorithm>
#include <type_traits>

#include "engine/core/RenderStats.h"
#include "engine/device/Device_win.h"
#include "engine/device/DirectXException_win.h"
#include "engine/effect/ShaderException.h"
#include "engine/effectmaterial/FrameStateSorter.h"
#include "engine/effectmaterial/MaterialColours.h"
#include "engine/effectmaterial/RenderPhase.h"
#include "engine/scene/Node.h"

namespace Tk3D {

// ---- construction ------------------------------------------------------------------------------

JMaterial2::JMaterial2() : JMaterial2(loadEffectValue("default.fx", "Shaders").get()) {}

JMaterial2::JMaterial2(JEffectValue* effect) : m_effect(effect) {}

// The clone copies inputs and settings but no parameter handles, technique, state blocks, device
// registration or filed batches. Those keep their defaults, so the clone starts unbound and has to
// be validated and bound by itself.
JMaterial2::JMaterial2(const JMaterial2& source, CloneMap* map) : JNodeComponent(source, map)
{
    m_material.cloneFrom(source.m_material, map);
    m_lightingFlatness.cloneFrom(source.m_lightingFlatness, map);
    settings = source.settings;
    // A shared effect goes through cloneComponent and its clone map; otherwise both materials
    // point at the same effect object.
    if (source.m_effectShared)
        m_effect = cloneComponent<JEffectValue>(source.m_effect.get(), map);
    else
        m_effect = source.m_effect;
    for (const auto& [name, texMap] : source.m_textureMaps)
        m_textureMaps[name] = cloneComponent<JTextureMapInput>(texMap.get(), map);
    cloneTable(m_textures, source.m_textures, map);
    cloneTable(m_float4s, source.m_float4s, map);
    cloneTable(m_float3s, source.m_float3s, map);
    cloneTable(m_matrices, source.m_matrices, map);
    cloneTable(m_floats, source.m_floats, map);
}

// Copies names, values and the shared flag, and leaves each new handle null until the clone is
// bound. A private constant gets a fresh JValue, because copyOnWrite changes private values in
// place and a common object would let one material's setFloat alter the other.
template <class V>
void JMaterial2::cloneTable(Table<V>& to, const Table<V>& from, CloneMap* map)
{
    for (const auto& [name, entry] : from) {
        Entry<V>& e = to[name];
        e.shared = entry.shared;
        if constexpr (std::is_same_v<V, JMaterialTexture>) {
            e.value = cloneComponent<V>(entry.value.get(), map); // texture entries are always bound
        } else if (entry.shared || !entry.value) {
            e.value = cloneComponent<V>(entry.value.get(), map);
        } else {
            // A private value is a constant of the table's type.
            e.value = new JValue<typename V::ValueType>(entry.value->getValue());
        }
    }
}

// Takes m_binding off the effect's dependants, since the effect may live on and would otherwise
// keep a pointer into a destroyed material. This is skipped while the program is exiting.
JMaterial2::~JMaterial2()
{
    if (m_registered) {
        unregisterDeviceNotify(this, DeviceGroupResources);
        m_registered = false;
    }
    if (m_effect && !isExiting())
        CDependentObject::removeDependant(m_effect->dependency(), &m_binding);
}

// ---- scene-graph protocol ----------------------------------------------------------------------

void JMaterial2::validate()
{
    if (m_effect)
        CDependentObject::addDependant(m_effect->dependency(), &m_binding);
    // The flag keeps repeated validation from registering twice, and tells onInvalidate and the
    // destructor whether there is a registration to remove.
    if (!m_registered) {
        m_registered = true;
        registerDeviceNotify(this, DeviceGroupResources);
    }
}

// Undoes validate, then drops the binding and the state blocks. The setters call invalidate before
// they replace an input, so m_effect is still the effect that m_binding was added to.
void JMaterial2::onInvalidate()
{
    if (m_registered) {
        m_registered = false;
        unregisterDeviceNotify(this, DeviceGroupResources);
    }
    if (!isExiting()) {
        if (m_effect)
            CDependentObject::removeDependant(m_effect->dependency(), &m_binding);
        loseBinding();
    }
    // The render settings may have changed with the material: record the blocks again.
    releaseStateBlocks();
    JNodeComponent::onInvalidate();
}

void JMaterial2::setChanged(bool changed)
{
    if (m_effect)
        m_effect->setChanged(changed);
    JNodeComponent::setChanged(changed);
    for (auto& [name, texMap] : m_textureMaps)
        texMap->setChanged(changed);
    // Entries may hold a null value, which is skipped. Texture maps need no such test above,
    // because setTextureMap erases the name when it is given null.
    auto spread = [changed](auto& table) {
        for (auto& [name, entry] : table)
            if (entry.value)
                entry.value->setChanged(changed);
    };
    spread(m_floats);
    spread(m_float3s);
    spread(m_float4s);
    spread(m_matrices);
    spread(m_textures);
}

void JMaterial2::onResetDevice()
{
    // A material whose effect cannot be bound must not stop the restore of every other object:
    // its error is raised again when it is first drawn.
    try {
        bindParameters();
    } catch (const CShaderException&) {
    }
}

// Direct3D 9 state blocks must be released before the device can be reset, and the technique and
// parameter handles are dropped with them. Cleared handles make writeBegunValues pass over those
// entries until they are bound again.
void JMaterial2::onLostDevice()
{
    releaseStateBlocks();
    m_technique = nullptr;
    m_techniqueIndex = -1;
    loseBinding();
    auto clear = [](auto& table) {
        for (auto& [name, entry] : table)
            entry.handle = nullptr;
    };
    clear(m_floats);
    clear(m_float3s);
    clear(m_float4s);
    clear(m_matrices);
    clear(m_textures);
}

void JMaterial2::loseBinding()
{
    // Clears the bound flag and, when it was set, tells the binding's dependants.
    m_binding.invalidate();
}

void JMaterial2::releaseStateBlocks()
{
    m_applyBlock.reset();
    m_restoreBlock.reset();
}

// ---- inputs ------------------------------------------------------------------------------------

void JMaterial2::setEffect(JEffectValue* effect)
{
    // Must come before the assignment, so that m_binding is removed from the old effect's
    // dependants and not looked for among the new one's.
    invalidate();
    m_effect = effect;
    m_effectShared = true;
}

void JMaterial2::setTextureMap(const std::string& name, JTextureMapInput* map)
{
    invalidate();
    if (!map)
        m_textureMaps.erase(name);
    else
        m_textureMaps[name] = map;
}

JTextureMapInput* JMaterial2::getTextureMap(const std::string& name) const
{
    auto it = m_textureMaps.find(name);
    return it == m_textureMaps.end() ? nullptr : it->second.get();
}

// Binds a shared value object under a name; null removes the entry. Binding the object that is
// already there returns early, so repeating the call costs no rebinding.
template <class V>
void JMaterial2::bindByName(Table<V>& table, const std::string& name, V* value)
{
    if (!value) {
        invalidate();
        table.erase(name);
        return;
    }
    Entry<V>& entry = table[name];
    if (entry.value.get() == value)
        return;
    invalidate();
    entry.value = value;
    entry.shared = true;
}

// Sets a constant by name. With no entry or a shared one, the material is invalidated and gets a
// private JValue, so the shared object is not written to. A later call finds that private entry
// and changes its content alone: setFloat twice on one new name invalidates once.
template <class T>
void JMaterial2::copyOnWrite(Table<JAbstractValue<T>>& table, const std::string& name, const T& value)
{
    auto it = table.find(name);
    if (it != table.end() && !it->second.shared && it->second.value) {
        // The cast relies on the rule that an entry not marked shared holds a JValue<T>; whoever
        // clears the flag must keep to it.
        static_cast<JValue<T>*>(it->second.value.get())->setValue(value);
        return;
    }
    invalidate();
    Entry<JAbstractValue<T>>& entry = table[name];
    entry.value = new JValue<T>(value);
    entry.shared = false;
}

void JMaterial2::setTexture(const std::string& name, JMaterialTexture* value)
{
    bindByName(m_textures, name, value);
}
void JMaterial2::setTextureInterface(const std::string& name, IDirect3DBaseTexture9* texture)
{
    auto it = m_textures.find(name);
    if (it != m_textures.end() && !it->second.shared && it->second.value) {
        it->second.value->setValue(texture);
        it->second.value->setValid(true);
        return;
    }
    invalidate();
    Entry<JMaterialTexture>& entry = m_textures[name];
    entry.value = new JComValue<IDirect3DBaseTexture9>(texture);
    entry.shared = false;
}
void JMaterial2::setVector4Value(const std::string& name, JAbstractValue<CVector4f>* value)
{
    bindByName(m_float4s, name, value);
}
void JMaterial2::setVectorValue(const std::string& name, JAbstractValue<CVector3f>* value)
{
    bindByName(m_float3s, name, value);
}
void JMaterial2::setMatrixValue(const std::string& name, JAbstractValue<CMatrix>* value)
{
    bindByName(m_matrices, name, value);
}
void JMaterial2::setFloatValue(const std::string& name, JAbstractValue<float>* value)
{
    bindByName(m_floats, name, value);
}
void JMaterial2::setVector4(const std::string& name, const CVector4f& value)
{
    copyOnWrite(m_float4s, name, value);
}
void JMaterial2::setVector(const std::string& name, const CVector3f& value)
{
    copyOnWrite(m_float3s, name, value);
}
void JMaterial2::setMatrix(const std::string& name, const CMatrix& value)
{
    copyOnWrite(m_matrices, name, value);
}
void JMaterial2::setFloat(const std::string& name, float value)
{
    copyOnWrite(m_floats, name, value);
}

// ---- external semantics ------------------------------------------------------------------------

JMaterial2::JExternalSemantic::JExternalSemantic(JMaterial2* material, const std::string& name)
    : m_material(material), m_name(name)
{
}

// The body runs before m_material is released, so the material is still alive here. The erase
// matters because m_external holds plain pointers and would be left with a dangling one.
JMaterial2::JExternalSemantic::~JExternalSemantic()
{
    m_material->m_external.erase(m_name);
    m_material->invalidate();
}

// Returns the existing registration for the name if there is one. The map does not own it: the
// registration already holds its material, and an owning pointer back would keep both alive for
// ever.
JPtr<JMaterial2::JExternalSemantic> JMaterial2::getExternalSemantic(const std::string& name)
{
    auto it = m_external.find(name);
    if (it != m_external.end())
        return JPtr<JExternalSemantic>(it->second);
    JPtr<JExternalSemantic> created(new JExternalSemantic(this, name));
    invalidate();
    m_external[name] = created.get();
    return created;
}

// ---- drawing -----------------------------------------------------------------------------------

ID3DXEffect* JMaterial2::effectInterface()
{
    return m_effect ? m_effect->getInterface() : nullptr;
}

// Called while state blocks are recorded, so unusable settings raise their error at a begin and
// not where they were written.
void JMaterial2::checkSettings() const
{
    const std::string error = checkRenderSettings(settings);
    if (!error.empty())
        throw CShaderException(this, error);
}

// Between BeginStateBlock and EndStateBlock, SetRenderState calls are recorded and do not change
// the device. Both blocks are built in locals and stored last, so a throw leaves m_applyBlock null
// and the next begin tries again.
void JMaterial2::recordStateBlocks()
{
    checkSettings();
    const ComPtr<IDirect3DDevice9>& dev = device();
    const bool hasMaterial = m_material.hasObject();
    auto record = [&](const std::vector<RenderStateValue>& states) {
        HRESULT hr = dev->BeginStateBlock();
        if (FAILED(hr))
            throw CDirectX_Exception(hr);
        for (const RenderStateValue& s : states)
            dev->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.state), s.value);
        ComPtr<IDirect3DStateBlock9> block;
        hr = dev->EndStateBlock(block.put());
        if (FAILED(hr) || !block)
            throw CDirectX_Exception(FAILED(hr) ? hr : E_POINTER);
        return block;
    };
    const std::vector<RenderStateValue> restore = restoreStates(settings, hasMaterial);
    ComPtr<IDirect3DStateBlock9> restoreBlock = record(restore);
    ComPtr<IDirect3DStateBlock9> applyBlock = record(applyStates(settings, hasMaterial));
    // With nothing to restore the member stays null, which end and the unwinding in begin test
    // for.
    m_restoreBlock = restore.empty() ? ComPtr<IDirect3DStateBlock9>() : restoreBlock;
    m_applyBlock = applyBlock;
}

void JMaterial2::applyFixedFunctionMaterial(ID3DXEffect*)
{
    if (!m_material.hasObject() || !m_fixedFunctionLighting)
        return;
    // A flatness of 0.001 or more leaves the device material alone: 0.5 returns here, while 0 or
    // an unset flatness goes on to SetMaterial.
    if (m_lightingFlatness.hasObject() && m_lightingFlatness.get() >= 0.001f)
        return;
    const D3DMATERIAL9 m = halfIntensity(m_material.get());
    device()->SetMaterial(reinterpret_cast<const ::D3DMATERIAL9*>(&m));
}

void JMaterial2::begin(JNode* node, uint8_t flags)
{
    if (node)
        node->validateIfChanged();
    bindParameters();
    ID3DXEffect* fx = effectInterface();
    // Thrown before the try block because nothing has been put on the device yet. It also covers a
    // material without an effect.
    if (!m_technique || !fx)
        throw CShaderException(m_effect.get(), "No bindable techniques in shader");

    // A step that throws undoes what the earlier ones did, so the device and the render phase are
    // left as they were found.
    std::size_t stagesApplied = 0;
    bool applied = false;
    // Counts the phase steps to take back: 0 for none, 1 for the material, 2 once the object is
    // bound too. If beginFixedFunction throws, this is still 1 and endFixedFunction is not called.
    int phaseAdded = 0;
    try {
        for (const StageBinding& s : m_stages) {
            s.map->applyStage(s.stage, !(flags & TexturesOnStages));
            ++stagesApplied;
        }
        if (!m_applyBlock)
            recordStateBlocks();
        m_applyBlock->Apply();
        applied = true;
        applyFixedFunctionMaterial(fx);
        renderPhase() += 1;
        phaseAdded = 1;
        materialLightSetKey() = LightSetKey{};
        if (!(flags & SkipObjectBinding)) {
            beginFixedFunction(node, flags);
            phaseAdded = 2;
        }
        fx->SetTechnique(m_technique->technique);
        // Values are written before BeginPass, so the passes pick them up without a CommitChanges
        // call.
        writeBegunValues(fx);
    } catch (...) {
        // Undone in reverse order. If recordStateBlocks throws after two stages were applied,
        // phaseAdded is 0 and applied is false, so just those two stages are restored.
        if (phaseAdded == 2)
            endFixedFunction();
        if (phaseAdded >= 1)
            renderPhase() -= 1;
        if (applied && m_restoreBlock)
            m_restoreBlock->Apply();
        for (std::size_t k = 0; k < stagesApplied; ++k)
            m_stages[k].map->restoreStage(m_stages[k].stage);
        throw;
    }
    UINT passes = 0;
    if (FAILED(fx->Begin(&passes, 0)))
        passes = 0; // nothing to draw; end() still balances what begin did
    m_passCount = int(passes);
    m_passIndex = 0;
    m_passOpen = false;
    // Set after the last step that can throw to the caller, so an end after a failed begin does
    // nothing.
    m_begun = true;
    renderPhase() += 1;
    renderStats().passes += 1;
}

void JMaterial2::writeBegunValues(ID3DXEffect* fx)
{
    // The sizes are bytes of 4-byte floats: 12 for three, 16 for four, 64 for a 4x4 matrix.
    // Entries without a handle or a value are skipped.
    auto write = [fx](auto& table, UINT size) {
        for (auto& [name, entry] : table) {
            if (!entry.handle || !entry.value)
                continue;
            fx->SetValue(entry.handle, &entry.value->getValue(), size);
        }
    };
    write(m_floats, 4);
    write(m_float3s, 12);
    write(m_float4s, 16);
    write(m_matrices, 64);
    int textures = 0;
    for (auto& [name, entry] : m_textures) {
        if (!entry.handle || !entry.value)
            continue;
        fx->SetTexture(entry.handle, entry.value->getInterface());
        ++textures;
    }
    renderStats().textureChanges += textures;

    using E = EngineSemantic;
    if (D3DXHANDLE h = semanticHandle(E::FogDensity))
        fx->SetFloat(h, getFogDensity());
    const bool hasMaterial = m_material.hasObject();
    D3DMATERIAL9 m{};
    if (hasMaterial) {
        m = halfIntensity(m_material.get());
    } else {
        // Without a material the lit terms are black and emissive is white, so a shader that adds
        // them up gets full white whatever the lights.
        m.Ambient = m.Diffuse = m.Specular = {0, 0, 0, 1};
        m.Emissive = {1, 1, 1, 1};
        m.Power = 0;
    }
    auto vec = [fx](D3DXHANDLE h, const D3DCOLORVALUE& c) {
        if (h) {
            D3DXVECTOR4 v(c.r, c.g, c.b, c.a);
            fx->SetVector(h, &v);
        }
    };
    vec(semanticHandle(E::MtlAmbient), m.Ambient);
    vec(semanticHandle(E::MtlDiffuse), m.Diffuse);
    vec(semanticHandle(E::MtlSpecular), m.Specular);
    vec(semanticHandle(E::MtlEmissive), m.Emissive);
    if (D3DXHANDLE h = semanticHandle(E::MtlPower))
        fx->SetFloat(h, m.Power);

    // Written after the named textures, so a generated texture wins if both use one handle. A null
    // entry clears the parameter.
    for (auto& [handle, texture] : m_generated)
        fx->SetTexture(handle, texture ? texture->getInterface() : nullptr);
}

// Closes the previous pass before opening the next, as D3DX requires. m_passOpen follows whether
// BeginPass succeeded, so EndPass is not called for a pass that did not open.
bool JMaterial2::nextPass()
{
    ID3DXEffect* fx = effectInterface();
    const PassStep step = stepPass(m_passCount, m_passIndex);
    if (fx && step.endPrevious && m_passOpen) {
        fx->EndPass();
        m_passOpen = false;
    }
    if (fx && step.beginPass >= 0)
        m_passOpen = SUCCEEDED(fx->BeginPass(UINT(step.beginPass)));
    return step.result;
}

void JMaterial2::end()
{
    // Makes a second call harmless; draw depends on this, since its batches end the effect before
    // the scope's destructor does.
    if (!m_begun)
        return;
    m_begun = false;
    // Starting from phase 0, begin with object binding reaches 3; endFixedFunction takes off one
    // and the line below two, back to 0. With SkipObjectBinding the phase is 2 and this step is
    // left out.
    if (renderPhase() == 3)
        endFixedFunction();
    if (ID3DXEffect* fx = effectInterface()) {
        // A pass is still open here when the caller left the pass loop early, for example through
        // an exception.
        if (m_passOpen)
            fx->EndPass();
        fx->End();
    }
    m_passOpen = false;
    // Has to follow fx->End: the effect was begun with flags 0, so End puts back states it saved
    // after the apply block was set.
    if (m_restoreBlock)
        m_restoreBlock->Apply();
    for (const StageBinding& s : m_stages)
        s.map->restoreStage(s.stage);
    renderPhase() -= 2;
    // A negative index marks the effect as not begun, which draw tests.
    m_passIndex = -3;
}

// Puts back the Direct3D default of each state that was changed for the object, and gives back its
// phase step.
void JMaterial2::endFixedFunction()
{
    if (m_objectCullChanged) {
        device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        m_objectCullChanged = false;
    }
    if (m_objectNormalizeChanged) {
        device()->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
        m_objectNormalizeChanged = false;
    }
    renderPhase() -= 1;
}

CEffectDraw::~CEffectDraw()
{
    try {
        m_material.end();
    } catch (...) {
        // A destructor must not throw; end() only restores device states.
    }
}

// ---- batching ----------------------------------------------------------------------------------

void JMaterial2::startFrame(bool updateTransforms)
{
    bindParameters();
    CStateSorter& sorter = frameStateSorter();
    // The first call after a flush gets past this test and empties the old lists. If the count is
    // 7, that call stamps 7 and later ones return here until it changes. So updateTransforms has
    // an effect in the first call alone.
    if (m_frameStamp == sorter.flushCount())
        return;
    m_frameStamp = sorter.flushCount();
    m_plainBatches.clear();
    m_stateBatches.clear();
    m_stateIndex.clear();
    for (const StageBinding& s : m_stages) {
        if (!s.map->hasTexture())
            continue;
        if (updateTransforms)
            s.map->updateTransform();
        if (CStateSorter::CState* state = s.map->stageState(s.stage))
            sorter.addState(state);
    }
    sorter.addBatch(this);
}

void JMaterial2::addBatch(CStateSorter::IBatch* batch, bool updateTransforms)
{
    startFrame(updateTransforms);
    m_plainBatches.push_back(batch);
}

// Groups batches by state in the order the states first arrive. Filing under A, B, A gives indices
// 0, 1, 0, so two groups; emplace keeps the old index for a known state. The lists hold plain
// pointers, so batches and states must live until they are drawn.
void JMaterial2::addBatchWithState(CStateSorter::IBatch* batch, CStateSorter::CState* state, bool updateTransforms)
{
    startFrame(updateTransforms);
    auto [it, added] = m_stateIndex.emplace(state, m_stateBatches.size());
    if (added)
        m_stateBatches.push_back({state, {}});
    m_stateBatches[it->second].second.push_back(batch);
}

void JMaterial2::draw()
{
    // A different count means the lists belong to an earlier frame, and their pointers may no
    // longer be valid.
    if (m_frameStamp != frameStateSorter().flushCount())
        return;
    constexpr uint8_t kSorted = TexturesOnStages | SkipObjectBinding;
    CEffectDraw scope(*this, nullptr, kSorted);
    // With fewer than two passes, one begin serves all the batches.
    if (m_passCount < 2) {
        while (nextPass()) {
        }
        for (CStateSorter::IBatch* batch : m_plainBatches)
            batch->draw();
        for (auto& [state, batches] : m_stateBatches) {
            state->apply();
            for (CStateSorter::IBatch* batch : batches)
                batch->draw();
        }
        return;
    }
    // Several passes: every batch walks the passes itself, so the effect is begun per batch.
    auto drawOne = [&](CStateSorter::IBatch* batch) {
        // The scope above has already begun the effect for the first batch. After each end the
        // index is negative, so later batches begin it again: three batches make three begins.
        if (m_passIndex < 0)
            begin(nullptr, kSorted);
        batch->draw();
        end();
    };
    for (CStateSorter::IBatch* batch : m_plainBatches)
        drawOne(batch);
    for (auto& [state, batches] : m_stateBatches) {
        state->apply();
        for (CStateSorter::IBatch* batch : batches)
            drawOne(batch);
    }
}

} // namespace Tk3D
