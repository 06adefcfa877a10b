// The id registries of the table objects: ball classes, balls and pockets each have a numeric id
// and one global registry (ordered by id) that keeps them alive, so that saved games and network
// messages can name them by id.
//
// Contracts:
// - An object enters its registry only through enterRegistry(), called by its constructor once it
//   is whole; an id that is already present keeps its first object (the newcomer stays out).
// - The registry holds a counted reference; emptying it (clear) releases the objects.
// - find() gives null for an absent id (-1 included).
#pragma once

#include <cstdint>
#include <map>

#include "engine/core/JClass.h"

namespace Tk3D {

template <class T>
class JIDClass : public JClass {
public:
    using Registry = std::map<int32_t, JPtr<T>>;

    int32_t getId() const { return m_id; }

    // The registry of T (one per process).
    static Registry& registry();
    static T* find(int32_t id)
    {
        auto it = registry().find(id);
        return it == registry().end() ? nullptr : it->second.get();
    }

protected:
    explicit JIDClass(int32_t id) : m_id(id) {}
    // Registers the object under its id; false when the id was taken (the object stays out).
    bool enterRegistry() { return registry().emplace(m_id, static_cast<T*>(this)).second; }

private:
    int32_t m_id;
};

template <class T>
typename JIDClass<T>::Registry& JIDClass<T>::registry()
{
    static Registry objects;
    return objects;
}

class JBall;
class JBallClass;
class JPocket;

JPtr<JBallClass> findBallClass(int32_t id);
JPtr<JBall> findBall(int32_t id);
JPtr<JPocket> findPocket(int32_t id);

} // namespace Tk3D
