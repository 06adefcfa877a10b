/*
 * Implements the changed-flag protocol and the links that carry it between objects. A change sets
 * the flag and travels through onInvalidate to dependants; setChanged(false) later clears it and
 * validates. Each link is stored at both ends, so whichever side is destroyed first can remove
 * itself from the other.
 */
#include "engine/scene/SceneGraphObject.h"

#include <algorithm>

namespace Tk3D {

namespace {

template <class T>
void eraseOne(std::vector<T*>& list, T* entry)
{
    auto it = std::find(list.begin(), list.end(), entry);
    if (it != list.end())
        list.erase(it);
}

} // namespace

JSceneGraphObject::JSceneGraphObject(const JSceneGraphObject& source, CloneMap* map)
{
    // Registered before derived constructors copy their references, so a cycle leading back to the
    // source finds this copy instead of recursing endlessly.
    if (map)
        map->add(&source, this);
    m_extra = source.m_extra;
    m_name = source.m_name;
}

JSceneGraphObject::~JSceneGraphObject()
{
    // Leave every dependant list this object is still in.
    while (!m_dependencySources.empty()) {
        JNodeComponent* source = m_dependencySources.back();
        m_dependencySources.pop_back();
        source->forgetDependant(this);
    }
}

void JSceneGraphObject::invalidate()
{
    if (m_changed)
        return;
    // Set before spreading, so a dependency cycle ends on returning here.
    m_changed = true;
    onInvalidate();
}

void JSceneGraphObject::setChanged(bool changed)
{
    if (changed) {
        invalidate();
    } else if (m_changed) {
        // Cleared first, so a change arriving during validate sets the flag again and is not lost.
        m_changed = false;
        validate();
    }
}

JPtr<JSceneGraphObject> JSceneGraphObject::clone(CloneMap* map)
{
    JPtr<JSceneGraphObject> result;
    clone(result, map);
    return result;
}

JNodeComponent::~JNodeComponent()
{
    for (JSceneGraphObject* dependant : m_dependants)
        eraseOne(dependant->m_dependencySources, this);
}

void JNodeComponent::onInvalidate()
{
    // Callbacks may remove dependants during the walk. If entry 1 is erased while the index is 3,
    // the next unvisited entry moves to 2; registering the walk in m_walks lets eraseDependantAt
    // report that.
    CIndexCursors::Walk walk(m_walks);
    while (walk.index < m_dependants.size()) {
        JSceneGraphObject* dependant = m_dependants[walk.index++];
        if (!dependant->m_changed) {
            dependant->m_changed = true;
            dependant->onInvalidate();
        }
    }
}

bool JNodeComponent::addStructuralDependant(JSceneGraphObject* dependant)
{
    if (!dependant || std::find(m_dependants.begin(), m_dependants.end(), dependant) != m_dependants.end())
        return false;
    m_dependants.push_back(dependant);
    dependant->m_dependencySources.push_back(this);
    return true;
}

bool JNodeComponent::removeStructuralDependant(JSceneGraphObject* dependant)
{
    auto it = std::find(m_dependants.begin(), m_dependants.end(), dependant);
    if (it == m_dependants.end())
        return false;
    eraseOne(dependant->m_dependencySources, this);
    eraseDependantAt(static_cast<std::size_t>(it - m_dependants.begin()));
    return true;
}

void JNodeComponent::forgetDependant(JSceneGraphObject* dependant)
{
    auto it = std::find(m_dependants.begin(), m_dependants.end(), dependant);
    if (it != m_dependants.end())
        eraseDependantAt(static_cast<std::size_t>(it - m_dependants.begin()));
}

void JNodeComponent::eraseDependantAt(std::size_t index)
{
    m_dependants.erase(m_dependants.begin() + static_cast<std::ptrdiff_t>(index));
    m_walks.erased(index);
}

} // namespace Tk3D
