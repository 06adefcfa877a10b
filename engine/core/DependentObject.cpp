#include "engine/core/DependentObject.h"

#include <vector>

namespace Tk3D {

void CDependentObject::invalidate()
{
    if (!m_valid)
        return;
    m_valid = false;
    // Iterative walk: long dependency chains must not exhaust the stack.
    std::vector<CDependentObject*> pending(m_dependants.begin(), m_dependants.end());
    while (!pending.empty()) {
        CDependentObject* d = pending.back();
        pending.pop_back();
        if (!d->m_valid)
            continue;
        d->m_valid = false;
        pending.insert(pending.end(), d->m_dependants.begin(), d->m_dependants.end());
    }
}

} // namespace Tk3D
