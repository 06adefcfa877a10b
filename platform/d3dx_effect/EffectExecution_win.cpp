// Techniques and passes of the effect object: validation, state application, shader constant
// upload and the saving and restoring of device state around Begin and End.
#include "platform/d3dx_effect/EffectObject_win.h"

#include <cstring>

namespace Tk3D::Fx {
namespace {

// memcpy reinterprets the bits without breaking the aliasing rules; 0x3F800000 becomes 1.0f.
float bitsToFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Inverse of bitsToFloat, for device calls such as SetRenderState that take a float through a
// DWORD argument.
uint32_t floatToBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Takes r, g, b, a and packs them as ARGB, clamping to 0..1 and rounding to nearest: {1, 0.5, 0,
// 1} gives 0.5 * 255 + 0.5 = 128 for green and 0xFFFF8000 as a whole.
DWORD packColor(const float* c)
{
    auto byte = [](float f) { return DWORD(f <= 0.0f ? 0 : f >= 1.0f ? 255 : static_cast<int>(f * 255.0f + 0.5f)); };
    return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

// Fills r, g, b, a as four consecutive floats. Components the list lacks stay 0, alpha included,
// and extra ones are ignored.
D3DCOLORVALUE colorOf(const std::vector<float>& f)
{
    D3DCOLORVALUE c{0, 0, 0, 0};
    float* out = &c.r;
    for (size_t i = 0; i < 4 && i < f.size(); ++i)
        out[i] = f[i];
    return c;
}

// Fills x, y, z the same way: a float4 loses its w, a short list leaves zeros.
D3DVECTOR vectorOf(const std::vector<float>& f)
{
    D3DVECTOR v{0, 0, 0};
    float* out = &v.x;
    for (size_t i = 0; i < 3 && i < f.size(); ++i)
        out[i] = f[i];
    return v;
}

// Direct3D 9 numbers the vertex shader samplers from this value, so register s1 of a vertex shader
// is this base plus 1.
constexpr DWORD kVertexSamplerBase = D3DVERTEXTEXTURESAMPLER0;

} // namespace

// ---- state values ----------------------------------------------------------------------------

int32_t CEffect::stateShader(const StateAssignment& s) const
{
    // A shader parameter is looked up at each call, so a new value takes effect the next time the
    // pass is applied. Only its first element counts, and -1 stands for the null shader.
    if (s.parameter >= 0) {
        const std::vector<int32_t>& shaders = m_storage[size_t(s.parameter)].shaders;
        return shaders.empty() ? -1 : shaders[0];
    }
    return s.shader;
}

// Gives the 32 bits a device call expects, from the literal or from the first component of the
// parameter's current value; a missing value reads as 0. Literals are returned as stored, so they
// must already have the form valueKind asks for.
uint32_t CEffect::stateDword(const StateAssignment& s) const
{
    if (s.parameter < 0)
        return s.literal.empty() ? 0 : s.literal[0];
    const Parameter& p = m_data.parameters[size_t(s.parameter)];
    const std::vector<uint32_t>& n = m_storage[size_t(s.parameter)].numbers;
    if (n.empty())
        return 0;
    const bool isFloat = p.type == ParamType::Float;
    switch (s.valueKind) {
    case ValueKind::Float:
        // Int 2 becomes 2.0f and returns 0x40000000. Without the conversion the device would read
        // the integer's bits as a tiny float.
        return isFloat ? n[0] : floatToBits(static_cast<float>(static_cast<int32_t>(n[0])));
    case ValueKind::Color:
        // Four floats are in r, g, b, a order and need packing; an integer parameter is taken as a
        // D3DCOLOR that is already packed.
        if (isFloat && n.size() >= 4) {
            float c[4] = {bitsToFloat(n[0]), bitsToFloat(n[1]), bitsToFloat(n[2]), bitsToFloat(n[3])};
            return packColor(c);
        }
        return isFloat ? DWORD(bitsToFloat(n[0])) : n[0];
    default:
        // The step through int32_t keeps negative values: -1.0f becomes 0xFFFFFFFF. Fractions are
        // cut off, so 2.9f gives 2.
        return isFloat ? static_cast<uint32_t>(static_cast<int32_t>(bitsToFloat(n[0]))) : n[0];
    }
}

// Returns all components as floats. Literals are stored as float bits, while bool and int
// parameters are converted by value. The list can be shorter than the target needs, so colorOf,
// vectorOf and applyState each deal with short lists.
std::vector<float> CEffect::stateFloats(const StateAssignment& s) const
{
    std::vector<float> out;
    if (s.parameter < 0) {
        for (uint32_t bits : s.literal)
            out.push_back(bitsToFloat(bits));
        return out;
    }
    const Parameter& p = m_data.parameters[size_t(s.parameter)];
    const std::vector<uint32_t>& n = m_storage[size_t(s.parameter)].numbers;
    for (uint32_t bits : n)
        out.push_back(p.type == ParamType::Float ? bitsToFloat(bits) : static_cast<float>(static_cast<int32_t>(bits)));
    if (s.valueKind == ValueKind::Matrix && (p.rows != 4 || p.columns != 4)) {
        // A smaller matrix fills the top left of the identity.
        std::vector<float> m(16, 0.0f);
        for (int i = 0; i < 4; ++i)
            m[size_t(i * 5)] = 1.0f;
        // Source rows are p.columns wide, target rows four wide: in a 3x3 matrix, component 3 (row
        // 1, column 0) goes to m[4], and m[15] keeps the 1 of the identity.
        for (uint32_t r = 0; r < p.rows; ++r)
            for (uint32_t c = 0; c < p.columns; ++c)
                m[r * 4 + c] = out[r * p.columns + c];
        out = std::move(m);
    }
    return out;
}

// ---- applying --------------------------------------------------------------------------------

void CEffect::applySamplerParameter(uint32_t parameter, DWORD sampler)
{
    // Serves both sampler assignments in a pass and the sampler bindings of a shader; for the
    // latter the caller has already added the vertex sampler base where needed. addSampler in
    // saveStates walks the same list, so the two have to stay in step.
    for (const StateAssignment& s : m_data.parameters[parameter].samplerStates) {
        if (s.kind == StateKind::Texture) {
            // A texture state without a parameter clears the sampler's texture. Reading
            // textures[0] relies on the storage of a texture parameter having at least one slot,
            // even while no texture is set.
            IDirect3DBaseTexture9* t = s.parameter >= 0 ? m_storage[size_t(s.parameter)].textures[0] : nullptr;
            m_device->SetTexture(sampler, t);
        } else {
            m_device->SetSamplerState(sampler, D3DSAMPLERSTATETYPE(s.code), stateDword(s));
        }
    }
}

// Sends one assignment to the device. Shader assignments also leave their index in m_currentVs or
// m_currentPs, from which applyPass later uploads the constants. Results of the Set calls are
// ignored, so a refused state doesn't stop the rest of the pass.
void CEffect::applyState(const StateAssignment& s)
{
    switch (s.kind) {
    case StateKind::RenderState:
        m_device->SetRenderState(D3DRENDERSTATETYPE(s.code), stateDword(s));
        break;
    case StateKind::SamplerState:
        m_device->SetSamplerState(s.index, D3DSAMPLERSTATETYPE(s.code), stateDword(s));
        break;
    case StateKind::TextureStage:
        m_device->SetTextureStageState(s.index, D3DTEXTURESTAGESTATETYPE(s.code), stateDword(s));
        break;
    case StateKind::Texture:
        m_device->SetTexture(s.index, s.parameter >= 0 ? m_storage[size_t(s.parameter)].textures[0] : nullptr);
        break;
    case StateKind::Sampler:
        if (s.parameter >= 0)
            applySamplerParameter(uint32_t(s.parameter), s.index);
        break;
    case StateKind::VertexShader: {
        int32_t shader = stateShader(s);
        m_device->SetVertexShader(shader >= 0 ? static_cast<IDirect3DVertexShader9*>(m_shaders[size_t(shader)].object)
                                              : nullptr);
        m_currentVs = shader;
        break;
    }
    case StateKind::PixelShader: {
        int32_t shader = stateShader(s);
        m_device->SetPixelShader(shader >= 0 ? static_cast<IDirect3DPixelShader9*>(m_shaders[size_t(shader)].object)
                                             : nullptr);
        m_currentPs = shader;
        break;
    }
    case StateKind::Transform: {
        std::vector<float> m = stateFloats(s);
        // SetTransform reads a full 4x4 matrix, so a shorter list leaves the transform as it is.
        if (m.size() >= 16)
            m_device->SetTransform(D3DTRANSFORMSTATETYPE(s.code), reinterpret_cast<const D3DMATRIX*>(m.data()));
        break;
    }
    case StateKind::LightEnable:
        m_device->LightEnable(s.index, stateDword(s) != 0);
        break;
    case StateKind::Light: {
        // The device takes a light only as a whole, so it is read, changed in one field and
        // written back. That way successive assignments build up one light.
        D3DLIGHT9 light;
        // GetLight fails for an index that was never set. The fields not assigned then need a
        // starting value: a white directional light shining along +z.
        if (FAILED(m_device->GetLight(s.index, &light))) {
            std::memset(&light, 0, sizeof light);
            light.Type = D3DLIGHT_DIRECTIONAL;
            light.Direction.z = 1.0f;
            light.Diffuse = {1, 1, 1, 0};
        }
        // f stays empty unless the value is a vector, and one stays 0 unless it is a float, so a
        // color, vector or float field given another kind of value is set to zero.
        std::vector<float> f = s.valueKind == ValueKind::Vector ? stateFloats(s) : std::vector<float>{};
        float one = s.valueKind == ValueKind::Float ? bitsToFloat(stateDword(s)) : 0.0f;
        switch (LightField(s.code)) {
        case LightField::Type:
            light.Type = D3DLIGHTTYPE(stateDword(s));
            break;
        case LightField::Diffuse:
            light.Diffuse = colorOf(f);
            break;
        case LightField::Specular:
            light.Specular = colorOf(f);
            break;
        case LightField::Ambient:
            light.Ambient = colorOf(f);
            break;
        case LightField::Position:
            light.Position = vectorOf(f);
            break;
        case LightField::Direction:
            light.Direction = vectorOf(f);
            break;
        case LightField::Range:
            light.Range = one;
            break;
        case LightField::Falloff:
            light.Falloff = one;
            break;
        case LightField::Attenuation0:
            light.Attenuation0 = one;
            break;
        case LightField::Attenuation1:
            light.Attenuation1 = one;
            break;
        case LightField::Attenuation2:
            light.Attenuation2 = one;
            break;
        case LightField::Theta:
            light.Theta = one;
            break;
        case LightField::Phi:
            light.Phi = one;
            break;
        }
        m_device->SetLight(s.index, &light);
        break;
    }
    case StateKind::Material: {
        D3DMATERIAL9 m;
        // Read, change and write back as for lights, so that assigning Power alone keeps the
        // colors.
        m_device->GetMaterial(&m);
        std::vector<float> f = s.valueKind == ValueKind::Vector ? stateFloats(s) : std::vector<float>{};
        switch (MaterialField(s.code)) {
        case MaterialField::Diffuse:
            m.Diffuse = colorOf(f);
            break;
        case MaterialField::Ambient:
            m.Ambient = colorOf(f);
            break;
        case MaterialField::Specular:
            m.Specular = colorOf(f);
            break;
        case MaterialField::Emissive:
            m.Emissive = colorOf(f);
            break;
        case MaterialField::Power:
            m.Power = bitsToFloat(stateDword(s));
            break;
        }
        m_device->SetMaterial(&m);
        break;
    }
    case StateKind::VertexConstant:
    case StateKind::PixelConstant: {
        std::vector<float> f = stateFloats(s);
        // Constants go up in whole registers of four floats, so the list is padded with zeros: 6
        // floats become 8 and fill registers s.index and s.index + 1. saveStates rounds the same
        // way to find the registers to save.
        f.resize((f.size() + 3) / 4 * 4, 0.0f);
        if (f.empty())
            break;
        UINT count = UINT(f.size() / 4);
        if (s.kind == StateKind::VertexConstant)
            m_device->SetVertexShaderConstantF(s.index, f.data(), count);
        else
            m_device->SetPixelShaderConstantF(s.index, f.data(), count);
        break;
    }
    default:
        break;
    }
}

// Copies current parameter values into the registers the shader is bound to. It runs after the
// states of the pass, so where a constant or sampler is set both ways, the bound parameter wins.
void CEffect::uploadShaderConstants(int32_t shader)
{
    if (shader < 0)
        return;
    const bool pixel = m_data.shaders[size_t(shader)].pixel;
    for (const Binding& b : m_shaders[size_t(shader)].bindings) {
        const Parameter& p = m_data.parameters[b.parameter];
        if (b.set == D3DXRS_SAMPLER) {
            if (!isSampler(p.type))
                continue;
            for (uint32_t k = 0; k < b.count; ++k)
                applySamplerParameter(b.parameter, (pixel ? 0 : kVertexSamplerBase) + b.reg + k);
            continue;
        }
        if (!isNumeric(p.type) || b.count == 0)
            continue;
        const std::vector<uint32_t>& n = m_storage[b.parameter].numbers;
        const bool isFloat = p.type == ParamType::Float;
        // numbers is typed by the parameter, not by the register set, so an int parameter feeding
        // a float register has to be converted by value. The loops below rely on numbers holding
        // rows * columns components for each element.
        auto component = [&](size_t i) -> float { return isFloat ? bitsToFloat(n[i]) : float(int32_t(n[i])); };
        // One register per vector element, per matrix row (row_major) or per matrix column.
        std::vector<float> regs;
        const uint32_t rows = p.rows, cols = p.columns, per = rows * cols;
        for (uint32_t e = 0; e < p.elementCount(); ++e) {
            const size_t base = size_t(e) * per;
            if (p.cls == ParamClass::MatrixColumns) {
                // numbers is in row order, so a column is gathered in steps of cols. With 2 rows
                // and 3 columns, column 1 reads components 1 and 4 and gives {v1, v4, 0, 0}.
                for (uint32_t c = 0; c < cols; ++c)
                    for (uint32_t r = 0; r < 4; ++r)
                        regs.push_back(r < rows ? component(base + r * cols + c) : 0.0f);
            } else if (p.cls == ParamClass::MatrixRows) {
                // By rows, the same 2x3 value gives two registers: {v0, v1, v2, 0} and {v3, v4,
                // v5, 0}.
                for (uint32_t r = 0; r < rows; ++r)
                    for (uint32_t c = 0; c < 4; ++c)
                        regs.push_back(c < cols ? component(base + r * cols + c) : 0.0f);
            } else {
                // Scalars and vectors take a full register per element: an array of three floats
                // gives three registers with the value in x and zeros after it.
                for (uint32_t c = 0; c < 4; ++c)
                    regs.push_back(c < per ? component(base + c) : 0.0f);
            }
        }
        // A binding can cover fewer registers than the parameter has, and writing past it would
        // overwrite other constants. The second bound keeps the upload within regs.
        const UINT count = std::min<UINT>(b.count, UINT(regs.size() / 4));
        if (b.set == D3DXRS_FLOAT4) {
            if (pixel)
                m_device->SetPixelShaderConstantF(b.reg, regs.data(), count);
            else
                m_device->SetVertexShaderConstantF(b.reg, regs.data(), count);
        } else if (b.set == D3DXRS_INT4) {
            std::vector<int> ints(regs.begin(), regs.begin() + count * 4);
            // A float parameter bound to integer registers is truncated toward zero: 2.7f gives 2.
            for (size_t i = 0; i < ints.size(); ++i)
                ints[i] = static_cast<int>(regs[i]);
            if (pixel)
                m_device->SetPixelShaderConstantI(b.reg, ints.data(), count);
            else
                m_device->SetVertexShaderConstantI(b.reg, ints.data(), count);
        } else if (b.set == D3DXRS_BOOL) {
            std::vector<BOOL> bools;
            // A bool register holds a single value, so components come straight from numbers, one
            // per register, without the padding to four used in regs.
            for (size_t i = 0; i < n.size() && bools.size() < b.count; ++i)
                bools.push_back(component(i) != 0.0f);
            if (pixel)
                m_device->SetPixelShaderConstantB(b.reg, bools.data(), UINT(bools.size()));
            else
                m_device->SetVertexShaderConstantB(b.reg, bools.data(), UINT(bools.size()));
        }
    }
}

// Both indices are reset first, so a pass that assigns no shader uploads nothing, even if the
// device still holds a shader from an earlier pass. The uploads have to follow the loop because
// applyState is what fills the indices.
void CEffect::applyPass(const Pass& pass)
{
    m_currentVs = -1;
    m_currentPs = -1;
    for (const StateAssignment& s : pass.states)
        applyState(s);
    uploadShaderConstants(m_currentVs);
    uploadShaderConstants(m_currentPs);
}

// ---- saving and restoring --------------------------------------------------------------------

void CEffect::saveStates(const Technique& t, DWORD flags)
{
    // Builds a state block with the present values of the states the technique can change. It
    // covers all passes, as Begin calls it once before the first one. The work has three steps:
    // list the states, read them from the device, record them into m_saved. The list mirrors
    // applyState and uploadShaderConstants; a state set there but not listed here would outlast
    // End.
    const bool shaders = !(flags & D3DXFX_DONOTSAVESHADERSTATE);
    const bool samplers = !(flags & D3DXFX_DONOTSAVESAMPLERSTATE);

    // Identifies one device state. Fields a kind has no use for are 0, so that equal states
    // compare equal.
    struct Item {
        StateKind kind;
        DWORD code, index;
    };
    std::vector<Item> items;
    auto add = [&](StateKind kind, DWORD code, DWORD index) {
        // Passes can set the same state repeatedly; dropping duplicates means each is read and
        // recorded once.
        for (const Item& i : items)
            if (i.kind == kind && i.code == code && i.index == index)
                return;
        items.push_back({kind, code, index});
    };
    auto addSampler = [&](uint32_t parameter, DWORD sampler) {
        // Textures are listed whatever the flags say; D3DXFX_DONOTSAVESAMPLERSTATE leaves out only
        // the sampler states.
        for (const StateAssignment& s : m_data.parameters[parameter].samplerStates) {
            if (s.kind == StateKind::Texture)
                add(StateKind::Texture, 0, sampler);
            else if (samplers)
                add(StateKind::SamplerState, s.code, sampler);
        }
    };
    auto addShader = [&](StateKind kind, int32_t shader) {
        // Comes before the test for -1, because a pass that sets the null shader also replaces the
        // one on the device.
        if (shaders)
            add(kind, 0, 0);
        if (shader < 0)
            return;
        const bool pixel = kind == StateKind::PixelShader;
        for (const Binding& b : m_shaders[size_t(shader)].bindings) {
            if (b.set == D3DXRS_SAMPLER) {
                for (uint32_t k = 0; k < b.count; ++k)
                    addSampler(b.parameter, (pixel ? 0 : kVertexSamplerBase) + b.reg + k);
                continue;
            }
            // constants: code = register set, index = first register; one item per register
            if (shaders)
                for (uint32_t k = 0; k < b.count; ++k)
                    add(pixel ? StateKind::PixelConstant : StateKind::VertexConstant, b.set, b.reg + k);
        }
    };
    for (const Pass& pass : t.passes) {
        for (const StateAssignment& s : pass.states) {
            switch (s.kind) {
            case StateKind::SamplerState:
                if (samplers)
                    add(s.kind, s.code, s.index);
                break;
            case StateKind::Sampler:
                if (s.parameter >= 0)
                    addSampler(uint32_t(s.parameter), s.index);
                break;
            case StateKind::VertexShader:
            case StateKind::PixelShader:
                addShader(s.kind, stateShader(s));
                break;
            case StateKind::VertexConstant:
            case StateKind::PixelConstant:
                if (shaders) {
                    // Only the size matters here: 6 floats touch (6 + 3) / 4 = 2 registers and
                    // give two items.
                    size_t floats = stateFloats(s).size();
                    for (size_t k = 0; k < (floats + 3) / 4; ++k)
                        add(s.kind, D3DXRS_FLOAT4, s.index + DWORD(k));
                }
                break;
            case StateKind::Light:
            case StateKind::LightEnable:
            case StateKind::Texture:
                // With code 0, all fields of a light share one item: assignments to the diffuse
                // color and the range of light 0 are both covered by a single GetLight.
                add(s.kind, 0, s.index);
                break;
            case StateKind::Material:
                add(s.kind, 0, 0);
                break;
            default:
                add(s.kind, s.code, s.index);
                break;
            }
        }
    }

    // Read the current values first, then record them into a state block.
    struct Value {
        // Which of the fields below is filled depends on item.kind; the others keep their zero
        // defaults.
        Item item;
        DWORD dword = 0;
        D3DMATRIX matrix{};
        D3DLIGHT9 light{};
        D3DMATERIAL9 material{};
        float f[4]{};
        int i[4]{};
        BOOL b = FALSE;
        IUnknown* object = nullptr; // texture or shader, referenced
        // Cleared when the device doesn't give the value, as with a light that was never set. Such
        // a state isn't recorded, so End leaves it as the passes set it.
        bool ok = true;
    };
    std::vector<Value> values;
    for (const Item& it : items) {
        Value v;
        v.item = it;
        switch (it.kind) {
        case StateKind::RenderState:
            v.ok = SUCCEEDED(m_device->GetRenderState(D3DRENDERSTATETYPE(it.code), &v.dword));
            break;
        case StateKind::SamplerState:
            v.ok = SUCCEEDED(m_device->GetSamplerState(it.index, D3DSAMPLERSTATETYPE(it.code), &v.dword));
            break;
        case StateKind::TextureStage:
            v.ok = SUCCEEDED(m_device->GetTextureStageState(it.index, D3DTEXTURESTAGESTATETYPE(it.code), &v.dword));
            break;
        case StateKind::Texture: {
            IDirect3DBaseTexture9* t = nullptr;
            v.ok = SUCCEEDED(m_device->GetTexture(it.index, &t));
            v.object = t;
            break;
        }
        case StateKind::VertexShader: {
            IDirect3DVertexShader9* s = nullptr;
            v.ok = SUCCEEDED(m_device->GetVertexShader(&s));
            v.object = s;
            break;
        }
        case StateKind::PixelShader: {
            IDirect3DPixelShader9* s = nullptr;
            v.ok = SUCCEEDED(m_device->GetPixelShader(&s));
            v.object = s;
            break;
        }
        case StateKind::Transform:
            v.ok = SUCCEEDED(m_device->GetTransform(D3DTRANSFORMSTATETYPE(it.code), &v.matrix));
            break;
        case StateKind::LightEnable:
            v.ok = SUCCEEDED(m_device->GetLightEnable(it.index, &v.b));
            break;
        case StateKind::Light:
            v.ok = SUCCEEDED(m_device->GetLight(it.index, &v.light));
            break;
        case StateKind::Material:
            v.ok = SUCCEEDED(m_device->GetMaterial(&v.material));
            break;
        case StateKind::VertexConstant:
        case StateKind::PixelConstant: {
            // Each item stands for one register, hence the count of 1: four components for a float
            // or int register, one BOOL for a bool register. addShader sends sampler bindings
            // elsewhere, so the last branch is left for bools.
            const bool vs = it.kind == StateKind::VertexConstant;
            if (it.code == D3DXRS_FLOAT4)
                v.ok = SUCCEEDED(vs ? m_device->GetVertexShaderConstantF(it.index, v.f, 1)
                                    : m_device->GetPixelShaderConstantF(it.index, v.f, 1));
            else if (it.code == D3DXRS_INT4)
                v.ok = SUCCEEDED(vs ? m_device->GetVertexShaderConstantI(it.index, v.i, 1)
                                    : m_device->GetPixelShaderConstantI(it.index, v.i, 1));
            else
                v.ok = SUCCEEDED(vs ? m_device->GetVertexShaderConstantB(it.index, &v.b, 1)
                                    : m_device->GetPixelShaderConstantB(it.index, &v.b, 1));
            break;
        }
        default:
            v.ok = false;
            break;
        }
        values.push_back(v);
    }

    // Until EndStateBlock, the Set calls are recorded instead of carried out, so the device keeps
    // its state. Setting the values just read limits the block to the listed states.
    if (SUCCEEDED(m_device->BeginStateBlock())) {
        for (const Value& v : values) {
            if (!v.ok)
                continue;
            const Item& it = v.item;
            switch (it.kind) {
            case StateKind::RenderState:
                m_device->SetRenderState(D3DRENDERSTATETYPE(it.code), v.dword);
                break;
            case StateKind::SamplerState:
                m_device->SetSamplerState(it.index, D3DSAMPLERSTATETYPE(it.code), v.dword);
                break;
            case StateKind::TextureStage:
                m_device->SetTextureStageState(it.index, D3DTEXTURESTAGESTATETYPE(it.code), v.dword);
                break;
            case StateKind::Texture:
                m_device->SetTexture(it.index, static_cast<IDirect3DBaseTexture9*>(v.object));
                break;
            case StateKind::VertexShader:
                m_device->SetVertexShader(static_cast<IDirect3DVertexShader9*>(v.object));
                break;
            case StateKind::PixelShader:
                m_device->SetPixelShader(static_cast<IDirect3DPixelShader9*>(v.object));
                break;
            case StateKind::Transform:
                m_device->SetTransform(D3DTRANSFORMSTATETYPE(it.code), &v.matrix);
                break;
            case StateKind::LightEnable:
                m_device->LightEnable(it.index, v.b);
                break;
            case StateKind::Light:
                m_device->SetLight(it.index, &v.light);
                break;
            case StateKind::Material:
                m_device->SetMaterial(&v.material);
                break;
            case StateKind::VertexConstant:
            case StateKind::PixelConstant: {
                const bool vs = it.kind == StateKind::VertexConstant;
                if (it.code == D3DXRS_FLOAT4)
                    vs ? m_device->SetVertexShaderConstantF(it.index, v.f, 1)
                       : m_device->SetPixelShaderConstantF(it.index, v.f, 1);
                else if (it.code == D3DXRS_INT4)
                    vs ? m_device->SetVertexShaderConstantI(it.index, v.i, 1)
                       : m_device->SetPixelShaderConstantI(it.index, v.i, 1);
                else
                    vs ? m_device->SetVertexShaderConstantB(it.index, &v.b, 1)
                       : m_device->SetPixelShaderConstantB(it.index, &v.b, 1);
                break;
            }
            default:
                break;
            }
        }
        // On success m_saved owns the block until End applies and releases it or OnLostDevice
        // drops it. After a failure it is null and End restores nothing.
        if (FAILED(m_device->EndStateBlock(&m_saved)))
            m_saved = nullptr;
    }
    // Returns the references that GetTexture, GetVertexShader and GetPixelShader added. This has
    // to wait until the recording is done, as it still uses the pointers.
    for (Value& v : values)
        if (v.object)
            v.object->Release();
}

// ---- techniques ------------------------------------------------------------------------------

HRESULT CEffect::SetTechnique(D3DXHANDLE h)
{
    // Refused between Begin and End, because BeginPass and CommitChanges find their pass through
    // m_technique, and the saved block covers only the technique that Begin saw.
    int32_t t = techniqueIndex(h);
    if (t < 0 || m_begun)
        return D3DERR_INVALIDCALL;
    m_technique = t;
    return D3D_OK;
}

D3DXHANDLE CEffect::GetCurrentTechnique()
{
    // A negative index turns into a huge size_t, so one comparison handles both ends of the range.
    return size_t(m_technique) < m_techniqueHandle.size() ? handleOf(m_techniqueHandle[size_t(m_technique)]) : nullptr;
}

// Checks a pass against the device limits without applying it. Shader parameters count with their
// present value, so the result can change when one is set.
bool CEffect::passValid(const Pass& pass, const D3DCAPS9& caps) const
{
    bool pixelShader = false;
    for (const StateAssignment& s : pass.states) {
        if (s.kind == StateKind::VertexShader || s.kind == StateKind::PixelShader) {
            int32_t shader = stateShader(s);
            if (shader < 0)
                continue;
            // Setting the null shader is valid, but a shader for which no device object exists
            // makes the pass invalid.
            if (size_t(shader) >= m_shaders.size() || !m_shaders[size_t(shader)].object)
                return false;
            // The low word of the first token holds the version, major number in the high byte:
            // ps_3_0 gives 0x0300, which a device reporting 0x0200 refuses. The mask drops the
            // high word, which tells vertex from pixel shaders.
            const uint32_t version = m_data.shaders[size_t(shader)].code[0] & 0xFFFF;
            const uint32_t allowed =
                (s.kind == StateKind::PixelShader ? caps.PixelShaderVersion : caps.VertexShaderVersion) & 0xFFFF;
            if (version > allowed)
                return false;
            if (s.kind == StateKind::PixelShader)
                pixelShader = true;
        }
    }
    // Needs its own loop, since the pixel shader may come after the texture states in the list.
    // Once the pass sets one, the limit on simultaneous textures, which concerns fixed-function
    // texturing, no longer applies.
    for (const StateAssignment& s : pass.states) {
        if (s.kind == StateKind::TextureStage && s.index >= caps.MaxTextureBlendStages)
            return false;
        if (!pixelShader &&
            (s.kind == StateKind::Texture || s.kind == StateKind::Sampler || s.kind == StateKind::SamplerState) &&
            s.index >= caps.MaxSimultaneousTextures)
            return false;
    }
    return true;
}

// One invalid pass fails the whole technique; a technique without passes is valid.
HRESULT CEffect::ValidateTechnique(D3DXHANDLE h)
{
    int32_t t = techniqueIndex(h);
    if (t < 0)
        return D3DERR_INVALIDCALL;
    D3DCAPS9 caps;
    if (FAILED(m_device->GetDeviceCaps(&caps)))
        return E_FAIL;
    for (const Pass& pass : m_data.techniques[size_t(t)].passes)
        if (!passValid(pass, caps))
            return E_FAIL;
    return D3D_OK;
}

// Searches from the technique after h, or from the first when h is null. If none is left the
// result is still D3D_OK with a null handle, so callers have to test the handle.
HRESULT CEffect::FindNextValidTechnique(D3DXHANDLE h, D3DXHANDLE* next)
{
    if (!next)
        return D3DERR_INVALIDCALL;
    *next = nullptr;
    int32_t start = 0;
    if (h) {
        int32_t t = techniqueIndex(h);
        if (t < 0)
            return D3DERR_INVALIDCALL;
        start = t + 1;
    }
    for (size_t t = size_t(start); t < m_data.techniques.size(); ++t) {
        if (ValidateTechnique(handleOf(m_techniqueHandle[t])) == D3D_OK) {
            *next = handleOf(m_techniqueHandle[t]);
            return D3D_OK;
        }
    }
    return D3D_OK;
}

// A null technique means the current one. The answer is looked up in m_usedByTechnique, by
// technique and then by parameter; whatever can't be resolved there counts as unused.
WINBOOL CEffect::IsParameterUsed(D3DXHANDLE parameter, D3DXHANDLE technique)
{
    Variable v;
    int32_t t = technique ? techniqueIndex(technique) : m_technique;
    if (!variable(parameter, v) || v.parameter < 0 || t < 0 || size_t(t) >= m_usedByTechnique.size())
        return FALSE;
    return m_usedByTechnique[size_t(t)][size_t(v.parameter)] ? TRUE : FALSE;
}

// ---- execution -------------------------------------------------------------------------------

HRESULT CEffect::Begin(UINT* passes, DWORD flags)
{
    // Refusing a second Begin also keeps a block in m_saved from being overwritten before End has
    // used it. States are saved here, but nothing is applied until BeginPass.
    if (m_begun || size_t(m_technique) >= m_data.techniques.size())
        return D3DERR_INVALIDCALL;
    const Technique& t = m_data.techniques[size_t(m_technique)];
    if (!(flags & D3DXFX_DONOTSAVESTATE))
        saveStates(t, flags);
    if (passes)
        *passes = UINT(t.passes.size());
    m_begun = true;
    m_activePass = -1;
    return D3D_OK;
}

// Passes can't be nested: the previous one has to be closed with EndPass first. The m_begun test
// comes before the technique lookup, which relies on the index Begin has checked.
HRESULT CEffect::BeginPass(UINT pass)
{
    if (!m_begun || m_activePass >= 0 || pass >= m_data.techniques[size_t(m_technique)].passes.size())
        return D3DERR_INVALIDCALL;
    m_activePass = int32_t(pass);
    applyPass(m_data.techniques[size_t(m_technique)].passes[pass]);
    return D3D_OK;
}

// Applies the whole pass again, so parameter changes since BeginPass reach its states, shaders and
// constants. Outside a pass there is nothing to do and the call succeeds.
HRESULT CEffect::CommitChanges()
{
    if (m_activePass < 0)
        return D3D_OK;
    applyPass(m_data.techniques[size_t(m_technique)].passes[size_t(m_activePass)]);
    return D3D_OK;
}

// Only closes the pass. Its states stay on the device until another pass changes them or End
// restores the saved ones.
HRESULT CEffect::EndPass()
{
    if (m_activePass < 0)
        return D3DERR_INVALIDCALL;
    m_activePass = -1;
    return D3D_OK;
}

// Also closes a pass that is still open. Without a saved block, as after D3DXFX_DONOTSAVESTATE,
// the device keeps what the passes set.
HRESULT CEffect::End()
{
    if (!m_begun)
        return D3DERR_INVALIDCALL;
    m_begun = false;
    m_activePass = -1;
    if (m_saved) {
        m_saved->Apply();
        m_saved->Release();
        m_saved = nullptr;
    }
    return D3D_OK;
}

// The saved state may hold textures of the default pool, which a reset needs released.
HRESULT CEffect::OnLostDevice()
{
    // Dropped without being applied. m_begun is left alone, so a technique in progress still needs
    // its End, which then restores nothing.
    if (m_saved) {
        m_saved->Release();
        m_saved = nullptr;
    }
    return D3D_OK;
}

// Nothing to rebuild here, as the next Begin records a new state block.
HRESULT CEffect::OnResetDevice()
{
    return D3D_OK;
}

} // namespace Tk3D::Fx
