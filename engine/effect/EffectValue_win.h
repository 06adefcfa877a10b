// Effect values: dependency-tracked values holding an ID3DXEffect, compiled from effect files found
// through the resource search (preferring the compiled form stored under the name with "o"
// appended), with the engine-wide effect cache, definition list and include handler.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/device/DeviceNotify.h"
#include "engine/effect/ShaderException.h"
#include "engine/resource/MappedMemory_win.h"
#include "engine/scene/ComValue.h"

namespace Tk3D {

// A value whose content is an effect. It takes part in the device events of group 1 from its
// validation until it is invalidated or destroyed.
template <>
class JAbstractValue<ID3DXEffect> : public JAbstractComValue<ID3DXEffect>, public ID3DDeviceNotify {
public:
    // A texture map a technique asks for, and the sampler stage it is bound to.
    struct TextureMapUse {
        std::string name;
        uint32_t stage = 0;
    };
    struct TechniqueRecord {
        D3DXHANDLE technique = nullptr;
        std::vector<TextureMapUse> maps;
    };

    ~JAbstractValue() override;

    void validate() override;
    void onInvalidate() override;
    void evaluate() override;

    void onCreateDevice() override {}
    void onDestroyDevice() override;
    void onLostDevice() override;
    void onResetDevice() override;

    const std::vector<TechniqueRecord>& techniqueRecords() const { return m_techniques; }
    std::vector<TechniqueRecord>& techniqueRecords() { return m_techniques; }
    const D3DXEFFECT_DESC& effectDesc() const { return m_desc; }
    // The memory the effect is compiled from; null in the plain value.
    const JPtr<JMappedMemory>& source() const { return m_source; }
    bool isRegistered() const { return m_registered; }
    // What the texture generators keep with this value (its generated textures); owned here,
    // known only to them.
    JPtr<JClass>& generatorData() { return m_generatorData; }

protected:
    JAbstractValue() = default;
    JAbstractValue(const JAbstractValue& source, CloneMap* map);

    std::vector<TechniqueRecord> m_techniques;
    D3DXEFFECT_DESC m_desc{};
    JPtr<JMappedMemory> m_source;
    JPtr<JClass> m_generatorData;

private:
    bool m_registered = false;
};

using JEffectValue = JAbstractValue<ID3DXEffect>;

// The texture generators complete every evaluation of an effect value that holds an effect (its
// technique records and generated textures); the value itself only reads the effect description.
// The hook runs after the value has marked itself valid; on a failure it marks it not valid again.
using EffectEvaluateHook = void (*)(JAbstractValue<ID3DXEffect>& value, ID3DXEffect* effect);
void setEffectEvaluateHook(EffectEvaluateHook hook);

// The effect value of one effect file (text or compiled form).
class JMappedShader : public JAbstractValue<ID3DXEffect> {
public:
    explicit JMappedShader(JMappedMemory* mapped);
    JMappedShader(const JMappedShader& source, CloneMap* map);
    ~JMappedShader() override;

    void validate() override;
    void onInvalidate() override;
    // Compiles the effect from the mapped file; raises CShaderException with the compiler's text.
    void onCreateDevice() override;

    JMappedMemory* mappedFile() const { return m_mapped.get(); }

    // The engine-wide definition list passed to every compile, around device changes.
    static void clearDefines();
    static void initDefines();
    static const std::vector<D3DXMACRO>& defines();

    TK3D_SCENE_CLONE(JMappedShader)

private:
    JPtr<JMappedMemory> m_mapped;
};

// The effect value of an effect file by name: the compiled form name + "o" when it exists in the
// folder, else the name itself. Raises the resource search's error for a missing file.
JPtr<JMappedShader> loadEffectValue(const std::string& name, const char* folder);
// The one effect value of a mapped file.
JPtr<JMappedShader> getMappedShader(JMappedMemory* mapped);
// Empties the effect cache (the engine's clearing of resource caches calls it).
void clearEffectCache();

// The include handler of every effect compile: system includes (<name>) come from the folder
// "shaders", local includes ("name") from the resource root. Each open of a mapped file is
// counted, so a file included again while still open stays mapped until its last close.
class CD3DXInclude : public ID3DXInclude {
public:
    STDMETHOD(Open)
    (D3DXINCLUDE_TYPE type, const char* name, const void* parent, const void** data, UINT* bytes) override;
    STDMETHOD(Close)(const void* data) override;

    // Number of data pointers handed out and not yet closed.
    size_t openCount() const;
};
CD3DXInclude& shaderInclude();

} // namespace Tk3D
