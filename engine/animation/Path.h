// JPath<T>: a keyframed path, a list of keys (time, value) sampled at any time. Paths are filled once
// by the scene reader, are read-only afterwards and are shared by every interpolator that uses them.
//
// Sampling is defined for every key list a file can hold:
//   - no keys: the type's default value (0, false, the zero vector, the identity rotation);
//   - one key, or a time at or past the last key: that key's value;
//   - a time before the first key: extrapolated backwards along the first two keys (bool: the first
//     key's value);
//   - a key whose successor's time is not later (equal times, keys out of order): that key's value
//     holds up to its successor, so no sample divides by a zero or negative time span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/animation/KeyTypes.h"
#include "engine/scene/SceneGraphObject.h"
#include "engine/core/ValueDefault.h"

namespace Tk3D {

template <class T>
class JPath : public JNodeComponent {
public:
    struct KNOT {
        float time;
        T value;
    };

    // Size of one key record in a scene file.
    static constexpr std::size_t kRecordSize = CKeyType<T>::kRecordSize;

    JPath() = default;
    // Clone copy: its own array with the same keys.
    JPath(const JPath& source, CloneMap* map) : JNodeComponent(source, map), m_keys(source.m_keys) {}
    TK3D_SCENE_CLONE(JPath)

    // Fills the path with keys as given (they are not sorted).
    void setKeys(std::vector<KNOT> keys) { m_keys = std::move(keys); }

    // Fills the path with `count` key records read from `size` bytes at `data`. Throws
    // std::length_error, and keeps the old keys, when the bytes hold fewer than `count` records.
    void readKeyRecords(const void* data, std::size_t size, std::size_t count)
    {
        if (count > size / kRecordSize)
            throw std::length_error("Tk3D::JPath: " + std::to_string(count) + " keys of " +
                                    std::to_string(kRecordSize) + " bytes do not fit in " + std::to_string(size) +
                                    " bytes");
        CByteReader in(data, size);
        std::vector<KNOT> keys;
        keys.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            CByteReader record = in.sub(kRecordSize); // time, value, padding
            const float time = record.f32();
            keys.push_back({time, CKeyType<T>::decode(record)});
        }
        m_keys = std::move(keys);
    }

    const std::vector<KNOT>& keys() const { return m_keys; }

    // The key to interpolate from at time t: a key whose time equals t if the bisection meets one,
    // else the last key whose time is below t, else (t before every key) the first key. Null when
    // the path has no keys.
    const KNOT* findKey(float t) const
    {
        if (m_keys.empty())
            return nullptr;
        return &m_keys[findKeyIndex(t)];
    }

    // The path's value at time t (see the rules at the top of this file).
    T interpolate(float t)
    {
        validateIfChanged();
        if (m_keys.empty())
            return CValueDefault<T>::make();
        const std::size_t i = findKeyIndex(t);
        const KNOT& k = m_keys[i];
        if (i + 1 == m_keys.size())
            return k.value;
        const KNOT& next = m_keys[i + 1];
        if (!(next.time > k.time))
            return k.value;
        const float f = (t - k.time) / (next.time - k.time);
        return CKeyType<T>::blend(k.value, next.value, f);
    }

private:
    // Bisection over the keys; the result is always an index of the array (the array is not empty).
    std::size_t findKeyIndex(float t) const
    {
        std::ptrdiff_t lo = 0;
        std::ptrdiff_t hi = static_cast<std::ptrdiff_t>(m_keys.size()) - 1;
        while (lo <= hi) {
            const std::ptrdiff_t mid = (lo + hi) / 2;
            const float time = m_keys[static_cast<std::size_t>(mid)].time;
            if (time < t)
                lo = mid + 1;
            else if (time == t)
                return static_cast<std::size_t>(mid);
            else
                hi = mid - 1;
        }
        return hi < 0 ? 0 : static_cast<std::size_t>(hi);
    }

    std::vector<KNOT> m_keys;
};

} // namespace Tk3D
