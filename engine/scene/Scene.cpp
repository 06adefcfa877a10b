/*
 * Builds the copy of a scene's name lists for cloning, and serves lookup by name. The base
 * constructor runs first; each list entry is then redirected through the clone map, so the copied
 * lists name the copied objects wherever a copy exists.
 */
#include "engine/scene/Scene.h"

#include <cstdio>

#include "engine/core/ClassName.h"

namespace Tk3D {

namespace {

// The copy of `object` made in this clone operation, or the object itself (shared).
template <class T>
JPtr<T> copyOrShare(const JPtr<T>& object, CloneMap* map)
{
    if (!object)
        return object;
    // Only looks up and never clones, so an object has to be in the map before its entry is
    // handled; otherwise the new scene shares the source's object. The map must not be null here;
    // cloneAs always passes one.
    if (JSceneGraphObject* copy = map->find(object.get()))
        return JPtr<T>(static_cast<T*>(copy));
    return object;
}

} // namespace

JScene::JScene(const JScene& source, CloneMap* map) : JGroup(source, map)
{
    text = source.text;
    for (const auto& [name, node] : source.namedNodes)
        namedNodes.emplace(name, copyOrShare(node, map));
    for (const auto& [name, textureMap] : source.namedTextureMaps)
        namedTextureMaps.emplace(name, copyOrShare(textureMap, map));
    for (const auto& [name, material] : source.namedMaterials)
        namedMaterials.emplace(name, copyOrShare(material, map));
    time = copyOrShare(source.time, map);
    namedAnimations = source.namedAnimations;
    animationObjects.reserve(source.animationObjects.size());
    for (const CAnimationObject& a : source.animationObjects)
        animationObjects.push_back({copyOrShare(a.vector0, map), copyOrShare(a.rotation, map),
                                    copyOrShare(a.vector1, map), copyOrShare(a.vector2, map)});
    for (const auto& [name, set] : source.nodeSets) {
        // Indexing creates the entry even for an empty source set, so its name survives cloning.
        CNodeSet& copy = nodeSets[name];
        for (const JPtr<JNode>& node : set)
            copy.insert(copyOrShare(node, map).get());
    }
}

JNode* JScene::getNamedNode(const std::string& name) const
{
    auto it = namedNodes.find(name);
    return it == namedNodes.end() ? nullptr : it->second.get();
}

void JScene::throwCastError(const char* name, const std::type_info& type)
{
    char message[512];
    // Names too long for the buffer are cut off, not overrun.
    std::snprintf(message, sizeof message, "Can't cast object \"%s\" to \"%s\"", name, className(type).c_str());
    throw exception(message);
}

} // namespace Tk3D
