/*
 * Compiles effect files into effect values and keeps one value for each mapped file.
 * loadEffectValue chooses the file and getMappedShader finds or makes its value, both without
 * compiling. The compile happens in onCreateDevice, once the value is registered and a device is
 * present, and uses the definition list and include handler that all values share. A static object
 * connects the list and the cache to the device module and the resource search.
 */
#include "engine/device/Device_win.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "platform/d3dx_effect/D3DXEffect_win.h"

#include <unordered_map>

namespace Tk3D {
namespace {

// The key is a bare pointer, but the value stored with it holds a reference to the same mapped
// file, so a key stays valid as long as its entry.
std::unordered_map<JMappedMemory*, JPtr<JMappedShader>>& effectCache()
{
    static std::unordered_map<JMappedMemory*, JPtr<JMappedShader>> cache;
    return cache;
}

std::vector<D3DXMACRO>& defineList()
{
    static std::vector<D3DXMACRO> list;
    return list;
}

// The device module rebuilds the definition list around every device change, and the resource
// search empties the effect cache when it clears its caches.
struct Hooks {
    // Runs during static initialisation through g_hooks, so no start-up call is needed.
    Hooks()
    {
        deviceHooks().initDefines = &JMappedShader::initDefines;
        deviceHooks().clearDefines = &JMappedShader::clearDefines;
        setResourceCacheDropper(ResourceCache::Effects, &clearEffectCache);
    }
} g_hooks;

} // namespace

JMappedShader::JMappedShader(JMappedMemory* mapped) : m_mapped(mapped) {}

// A clone shares the mapped file but is not entered in the cache.
JMappedShader::JMappedShader(const JMappedShader& source, CloneMap* map)
    : JAbstractValue<ID3DXEffect>(source, map), m_mapped(source.m_mapped)
{
}

JMappedShader::~JMappedShader()
{
    m_mapped = nullptr;
}

void JMappedShader::validate()
{
    m_source = m_mapped;
    // The name is set before registration, because a compile that fails in there quotes it in the
    // message. A name given by someone else is kept.
    if (name().empty() && m_mapped)
        setName(m_mapped->getName());
    JAbstractValue<ID3DXEffect>::validate();
}

void JMappedShader::onInvalidate()
{
    JAbstractValue<ID3DXEffect>::onInvalidate();
    // Only a name that equals the file's is taken away again.
    if (m_mapped && name() == m_mapped->getName())
        setName(std::string());
}

void JMappedShader::onCreateDevice()
{
    const std::vector<D3DXMACRO>& list = defineList();
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    const uint8_t* data = m_mapped ? static_cast<const JMappedMemory&>(*m_mapped).getData() : nullptr;
    const UINT size = m_mapped ? m_mapped->getSize() : 0;
    // The compiler reads the list up to an entry with null pointers, so an empty vector is passed
    // as null.
    HRESULT hr = Fx::createEffect(getDevice(), data, size, list.empty() ? nullptr : list.data(), &shaderInclude(), 0,
                                  nullptr, &effect, &errors);
    // Success codes other than S_OK count as failures too.
    if (hr != 0) {
        std::string message = "Shader compile error";
        if (errors) {
            // The whole buffer, without the terminating zero our compiler adds.
            message.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
            while (!message.empty() && message.back() == '\0')
                message.pop_back();
            errors->Release();
        }
        if (effect)
            effect->Release();
        throw CShaderException(this, message);
    }
    if (errors)
        errors->Release();
    // The bytes are compiled by now, so the mapping can go. A later compile asks getData for them
    // again.
    m_mapped->unmap();
    setValue(effect);
    effect->Release(); // the value holds its own reference
}

void JMappedShader::clearDefines()
{
    std::vector<D3DXMACRO>& list = defineList();
    // The last entry is the terminator, which owns no strings. Writing i + 1 on the left also
    // copes with an empty list, where size() - 1 would wrap round.
    for (size_t i = 0; i + 1 < list.size(); ++i) {
        delete[] list[i].Name;
        delete[] list[i].Definition;
    }
    list.clear();
}

void JMappedShader::initDefines()
{
    // This appends, so clearDefines has to come first or the list ends with two terminators.
    defineList().push_back(D3DXMACRO{nullptr, nullptr});
}

const std::vector<D3DXMACRO>& JMappedShader::defines()
{
    return defineList();
}

JPtr<JMappedShader> getMappedShader(JMappedMemory* mapped)
{
    auto& cache = effectCache();
    auto it = cache.find(mapped);
    if (it != cache.end())
        return it->second;
    JPtr<JMappedShader> shader(new JMappedShader(mapped));
    cache.emplace(mapped, shader);
    return shader;
}

JPtr<JMappedShader> loadEffectValue(const std::string& name, const char* folder)
{
    const std::string compiled = name + "o";
    JPtr<JMappedMemory> mapped = resourceExists(compiled, folder) ? openResource(compiled, folder)
                                                                  : openResource(name, folder);
    return getMappedShader(mapped.get());
}

void clearEffectCache()
{
    // Moved out first: releasing a value may reach code that looks at the cache.
    auto dropped = std::move(effectCache());
    // A moved-from map is valid but its content is unspecified, so it is emptied explicitly.
    effectCache().clear();
    dropped.clear();
}

} // namespace Tk3D
