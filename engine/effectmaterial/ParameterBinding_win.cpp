// Binding of effect parameters: technique choice, engine semantics, external semantics, generated
// textures and the named tables (once per binding), and the per-object values (once per object).
#include <algorithm>

#include "engine/core/RenderStats.h"
#include "engine/device/Device_win.h"
#include "engine/effect/ShaderException.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/effectmaterial/MaterialColours.h"
#include "engine/effectmaterial/RenderPhase.h"
#include "engine/light/LightScopes.h"
#include "engine/light/Light_win.h"
#include "engine/scene/Camera.h"
#include "engine/scene/DeviceWorldTransform_win.h"
#include "engine/scene/Node.h"
#include "engine/scene/ViewState.h"

namespace Tk3D {

namespace {

GeneratedTextureLookup g_generatedLookup = nullptr;

ParamType typeOf(D3DXPARAMETER_TYPE t)
{
    switch (t) {
    case D3DXPT_FLOAT:
        return ParamType::Float;
    case D3DXPT_INT:
        return ParamType::Int;
    case D3DXPT_BOOL:
        return ParamType::Bool;
    case D3DXPT_STRING:
        return ParamType::String;
    case D3DXPT_TEXTURE:
        return ParamType::Texture;
    case D3DXPT_TEXTURE1D:
        return ParamType::Texture1D;
    case D3DXPT_TEXTURE2D:
        return ParamType::Texture2D;
    case D3DXPT_TEXTURE3D:
        return ParamType::Texture3D;
    case D3DXPT_TEXTURECUBE:
        return ParamType::TextureCube;
    case D3DXPT_SAMPLER:
        return ParamType::Sampler;
    case D3DXPT_SAMPLER1D:
        return ParamType::Sampler1D;
    case D3DXPT_SAMPLER2D:
        return ParamType::Sampler2D;
    case D3DXPT_SAMPLER3D:
        return ParamType::Sampler3D;
    case D3DXPT_SAMPLERCUBE:
        return ParamType::SamplerCube;
    default:
        return ParamType::Other;
    }
}

// A struct becomes Other whatever its Type says, so matchEngineSemantic and classifyByName both
// turn it down.
ParamShape shapeOf(const D3DXPARAMETER_DESC& d)
{
    ParamShape s;
    s.type = d.Class == D3DXPC_STRUCT ? ParamType::Other : typeOf(d.Type);
    s.rows = d.Rows;
    s.columns = d.Columns;
    s.elements = d.Elements;
    return s;
}

// Valid only while CMatrix keeps the layout of D3DXMATRIX, sixteen floats in a row; a new data
// member or virtual method there would break the uploads.
const D3DXMATRIX& asD3DX(const CMatrix& m)
{
    return reinterpret_cast<const D3DXMATRIX&>(m);
}

const CMatrix& orIdentity(const CMatrix* m)
{
    static const CMatrix identity = CMatrix::identity();
    return m ? *m : identity;
}

// Light data handed to effects, reused by every object: grown when needed, never shrunk.
struct LightScratch {
    std::vector<CVector4f> vectors; // 7 blocks of n
    std::vector<JLight*> lights;
    std::vector<int> deviceIds;
    std::vector<CMatrix> matrices;

    void reserve(std::size_t n)
    {
        if (vectors.size() < 7 * n)
            vectors.resize(7 * n);
        if (lights.size() < n)
            lights.resize(n);
        if (deviceIds.size() < n)
            deviceIds.resize(n);
        if (matrices.size() < n)
            matrices.resize(n);
    }
    // Blocks are spaced by the n in use, not by the buffer's size: with n = 3, block 2 starts at
    // element 6. Pointers go stale when reserve grows the buffer or n changes.
    CVector4f* block(std::size_t k, std::size_t n) { return vectors.data() + k * n; }
};

LightScratch& lightScratch()
{
    static LightScratch scratch;
    return scratch;
}

} // namespace

void setGeneratedTextureLookup(GeneratedTextureLookup lookup)
{
    g_generatedLookup = lookup;
}

// ---- binding -----------------------------------------------------------------------------------

void JMaterial2::bindParameters()
{
    // The work is done once and kept until m_binding is invalidated. Pending changes are settled
    // before that flag is read.
    validateIfChanged();
    if (m_binding.isValid())
        return;
    // Cleared up front, so a rebind that finds no usable technique leaves nothing from the last
    // one.
    m_technique = nullptr;
    m_techniqueIndex = -1;
    m_stages.clear();
    m_fixedFunctionLighting = false;
    ID3DXEffect* fx = effectInterface(); // evaluates the effect value when not valid
    if (fx) {
        // Records are tried in order and the first that fits wins, so their order is their
        // priority. m_technique points into the effect's own list and is good only as long as that
        // list is.
        const auto& records = m_effect->techniqueRecords();
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (tryTechnique(fx, records[i])) {
                m_technique = &records[i];
                m_techniqueIndex = int(i);
                break;
            }
        }
    }
    if (m_technique) {
        // The lookup needs no end check: tryTechnique refused records that use a map the material
        // lacks.
        for (const auto& use : m_technique->maps)
            m_stages.push_back({use.stage, m_textureMaps.find(use.name)->second.get()});
        D3DXTECHNIQUE_DESC td{};
        if (SUCCEEDED(fx->GetTechniqueDesc(m_technique->technique, &td))) {
            // One pass without a vertex shader is enough, since Direct3D then runs its
            // fixed-function vertex stage and takes the world transform, lights and material from
            // the device.
            for (UINT p = 0; p < td.Passes; ++p) {
                D3DXPASS_DESC pd{};
                D3DXHANDLE pass = fx->GetPass(m_technique->technique, p);
                if (pass && SUCCEEDED(fx->GetPassDesc(pass, &pd)) && !pd.pVertexShaderFunction)
                    m_fixedFunctionLighting = true;
            }
        }
    }
    // Set even when no technique fits, so the search is not repeated for each object. An exception
    // from bindParameter skips this line, and the next call searches again.
    m_binding.setValid(true);
}

bool JMaterial2::tryTechnique(ID3DXEffect* fx, const JEffectValue::TechniqueRecord& record)
{
    for (const auto& use : record.maps)
        if (m_textureMaps.find(use.name) == m_textureMaps.end())
            return false;
    // An earlier candidate may have filled these before it failed; its handles must not carry over
    // into this one.
    std::fill(std::begin(m_semantics), std::end(m_semantics), nullptr);
    m_lightCapacity = 0;
    m_totalNumberElements = 0;
    m_generated.clear();
    // bindParameters stops at the first success, so the effect is left on the chosen technique.
    fx->SetTechnique(record.technique);

    D3DXEFFECT_DESC ed{};
    if (FAILED(fx->GetDesc(&ed)))
        return false;
    std::vector<uint32_t> lightArrays;
    for (UINT i = 0; i < ed.Parameters; ++i) {
        D3DXHANDLE parameter = fx->GetParameter(nullptr, i);
        // Parameters the technique does not use are passed over, so they can neither reject it nor
        // raise the unknown semantic error.
        if (!parameter || !fx->IsParameterUsed(parameter, record.technique))
            continue;
        D3DXPARAMETER_DESC desc{};
        if (FAILED(fx->GetParameterDesc(parameter, &desc)))
            return false;
        if (!bindParameter(fx, parameter, desc))
            return false;
        if (desc.Semantic && *desc.Semantic) {
            // Comparing the handle drops parameters whose semantic was taken by an external value
            // or a generated texture. writeLights does not fill those arrays, so their length must
            // not limit the capacity.
            auto s = matchEngineSemantic(desc.Semantic, shapeOf(desc));
            if (s && isLightArray(*s) && m_semantics[std::size_t(*s)] == parameter)
                lightArrays.push_back(desc.Elements);
        }
    }
    m_lightCapacity = Tk3D::lightCapacity(lightArrays);
    return true;
}

// A false result rejects this technique and lets the next be tried; an unknown semantic throws and
// ends the search. With a semantic, external values come first, then generated textures, then the
// engine list, so an external value can override an engine semantic. Without one, the type and
// shape pick a table and the name must be in it.
bool JMaterial2::bindParameter(ID3DXEffect* fx, D3DXHANDLE parameter, const D3DXPARAMETER_DESC& desc)
{
    const ParamShape shape = shapeOf(desc);
    const char* name = desc.Name ? desc.Name : "";
    if (desc.Semantic && *desc.Semantic) {
        auto ext = m_external.find(desc.Semantic);
        if (ext != m_external.end()) {
            ext->second->m_handle = parameter;
            return true;
        }
        if (g_generatedLookup) {
            if (JMaterialTexture* generated = g_generatedLookup(*m_effect, parameter)) {
                m_generated[parameter] = generated;
                return true;
            }
        }
        if (auto s = matchEngineSemantic(desc.Semantic, shape)) {
            m_semantics[std::size_t(*s)] = parameter;
            if (*s == EngineSemantic::LightsTotalNumber)
                m_totalNumberElements = desc.Elements;
            return true;
        }
        // Nothing is bound: the material stays unbound with no technique.
        std::fill(std::begin(m_semantics), std::end(m_semantics), nullptr);
        m_lightCapacity = 0;
        m_generated.clear();
        throw CShaderException(m_effect.get(),
                               std::string("Unknown semantic \"") + desc.Semantic + "\" on parameter \"" + name + "\"");
    }
    switch (classifyByName(shape)) {
    case NamedBinding::Float:
        return bindNamed(m_floats, name, parameter);
    case NamedBinding::Float3:
        return bindNamed(m_float3s, name, parameter);
    case NamedBinding::Float4:
        return bindNamed(m_float4s, name, parameter);
    case NamedBinding::Matrix:
        return bindNamed(m_matrices, name, parameter);
    case NamedBinding::Texture:
        return bindNamed(m_textures, name, parameter);
    case NamedBinding::Nothing:
        return true;
    case NamedBinding::Rejected:
        break;
    }
    return false;
}

// Uses find rather than operator[], so a parameter the material has no value for rejects the
// technique instead of adding an empty entry.
template <class V>
bool JMaterial2::bindNamed(Table<V>& table, const char* name, D3DXHANDLE parameter)
{
    auto it = table.find(name);
    if (it == table.end())
        return false;
    it->second.handle = parameter;
    return true;
}

// ---- per-object values -------------------------------------------------------------------------

void JMaterial2::beginFixedFunction(JNode* node, uint8_t flags)
{
    // Prepares one object for drawing. A null node is allowed: the frame stays null, the light
    // values are skipped and a missing matrix falls back to identity.
    JNode* frame = nullptr;
    if (node) {
        node->validateIfChanged();
        frame = node->getFrameNode();
    }
    bindParameters();
    ID3DXEffect* fx = effectInterface();
    const ComPtr<IDirect3DDevice9>& dev = device();
    const float det = JNode::getToCameraDeterminant(frame);

    // Handedness culling.
    m_objectCullChanged = false;
    if (settings.cullMode & kCullByHandedness) {
        checkSettings();
        const DeviceCullModes& modes = getDeviceCullModes();
        const uint32_t mode = handednessCullMode(settings.cullMode, det, modes.counterClockwise, modes.clockwise);
        // Nothing is written for D3DCULL_CCW, so this relies on the device already being in that
        // mode; m_objectCullChanged records that it was moved away from it.
        if (mode != D3DCULL_CCW) {
            dev->SetRenderState(D3DRS_CULLMODE, mode);
            m_objectCullChanged = true;
        }
    }
    // Normals of scaled objects.
    m_objectNormalizeChanged = false;
    // Scaling changes the length of normals and would skew fixed-function lighting, so the device
    // renormalises them for such objects.
    if (m_material.hasObject() && settings.normalizeMode == 3 && isScaled(det)) {
        dev->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
        m_objectNormalizeChanged = true;
    }

    bool changed = false;
    if (fx && node && m_lightCapacity != 0)
        changed |= writeLights(fx, node);

    if (m_fixedFunctionLighting) {
        if (!(flags & KeepWorldTransform))
            setWorldTransformOfNode(node);
        if (m_material.hasObject() && node) {
            prepareDeviceLights(node);
            if (m_lightingFlatness.hasObject()) {
                const float v = m_lightingFlatness.get();
                // Flatness moves light from diffuse to emissive. With v = 0.5, a total red of 2
                // and a halved diffuse red of 0.4, emissive gains 2 * 0.165 * 0.4 = 0.132 and
                // diffuse drops to 0.2. Emissive is computed first because it needs the undimmed
                // diffuse. Below 0.001 no material is set here.
                if (v >= 0.001f) {
                    D3DMATERIAL9 m = halfIntensity(m_material.get());
                    const CVector3f c = getTotalDiffuse(node) * (0.33f * v);
                    m.Emissive.r += c.x * m.Diffuse.r;
                    m.Emissive.g += c.y * m.Diffuse.g;
                    m.Emissive.b += c.z * m.Diffuse.b;
                    m.Diffuse.r *= 1 - v;
                    m.Diffuse.g *= 1 - v;
                    m.Diffuse.b *= 1 - v;
                    dev->SetMaterial(reinterpret_cast<const ::D3DMATERIAL9*>(&m));
                }
            }
        }
    }

    for (const StageBinding& s : m_stages)
        s.map->applyObjectTransform(s.stage, frame);

    if (fx) {
        using E = EngineSemantic;
        auto total = [&](D3DXHANDLE h, CVector3f (*get)(JNode*)) {
            if (!h || !node)
                return;
            const CVector3f t = get(node);
            D3DXVECTOR4 v(t.x, t.y, t.z, 1.0f);
            fx->SetVector(h, &v);
            changed = true;
        };
        total(semanticHandle(E::LightsTotalDiffuse), &getTotalDiffuse);
        total(semanticHandle(E::LightsTotalAmbient), &getTotalAmbient);
        if (D3DXHANDLE h = semanticHandle(E::XformToCamera)) {
            fx->SetMatrix(h, &asD3DX(orIdentity(JNode::getToCameraMatrix(frame))));
            changed = true;
        }
        if (D3DXHANDLE h = semanticHandle(E::XformFromCamera)) {
            fx->SetMatrix(h, &asD3DX(orIdentity(JNode::getFromCameraMatrix(frame))));
            changed = true;
        }
        if (D3DXHANDLE h = semanticHandle(E::XformCameraToWorld)) {
            fx->SetMatrix(h, &asD3DX(viewState().cameraToWorld));
            changed = true;
        }
        if (D3DXHANDLE h = semanticHandle(E::XformProjection)) {
            JCamera* camera = activeCamera();
            // Without a camera the identity is a temporary, which lives until SetMatrix returns.
            fx->SetMatrix(h, &asD3DX(camera ? camera->getProjectionMatrix() : CMatrix::identity()));
            changed = true;
        }
        // D3DX needs CommitChanges for values set between BeginPass and EndPass; values set before
        // a pass go out with BeginPass. The call is limited to phase 2 and to objects that wrote
        // something.
        if (changed && renderPhase() == 2)
            fx->CommitChanges();
    }
    // Advanced last, because the commit test reads the phase this call started in.
    renderPhase() += 1;
}

// Runs the light walk twice: once without arrays to get the counts, then with start offsets and
// arrays once the sizes are known. False means nothing was written to the effect.
bool JMaterial2::writeLights(ID3DXEffect* fx, JNode* node)
{
    using E = EngineSemantic;
    EffectLightRecord counting;
    if (!fillEffectLightArrays(node, materialLightSetKey(), counting))
        return false;
    const int counts[3] = {counting.directional, counting.point, counting.spot};
    if (D3DXHANDLE h = semanticHandle(E::LightsNumber))
        fx->SetIntArray(h, counts, 3);
    int total = counts[0] + counts[1] + counts[2];
    RenderStats& stats = renderStats();
    // Recorded before the clamp, so the figure shows the demand and not what the effect could
    // take.
    stats.effectLights = std::max(stats.effectLights, total);
    // The shortest light array sets the limit: 3 + 4 + 2 lights with a capacity of 8 give 8.
    total = std::min(total, int(m_lightCapacity));
    if (D3DXHANDLE h = semanticHandle(E::LightsTotalNumber)) {
        const std::vector<int> values = totalNumberValues({counts[0], counts[1], counts[2]}, total,
                                                          m_totalNumberElements);
        if (m_totalNumberElements > 0)
            fx->SetIntArray(h, values.data(), UINT(values.size()));
        else
            fx->SetInt(h, values[0]);
    }
    if (total > 0) {
        LightScratch& scratch = lightScratch();
        const std::size_t n = std::size_t(total);
        // Must come before the block() calls, since growing a vector moves its storage.
        scratch.reserve(n);
        // Slots that the fill leaves alone would otherwise still point at an earlier object's
        // lights.
        std::fill(scratch.lights.begin(), scratch.lights.begin() + n, nullptr);
        EffectLightRecord fill;
        fill.ambient = scratch.block(0, n);
        fill.diffuse = scratch.block(1, n);
        fill.specular = scratch.block(2, n);
        fill.direction = scratch.block(3, n);
        fill.position = scratch.block(4, n);
        fill.attenuation = scratch.block(5, n);
        fill.cone = scratch.block(6, n);
        fill.lights = scratch.lights.data();
        // In this walk the three fields are start offsets, which group lights by kind: counts of
        // 2, 3 and 1 give starts 0, 2 and 5.
        fill.directional = 0;
        fill.point = counts[0];
        fill.spot = counts[0] + counts[1];
        fill.limit = total;
        fillEffectLightArrays(node, materialLightSetKey(), fill);

        // The order must match the block numbers given to fill above, as the loop uses k for both.
        const E vectorSemantics[7] = {E::LightsAmbient,  E::LightsDiffuse,     E::LightsSpecular, E::LightsDirection,
                                      E::LightsPosition, E::LightsAttenuation, E::LightsCone};
        for (int k = 0; k < 7; ++k) {
            if (D3DXHANDLE h = semanticHandle(vectorSemantics[k])) {
                // Limits what D3DX sends to the elements in use, leaving out the tail of a longer
                // array.
                fx->SetArrayRange(h, 0, UINT(total));
                fx->SetVectorArray(h, reinterpret_cast<const D3DXVECTOR4*>(scratch.block(std::size_t(k), n)),
                                   UINT(total));
            }
        }
        if (D3DXHANDLE h = semanticHandle(E::LightsDeviceID)) {
            for (std::size_t k = 0; k < n; ++k) {
                JLight* light = scratch.lights[k];
                scratch.deviceIds[k] = light && light->hasDeviceIndex() ? int(light->getDeviceIndex()) : -1;
            }
            fx->SetArrayRange(h, 0, UINT(total));
            fx->SetIntArray(h, scratch.deviceIds.data(), UINT(total));
        }
        auto matrices = [&](D3DXHANDLE h, const CMatrix* (*get)(JNode*)) {
            if (!h)
                return;
            for (std::size_t k = 0; k < n; ++k) {
                JLight* light = scratch.lights[k];
                JNode* frame = nullptr;
                if (light) {
                    light->validateIfChanged();
                    frame = light->getFrameNode();
                }
                // An empty slot gets identity; a light with no matrix does too, through
                // orIdentity.
                scratch.matrices[k] = light ? orIdentity(get(frame)) : CMatrix::identity();
            }
            fx->SetArrayRange(h, 0, UINT(total));
            fx->SetMatrixArray(h, reinterpret_cast<const D3DXMATRIX*>(scratch.matrices.data()), UINT(total));
        };
        matrices(semanticHandle(E::LightsXFormFromCamera), &JNode::getFromCameraMatrix);
        matrices(semanticHandle(E::LightsXFormToCamera), &JNode::getToCameraMatrix);
    }
    return true;
}

} // namespace Tk3D
