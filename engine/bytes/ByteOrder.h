// Byte order of stored values, and loading and storing one value in a given order. Values are
// integers (8 to 64 bits) or floats (IEEE 754 single and double, stored as their bit patterns).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Tk3D {

enum class ByteOrder : uint8_t {
    Little, // least significant byte first: every format of the engine unless it says otherwise
    Big,    // most significant byte first (layered images, network order)
};

// A type that loadBytes and storeBytes handle: an integer or float of 1, 2, 4 or 8 bytes.
template <class T>
concept StoredValue = (std::is_integral_v<T> || std::is_floating_point_v<T>)&&!std::is_same_v<T, bool> &&
                      (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

namespace BytesImpl {

template <size_t N>
using UnsignedOfSize =
    std::conditional_t<N == 1, uint8_t,
                       std::conditional_t<N == 2, uint16_t, std::conditional_t<N == 4, uint32_t, uint64_t>>>;

} // namespace BytesImpl

// The value stored in the sizeof(T) bytes at `p`.
template <ByteOrder Order, StoredValue T>
T loadBytes(const uint8_t* p)
{
    using U = BytesImpl::UnsignedOfSize<sizeof(T)>;
    U bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        const size_t shift = Order == ByteOrder::Little ? 8 * i : 8 * (sizeof(T) - 1 - i);
        bits = U(bits | U(U(p[i]) << shift));
    }
    return std::bit_cast<T>(bits);
}

// Stores `value` in the sizeof(T) bytes at `p`.
template <ByteOrder Order, StoredValue T>
void storeBytes(uint8_t* p, T value)
{
    using U = BytesImpl::UnsignedOfSize<sizeof(T)>;
    const U bits = std::bit_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) {
        const size_t shift = Order == ByteOrder::Little ? 8 * i : 8 * (sizeof(T) - 1 - i);
        p[i] = uint8_t(bits >> shift);
    }
}

// The `index`-th value of an array of little-endian T at `p` (any alignment): for arrays that a
// reader checked and left in place.
template <StoredValue T>
T loadLittle(const uint8_t* p, size_t index = 0)
{
    return loadBytes<ByteOrder::Little, T>(p + index * sizeof(T));
}

} // namespace Tk3D
