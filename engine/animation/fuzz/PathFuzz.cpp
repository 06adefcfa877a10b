// Fills keyed paths of every key type from arbitrary key records (counts that do not fit, times out
// of order, equal or not finite) and samples them at times taken from the input and at the
// extremes; every sample reads inside the key array and yields a value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "engine/animation/Path.h"

using namespace Tk3D;

namespace {

template <class T>
void samplePath(const uint8_t* data, size_t size, size_t count, const float* times, size_t timeCount)
{
    JPtr<JPath<T>> path = makeJ<JPath<T>>();
    try {
        path->readKeyRecords(data, size, count);
    } catch (const std::length_error&) {
        if (count <= size / JPath<T>::kRecordSize)
            std::abort(); // refused records that fit
        return;
    }
    if (path->keys().size() != count)
        std::abort();
    for (size_t i = 0; i < timeCount; ++i) {
        const T value = path->interpolate(times[i]);
        const auto* key = path->findKey(times[i]);
        if ((key == nullptr) != path->keys().empty())
            std::abort();
        if constexpr (std::is_same_v<T, bool>) {
            bool found = path->keys().empty() && !value;
            for (const auto& k : path->keys())
                found = found || k.value == value;
            if (!found)
                std::abort(); // a bool path only ever holds one of its keys
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t type = data[0] % 6;
    const size_t count = data[1];
    data += 2;
    size -= 2;

    float times[16] = {0.0f,
                       -1.0f,
                       1.0f,
                       1e30f,
                       -1e30f,
                       std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN()};
    size_t timeCount = 8;
    for (size_t i = 0; i + 4 <= size && timeCount < 16; i += 4)
        std::memcpy(&times[timeCount++], data + size - 4 - i, 4);

    switch (type) {
    case 0:
        samplePath<float>(data, size, count, times, timeCount);
        break;
    case 1:
        samplePath<unsigned long>(data, size, count, times, timeCount);
        break;
    case 2:
        samplePath<bool>(data, size, count, times, timeCount);
        break;
    case 3:
        samplePath<CVector3f>(data, size, count, times, timeCount);
        break;
    case 4:
        samplePath<CVector4f>(data, size, count, times, timeCount);
        break;
    default:
        samplePath<CQuaternionf>(data, size, count, times, timeCount);
        break;
    }
    return 0;
}
