// Material descriptions read into an effect material, the material file cache and the texture
// loading seam.
#include <stdexcept>
#include <unordered_map>

#include "engine/effect/ShaderException.h"
#include "engine/effectmaterial/Material2_win.h"
#include "engine/effectmaterial/MaterialDescription.h"
#include "engine/material/Material.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/text/StructuredDataText.h"

namespace Tk3D {

namespace {

TextureLoader g_textureLoader = nullptr;

class CMaterialReader : public IMaterialDescriptionTarget {
public:
    CMaterialReader(JMaterial2& material, const char* folder) : m_material(material), m_folder(folder) {}

    void setEffectFile(const std::string& name) override
    {
        JPtr<JMappedShader> effect = loadEffectValue(name, m_folder);
        m_material.setEffect(effect.get());
    }
    void setMaterial(JMaterial* material) override { m_material.setMaterialValue(material); }
    void setMaterialFile(const std::string& name) override
    {
        m_material.setMaterialValue(loadMaterialFile(name, m_folder).get());
    }
    void setTextureFile(const std::string& parameter, const std::string& file) override
    {
        if (!g_textureLoader)
            throw std::runtime_error("No texture loader for \"" + file + "\"");
        JPtr<JMaterialTexture> texture = g_textureLoader(file, m_folder);
        m_material.setTexture(parameter, texture.get());
    }
    void setFloat(const std::string& parameter, float value) override { m_material.setFloat(parameter, value); }
    void setVector(const std::string& parameter, const CVector3f& value) override
    {
        m_material.setVector(parameter, value);
    }
    void setVector4(const std::string& parameter, const CVector4f& value) override
    {
        m_material.setVector4(parameter, value);
    }
    [[noreturn]] void unknownParameterType() override
    {
        throw CShaderException(m_material.getEffect(), "Unknown material parameter type");
    }

private:
    JMaterial2& m_material;
    const char* m_folder;
};

struct MaterialFileEntry {
    JPtr<JMappedMemory> file; // held so that its address names it for the rest of the run
    JPtr<JMaterial> material;
};

std::unordered_map<const JMappedMemory*, MaterialFileEntry>& materialFileCache()
{
    static std::unordered_map<const JMappedMemory*, MaterialFileEntry> cache;
    return cache;
}

} // namespace

void setTextureLoader(TextureLoader loader)
{
    g_textureLoader = loader;
}

void JMaterial2::read(CStructuredDataText& text, const char* folder)
{
    CMaterialReader reader(*this, folder);
    readMaterialDescription(text, reader);
}

JPtr<JMaterial> loadMaterialFile(const std::string& name, const char* folder)
{
    JPtr<JMappedMemory> file = openResource(name, folder);
    auto& cache = materialFileCache();
    auto it = cache.find(file.get());
    if (it != cache.end())
        return it->second.material;
    JPtr<JMaterial> material(new JMaterial());
    {
        CStructuredDataText text(file, true);
        material->readMaterialProperty(text);
    }
    cache[file.get()] = {file, material};
    return material;
}

} // namespace Tk3D
