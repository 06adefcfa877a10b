// The base of everything that lives in a scene: the changed flag with its invalidate/validate
// protocol, cloning through a clone map, and JNodeComponent, the base of objects attached to nodes
// (values, materials, textures, collision data) with its list of structural dependants.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/scene/IndexCursors.h"
#include "engine/scene/SceneBase.h"

namespace Tk3D {

class CloneMap;
class JNodeComponent;

class JSceneGraphObject : public JSceneGraphBase {
public:
    JSceneGraphObject() = default;
    // Clone copy: registers this object in `map` (when given) under the source's address before
    // anything else is copied, copies the name and the extra reference, starts changed.
    JSceneGraphObject(const JSceneGraphObject& source, CloneMap* map);
    JSceneGraphObject(const JSceneGraphObject&) = delete;
    JSceneGraphObject& operator=(const JSceneGraphObject&) = delete;
    ~JSceneGraphObject() override;

    // If the changed flag is clear: set it and spread the change (onInvalidate). Otherwise nothing.
    void invalidate() override;
    // Brings derived data up to date; called by the first reader after a change.
    virtual void validate() {}
    // Spreads a change to the objects that depend on this one.
    virtual void onInvalidate() {}
    // Copies the object graph reached from this object once per source object (see CloneMap).
    virtual void clone(JPtr<JSceneGraphObject>& result, CloneMap* map) = 0;
    // true: as invalidate(); false: if the flag is set, clear it and validate(). No call when the
    // flag already has the requested state.
    virtual void setChanged(bool changed);

    // Convenience form of clone(); a null map makes a fresh copy of the whole reachable graph.
    JPtr<JSceneGraphObject> clone(CloneMap* map = nullptr);

    bool isChanged() const { return m_changed; }
    // The read rule: a reader of derived data first validates the object when it is changed.
    void validateIfChanged()
    {
        if (m_changed)
            setChanged(false);
    }

    std::string getName() const { return m_name; }
    const std::string& name() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }

    // One further counted reference that travels with the object and its copies; the scene graph
    // itself never reads it.
    const JPtr<JClass>& extraReference() const { return m_extra; }
    void setExtraReference(JClass* object) { m_extra = object; }

protected:
    // Sets the flag without spreading the change (for constructors of derived classes).
    void markChangedQuietly() { m_changed = true; }

private:
    friend class JNodeComponent;

    JPtr<JClass> m_extra;
    bool m_changed = true;
    std::string m_name;
    // The components whose dependant lists hold this object (one entry per list).
    std::vector<JNodeComponent*> m_dependencySources;
};

// Source object to its copy, for one clone operation. Objects reachable along several paths are
// copied once, and the copies keep the sharing of the sources.
class CloneMap {
public:
    JSceneGraphObject* find(const JSceneGraphObject* source) const
    {
        auto it = m_clones.find(source);
        return it == m_clones.end() ? nullptr : it->second.get();
    }
    void add(const JSceneGraphObject* source, JSceneGraphObject* clone) { m_clones[source] = clone; }
    std::size_t size() const { return m_clones.size(); }

private:
    std::unordered_map<const JSceneGraphObject*, JPtr<JSceneGraphObject>> m_clones;
};

// The clone protocol of a concrete class T with a clone copy constructor T (const T&, CloneMap*).
template <class T>
void cloneAs(T& source, JPtr<JSceneGraphObject>& result, CloneMap* map)
{
    CloneMap local;
    CloneMap& m = map ? *map : local;
    if (JSceneGraphObject* copy = m.find(&source)) {
        result = copy;
        return;
    }
    JPtr<JSceneGraphObject> copy(new T(source, &m));
    result = copy;
}

// Declares the clone of a concrete scene-graph class and keeps the one-argument convenience form
// visible next to it.
#define TK3D_SCENE_CLONE(Class)                                                                                        \
    using JSceneGraphObject::clone;                                                                                    \
    void clone(JPtr<JSceneGraphObject>& result, CloneMap* map) override                                                \
    {                                                                                                                  \
        cloneAs<Class>(*this, result, map);                                                                            \
    }

class JNodeComponent : public JSceneGraphObject {
public:
    JNodeComponent() = default;
    // Clone copy: no dependants, duplicateOnClone false.
    JNodeComponent(const JNodeComponent& source, CloneMap* map) : JSceneGraphObject(source, map) {}
    ~JNodeComponent() override;

    // Every structural dependant whose changed flag is clear gets it set and spreads the change.
    void onInvalidate() override;

    // The objects that are invalidated when this component changes structurally. A dependant is
    // held once; a dependant that is destroyed leaves every list it is in.
    bool addStructuralDependant(JSceneGraphObject* dependant);
    bool removeStructuralDependant(JSceneGraphObject* dependant);
    const std::vector<JSceneGraphObject*>& structuralDependants() const { return m_dependants; }

    // Whether cloning a node that uses this component duplicates the component (true) or shares
    // it (false).
    bool duplicateOnClone() const { return m_duplicateOnClone; }
    void setDuplicateOnClone(bool duplicate) { m_duplicateOnClone = duplicate; }

private:
    friend class JSceneGraphObject;
    // Drops the entry of a dependant that is being destroyed (its own back-link is already gone).
    void forgetDependant(JSceneGraphObject* dependant);
    void eraseDependantAt(std::size_t index);

    std::vector<JSceneGraphObject*> m_dependants;
    CIndexCursors m_walks;
    bool m_duplicateOnClone = false;
};

// The rule for a component reference held by a node or another component: a component marked
// duplicateOnClone is cloned through the map, any other is shared.
template <class T>
JPtr<T> cloneComponent(T* component, CloneMap* map)
{
    if (component && component->duplicateOnClone()) {
        JPtr<JSceneGraphObject> copy;
        component->clone(copy, map);
        return JPtr<T>(static_cast<T*>(copy.get()));
    }
    return JPtr<T>(component);
}

template <class T>
void cloneComponent(JPtr<T>& result, T* component, CloneMap* map)
{
    result = cloneComponent(component, map);
}

} // namespace Tk3D
