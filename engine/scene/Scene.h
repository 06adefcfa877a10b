// JScene: the root group of a scene read from a scene file (or built from a layered image). Besides
// its children it keeps the scene's name lists: named nodes, texture maps, materials, animations and
// node sets, a time value, animation objects and a text. Clones carry the name lists over.
#pragma once

#include <exception>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/NameCompare.h"
#include "engine/scene/Group.h"
#include "engine/scene/NodeSet.h"

namespace Tk3D {

class JScene : public JGroup {
public:
    class exception : public std::exception {
    public:
        explicit exception(std::string message) : m_message(std::move(message)) {}
        const char* what() const noexcept override { return m_message.c_str(); }

    private:
        std::string m_message;
    };

    // Four values read from the scene file and carried by clones; the engine does not read them.
    struct CAnimationObject {
        JPtr<JAbstractValue<CVector3f>> vector0;
        JPtr<JAbstractValue<CQuaternionf>> rotation;
        JPtr<JAbstractValue<CVector3f>> vector1;
        JPtr<JAbstractValue<CVector3f>> vector2;
    };

    struct CAnimation {
        float begin = 0;
        float end = 0;
    };

    JScene() = default;
    JScene(const JScene& source, CloneMap* map);
    TK3D_SCENE_CLONE(JScene)

    // Looks the name up among the named nodes (any case). Absent or null: false, `out` unchanged.
    // A node of another class than T throws JScene::exception.
    template <class T>
    bool getNamedNodeAs(const char* name, JPtr<T>& out) const;
    // The named node, or null.
    JNode* getNamedNode(const std::string& name) const;

    // Texture maps and materials are effect-side classes; they are held through their scene-graph
    // base and read back with their own type.
    template <class T>
    T* getNamedTextureMap(const std::string& name) const
    {
        return findAs<T>(namedTextureMaps, name);
    }
    template <class T>
    T* getNamedMaterial(const std::string& name) const
    {
        return findAs<T>(namedMaterials, name);
    }

    std::vector<CAnimationObject> animationObjects;
    std::map<std::string, JPtr<JNode>, CNameLess> namedNodes;
    std::map<std::string, JPtr<JSceneGraphObject>, CNameLess> namedTextureMaps;
    std::map<std::string, JPtr<JSceneGraphObject>, CNameLess> namedMaterials;
    std::map<std::string, CAnimation, CNameLess> namedAnimations;
    // Node sets by name (names compared byte for byte); a set holds each node once, in the order
    // the nodes were added.
    std::map<std::string, CNodeSet> nodeSets;
    JPtr<JAbstractValue<float>> time;
    std::string text;

private:
    template <class T>
    static T* findAs(const std::map<std::string, JPtr<JSceneGraphObject>, CNameLess>& names, const std::string& name)
    {
        auto it = names.find(name);
        return it == names.end() ? nullptr : dynamic_cast<T*>(it->second.get());
    }
    // The message names T as className gives it.
    [[noreturn]] static void throwCastError(const char* name, const std::type_info& type);
};

template <class T>
bool JScene::getNamedNodeAs(const char* name, JPtr<T>& out) const
{
    auto it = namedNodes.find(name ? name : "");
    if (it == namedNodes.end() || !it->second)
        return false;
    out = dynamic_cast<T*>(it->second.get());
    if (out)
        return true;
    throwCastError(name, typeid(T));
}

} // namespace Tk3D
