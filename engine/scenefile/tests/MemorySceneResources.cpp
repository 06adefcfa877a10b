/*
 * Serves scene resources from memory; requests by name are logged in `opened` before they are
 * answered, data blocks are not.
 */
#include "engine/scenefile/tests/MemorySceneResources.h"

namespace Tk3D::SceneFile::Testing {

JPtr<JClass> CMemorySceneResources::dataBlock(uint32_t offset, uint32_t size)
{
    // The block is a view, not a copy: the bytes behind `file` must outlive it.
    return JPtr<JClass>(new CMemoryBlock({file + offset, size}));
}

ISceneResources::BlockBytes CMemorySceneResources::blockBytes() const
{
    // The cast is unchecked, so it may only be given blocks made by dataBlock.
    return [](JClass& block) { return static_cast<CMemoryBlock&>(block).bytes; };
}

JPtr<JScene> CMemorySceneResources::externalScene(const std::string& name)
{
    opened.push_back("scene " + name);
    auto it = scenes.find(name);
    return it != scenes.end() ? it->second : JPtr<JScene>(new JScene());
}

JPtr<JClass> CMemorySceneResources::open(const std::string& what)
{
    opened.push_back(what);
    return JPtr<JClass>(new CNamedResource(what));
}

} // namespace Tk3D::SceneFile::Testing
