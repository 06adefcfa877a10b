// The set rules of light scopes on small lists of light pointers. A scope inside another scope has
// the lights of exactly one of the two sets in force (a light attached again inside is switched off
// there), and moving from one scope to another switches exactly the lights that the two sets do
// not share. Lists keep their order, so every walk is deterministic. Portable.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/core/JClass.h"

namespace Tk3D {

namespace lightsets {

template <class T>
T* raw(T* p)
{
    return p;
}

template <class T>
T* raw(const JPtr<T>& p)
{
    return p.get();
}

template <class List, class P>
bool contains(const List& list, P* item)
{
    return std::any_of(std::begin(list), std::end(list), [item](const auto& e) { return raw(e) == item; });
}

} // namespace lightsets

// The effective set of a scope opened inside a scope with the set `inherited`, for the scope's own
// lights `own`: its own lights that are not inherited, then the inherited lights that are not its
// own.
template <class P, class Inherited, class Own>
void symmetricDifference(const Inherited& inherited, const Own& own, std::vector<P*>& result)
{
    result.clear();
    for (const auto& light : own) {
        P* p = static_cast<P*>(lightsets::raw(light));
        if (p && !lightsets::contains(inherited, p) && !lightsets::contains(result, p))
            result.push_back(p);
    }
    for (const auto& light : inherited) {
        P* p = static_cast<P*>(lightsets::raw(light));
        if (p && !lightsets::contains(own, p) && !lightsets::contains(result, p))
            result.push_back(p);
    }
}

// The lights in exactly one of `from` and `to`: first those only in `from` (they go off), then
// those only in `to` (they go on).
template <class P, class From, class To>
std::vector<P*> setDifference(const From& from, const To& to)
{
    std::vector<P*> result;
    for (const auto& light : from) {
        P* p = static_cast<P*>(lightsets::raw(light));
        if (!lightsets::contains(to, p))
            result.push_back(p);
    }
    for (const auto& light : to) {
        P* p = static_cast<P*>(lightsets::raw(light));
        if (!lightsets::contains(from, p))
            result.push_back(p);
    }
    return result;
}

} // namespace Tk3D
