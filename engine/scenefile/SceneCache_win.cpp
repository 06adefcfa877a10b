/*
 * Loads scenes and texture images from mapped files and keeps one shared object per file in two
 * process-wide caches keyed by the file object. A scene request finds its file through the
 * resource search, tries the cache, then parses the bytes and builds the scene; included scenes
 * come back through the same path recursively. A stack of files in progress stops inclusion
 * cycles. Cached objects stay until a dropper runs and finds that nobody else holds them.
 */
#include "engine/scenefile/SceneCache_win.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "engine/effect/EffectValue_win.h"
#include "engine/resource/MemoryBlock_win.h"
#include "engine/resource/ResourceSearch_win.h"
#include "engine/scenefile/SceneBuild.h"
#include "engine/scenefile/SceneKinds_win.h"
#include "engine/scenefile/SceneRecordReader.h"
#include "engine/sound/MappedSoundData_win.h"

namespace Tk3D {

namespace {

// The entry holds the file as well as the scene because the map's key is the bare file pointer. If
// the file were freed, a new one could get the same address and be answered with the wrong scene.
struct CSceneEntry {
    JPtr<JMappedMemory> file;
    JPtr<JScene> scene;
};
struct CImageEntry {
    JPtr<JMappedMemory> file;
    JPtr<JClass> image;
};

std::map<JMappedMemory*, CSceneEntry>& sceneCache()
{
    static std::map<JMappedMemory*, CSceneEntry> cache;
    return cache;
}

std::unordered_map<JMappedMemory*, CImageEntry>& imageCache()
{
    static std::unordered_map<JMappedMemory*, CImageEntry> cache;
    return cache;
}

MappedImageFactory s_imageFactory = nullptr;
LayeredImageSceneLoader s_layeredImageLoader = nullptr;

// Files whose scene is being read now, outermost first: an external-scene record that names one
// of them again would never finish.
std::vector<JMappedMemory*>& filesBeingRead()
{
    static std::vector<JMappedMemory*> files;
    return files;
}

// A count of 1 means the cache is the last holder, so the entry goes; at 2 or more someone still
// uses the object. `erase` returns the next position, as the erased iterator may not be advanced.
template <class Cache>
void dropUnused(Cache& cache, auto objectOf)
{
    for (auto it = cache.begin(); it != cache.end();) {
        if (objectOf(it->second)->refCount() == 1)
            it = cache.erase(it);
        else
            ++it;
    }
}

void dropScenes()
{
    dropUnused(sceneCache(), [](const CSceneEntry& e) { return e.scene.get(); });
}

void dropImages()
{
    dropUnused(imageCache(), [](const CImageEntry& e) { return e.image.get(); });
}

// Installs the cache droppers and the Windows record kinds once.
void setUp()
{
    // The initialiser of a local static runs once, so later calls cost only a check and do not
    // register the kinds again.
    static const bool done = [] {
        setResourceCacheDropper(ResourceCache::Scenes, &dropScenes);
        setResourceCacheDropper(ResourceCache::Images, &dropImages);
        SceneFile::registerWindowsSceneKinds();
        return true;
    }();
    (void)done;
}

// The resources of one scene file on Windows: windows of the mapped file, resources through the
// resource search and the caches.
class CMappedSceneResources : public SceneFile::ISceneResources {
public:
    explicit CMappedSceneResources(JMappedMemory& file) : m_file(file) {}

    // A window of size 0 would reach to the end of the file: an empty block is a block of its own.
    JPtr<JClass> dataBlock(uint32_t offset, uint32_t size) override
    {
        if (size == 0)
            return JPtr<JClass>(new JMemoryBlock({}, m_file.getName()));
        return JPtr<JClass>(m_file.createChild(offset, size).get());
    }
    BlockBytes blockBytes() const override
    {
        return [](JClass& block) {
            const JMappedMemory& memory = static_cast<JMappedMemory&>(block);
            const uint8_t* data = memory.getData();
            return data ? std::span<const uint8_t>(data, memory.getSize()) : std::span<const uint8_t>();
        };
    }
    JPtr<JClass> texture(const std::string& name) override { return loadTextureValue(name, nullptr); }
    JPtr<JClass> effect(const std::string& name) override
    {
        return JPtr<JClass>(loadEffectValue(name, "shaders").get());
    }
    JPtr<JClass> sound(const std::string& name) override
    {
        JPtr<JMappedMemory> wave = openResource(name, nullptr);
        return JPtr<JClass>(new JMappedSoundData(wave.get()));
    }
    JPtr<JScene> externalScene(const std::string& name) override { return openScene(name, nullptr); }

private:
    JMappedMemory& m_file;
};

// Marks a file as being read for the lifetime of the object, so the mark also goes when reading
// throws. If the constructor itself throws, nothing was pushed and the destructor does not run,
// which keeps the stack balanced. When a includes b and b includes a, the message lists "a" -> "b"
// -> "a".
class CReadingFile {
public:
    explicit CReadingFile(JMappedMemory* file)
    {
        auto& files = filesBeingRead();
        if (std::find(files.begin(), files.end(), file) != files.end()) {
            std::string chain;
            for (JMappedMemory* f : files)
                chain += "\"" + f->getName() + "\" -> ";
            throw std::runtime_error("Scene file \"" + file->getName() + "\" includes itself through XREF records: " +
                                     chain + "\"" + file->getName() + "\"");
        }
        files.push_back(file);
    }
    ~CReadingFile() { filesBeingRead().pop_back(); }
    CReadingFile(const CReadingFile&) = delete;
    CReadingFile& operator=(const CReadingFile&) = delete;
};

} // namespace

JPtr<JScene> openScene(const std::string& name, const char* folder)
{
    JPtr<JMappedMemory> file = openResource(name, folder);
    return JPtr<JScene>(loadScene(file.get()));
}

// The returned pointer is owned by the cache: a caller that keeps it must take a reference, as
// `openScene` does, before unused scenes are dropped.
JScene* loadScene(JMappedMemory* file)
{
    setUp();
    JPtr<JMappedMemory> held(file);
    auto& cache = sceneCache();
    // The lookup comes before the cycle check. A file still being read has no entry yet, so a
    // nested request for it misses here and is caught below.
    auto it = cache.find(file);
    if (it != cache.end())
        return it->second.scene.get();

    const CReadingFile reading(file);
    JPtr<JScene> scene;
    const JMappedMemory& readOnly = *file;
    const uint8_t* data = readOnly.getData();
    if (data && file->getSize() >= 4 && std::equal(data, data + 4, "8BPS")) {
        if (!s_layeredImageLoader)
            throw std::runtime_error("\"" + file->getName() + "\": layered images cannot be read in this program");
        scene = s_layeredImageLoader(file);
    } else {
        scene = readSceneFile(file);
    }
    // Stored only after a complete read, so a failure leaves no entry and the next call tries
    // again. Nested scenes may have been added meanwhile, hence the fresh lookup by key.
    cache[file] = CSceneEntry{held, scene};
    return scene.get();
}

// Builds a new scene on each call without consulting the cache for this file. The records point
// into the mapped bytes, so the view is needed until `buildScene` returns; `release` is declared
// first and so destroyed last.
JPtr<JScene> readSceneFile(JMappedMemory* file)
{
    setUp();
    const CViewRelease release(*file);
    const JMappedMemory& readOnly = *file;
    const SceneFile::SceneRecords records = SceneFile::readSceneRecords(readOnly.getData(), file->getSize());
    CMappedSceneResources resources(*file);
    return SceneFile::buildScene(records, resources);
}

JPtr<JClass> loadTextureValue(const std::string& name, const char* folder)
{
    JPtr<JMappedMemory> file = openResource(name, folder);
    return JPtr<JClass>(getMappedImage(file.get()));
}

// Null results are not cached, so an image refused for lack of a factory can still load once one
// is set. As with scenes, the cache owns the returned object.
JClass* getMappedImage(JMappedMemory* file)
{
    setUp();
    auto& cache = imageCache();
    auto it = cache.find(file);
    if (it != cache.end())
        return it->second.image.get();
    if (!s_imageFactory)
        return nullptr;
    JPtr<JClass> image = s_imageFactory(file);
    if (!image)
        return nullptr;
    cache[file] = CImageEntry{JPtr<JMappedMemory>(file), image};
    return image.get();
}

// Images already cached stay as they are; the new factory serves only files without an entry.
void setMappedImageFactory(MappedImageFactory factory)
{
    s_imageFactory = factory;
}

void setLayeredImageSceneLoader(LayeredImageSceneLoader loader)
{
    s_layeredImageLoader = loader;
}

// Counts entries that only the cache still holds, until a dropper removes them.
std::size_t sceneCacheSize()
{
    return sceneCache().size();
}

std::size_t imageCacheSize()
{
    return imageCache().size();
}

} // namespace Tk3D
