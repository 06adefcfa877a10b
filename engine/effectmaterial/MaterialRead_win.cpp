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

// Null until setTextureLoader is called; until then a description that names a texture throws
// instead of loading.
TextureLoader g_textureLoader = nullptr;

// Receives parsed values and writes them straight into the material, resolving file names against
// the folder on the way. It holds a reference and a raw folder pointer, so it must not outlive
// either; read() keeps it on the stack for a single parse.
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
        // The temporary pointer lives until the end of this statement, so the loaded material is
        // held throughout the call.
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
        // The effect goes along with the error; readMaterialDescription sets it before it looks at
        // the first group keyword.
        throw CShaderException(m_material.getEffect(), "Unknown material parameter type");
    }

private:
    JMaterial2& m_material;
    const char* m_folder;
};

// One object per opened description file, kept for the rest of the run; the held file keeps its
// address naming it.
template <class T>
class CFileCache {
public:
    template <class Read>
    JPtr<T> get(const std::string& name, const char* folder, Read read)
    {
        // The file is opened even on a hit, because the key is the mapped file's address and not
        // the name: two names that resolve to the same mapping share one object.
        JPtr<JMappedMemory> file = openResource(name, folder);
        auto it = m_entries.find(file.get());
        if (it != m_entries.end())
            return it->second.object;
        JPtr<T> object = read(file);
        // Stored only after read succeeds, so a description that throws leaves no entry and is
        // parsed again on the next request.
        m_entries[file.get()] = {file, object};
        return object;
    }

private:
    struct Entry {
        JPtr<JMappedMemory> file;
        JPtr<T> object;
    };
    std::unordered_map<const JMappedMemory*, Entry> m_entries;
};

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
    static CFileCache<JMaterial> cache;
    return cache.get(name, folder, [](const JPtr<JMappedMemory>& file) {
        JPtr<JMaterial> material(new JMaterial());
        CStructuredDataText text(file, true);
        material->readMaterialProperty(text);
        return material;
    });
}

JPtr<JMaterial2> loadMaterial2File(const std::string& name, const char* folder)
{
    static CFileCache<JMaterial2> cache;
    // Names inside the description resolve against the folder of the call that first loads it. A
    // hit returns the same shared object, so a change made through one pointer shows through the
    // others.
    return cache.get(name, folder, [folder](const JPtr<JMappedMemory>& file) {
        JPtr<JMaterial2> material(new JMaterial2());
        CStructuredDataText text(file, true);
        material->read(text, folder);
        return material;
    });
}

} // namespace Tk3D
