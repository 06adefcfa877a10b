// Construction, handles and reflection of the effect object.
#include <initguid.h>

#include "platform/d3dx_effect/EffectObject_win.h"

#include <cstring>

#include "engine/core/NameCompare.h"

namespace Tk3D::Fx {

// GetParameterDesc casts ParamType and ParamClass straight to the D3DX enums, so their numbers
// must agree; these two asserts check one value of each.
static_assert(uint32_t(ParamType::VertexShader) == D3DXPT_VERTEXSHADER);
static_assert(uint32_t(ParamClass::Object) == D3DXPC_OBJECT);

namespace {
// GetDesc hands out this pointer, so the text needs static lifetime.
const char kCreator[] = "Tk3D effect layer";
}

// Takes over the parsed data but creates nothing on the device yet; build() does that, because a
// constructor could not return its HRESULT.
CEffect::CEffect(IDirect3DDevice9* device, EffectData&& data) : m_device(device), m_data(std::move(data))
{
    // This reference keeps the device alive as long as the effect; the destructor gives it back
    // last.
    m_device->AddRef();
}

// Also runs on a half-built effect when build() fails, hence the null checks. Everything made by
// the device is released before the device itself.
CEffect::~CEffect()
{
    if (m_saved)
        m_saved->Release();
    // Each non-null texture slot counts as one reference held by the effect. Annotation storage
    // needs no such loop, since addAnnotations fills only numbers and text.
    for (Storage& s : m_storage)
        for (IDirect3DBaseTexture9* t : s.textures)
            if (t)
                t->Release();
    for (ShaderObject& s : m_shaders)
        if (s.object)
            s.object->Release();
    m_device->Release();
}

// On success the caller owns the single reference the object starts with. On failure *out stays
// null, and the data has been consumed all the same.
HRESULT CEffect::create(IDirect3DDevice9* device, EffectData&& data, CEffect** out, std::string& error)
{
    *out = nullptr;
    auto* effect = new CEffect(device, std::move(data));
    HRESULT hr = effect->build(error);
    if (FAILED(hr)) {
        // Drops the initial reference, which deletes the effect together with the shaders created
        // before the failure.
        effect->Release();
        return hr;
    }
    *out = effect;
    return S_OK;
}

// The order matters: storage first, then shaders and their bindings, then handles, and
// collectUsage last because it reads both the stored shader indices and each shader's
// usedParameters.
HRESULT CEffect::build(std::string& error)
{
    m_storage.resize(m_data.parameters.size());
    for (size_t i = 0; i < m_data.parameters.size(); ++i) {
        const Parameter& p = m_data.parameters[i];
        Storage& s = m_storage[i];
        if (isNumeric(p.type)) {
            s.numbers = p.value;
            // Makes the storage exactly as long as the declaration. A float4 with two initial
            // numbers becomes x, y, 0, 0, and a parameter without an initial value is all zero.
            s.numbers.resize(p.componentCount(), 0);
        } else if (isTexture(p.type)) {
            s.textures.assign(p.elementCount(), nullptr);
        } else if (p.type == ParamType::VertexShader || p.type == ParamType::PixelShader) {
            // Shader parameters hold indices into m_shaders, with -1 for an element that has no
            // shader. The initial values in p.value are such indices already.
            s.shaders.assign(p.elementCount(), -1);
            for (size_t k = 0; k < p.value.size() && k < s.shaders.size(); ++k)
                s.shaders[k] = static_cast<int32_t>(p.value[k]);
        }
        s.text = p.text;
    }
    // Sized before the loop, so the addresses passed to the device below stay valid and entries
    // not reached after a failure remain null.
    m_shaders.resize(m_data.shaders.size());
    for (size_t i = 0; i < m_data.shaders.size(); ++i) {
        const Shader& sh = m_data.shaders[i];
        const auto* code = reinterpret_cast<const DWORD*>(sh.code.data());
        HRESULT hr;
        if (sh.pixel)
            hr = m_device->CreatePixelShader(code, reinterpret_cast<IDirect3DPixelShader9**>(&m_shaders[i].object));
        else
            hr = m_device->CreateVertexShader(code, reinterpret_cast<IDirect3DVertexShader9**>(&m_shaders[i].object));
        if (FAILED(hr)) {
            // Same "file(line): error: message" form as the parse errors, pointing at the shader's
            // place in the source.
            error = sh.file + "(" + std::to_string(sh.line) + "): error: the device refused the " +
                    (sh.pixel ? "pixel" : "vertex") + " shader";
            return hr;
        }
        // Needs only the declarations in m_data, so it can run before the handles exist.
        bindShader(static_cast<uint32_t>(i), m_shaders[i]);
    }
    buildHandles();
    collectUsage();
    return S_OK;
}

// Works out which parameters feed which registers of one shader. Compiled shaders are asked
// through their constant table; assembly has none, so the declared registers are matched against
// those the source uses. Afterwards usedParameters is derived from the bindings.
void CEffect::bindShader(uint32_t index, ShaderObject& shader)
{
    const Shader& sh = m_data.shaders[index];
    ID3DXConstantTable* table = nullptr;
    // If the table cannot be read, the shader simply ends up without bindings and loading goes on.
    if (sh.kind == ShaderKind::Compiled &&
        SUCCEEDED(D3DXGetShaderConstantTable(reinterpret_cast<const DWORD*>(sh.code.data()), &table))) {
        D3DXCONSTANTTABLE_DESC desc;
        table->GetDesc(&desc);
        for (UINT c = 0; c < desc.Constants; ++c) {
            D3DXHANDLE h = table->GetConstant(nullptr, c);
            D3DXCONSTANT_DESC cd;
            UINT n = 1;
            if (!h || FAILED(table->GetConstantDesc(h, &cd, &n)) || !cd.Name)
                continue;
            // Constants are matched to parameters by exact name. One that is no effect parameter
            // gets no binding.
            int32_t p = findParameter(cd.Name);
            if (p < 0)
                continue;
            // Register and count come from the compiler's table here, not from a register() in the
            // declaration.
            shader.bindings.push_back({uint32_t(p), uint32_t(cd.RegisterSet), cd.RegisterIndex, cd.RegisterCount});
        }
        table->Release();
    } else if (sh.kind == ShaderKind::Assembly) {
        RegisterUse use = scanAssemblyRegisters(sh.source);
        for (size_t p = 0; p < m_data.parameters.size(); ++p) {
            const Parameter& decl = m_data.parameters[p];
            // Without a register() there is nothing to tie the parameter to assembly code, which
            // names registers and not parameters.
            if (!decl.registerSet)
                continue;
            // A sampler takes one register per array element; other types have their size worked
            // out by registerCount.
            uint32_t count = isSampler(decl.type) ? decl.elementCount() : registerCount(decl);
            if (!use.uses(decl.registerSet, decl.registerIndex, count))
                continue;
            // Anything other than 'b', 'i' or 's' is treated as a float register. For example,
            // register(s2) gives D3DXRS_SAMPLER with index 2.
            uint32_t set = decl.registerSet == 'b'   ? D3DXRS_BOOL
                           : decl.registerSet == 'i' ? D3DXRS_INT4
                           : decl.registerSet == 's' ? D3DXRS_SAMPLER
                                                     : D3DXRS_FLOAT4;
            shader.bindings.push_back({uint32_t(p), set, decl.registerIndex, count});
        }
    }
    // A bound sampler also depends on the parameters its sampler states refer to, such as its
    // texture, so these count as used too. Repeats in the list do no harm, as collectUsage only
    // sets flags from it.
    for (const Binding& b : shader.bindings) {
        shader.usedParameters.push_back(b.parameter);
        if (b.set != D3DXRS_SAMPLER)
            continue;
        for (const StateAssignment& s : m_data.parameters[b.parameter].samplerStates)
            if (s.parameter >= 0)
                shader.usedParameters.push_back(uint32_t(s.parameter));
    }
}

// Appends one handle per annotation without a gap and returns the index of the first, so the owner
// needs to keep only start and count. For an empty list the start is still returned, but the count
// of 0 keeps it from being read.
uint32_t CEffect::addAnnotations(const std::vector<Parameter>& list)
{
    auto start = static_cast<uint32_t>(m_handles.size());
    for (const Parameter& a : list) {
        // Keeps a pointer into m_data, so the annotation lists there must not be moved or resized
        // afterwards.
        Annotation ann{&a, {}};
        ann.storage.numbers = a.value;
        ann.storage.numbers.resize(a.componentCount(), 0);
        ann.storage.text = a.text;
        m_annotations.push_back(std::move(ann));
        m_handles.push_back({HandleKind::Annotation, uint32_t(m_annotations.size() - 1), 0, 0, 0});
    }
    return start;
}

// Lays out each parameter as its own record, then its annotations, then its elements. If parameter
// 0 has one annotation and three elements, it takes record 0, the annotation record 1 and the
// elements records 2 to 4, and parameter 1 starts at 5.
void CEffect::buildHandles()
{
    // The handle array is filled once; handles are addresses of its records, so it never grows later.
    for (size_t i = 0; i < m_data.parameters.size(); ++i) {
        const Parameter& p = m_data.parameters[i];
        m_parameterHandle.push_back(static_cast<uint32_t>(m_handles.size()));
        m_handles.push_back({HandleKind::Parameter, uint32_t(i), 0, 0, 0});
        uint32_t start = addAnnotations(p.annotations);
        // addAnnotations may have reallocated m_handles, so the record is looked up again by index
        // instead of through a reference kept from before.
        m_handles[m_parameterHandle.back()].annotationStart = start;
        m_handles[m_parameterHandle.back()].annotationCount = uint32_t(p.annotations.size());
        // Stored even when the parameter is no array. The index then belongs to whatever follows,
        // which is why GetParameterElement checks the element count first.
        m_elementHandle.push_back(static_cast<uint32_t>(m_handles.size()));
        for (uint32_t e = 0; e < p.elements; ++e)
            m_handles.push_back({HandleKind::Element, uint32_t(i), e, 0, 0});
    }
    m_passHandle.resize(m_data.techniques.size());
    for (size_t t = 0; t < m_data.techniques.size(); ++t) {
        const Technique& tech = m_data.techniques[t];
        m_techniqueHandle.push_back(static_cast<uint32_t>(m_handles.size()));
        m_handles.push_back({HandleKind::Technique, uint32_t(t), 0, 0, 0});
        uint32_t start = addAnnotations(tech.annotations);
        m_handles[m_techniqueHandle.back()].annotationStart = start;
        m_handles[m_techniqueHandle.back()].annotationCount = uint32_t(tech.annotations.size());
        for (size_t p = 0; p < tech.passes.size(); ++p) {
            m_passHandle[t].push_back(static_cast<uint32_t>(m_handles.size()));
            // A pass record needs both numbers: index is the technique and sub the pass within it.
            m_handles.push_back({HandleKind::Pass, uint32_t(t), uint32_t(p), 0, 0});
            uint32_t passStart = addAnnotations(tech.passes[p].annotations);
            m_handles[m_passHandle[t].back()].annotationStart = passStart;
            m_handles[m_passHandle[t].back()].annotationCount = uint32_t(tech.passes[p].annotations.size());
        }
    }
}

// Marks, for each technique, the parameters that its passes reach: directly through a state,
// through the states of a sampler parameter, or through the bindings of a shader, whether that
// shader is written in the state or held by a shader parameter.
void CEffect::collectUsage()
{
    const size_t n = m_data.parameters.size();
    m_usedByTechnique.assign(m_data.techniques.size(), std::vector<bool>(n, false));
    for (size_t t = 0; t < m_data.techniques.size(); ++t) {
        std::vector<bool>& used = m_usedByTechnique[t];
        auto useShader = [&](int32_t s) {
            // -1 means the state or parameter has no shader; an index past the end is ignored as
            // well.
            if (s < 0 || size_t(s) >= m_shaders.size())
                return;
            for (uint32_t p : m_shaders[size_t(s)].usedParameters)
                used[p] = true;
        };
        for (const Pass& pass : m_data.techniques[t].passes) {
            for (const StateAssignment& s : pass.states) {
                useShader(s.shader);
                if (s.parameter < 0)
                    continue;
                const Parameter& p = m_data.parameters[size_t(s.parameter)];
                used[size_t(s.parameter)] = true;
                for (const StateAssignment& ss : p.samplerStates)
                    if (ss.parameter >= 0)
                        used[size_t(ss.parameter)] = true;
                // Reads the stored shader indices, so the storage must have been filled before.
                for (int32_t shader : m_storage[size_t(s.parameter)].shaders)
                    useShader(shader);
            }
        }
    }
}

// ---- handles ---------------------------------------------------------------------------------

D3DXHANDLE CEffect::handleOf(uint32_t index) const
{
    return reinterpret_cast<D3DXHANDLE>(&m_handles[index]);
}

// Tells real handles from name strings, since D3DX lets callers pass either as a D3DXHANDLE. The
// pointer is compared as an integer and never read, and anything outside the handle array yields
// null.
const CEffect::HandleRecord* CEffect::record(D3DXHANDLE h) const
{
    if (!h || m_handles.empty())
        return nullptr;
    auto p = reinterpret_cast<uintptr_t>(h);
    auto first = reinterpret_cast<uintptr_t>(m_handles.data());
    auto last = reinterpret_cast<uintptr_t>(m_handles.data() + m_handles.size());
    // The address must also fall on the start of a record. Records are 20 bytes, so offset 40 is
    // record 2 while offset 42 is refused.
    if (p < first || p >= last || (p - first) % sizeof(HandleRecord) != 0)
        return nullptr;
    return reinterpret_cast<const HandleRecord*>(h);
}

// Exact, case-sensitive search in declaration order; the first match wins and -1 means none.
int32_t CEffect::findParameter(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < m_data.parameters.size(); ++i)
        if (m_data.parameters[i].name == name)
            return static_cast<int32_t>(i);
    return -1;
}

// Resolves a handle or a parameter name to a declaration, its storage and the elements in reach,
// so callers can treat whole parameters, single elements and annotations alike. Technique and pass
// handles are refused, and names find only parameters, not annotations.
bool CEffect::variable(D3DXHANDLE h, Variable& out)
{
    const HandleRecord* r = record(h);
    if (!r) {
        // Not one of our handles: a parameter name.
        int32_t p = h ? findParameter(h) : -1;
        if (p < 0)
            return false;
        r = &m_handles[m_parameterHandle[size_t(p)]];
    }
    switch (r->kind) {
    case HandleKind::Parameter:
        out.decl = &m_data.parameters[r->index];
        out.storage = &m_storage[r->index];
        out.firstElement = 0;
        out.elementCount = out.decl->elementCount();
        out.whole = true;
        out.parameter = int32_t(r->index);
        return true;
    case HandleKind::Element:
        out.decl = &m_data.parameters[r->index];
        out.storage = &m_storage[r->index];
        // An element shares the storage of its parameter; only the range is narrowed to one
        // element.
        out.firstElement = r->sub;
        out.elementCount = 1;
        out.whole = false;
        out.parameter = int32_t(r->index);
        return true;
    case HandleKind::Annotation:
        out.decl = m_annotations[r->index].decl;
        out.storage = &m_annotations[r->index].storage;
        out.firstElement = 0;
        out.elementCount = out.decl->elementCount();
        out.whole = true;
        // Annotations are not in the parameter list, so -1 keeps callers from using them as a
        // parameter index.
        out.parameter = -1;
        return true;
    default:
        return false;
    }
}

int32_t CEffect::techniqueIndex(D3DXHANDLE h) const
{
    const HandleRecord* r = record(h);
    // A valid handle of another kind ends here with -1 and must not fall through to the name
    // search, which would read the record as text.
    if (r)
        return r->kind == HandleKind::Technique ? int32_t(r->index) : -1;
    if (!h)
        return -1;
    for (size_t t = 0; t < m_data.techniques.size(); ++t)
        if (m_data.techniques[t].name == h)
            return int32_t(t);
    return -1;
}

// ---- IUnknown --------------------------------------------------------------------------------

HRESULT CEffect::QueryInterface(REFIID riid, void** out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ID3DXEffect) ||
        IsEqualGUID(riid, IID_ID3DXBaseEffect)) {
        // The caller receives a reference of its own along with the pointer.
        AddRef();
        *out = static_cast<ID3DXEffect*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CEffect::AddRef()
{
    return ULONG(InterlockedIncrement(&m_refs));
}

ULONG CEffect::Release()
{
    // The count is kept in a local because the member is gone once the object has deleted itself.
    LONG left = InterlockedDecrement(&m_refs);
    if (left == 0)
        delete this;
    return ULONG(left);
}

// ---- reflection ------------------------------------------------------------------------------

HRESULT CEffect::GetDesc(D3DXEFFECT_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    desc->Creator = kCreator;
    desc->Parameters = UINT(m_data.parameters.size());
    desc->Techniques = UINT(m_data.techniques.size());
    desc->Functions = 0;
    return D3D_OK;
}

// The strings in the description point into m_data and stay valid only as long as the effect does.
HRESULT CEffect::GetParameterDesc(D3DXHANDLE h, D3DXPARAMETER_DESC* desc)
{
    Variable v;
    if (!desc || !variable(h, v))
        return D3DERR_INVALIDCALL;
    const Parameter& p = *v.decl;
    desc->Name = p.name.c_str();
    desc->Semantic = p.semantic.empty() ? nullptr : p.semantic.c_str();
    desc->Class = D3DXPARAMETER_CLASS(p.cls);
    desc->Type = D3DXPARAMETER_TYPE(p.type);
    desc->Rows = p.rows;
    desc->Columns = p.columns;
    // A single element is described as a plain value: no array size and no annotations.
    desc->Elements = v.whole ? p.elements : 0;
    desc->Annotations = v.whole ? UINT(p.annotations.size()) : 0;
    desc->StructMembers = 0;
    desc->Flags = p.flags;
    // Numbers take 4 bytes per component, so a float4 is 16 bytes; other types count one pointer
    // per element.
    desc->Bytes = isNumeric(p.type) ? v.componentCount() * 4 : UINT(v.elementCount * sizeof(void*));
    return D3D_OK;
}

HRESULT CEffect::GetTechniqueDesc(D3DXHANDLE h, D3DXTECHNIQUE_DESC* desc)
{
    int32_t t = techniqueIndex(h);
    if (!desc || t < 0)
        return D3DERR_INVALIDCALL;
    const Technique& tech = m_data.techniques[size_t(t)];
    desc->Name = tech.name.empty() ? nullptr : tech.name.c_str();
    desc->Passes = UINT(tech.passes.size());
    desc->Annotations = UINT(tech.annotations.size());
    return D3D_OK;
}

HRESULT CEffect::GetPassDesc(D3DXHANDLE h, D3DXPASS_DESC* desc)
{
    const HandleRecord* r = record(h);
    if (!desc || !r || r->kind != HandleKind::Pass)
        return D3DERR_INVALIDCALL;
    const Pass& pass = m_data.techniques[r->index].passes[r->sub];
    desc->Name = pass.name.empty() ? nullptr : pass.name.c_str();
    desc->Annotations = UINT(pass.annotations.size());
    desc->pVertexShaderFunction = nullptr;
    desc->pPixelShaderFunction = nullptr;
    // Both pointers start as null and are overwritten by each matching state, so the last
    // assignment in the pass decides. The code they point to belongs to the effect.
    for (const StateAssignment& s : pass.states) {
        if (s.kind != StateKind::VertexShader && s.kind != StateKind::PixelShader)
            continue;
        int32_t shader = stateShader(s);
        const DWORD* code = shader >= 0 ? reinterpret_cast<const DWORD*>(m_data.shaders[size_t(shader)].code.data())
                                        : nullptr;
        (s.kind == StateKind::VertexShader ? desc->pVertexShaderFunction : desc->pPixelShaderFunction) = code;
    }
    return D3D_OK;
}

HRESULT CEffect::GetFunctionDesc(D3DXHANDLE, D3DXFUNCTION_DESC*)
{
    return E_NOTIMPL;
}

D3DXHANDLE CEffect::GetParameter(D3DXHANDLE parent, UINT index)
{
    if (parent)
        return nullptr; // no structures
    return index < m_parameterHandle.size() ? handleOf(m_parameterHandle[index]) : nullptr;
}

D3DXHANDLE CEffect::GetParameterByName(D3DXHANDLE parent, const char* name)
{
    if (parent || !name)
        return nullptr;
    int32_t p = findParameter(name);
    return p >= 0 ? handleOf(m_parameterHandle[size_t(p)]) : nullptr;
}

// Semantics are compared without regard to case, unlike parameter names; the first match in
// declaration order is returned.
D3DXHANDLE CEffect::GetParameterBySemantic(D3DXHANDLE parent, const char* semantic)
{
    if (parent || !semantic)
        return nullptr;
    for (size_t i = 0; i < m_data.parameters.size(); ++i)
        if (equalsIgnoringCase(m_data.parameters[i].semantic, semantic))
            return handleOf(m_parameterHandle[i]);
    return nullptr;
}

D3DXHANDLE CEffect::GetParameterElement(D3DXHANDLE h, UINT index)
{
    Variable v;
    // Refuses annotations and elements of elements. A parameter that is no array has 0 elements,
    // so every index fails for it.
    if (!variable(h, v) || v.parameter < 0 || !v.whole || index >= v.decl->elements)
        return nullptr;
    return handleOf(m_elementHandle[size_t(v.parameter)] + index);
}

D3DXHANDLE CEffect::GetTechnique(UINT index)
{
    return index < m_techniqueHandle.size() ? handleOf(m_techniqueHandle[index]) : nullptr;
}

D3DXHANDLE CEffect::GetTechniqueByName(const char* name)
{
    if (!name)
        return nullptr;
    for (size_t t = 0; t < m_data.techniques.size(); ++t)
        if (m_data.techniques[t].name == name)
            return handleOf(m_techniqueHandle[t]);
    return nullptr;
}

// The technique may be given by handle or by name; null is not taken as the current technique and
// yields null.
D3DXHANDLE CEffect::GetPass(D3DXHANDLE technique, UINT index)
{
    int32_t t = techniqueIndex(technique);
    if (t < 0 || index >= m_passHandle[size_t(t)].size())
        return nullptr;
    return handleOf(m_passHandle[size_t(t)][index]);
}

D3DXHANDLE CEffect::GetPassByName(D3DXHANDLE technique, const char* name)
{
    int32_t t = techniqueIndex(technique);
    if (t < 0 || !name)
        return nullptr;
    const Technique& tech = m_data.techniques[size_t(t)];
    for (size_t p = 0; p < tech.passes.size(); ++p)
        if (tech.passes[p].name == name)
            return handleOf(m_passHandle[size_t(t)][p]);
    return nullptr;
}

// Consistent with GetDesc, which reports 0 functions.
D3DXHANDLE CEffect::GetFunction(UINT)
{
    return nullptr;
}
D3DXHANDLE CEffect::GetFunctionByName(const char*)
{
    return nullptr;
}

// Accepts a handle or a name. If a technique and a parameter share the name, the technique is
// taken.
D3DXHANDLE CEffect::GetAnnotation(D3DXHANDLE object, UINT index)
{
    const HandleRecord* r = record(object);
    if (!r) {
        int32_t t = techniqueIndex(object);
        int32_t p = object ? findParameter(object) : -1;
        if (t >= 0)
            r = &m_handles[m_techniqueHandle[size_t(t)]];
        else if (p >= 0)
            r = &m_handles[m_parameterHandle[size_t(p)]];
        else
            return nullptr;
    }
    // Element and annotation records have a count of 0, so they end here.
    if (index >= r->annotationCount)
        return nullptr;
    return handleOf(r->annotationStart + index);
}

D3DXHANDLE CEffect::GetAnnotationByName(D3DXHANDLE object, const char* name)
{
    if (!name)
        return nullptr;
    // Has no upper bound of its own; GetAnnotation returning null past the last annotation ends
    // the loop.
    for (UINT i = 0;; ++i) {
        D3DXHANDLE a = GetAnnotation(object, i);
        if (!a)
            return nullptr;
        if (m_annotations[record(a)->index].decl->name == name)
            return a;
    }
}

// ---- members no engine code uses ---------------------------------------------------------------

HRESULT CEffect::GetPool(ID3DXEffectPool** pool)
{
    // The out pointer is cleared even though the call fails, so a caller that ignores the result
    // does not use an unset pointer.
    if (pool)
        *pool = nullptr;
    return E_NOTIMPL;
}
HRESULT CEffect::SetStateManager(ID3DXEffectStateManager*)
{
    return E_NOTIMPL;
}
HRESULT CEffect::GetStateManager(ID3DXEffectStateManager** manager)
{
    if (manager)
        *manager = nullptr;
    return E_NOTIMPL;
}
HRESULT CEffect::BeginParameterBlock()
{
    return E_NOTIMPL;
}
D3DXHANDLE CEffect::EndParameterBlock()
{
    return nullptr;
}
HRESULT CEffect::ApplyParameterBlock(D3DXHANDLE)
{
    return E_NOTIMPL;
}
HRESULT CEffect::DeleteParameterBlock(D3DXHANDLE)
{
    return E_NOTIMPL;
}
HRESULT CEffect::CloneEffect(IDirect3DDevice9*, ID3DXEffect** effect)
{
    if (effect)
        *effect = nullptr;
    return E_NOTIMPL;
}
HRESULT CEffect::SetRawValue(D3DXHANDLE, const void*, UINT, UINT)
{
    return E_NOTIMPL;
}
HRESULT CEffect::GetMatrixPointerArray(D3DXHANDLE, D3DXMATRIX**, UINT)
{
    return E_NOTIMPL;
}
HRESULT CEffect::GetMatrixTransposePointerArray(D3DXHANDLE, D3DXMATRIX**, UINT)
{
    return E_NOTIMPL;
}

HRESULT CEffect::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    // The caller must release the device it gets here.
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

} // namespace Tk3D::Fx
