// Scene resources over bytes in memory, for host tests, the fuzz target and the benchmark: data
// blocks are views of the file's bytes, textures, effects and sounds stand-in objects that carry
// their name, external scenes come from a map (an empty scene when the name is not in it).
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/scenefile/SceneBuild.h"

namespace Tk3D::SceneFile::Testing {

class CMemoryBlock : public JClass {
public:
    explicit CMemoryBlock(std::span<const uint8_t> bytes) : bytes(bytes) {}
    std::span<const uint8_t> bytes;
};

class CNamedResource : public JClass {
public:
    explicit CNamedResource(std::string name) : name(std::move(name)) {}
    std::string name;
};

class CMemorySceneResources : public ISceneResources {
public:
    const uint8_t* file = nullptr;
    std::map<std::string, JPtr<JScene>> scenes;
    // "texture NAME", "effect NAME", "sound NAME", "scene NAME" in the order asked for.
    std::vector<std::string> opened;

    JPtr<JClass> dataBlock(uint32_t offset, uint32_t size) override;
    BlockBytes blockBytes() const override;
    JPtr<JClass> texture(const std::string& name) override { return open("texture " + name); }
    JPtr<JClass> effect(const std::string& name) override { return open("effect " + name); }
    JPtr<JClass> sound(const std::string& name) override { return open("sound " + name); }
    JPtr<JScene> externalScene(const std::string& name) override;

private:
    JPtr<JClass> open(const std::string& what);
};

} // namespace Tk3D::SceneFile::Testing
