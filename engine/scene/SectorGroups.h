// Two group nodes that add data but no behaviour to JGroup:
//   JSector    a group that is its own context: the children attached to it take the sector as
//              their context pointer, so code below it can tell which sector it lies in
//   JLODGroup  a group carrying one 32-bit entry per level of detail (the thresholds or child
//              choices of whoever switches the levels); the group itself never reads them
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/Group.h"

namespace Tk3D {

class JSector : public JGroup {
public:
    JSector() { JGroup::setContext(this); }
    // The group copy, then the copy becomes its own context (and its children's).
    JSector(const JSector& source, CloneMap* map) : JGroup(source, map) { JGroup::setContext(this); }
    TK3D_SCENE_CLONE(JSector)
};

class JLODGroup : public JGroup {
public:
    JLODGroup() = default;
    JLODGroup(const uint32_t* entries, std::size_t count) : m_entries(entries, entries + count) {}
    // The group copy with its own copy of the entries.
    JLODGroup(const JLODGroup& source, CloneMap* map) : JGroup(source, map), m_entries(source.m_entries) {}
    TK3D_SCENE_CLONE(JLODGroup)

    std::vector<uint32_t>& entries() { return m_entries; }
    const std::vector<uint32_t>& entries() const { return m_entries; }

private:
    std::vector<uint32_t> m_entries;
};

} // namespace Tk3D
