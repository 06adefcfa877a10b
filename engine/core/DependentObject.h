// The dependency mix-in of cached state: a valid flag and the set of objects to invalidate with it.
// Invalidation only clears flags; owners recompute lazily when they are next read.
#pragma once

#include <cstddef>
#include <unordered_set>

namespace Tk3D {

class CDependentObject {
public:
    explicit CDependentObject(bool valid = false) : m_valid(valid) {}
    CDependentObject(const CDependentObject&) = default;
    CDependentObject& operator=(const CDependentObject&) = default;

    // Clears this object's flag and, if it was set, the flags of everything that depends on it.
    // An object that is already not valid stops the walk, so cycles and diamonds end.
    void invalidate();

    static void addDependant(CDependentObject& source, CDependentObject* dependant)
    {
        source.m_dependants.insert(dependant);
    }
    static std::size_t removeDependant(CDependentObject& source, CDependentObject* dependant)
    {
        return source.m_dependants.erase(dependant);
    }

    bool isValid() const { return m_valid; }
    void setValid(bool valid) { m_valid = valid; }
    const std::unordered_set<CDependentObject*>& dependants() const { return m_dependants; }

private:
    std::unordered_set<CDependentObject*> m_dependants;
    bool m_valid;
};

} // namespace Tk3D
