// The key types of keyed paths: how one key record of a scene file is laid out and decoded, and how
// a path blends two neighbouring keys. Records are little endian: a float time followed by the
// value, padded to a multiple of 4 bytes.
//
//   T               record  blend at fraction f
//   float           8       (1 - f) * a + f * b
//   unsigned long   8       the same in double, rounded to nearest (ties to even), modulo 2^32
//   bool            8       a (the value holds until the next key)
//   CVector3<float> 16      a + f * (b - a) per component
//   CVector4<float> 20      a + f * (b - a) per component
//   CQuaternion     20      spherical interpolation from a towards b (x, y, z, w)
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/bytes/ByteReader.h"
#include "engine/core/Math.h"

namespace Tk3D {

template <class T>
struct CKeyType;

template <>
struct CKeyType<float> {
    static constexpr std::size_t kRecordSize = 8;
    static float decode(CByteReader& in) { return in.f32(); }
    static float blend(float a, float b, float f) { return (1 - f) * a + f * b; }
};

template <>
struct CKeyType<unsigned long> {
    static constexpr std::size_t kRecordSize = 8;
    static unsigned long decode(CByteReader& in) { return in.u32(); }
    static unsigned long blend(unsigned long a, unsigned long b, float f)
    {
        constexpr double kWrap = 4294967296.0;
        const double fd = f;
        const double x = std::nearbyint((1 - fd) * double(a & 0xFFFFFFFFul) + fd * double(b & 0xFFFFFFFFul));
        // A fraction that is not finite has no integer result: the first key holds.
        if (!std::isfinite(x))
            return a & 0xFFFFFFFFul;
        double wrapped = std::fmod(x, kWrap);
        if (wrapped < 0)
            wrapped += kWrap;
        return static_cast<unsigned long>(static_cast<uint32_t>(wrapped));
    }
};

template <>
struct CKeyType<bool> {
    static constexpr std::size_t kRecordSize = 8;
    static bool decode(CByteReader& in) { return in.u8() != 0; }
    static bool blend(bool a, bool, float) { return a; }
};

template <>
struct CKeyType<CVector3<float>> {
    static constexpr std::size_t kRecordSize = 16;
    static CVector3<float> decode(CByteReader& in)
    {
        const float x = in.f32(), y = in.f32(), z = in.f32();
        return {x, y, z};
    }
    static CVector3<float> blend(const CVector3<float>& a, const CVector3<float>& b, float f)
    {
        return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
    }
};

template <>
struct CKeyType<CVector4<float>> {
    static constexpr std::size_t kRecordSize = 20;
    static CVector4<float> decode(CByteReader& in)
    {
        const float x = in.f32(), y = in.f32(), z = in.f32(), w = in.f32();
        return {x, y, z, w};
    }
    static CVector4<float> blend(const CVector4<float>& a, const CVector4<float>& b, float f)
    {
        return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z), a.w + f * (b.w - a.w)};
    }
};

template <>
struct CKeyType<CQuaternion<float>> {
    static constexpr std::size_t kRecordSize = 20;
    static CQuaternion<float> decode(CByteReader& in)
    {
        const float x = in.f32(), y = in.f32(), z = in.f32(), w = in.f32();
        return {x, y, z, w};
    }
    static CQuaternion<float> blend(const CQuaternion<float>& a, const CQuaternion<float>& b, float f)
    {
        return CQuaternion<float>::slerp(a, b, f);
    }
};

} // namespace Tk3D
