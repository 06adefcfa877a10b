/*
 * Keeps file bytes in one map and the scenes built from them in another, both under the same
 * "folder/name" key. A file is put in from bytes, text or the media folder, and openScene parses
 * it on the first request, then hands out the same scene until the file is replaced or removed. A
 * missing file throws, so a test fails at the request. Dressing a ball material looks in the same
 * files to decide whether a texture is set.
 */
#include "game/pool/tests/TestResources.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/scenefile/SceneBuild.h"
#include "engine/scenefile/SceneRecordReader.h"
#include "game/pool/tests/TestMeshKinds.h"

namespace Tk3D::Testing {

std::string mediaFolder()
{
    std::string folder = TK_POOL_MEDIA_DIR;
#ifdef _WIN32
    // Wine sees the build machine's root as drive Z.
    folder = "Z:" + folder;
    // A path such as "/src/data" ends up as "Z:\src\data".
    for (char& c : folder)
        if (c == '/')
            c = '\\';
#endif
    return folder;
}

CTestGameResources::CTestGameResources(std::string storageFolder) : m_storage(std::move(storageFolder)) {}

CTestGameResources::~CTestGameResources() = default;

std::string CTestGameResources::key(const std::string& name, const char* folder)
{
    // A null folder gives the bare name, while an empty one gives "/name", which is a different
    // key.
    return folder ? std::string(folder) + "/" + name : name;
}

void CTestGameResources::addFile(const std::string& name, const char* folder, std::vector<uint8_t> bytes)
{
    m_files[key(name, folder)] = std::move(bytes);
    // The cached scene was built from the old bytes, so it has to go for the next openScene to
    // read the new ones.
    m_scenes.erase(key(name, folder));
}

void CTestGameResources::addFile(const std::string& name, const char* folder, const std::string& text)
{
    addFile(name, folder, std::vector<uint8_t>(text.begin(), text.end()));
}

void CTestGameResources::addMediaFile(const std::string& name, const char* folder)
{
    const std::string path = mediaFolder() + "/" + (folder ? std::string(folder) + "/" : "") + name;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("No game data file \"" + path + "\"");
    // Binary mode above keeps line ends and zero bytes as they are on disk; the empty braces stand
    // for the end-of-stream iterator.
    addFile(name, folder, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

void CTestGameResources::removeFile(const std::string& name, const char* folder)
{
    m_files.erase(key(name, folder));
    m_scenes.erase(key(name, folder));
}

JPtr<CResourceBytes> CTestGameResources::open(const std::string& name, const char* folder)
{
    auto it = m_files.find(key(name, folder));
    if (it == m_files.end())
        throw std::runtime_error("Can not open resource file \"" + key(name, folder) + "\"");
    // The resource gets the key as it was first stored, which may differ in case from the name
    // asked for.
    return makeJ<CResourceBytes>(it->first, it->second);
}

bool CTestGameResources::exists(const std::string& name, const char* folder)
{
    return m_files.count(key(name, folder)) != 0;
}

void CTestGameResources::forget(const std::string& name)
{
    forgotten.push_back(name);
}

JPtr<JScene> CTestGameResources::openScene(const std::string& name, const char* folder)
{
    const std::string k = key(name, folder);
    auto cached = m_scenes.find(k);
    if (cached != m_scenes.end())
        return cached->second->scene;
    auto file = m_files.find(k);
    if (file == m_files.end())
        throw std::runtime_error("Can not open resource file \"" + k + "\"");
    installTestMeshKinds();
    auto scene = std::make_unique<CSceneFile>();
    // The scene keeps its own copy because resources.file points into it. Later changes to m_files
    // can't disturb that pointer, and moving the unique_ptr into the map leaves the buffer where
    // it is.
    scene->bytes = file->second;
    scene->records = SceneFile::readSceneRecords(scene->bytes.data(), scene->bytes.size());
    scene->resources.file = scene->bytes.data();
    scene->scene = SceneFile::buildScene(scene->records, scene->resources);
    // Counted only after a successful build: a cached scene doesn't add to it, and a read that
    // throws is neither counted nor cached.
    ++scenesRead;
    return m_scenes.emplace(k, std::move(scene)).first->second->scene;
}

std::string CTestGameResources::storagePath(const std::string& fileName)
{
    return m_storage + "/" + fileName;
}

void CTestGameResources::dressBallMaterial(JSceneGraphObject& material, const std::string& textureName)
{
    // The reference cast throws std::bad_cast for a material that is not a CTestMaterial.
    auto& test = dynamic_cast<CTestMaterial&>(material);
    test.effect = "ball.fx";
    ++test.dressed;
    // With an empty name or a texture absent from pool_tex, the material still counts as dressed
    // but mainTexture keeps its value, and no "mainMap" is demanded.
    if (!textureName.empty() && exists(textureName, "pool_tex")) {
        bool hasMainMap = false;
        for (const std::string& map : test.textureMaps)
            hasMainMap = hasMainMap || map == "mainMap";
        if (!hasMainMap)
            throw std::runtime_error("Ball material has no texture map \"mainMap\" for \"" + textureName + "\"");
        test.mainTexture = textureName;
    }
}

} // namespace Tk3D::Testing
