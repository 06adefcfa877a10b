// The game's data for host tests: files in memory by folder and name (compared without regard to
// case), scenes read from them through the scene builder (with the host stand-ins of
// TestMeshKinds.h), a Storage folder on disk, and ball materials dressed as CTestMaterial records
// what it was given.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/NameCompare.h"
#include "engine/scenefile/SceneRecords.h"
#include "engine/scenefile/tests/MemorySceneResources.h"
#include "game/pool/GameResources.h"

namespace Tk3D::Testing {

class CTestGameResources : public IGameResources {
public:
    // `storageFolder`: where storagePath points (created by the caller).
    explicit CTestGameResources(std::string storageFolder = ".");
    ~CTestGameResources() override;

    // Adds or replaces a file; `folder` may be null.
    void addFile(const std::string& name, const char* folder, std::vector<uint8_t> bytes);
    void addFile(const std::string& name, const char* folder, const std::string& text);
    // Adds the file of the source tree's game data (data/Media/<folder>/<name>).
    void addMediaFile(const std::string& name, const char* folder);
    void removeFile(const std::string& name, const char* folder);

    JPtr<CResourceBytes> open(const std::string& name, const char* folder) override;
    bool exists(const std::string& name, const char* folder) override;
    void forget(const std::string& name) override;
    JPtr<JScene> openScene(const std::string& name, const char* folder) override;
    std::string storagePath(const std::string& fileName) override;
    void dressBallMaterial(JSceneGraphObject& material, const std::string& textureName) override;

    // Every name given to forget, in order; the scenes read so far.
    std::vector<std::string> forgotten;
    int scenesRead = 0;

private:
    struct CSceneFile {
        std::vector<uint8_t> bytes;
        SceneFile::SceneRecords records;
        SceneFile::Testing::CMemorySceneResources resources;
        JPtr<JScene> scene;
    };
    static std::string key(const std::string& name, const char* folder);

    std::string m_storage;
    std::map<std::string, std::vector<uint8_t>, CNameLess> m_files;
    std::map<std::string, std::unique_ptr<CSceneFile>, CNameLess> m_scenes;
};

// The source tree's data/Media folder.
std::string mediaFolder();

} // namespace Tk3D::Testing
