// The ID3DXEffect implementation: parameter storage, handles, reflection and pass execution over
// one device, built from a parsed effect whose shaders already carry their code.
#pragma once

#include "platform/d3dx_effect/EffectData.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <string>
#include <vector>

namespace Tk3D::Fx {

// Holds the parsed effect, the current value of each parameter and the device's shader objects.
// D3DXHANDLEs point at records in m_handles, and a record leads by index to the declaration and
// its storage. Storage, bindings, handles and usage tables are set up once by create(); m_data and
// m_handles must keep their addresses from then on, because handles, annotation declarations and
// strings given to callers point into them.
class CEffect final : public ID3DXEffect {
public:
    // Creates the shader objects and binds parameters to shader registers; fails with a message.
    static HRESULT create(IDirect3DDevice9* device, EffectData&& data, CEffect** out, std::string& error);

    // IUnknown
    STDMETHOD(QueryInterface)(REFIID riid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override;
    // Deletes the object when the count reaches 0; the destructor is private, so this is how
    // outside code ends its life.
    STDMETHOD_(ULONG, Release)() override;

    // ID3DXBaseEffect: reflection
    STDMETHOD(GetDesc)(D3DXEFFECT_DESC* desc) override;
    // The parameter may be a handle of a parameter, element or annotation, or a parameter name.
    STDMETHOD(GetParameterDesc)(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) override;
    STDMETHOD(GetTechniqueDesc)(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) override;
    STDMETHOD(GetPassDesc)(D3DXHANDLE pass, D3DXPASS_DESC* desc) override;
    STDMETHOD(GetFunctionDesc)(D3DXHANDLE shader, D3DXFUNCTION_DESC* desc) override;
    // There are no structures here, so the first argument must be null in this and the two lookups
    // below; anything else gives null.
    STDMETHOD_(D3DXHANDLE, GetParameter)(D3DXHANDLE parameter, UINT index) override;
    STDMETHOD_(D3DXHANDLE, GetParameterByName)(D3DXHANDLE parameter, const char* name) override;
    STDMETHOD_(D3DXHANDLE, GetParameterBySemantic)(D3DXHANDLE parameter, const char* semantic) override;
    // Works on whole parameters; the handle it returns reaches one element of the same storage.
    STDMETHOD_(D3DXHANDLE, GetParameterElement)(D3DXHANDLE parameter, UINT index) override;
    STDMETHOD_(D3DXHANDLE, GetTechnique)(UINT index) override;
    STDMETHOD_(D3DXHANDLE, GetTechniqueByName)(const char* name) override;
    STDMETHOD_(D3DXHANDLE, GetPass)(D3DXHANDLE technique, UINT index) override;
    STDMETHOD_(D3DXHANDLE, GetPassByName)(D3DXHANDLE technique, const char* name) override;
    STDMETHOD_(D3DXHANDLE, GetFunction)(UINT index) override;
    STDMETHOD_(D3DXHANDLE, GetFunctionByName)(const char* name) override;
    // The object may be a parameter, technique or pass handle, or the name of a technique or
    // parameter.
    STDMETHOD_(D3DXHANDLE, GetAnnotation)(D3DXHANDLE object, UINT index) override;
    STDMETHOD_(D3DXHANDLE, GetAnnotationByName)(D3DXHANDLE object, const char* name) override;

    // ID3DXBaseEffect: values
    STDMETHOD(SetValue)(D3DXHANDLE parameter, const void* data, UINT bytes) override;
    STDMETHOD(GetValue)(D3DXHANDLE parameter, void* data, UINT bytes) override;
    STDMETHOD(SetBool)(D3DXHANDLE parameter, WINBOOL b) override;
    STDMETHOD(GetBool)(D3DXHANDLE parameter, WINBOOL* b) override;
    STDMETHOD(SetBoolArray)(D3DXHANDLE parameter, const WINBOOL* b, UINT count) override;
    STDMETHOD(GetBoolArray)(D3DXHANDLE parameter, WINBOOL* b, UINT count) override;
    STDMETHOD(SetInt)(D3DXHANDLE parameter, INT n) override;
    STDMETHOD(GetInt)(D3DXHANDLE parameter, INT* n) override;
    STDMETHOD(SetIntArray)(D3DXHANDLE parameter, const INT* n, UINT count) override;
    STDMETHOD(GetIntArray)(D3DXHANDLE parameter, INT* n, UINT count) override;
    STDMETHOD(SetFloat)(D3DXHANDLE parameter, FLOAT f) override;
    STDMETHOD(GetFloat)(D3DXHANDLE parameter, FLOAT* f) override;
    STDMETHOD(SetFloatArray)(D3DXHANDLE parameter, const FLOAT* f, UINT count) override;
    STDMETHOD(GetFloatArray)(D3DXHANDLE parameter, FLOAT* f, UINT count) override;
    STDMETHOD(SetVector)(D3DXHANDLE parameter, const D3DXVECTOR4* vector) override;
    STDMETHOD(GetVector)(D3DXHANDLE parameter, D3DXVECTOR4* vector) override;
    STDMETHOD(SetVectorArray)(D3DXHANDLE parameter, const D3DXVECTOR4* vector, UINT count) override;
    STDMETHOD(GetVectorArray)(D3DXHANDLE parameter, D3DXVECTOR4* vector, UINT count) override;
    STDMETHOD(SetMatrix)(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override;
    STDMETHOD(GetMatrix)(D3DXHANDLE parameter, D3DXMATRIX* matrix) override;
    STDMETHOD(SetMatrixArray)(D3DXHANDLE parameter, const D3DXMATRIX* matrix, UINT count) override;
    STDMETHOD(GetMatrixArray)(D3DXHANDLE parameter, D3DXMATRIX* matrix, UINT count) override;
    STDMETHOD(SetMatrixPointerArray)(D3DXHANDLE parameter, const D3DXMATRIX** matrix, UINT count) override;
    STDMETHOD(GetMatrixPointerArray)(D3DXHANDLE parameter, D3DXMATRIX** matrix, UINT count) override;
    STDMETHOD(SetMatrixTranspose)(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override;
    STDMETHOD(GetMatrixTranspose)(D3DXHANDLE parameter, D3DXMATRIX* matrix) override;
    STDMETHOD(SetMatrixTransposeArray)(D3DXHANDLE parameter, const D3DXMATRIX* matrix, UINT count) override;
    STDMETHOD(GetMatrixTransposeArray)(D3DXHANDLE parameter, D3DXMATRIX* matrix, UINT count) override;
    STDMETHOD(SetMatrixTransposePointerArray)(D3DXHANDLE parameter, const D3DXMATRIX** matrix, UINT count) override;
    STDMETHOD(GetMatrixTransposePointerArray)(D3DXHANDLE parameter, D3DXMATRIX** matrix, UINT count) override;
    STDMETHOD(SetString)(D3DXHANDLE parameter, const char* string) override;
    STDMETHOD(GetString)(D3DXHANDLE parameter, const char** string) override;
    STDMETHOD(SetTexture)(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) override;
    STDMETHOD(GetTexture)(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture) override;
    STDMETHOD(GetPixelShader)(D3DXHANDLE parameter, IDirect3DPixelShader9** shader) override;
    STDMETHOD(GetVertexShader)(D3DXHANDLE parameter, IDirect3DVertexShader9** shader) override;
    STDMETHOD(SetArrayRange)(D3DXHANDLE parameter, UINT start, UINT end) override;

    // ID3DXEffect
    STDMETHOD(GetPool)(ID3DXEffectPool** pool) override;
    STDMETHOD(SetTechnique)(D3DXHANDLE technique) override;
    STDMETHOD_(D3DXHANDLE, GetCurrentTechnique)() override;
    STDMETHOD(ValidateTechnique)(D3DXHANDLE technique) override;
    STDMETHOD(FindNextValidTechnique)(D3DXHANDLE technique, D3DXHANDLE* next) override;
    STDMETHOD_(WINBOOL, IsParameterUsed)(D3DXHANDLE parameter, D3DXHANDLE technique) override;
    // By the rules of ID3DXEffect, callers go through Begin, BeginPass, EndPass and End in this
    // order, repeating the inner pair for each pass.
    STDMETHOD(Begin)(UINT* passes, DWORD flags) override;
    STDMETHOD(BeginPass)(UINT pass) override;
    // In the D3DX interface this is what a caller uses after changing parameters between BeginPass
    // and EndPass, before drawing again.
    STDMETHOD(CommitChanges)() override;
    STDMETHOD(EndPass)() override;
    STDMETHOD(End)() override;
    STDMETHOD(GetDevice)(IDirect3DDevice9** device) override;
    STDMETHOD(OnLostDevice)() override;
    STDMETHOD(OnResetDevice)() override;
    STDMETHOD(SetStateManager)(ID3DXEffectStateManager* manager) override;
    STDMETHOD(GetStateManager)(ID3DXEffectStateManager** manager) override;
    STDMETHOD(BeginParameterBlock)() override;
    STDMETHOD_(D3DXHANDLE, EndParameterBlock)() override;
    STDMETHOD(ApplyParameterBlock)(D3DXHANDLE block) override;
    STDMETHOD(DeleteParameterBlock)(D3DXHANDLE block) override;
    STDMETHOD(CloneEffect)(IDirect3DDevice9* device, ID3DXEffect** effect) override;
    STDMETHOD(SetRawValue)(D3DXHANDLE parameter, const void* data, UINT offset, UINT bytes) override;

private:
    // Decides how index and sub of a record are read, so code must check the kind before using
    // them.
    enum class HandleKind : uint32_t { Parameter, Element, Annotation, Technique, Pass };

    // The address of a record is the handle given to callers. Element 2 of parameter 5, for
    // example, is stored as kind Element, index 5, sub 2.
    struct HandleRecord {
        HandleKind kind;
        uint32_t index; // parameter, annotation (into m_annotations), technique
        uint32_t sub;   // element or pass
        // Index into m_handles, not into m_annotations; the annotation's own record then gives the
        // latter. Meaningful only when annotationCount is above 0.
        uint32_t annotationStart;
        uint32_t annotationCount;
    };

    // The current value of a parameter or annotation.
    struct Storage {
        // One 32-bit word per component, all elements in a row, sized to the declaration when the
        // effect is built.
        std::vector<uint32_t> numbers;
        // One slot per element, null when unset; the destructor releases what is in them.
        std::vector<IDirect3DBaseTexture9*> textures;
        // Indices into m_shaders, one per element, with -1 for none.
        std::vector<int32_t> shaders;
        std::string text;
    };

    // Annotations carry storage of their own, so the same value code can serve them and
    // parameters.
    struct Annotation {
        const Parameter* decl;
        Storage storage;
    };

    // A value reached through a handle: the declaration, its storage and the elements in reach.
    struct Variable {
        // Filled by variable(); decl is null until that succeeds, so the two functions below must
        // not be called before.
        const Parameter* decl = nullptr;
        Storage* storage = nullptr;
        uint32_t firstElement = 0;
        uint32_t elementCount = 1;
        bool whole = true; // the whole parameter, not one element
        // Index of the parameter, or -1 for an annotation.
        int32_t parameter = -1;
        // Offset into Storage::numbers where the reachable part begins. For element 2 of a float4
        // array that is 2 * 4 = 8, and componentCount() is then 4.
        uint32_t firstComponent() const { return firstElement * decl->componentsPerElement(); }
        uint32_t componentCount() const { return elementCount * decl->componentsPerElement(); }
    };

    // Where a parameter meets a shader's registers.
    struct Binding {
        // Index into m_data.parameters, which is also the index into m_storage.
        uint32_t parameter;
        uint32_t set; // D3DXREGISTER_SET
        uint32_t reg;
        // Counted in registers of the set, not in components.
        uint32_t count;
    };

    // One device shader with the parameters it reads. It has no destructor that releases the
    // object; CEffect's destructor does so.
    struct ShaderObject {
        // Held as IUnknown so both kinds fit in one list; Shader::pixel at the same index tells
        // which it is.
        IUnknown* object = nullptr; // IDirect3DVertexShader9 or IDirect3DPixelShader9
        std::vector<Binding> bindings;
        // The bound parameters plus those named in the states of bound samplers; may contain
        // repeats.
        std::vector<uint32_t> usedParameters;
    };

    CEffect(IDirect3DDevice9* device, EffectData&& data);
    ~CEffect();

    // Called once by create(). After a failure the object is only fit to be released.
    HRESULT build(std::string& error);
    void buildHandles();
    // Returns the index in m_handles of the first annotation added.
    uint32_t addAnnotations(const std::vector<Parameter>& list);
    void bindShader(uint32_t index, ShaderObject& shader);
    void collectUsage();

    // Must not be used before buildHandles is done, as the array may still move while it grows.
    D3DXHANDLE handleOf(uint32_t record) const;
    // Null for anything that is not the address of a record, which callers take as a sign that the
    // argument may be a name.
    const HandleRecord* record(D3DXHANDLE h) const;
    bool variable(D3DXHANDLE h, Variable& out);
    int32_t techniqueIndex(D3DXHANDLE h) const;
    int32_t findParameter(const char* name) const;

    HRESULT setNumbers(D3DXHANDLE h, const void* source, bool floats, bool bools, UINT count, UINT maxComponents);
    HRESULT getNumbers(D3DXHANDLE h, void* target, bool floats, bool bools, UINT count, UINT maxComponents);
    HRESULT setMatrices(D3DXHANDLE h, const D3DXMATRIX* const* matrices, UINT count, bool transpose);
    HRESULT getMatrices(D3DXHANDLE h, D3DXMATRIX* const* matrices, UINT count, bool transpose);
    HRESULT setVectors(D3DXHANDLE h, const D3DXVECTOR4* vectors, UINT count);
    HRESULT getVectors(D3DXHANDLE h, D3DXVECTOR4* vectors, UINT count);

    // Execution (EffectExecution_win.cpp).
    void applyPass(const Pass& pass);
    void applyState(const StateAssignment& s);
    void applySamplerParameter(uint32_t parameter, DWORD sampler);
    void uploadShaderConstants(int32_t shader);
    uint32_t stateDword(const StateAssignment& s) const;
    std::vector<float> stateFloats(const StateAssignment& s) const;
    // Returns an index into m_data.shaders, or a negative number when there is no shader.
    int32_t stateShader(const StateAssignment& s) const;
    void saveStates(const Technique& t, DWORD flags);
    bool passValid(const Pass& pass, const D3DCAPS9& caps) const;

    // Starts at 1, the reference that create() passes to its caller.
    LONG m_refs = 1;
    IDirect3DDevice9* m_device;
    // Not to be changed in size after construction, since annotations and descriptions keep
    // pointers into it.
    EffectData m_data;
    std::vector<Storage> m_storage; // one per parameter
    std::vector<Annotation> m_annotations;
    // Filled in one go by buildHandles. Adding a record later could move the array and make every
    // handle already given out invalid.
    std::vector<HandleRecord> m_handles;
    // This and the next three lists hold indices into m_handles instead of pointers, because they
    // are written while the array still grows.
    std::vector<uint32_t> m_parameterHandle; // first handle of each parameter
    std::vector<uint32_t> m_elementHandle;   // first element handle of each parameter
    std::vector<uint32_t> m_techniqueHandle;
    // Addressed as [technique][pass].
    std::vector<std::vector<uint32_t>> m_passHandle;
    // Runs parallel to m_data.shaders, so one index serves for both the code and the device
    // object.
    std::vector<ShaderObject> m_shaders;
    std::vector<std::vector<bool>> m_usedByTechnique; // [technique][parameter]
    int32_t m_technique = 0;
    int32_t m_activePass = -1;
    bool m_begun = false;
    int32_t m_currentVs = -1, m_currentPs = -1;
    // Owned by the effect; null when nothing is held, otherwise released by the destructor.
    IDirect3DStateBlock9* m_saved = nullptr;
};

} // namespace Tk3D::Fx
