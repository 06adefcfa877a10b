/*
 * Builds the list of usable techniques of an effect, with their texture maps, and the procedural
 * textures for parameters that carry a generator semantic. installTextureGenerators() sets
 * runGenerators() as the effect evaluation hook, and the textures it produces stay in the effect
 * value's generator slot, where findGeneratedTexture() looks them up. For each technique the maps
 * are read, the technique is validated and its generators are built; each generator compiles one
 * function out of the reduced effect source.
 */
#include "engine/texture/TextureGenerators_win.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/ComPtr.h"
#include "engine/core/NameCompare.h"
#include "engine/device/Device_win.h"
#include "engine/text/Format.h"
#include "engine/texture/PipeMaps.h"
#include "engine/texture/ProceduralImage_win.h"
#include "engine/texture/TexgenSource.h"
#include "platform/d3dx_texshader/TextureShader_win.h"

namespace Tk3D {

namespace {

using TechniqueRecord = JEffectValue::TechniqueRecord;

std::string bufferText(ID3DXBuffer* buffer)
{
    if (!buffer)
        return {};
    std::string s(static_cast<const char*>(buffer->GetBufferPointer()), buffer->GetBufferSize());
    // Trailing NULs and line ends would otherwise be carried into the exception text.
    while (!s.empty() && (s.back() == '\0' || s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// The annotation `name` of `object` when it holds `count` integers.
bool readInts(ID3DXEffect* effect, D3DXHANDLE object, const char* name, INT* out, UINT count)
{
    D3DXHANDLE a = effect->GetAnnotationByName(object, name);
    D3DXPARAMETER_DESC desc{};
    if (!a || FAILED(effect->GetParameterDesc(a, &desc)) || desc.Type != D3DXPT_INT)
        return false;
    // Elements is 0 for a parameter that is not an array, so it counts as one here. Both an int2
    // (1 * 2 * 1) and an int[2] (1 * 1 * 2) give 2 components.
    const UINT components = desc.Rows * desc.Columns * (desc.Elements ? desc.Elements : 1);
    if (components != count)
        return false;
    return SUCCEEDED(effect->GetIntArray(a, out, count));
}

// The returned text belongs to the effect and must not be freed. Null means that the annotation is
// absent or cannot be read as a string.
const char* readString(ID3DXEffect* effect, D3DXHANDLE object, const char* name)
{
    D3DXHANDLE a = effect->GetAnnotationByName(object, name);
    const char* text = nullptr;
    if (!a || FAILED(effect->GetString(a, &text)))
        return nullptr;
    return text;
}

// The effect's parameters of the same names as the shader's constants give the constants their
// values, as the initial values of the effect file would.
void copyParameterValues(ID3DXEffect* effect, ID3DXTextureShader* shader)
{
    D3DXCONSTANTTABLE_DESC table{};
    if (FAILED(shader->GetDesc(&table)))
        return;
    for (UINT i = 0; i < table.Constants; ++i) {
        D3DXHANDLE c = shader->GetConstant(nullptr, i);
        D3DXCONSTANT_DESC cd{};
        UINT count = 1;
        if (!c || FAILED(shader->GetConstantDesc(c, &cd, &count)) || !cd.Name)
            continue;
        // The reduced source has lost its initial values, so they are fetched from the effect by
        // name. A constant without a matching parameter is left as it is.
        D3DXHANDLE p = effect->GetParameterByName(nullptr, cd.Name);
        D3DXPARAMETER_DESC pd{};
        if (!p || FAILED(effect->GetParameterDesc(p, &pd)))
            continue;
        if (pd.Type != D3DXPT_FLOAT && pd.Type != D3DXPT_INT && pd.Type != D3DXPT_BOOL)
            continue;
        // Each component takes 4 bytes, so a float4x4 of 64 bytes gives 16 floats. Integers and
        // booleans go through floats too.
        std::vector<FLOAT> values(pd.Bytes / 4);
        if (values.empty() || FAILED(effect->GetFloatArray(p, values.data(), UINT(values.size()))))
            continue;
        shader->SetFloatArray(c, values.data(), UINT(values.size()));
    }
}

// Compiles `function` of the effect value's source as a texture shader.
ComPtr<ID3DXTextureShader> compileGenerator(JEffectValue& value, ID3DXEffect* effect, const char* function,
                                            const std::string& parameter)
{
    const JPtr<JMappedMemory>& source = value.source();
    std::string text;
    if (source) {
        const JMappedMemory& bytes = *source;
        if (const uint8_t* data = bytes.getData())
            text.assign(reinterpret_cast<const char*>(data), bytes.getSize());
    }
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    const std::string reduced = texgenCompilerSource(text);

    ComPtr<ID3DXBuffer> code, errors;
    // Empty text skips the compiler and takes the same failure path, with a message of its own.
    HRESULT hr = reduced.empty() ? E_FAIL
                                 : D3DXCompileShader(reduced.data(), UINT(reduced.size()), nullptr, &shaderInclude(),
                                                     function, "tx_1_0", 0, code.put(), errors.put(), nullptr);
    if (FAILED(hr) || !code.get()) {
        const std::string messages = reduced.empty() ? std::string("no effect source") : bufferText(errors.get());
        throw CShaderException(&value, formatString("Can't compile the texgen function \"%s\" for \"%s\"", function,
                                                    parameter.c_str()) +
                                           (messages.empty() ? std::string() : ": " + messages));
    }
    ComPtr<ID3DXTextureShader> shader;
    hr = Tx::createTextureShader(code.get()->GetBufferPointer(), UINT(code.get()->GetBufferSize()), shader.put());
    if (FAILED(hr) || !shader)
        throw CShaderException(&value,
                               formatString("Can't create a texgen texture shader for \"%s\"", parameter.c_str()));
    copyParameterValues(effect, shader.get());
    return shader;
}

// The procedural texture of one generator parameter.
JPtr<JTextureValue> makeGenerator(JEffectValue& value, ID3DXEffect* effect, D3DXHANDLE p,
                                  const D3DXPARAMETER_DESC& desc, bool cube)
{
    const std::string name = desc.Name ? desc.Name : "";
    // fail() always throws, so the code after each check can rely on a function name and positive
    // sizes.
    auto fail = [&](const char* format) { throw CShaderException(&value, formatString(format, name.c_str())); };

    const char* function = readString(effect, p, "_function");
    if (!function)
        fail("Can't get a texgen function name for \"%s\"");
    // For a cube only size[0] is read, and size[1] stays -1, the negative height by which
    // JProceduralImage chooses a cube. The plane branch reads both and rejects values below 1.
    INT size[2] = {0, -1};
    if (cube) {
        if (!readInts(effect, p, "_size", size, 1) || size[0] <= 0)
            fail("Can't get a texgen cube texture size for \"%s\"");
    } else {
        if (!readInts(effect, p, "_size", size, 2) || size[0] <= 0 || size[1] <= 0)
            fail("Can't get a texgen texture size for \"%s\"");
    }
    INT mips = 1;
    // The level count is optional and falls back to one level, while a missing pixel format is an
    // error.
    if (!readInts(effect, p, "_mips", &mips, 1))
        mips = 1;
    INT format = 0;
    if (!readInts(effect, p, "_d3dFormat", &format, 1))
        fail("Can't get a texgen pixel format for \"%s\"");

    ComPtr<ID3DXTextureShader> shader = compileGenerator(value, effect, function, name);
    return JPtr<JTextureValue>(
        new JProceduralImage(D3DFORMAT(format), uint32_t(size[0]), size[1], uint32_t(mips), shader.get()));
}

// The texture maps of technique `h`, with their stages reset on the device.
void readTechniqueMaps(ID3DXEffect* effect, D3DXHANDLE h, TechniqueRecord& record)
{
    const char* text = readString(effect, h, "_pipe_maps");
    if (!text)
        return;
    for (CPipeMap& map : readPipeMaps(text)) {
        device()->SetTexture(map.stage, nullptr);
        device()->SetTextureStageState(map.stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        record.maps.push_back({std::move(map.name), map.stage});
    }
}

void addGenerators(JEffectValue& value, ID3DXEffect* effect, const D3DXEFFECT_DESC& effectDesc, D3DXHANDLE technique,
                   CGeneratedTextures& generated)
{
    for (UINT j = 0; j < effectDesc.Parameters; ++j) {
        D3DXHANDLE p = effect->GetParameter(nullptr, j);
        // Parameters that this technique does not use are passed over, so no shader is compiled
        // for them on its account.
        if (!p || !effect->IsParameterUsed(p, technique))
            continue;
        D3DXPARAMETER_DESC desc{};
        if (FAILED(effect->GetParameterDesc(p, &desc)) || !desc.Semantic || desc.Type != D3DXPT_TEXTURE)
            continue;
        bool cube;
        if (equalsIgnoringCase(desc.Semantic, "tex2DGen"))
            cube = false;
        else if (equalsIgnoringCase(desc.Semantic, "texCubeGen"))
            cube = true;
        else
            continue;
        // The key is the parameter handle, so a parameter used by two valid techniques keeps the
        // texture made last.
        generated[p] = makeGenerator(value, effect, p, desc, cube);
    }
}

} // namespace

void evaluateTextureGenerators(JEffectValue& value, ID3DXEffect* effect, CGeneratedTextures& generated)
{
    std::vector<TechniqueRecord>& records = value.techniqueRecords();
    // Old results go first and new ones are gathered in locals, so a null effect or an exception
    // leaves both outputs empty.
    records.clear();
    generated.clear();
    if (!effect)
        return;

    std::vector<TechniqueRecord> built;
    CGeneratedTextures made;
    try {
        D3DXEFFECT_DESC desc{};
        effect->GetDesc(&desc);
        for (UINT i = 0; i < desc.Techniques; ++i) {
            TechniqueRecord record;
            record.technique = effect->GetTechnique(i);
            // Reading the maps resets their stages on the device, so validation runs with those
            // stages already cleared. A malformed map list throws here even if the technique would
            // not have passed validation.
            readTechniqueMaps(effect, record.technique, record);
            // The comparison with S_OK also turns away success codes such as S_FALSE, which
            // FAILED() would let through.
            if (effect->ValidateTechnique(record.technique) != S_OK)
                continue;
            addGenerators(value, effect, desc, record.technique, made);
            built.push_back(std::move(record));
        }
    } catch (...) {
        // Clears the valid flag before the same exception travels on to the caller.
        value.setValid(false);
        throw;
    }
    // Reached both when the effect has no techniques and when none of them passed validation.
    if (built.empty())
        throw CShaderException(&value, "No valid techniques in shader");
    records = std::move(built);
    generated = std::move(made);
}

namespace {

// The generated textures of one effect value, kept in the value's generator slot.
struct CGeneratedTextureSet : JClass {
    CGeneratedTextures textures;
};

void runGenerators(JEffectValue& value, ID3DXEffect* effect)
{
    // The set is created on the first run and reused later. The cast relies on the slot holding
    // nothing but a CGeneratedTextureSet, as does the one in findGeneratedTexture().
    JPtr<JClass>& slot = value.generatorData();
    if (!slot)
        slot = makeJ<CGeneratedTextureSet>();
    evaluateTextureGenerators(value, effect, static_cast<CGeneratedTextureSet*>(slot.get())->textures);
}

} // namespace

JAbstractComValue<IDirect3DBaseTexture9>* findGeneratedTexture(JEffectValue& value, D3DXHANDLE parameter)
{
    // Null means that no set exists yet or that the parameter has no generated texture. The set
    // keeps its reference to the returned object until the next evaluation clears the map, so a
    // caller that needs it longer must hold its own.
    const auto* set = static_cast<const CGeneratedTextureSet*>(value.generatorData().get());
    if (!set)
        return nullptr;
    const auto it = set->textures.find(parameter);
    return it == set->textures.end() ? nullptr : it->second.get();
}

void installTextureGenerators()
{
    setEffectEvaluateHook(&runGenerators);
}

} // namespace Tk3D
