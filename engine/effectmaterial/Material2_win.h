// JMaterial2: the effect material. It owns an effect value, named parameter tables, texture map
// inputs and four render settings, binds the effect's parameters by semantic and by name, and
// draws geometry through the effect's passes:
//
//   material->begin(node, 0);
//   while (material->nextPass()) draw();
//   material->end();
//
// (or CEffectDraw, which ends the effect also when the drawing throws). Batched renderables file
// their batches once per frame with addBatch; the material files itself with the frame's state
// sorter and draws all its batches under one begin when the sorter reaches it.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/ComPtr.h"
#include "engine/core/D3DTypes.h"
#include "engine/core/DependentObject.h"
#include "engine/core/NameCompare.h"
#include "engine/device/DeviceNotify.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/effectmaterial/ParameterClass.h"
#include "engine/effectmaterial/RenderSettings.h"
#include "engine/render/StateSorter.h"
#include "engine/scene/ComValue.h"
#include "engine/texture/TextureMapInput.h"

namespace Tk3D {

class CStructuredDataText;
class JMaterial;
class JNode;

// What texture parameters hold: any value whose content is a base texture (the texture module's
// JAbstractValue<IDirect3DBaseTexture9> derives from it).
using JMaterialTexture = JAbstractComValue<IDirect3DBaseTexture9>;

class JMaterial2 : public JNodeComponent, public ID3DDeviceNotify, public CStateSorter::IBatch {
public:
    // A parameter whose value an outside object writes itself through the handle binding found.
    // It keeps its material alive; its destruction removes the registration.
    class JExternalSemantic : public JClass {
    public:
        ~JExternalSemantic() override;
        D3DXHANDLE handle() const { return m_handle; }
        const std::string& name() const { return m_name; }
        JMaterial2* material() const { return m_material.get(); }

    private:
        friend class JMaterial2;
        JExternalSemantic(JMaterial2* material, const std::string& name);

        JPtr<JMaterial2> m_material;
        D3DXHANDLE m_handle = nullptr;
        std::string m_name;
    };

    // Flags of begin.
    enum BeginFlags : uint8_t {
        TexturesOnStages = 1,   // the sorter has put the maps' textures on their stages already
        SkipObjectBinding = 2,  // the batches bind their objects themselves
        KeepWorldTransform = 4, // the object binding leaves the device world transform alone
    };

    // The material of "default.fx" in the folder "Shaders".
    JMaterial2();
    explicit JMaterial2(JEffectValue* effect);
    JMaterial2(const JMaterial2& source, CloneMap* map);
    ~JMaterial2() override;

    // Scene-graph protocol.
    void validate() override;
    void onInvalidate() override;
    void setChanged(bool changed) override;
    TK3D_SCENE_CLONE(JMaterial2)

    // Device events (group 0 while validated).
    void onResetDevice() override;
    void onLostDevice() override;

    // Effect and inputs.
    void setEffect(JEffectValue* effect);
    JEffectValue* getEffect() const { return m_effect.get(); }
    void setTextureMap(const std::string& name, JTextureMapInput* map);
    // The texture map bound under `name` (any case), or null.
    JTextureMapInput* getTextureMap(const std::string& name) const;
    void setTexture(const std::string& name, JMaterialTexture* value);
    // Sets the texture parameter `name` to a raw interface (may be null: no texture). A private
    // entry of that name takes it in place (its dependants are told when it was valid) and stays
    // valid; otherwise (no entry, or one bound to a shared value) the material changes and the
    // entry becomes a private constant holding it. Drawing code that swaps textures per draw thus
    // changes only the value's content after the first call.
    void setTextureInterface(const std::string& name, IDirect3DBaseTexture9* texture);
    void setVector4Value(const std::string& name, JAbstractValue<CVector4f>* value);
    void setVectorValue(const std::string& name, JAbstractValue<CVector3f>* value);
    void setMatrixValue(const std::string& name, JAbstractValue<CMatrix>* value);
    void setFloatValue(const std::string& name, JAbstractValue<float>* value);
    void setVector4(const std::string& name, const CVector4f& value);
    void setVector(const std::string& name, const CVector3f& value);
    void setMatrix(const std::string& name, const CMatrix& value);
    void setFloat(const std::string& name, float value);
    void setMaterial(const D3DMATERIAL9& material) { m_material.set(*this, material); }
    void setMaterialValue(JAbstractValue<D3DMATERIAL9>* value) { m_material.bind(*this, value); }
    void setLightingFlatness(float value) { m_lightingFlatness.set(*this, value); }
    void setLightingFlatnessValue(JAbstractValue<float>* value) { m_lightingFlatness.bind(*this, value); }
    JAbstractValue<D3DMATERIAL9>* getMaterialValue() const { return m_material.object(); }
    JAbstractValue<float>* getLightingFlatnessValue() const { return m_lightingFlatness.object(); }
    JPtr<JExternalSemantic> getExternalSemantic(const std::string& name);

    // Render settings: whoever writes them invalidates the material first.
    RenderSettings settings;

    // Drawing.
    void begin(JNode* node, uint8_t flags);
    bool nextPass();
    void end();
    void bindParameters();
    // The states of one object drawn inside a begun material (begin does it unless told
    // SkipObjectBinding): cull mode by the handedness of its frame, normalised normals when it is
    // scaled, its lights, its world transform (unless KeepWorldTransform), the texture transforms
    // of the maps for its frame, and the per-object effect values. endFixedFunction puts the cull
    // mode and normalising back when they were changed; the two pair up.
    void beginFixedFunction(JNode* node, uint8_t flags);
    void endFixedFunction();
    void addBatch(CStateSorter::IBatch* batch, bool updateTransforms);
    void addBatchWithState(CStateSorter::IBatch* batch, CStateSorter::CState* state, bool updateTransforms);
    // The material's own batch: draws the batches filed in the current frame.
    void draw() override;

    // Reads a material description (effect, fixed-function material, parameters) in place.
    void read(CStructuredDataText& text, const char* folder);

    // Inspection.
    bool isBound() const { return m_binding.isValid(); }
    bool hasTechnique() const { return m_technique != nullptr; }
    int techniqueIndex() const { return m_techniqueIndex; }
    D3DXHANDLE semanticHandle(EngineSemantic s) const { return m_semantics[std::size_t(s)]; }
    uint32_t lightCapacity() const { return m_lightCapacity; }
    bool usesFixedFunctionLighting() const { return m_fixedFunctionLighting; }
    struct StageBinding {
        uint32_t stage;
        JTextureMapInput* map;
    };
    const std::vector<StageBinding>& stageBindings() const { return m_stages; }
    IDirect3DStateBlock9* applyBlock() const { return m_applyBlock.get(); }
    IDirect3DStateBlock9* restoreBlock() const { return m_restoreBlock.get(); }
    int passCount() const { return m_passCount; }
    int passIndex() const { return m_passIndex; }

    // A named input: its value object, shared when bound, private when it holds a constant set
    // by name; and the effect parameter it is bound to.
    template <class V>
    struct Entry {
        JPtr<V> value;
        bool shared = true;
        D3DXHANDLE handle = nullptr;
    };
    template <class V>
    using Table = std::map<std::string, Entry<V>, CNameLess>;

    // The inputs as the material holds them (scene writers read them).
    const std::map<std::string, JPtr<JTextureMapInput>, CNameLess>& textureMaps() const { return m_textureMaps; }
    const Table<JMaterialTexture>& textures() const { return m_textures; }
    const Table<JAbstractValue<CVector4f>>& vector4Parameters() const { return m_float4s; }
    const Table<JAbstractValue<CVector3f>>& vectorParameters() const { return m_float3s; }
    const Table<JAbstractValue<CMatrix>>& matrixParameters() const { return m_matrices; }
    const Table<JAbstractValue<float>>& floatParameters() const { return m_floats; }
    const CValueProperty<D3DMATERIAL9>& materialProperty() const { return m_material; }
    const CValueProperty<float>& lightingFlatnessProperty() const { return m_lightingFlatness; }

private:
    template <class V>
    void bindByName(Table<V>& table, const std::string& name, V* value);
    template <class T>
    void copyOnWrite(Table<JAbstractValue<T>>& table, const std::string& name, const T& value);
    template <class V>
    static void cloneTable(Table<V>& to, const Table<V>& from, CloneMap* map);

    bool tryTechnique(ID3DXEffect* fx, const JEffectValue::TechniqueRecord& record);
    bool bindParameter(ID3DXEffect* fx, D3DXHANDLE parameter, const D3DXPARAMETER_DESC& desc);
    template <class V>
    bool bindNamed(Table<V>& table, const char* name, D3DXHANDLE parameter);
    void loseBinding();
    void releaseStateBlocks();
    void recordStateBlocks();
    void applyFixedFunctionMaterial(ID3DXEffect* fx);
    void writeBegunValues(ID3DXEffect* fx);
    bool writeLights(ID3DXEffect* fx, JNode* node);
    void startFrame(bool updateTransforms);
    void checkSettings() const;
    ID3DXEffect* effectInterface();

    CDependentObject m_binding{false};
    D3DXHANDLE m_semantics[kEngineSemanticCount] = {};
    uint32_t m_lightCapacity = 0;
    uint32_t m_totalNumberElements = 0;
    bool m_fixedFunctionLighting = false;
    std::map<std::string, JExternalSemantic*, CNameLess> m_external;
    std::map<std::string, JPtr<JTextureMapInput>, CNameLess> m_textureMaps;
    Table<JMaterialTexture> m_textures;
    Table<JAbstractValue<CVector4f>> m_float4s;
    Table<JAbstractValue<CVector3f>> m_float3s;
    Table<JAbstractValue<CMatrix>> m_matrices;
    Table<JAbstractValue<float>> m_floats;
    std::unordered_map<D3DXHANDLE, JPtr<JMaterialTexture>> m_generated;
    const JEffectValue::TechniqueRecord* m_technique = nullptr;
    int m_techniqueIndex = -1;
    std::vector<StageBinding> m_stages;
    ComPtr<IDirect3DStateBlock9> m_applyBlock;
    ComPtr<IDirect3DStateBlock9> m_restoreBlock;
    bool m_objectCullChanged = false;
    bool m_objectNormalizeChanged = false;
    std::vector<CStateSorter::IBatch*> m_plainBatches;
    std::unordered_map<CStateSorter::CState*, std::size_t> m_stateIndex;
    std::vector<std::pair<CStateSorter::CState*, std::vector<CStateSorter::IBatch*>>> m_stateBatches;
    int m_frameStamp = -1;
    int m_passCount = 0;
    int m_passIndex = -3;
    bool m_begun = false;
    bool m_passOpen = false;
    bool m_registered = false;
    CValueProperty<D3DMATERIAL9> m_material;
    CValueProperty<float> m_lightingFlatness;
    JPtr<JEffectValue> m_effect;
    bool m_effectShared = true;
};

// Begins a material on construction and ends it on destruction, so the render phase and the
// device states stay balanced when drawing throws.
class CEffectDraw {
public:
    CEffectDraw(JMaterial2& material, JNode* node, uint8_t flags) : m_material(material)
    {
        material.begin(node, flags);
    }
    ~CEffectDraw();
    CEffectDraw(const CEffectDraw&) = delete;
    CEffectDraw& operator=(const CEffectDraw&) = delete;

private:
    JMaterial2& m_material;
};

// The fixed-function material of a material description file, read once per file and kept for
// the rest of the run.
JPtr<JMaterial> loadMaterialFile(const std::string& name, const char* folder);
// The effect material of a material description file (the folder also names where its effect and
// textures are found), read once per file and kept for the rest of the run: everything that names
// one file shares its material.
JPtr<JMaterial2> loadMaterial2File(const std::string& name, const char* folder);

// Seams to the texture module: how a texture file named by a description becomes a texture value,
// and which texture a texture generator made for a parameter of an effect value.
using TextureLoader = JPtr<JMaterialTexture> (*)(const std::string& file, const char* folder);
void setTextureLoader(TextureLoader loader);
using GeneratedTextureLookup = JMaterialTexture* (*)(JEffectValue& effect, D3DXHANDLE parameter);
void setGeneratedTextureLookup(GeneratedTextureLookup lookup);

} // namespace Tk3D
