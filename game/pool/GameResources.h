// How the simulation reaches the game's data: the resource search, the scene cache and the
// Storage folder on Windows (installed at start-up), files in memory in tests. The rules, the ball
// classes and the players read their files only through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/JClass.h"
#include "engine/scene/Scene.h"

namespace Tk3D {

// The bytes of one resource, kept alive (and mapped) while the object lives; the source a
// structured-text reader reads from.
class CResourceBytes : public JClass {
public:
    CResourceBytes(std::string name, JPtr<JClass> owner, const uint8_t* data, std::size_t size)
        : m_name(std::move(name)), m_owner(std::move(owner)), m_data(data), m_size(size)
    {
    }
    // Bytes of its own (a file read into memory).
    CResourceBytes(std::string name, std::vector<uint8_t> bytes)
        : m_name(std::move(name)), m_own(std::move(bytes)), m_data(m_own.data()), m_size(m_own.size())
    {
    }

    std::string getName() const { return m_name; }
    const uint8_t* getData() const { return m_data; }
    uint32_t getSize() const { return uint32_t(m_size); }
    void unmap() {}

private:
    std::string m_name;
    JPtr<JClass> m_owner;
    std::vector<uint8_t> m_own;
    const uint8_t* m_data;
    std::size_t m_size;
};

class IGameResources {
public:
    virtual ~IGameResources() = default;

    // A resource by name in a folder; a name that no source holds raises std::runtime_error
    // "Can not open resource file \"name\"".
    virtual JPtr<CResourceBytes> open(const std::string& name, const char* folder) = 0;
    virtual bool exists(const std::string& name, const char* folder) = 0;
    // Forgets a cached resource, so that the next open reads the file again.
    virtual void forget(const std::string& name) = 0;
    // A scene resource as the scene cache holds it (callers clone before they change it).
    virtual JPtr<JScene> openScene(const std::string& name, const char* folder) = 0;
    // The path of a file of the Storage folder, where the game writes.
    virtual std::string storagePath(const std::string& fileName) = 0;
    // Gives a ball class's own copy of the ball material its effect and, when `textureName` is not
    // empty and names an image of the folder "pool_tex", that image as its main texture.
    virtual void dressBallMaterial(JSceneGraphObject& material, const std::string& textureName) = 0;
};

// The installed resources (not owned); using them before one is installed is a std::logic_error.
IGameResources& gameResources();
void setGameResources(IGameResources* resources);

} // namespace Tk3D
