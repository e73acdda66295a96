/// Arithmetic on the published vector records, in two, three and four dimensions.
#pragma once

#include "tandril/geometry.h"

#include <bit>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

template <typename V>
concept HmdVector = std::same_as<V, vr::HmdVector2_t> || std::same_as<V, vr::HmdVector3_t> ||
    std::same_as<V, vr::HmdVector3d_t> || std::same_as<V, vr::HmdVector4_t>;

template <HmdVector V>
using VectorScalar_t = std::remove_extent_t<decltype(V::v)>;

template <HmdVector V>
inline constexpr size_t k_unVectorSize = std::extent_v<decltype(V::v)>;

// Operators live beside their operands, so that they are found from every namespace. The loops are
// unrolled on request: left as loops they keep vectors out of registers, at several times the cost.
namespace vr {

template <HmdVector V>
constexpr V& operator+=(V& a, const V& b) {
#pragma GCC unroll 4
    for (size_t i = 0; i < k_unVectorSize<V>; ++i)
        a.v[i] += b.v[i];
    return a;
}

template <HmdVector V>
constexpr V& operator*=(V& a, VectorScalar_t<V> flFactor) {
#pragma GCC unroll 4
    for (auto& flComponent : a.v)
        flComponent *= flFactor;
    return a;
}

template <HmdVector V>
constexpr V operator*(V a, VectorScalar_t<V> flFactor) {
    return a *= flFactor;
}

template <HmdVector V>
constexpr V operator*(VectorScalar_t<V> flFactor, V a) {
    return a *= flFactor;
}

template <HmdVector V>
constexpr V operator/(V a, VectorScalar_t<V> flDivisor) {
#pragma GCC unroll 4
    for (auto& flComponent : a.v)
        flComponent /= flDivisor;
    return a;
}

template <HmdVector V>
constexpr V operator-(V a) {
    return a *= -1;
}

template <HmdVector V>
constexpr V& operator-=(V& a, const V& b) {
    return a += -b;
}

template <HmdVector V>
constexpr V operator+(V a, const V& b) {
    return a += b;
}

template <HmdVector V>
constexpr V operator-(V a, const V& b) {
    return a -= b;
}

template <HmdVector V>
constexpr bool operator==(const V& a, const V& b) {
#pragma GCC unroll 4
    for (size_t i = 0; i < k_unVectorSize<V>; ++i) {
        if (a.v[i] != b.v[i])
            return false;
    }
    return true;
}

} // namespace vr

template <HmdVector V>
constexpr VectorScalar_t<V> Vector_Dot(const V& a, const V& b) {
    VectorScalar_t<V> flSum = 0;
#pragma GCC unroll 4
    for (size_t i = 0; i < k_unVectorSize<V>; ++i)
        flSum += a.v[i] * b.v[i];
    return flSum;
}

template <HmdVector V>
requires(k_unVectorSize<V> == 3) constexpr V Vector_Cross(const V& a, const V& b) {
    return {{a.v[1] * b.v[2] - a.v[2] * b.v[1], a.v[2] * b.v[0] - a.v[0] * b.v[2],
             a.v[0] * b.v[1] - a.v[1] * b.v[0]}};
}

template <HmdVector V>
constexpr VectorScalar_t<V> Vector_LengthSquared(const V& a) {
    return Vector_Dot(a, a);
}

template <HmdVector V>
VectorScalar_t<V> Vector_Length(const V& a) {
    return std::sqrt(Vector_LengthSquared(a));
}

template <HmdVector V>
VectorScalar_t<V> Vector_Distance(const V& a, const V& b) {
    return Vector_Length(a - b);
}

/// The zero vector stays zero.
template <HmdVector V>
V Vector_Normalize(const V& a) {
    const auto flLength = Vector_Length(a);
    return flLength > 0 ? a / flLength : V{};
}

template <HmdVector V>
constexpr V Vector_Lerp(const V& from, const V& to, VectorScalar_t<V> flFraction) {
    return from + (to - from) * flFraction;
}

/// Whether none of the numbers is infinite or NaN, the only ones with every bit of their exponent
/// set. The look takes no branch and makes no chain of steps that wait on each other: the pose
/// reads of every frame check tens of numbers.
template <std::floating_point T, size_t N>
constexpr bool AreAllFinite(const T (&numbers)[N]) {
    using Bits_t = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
    constexpr Bits_t k_exponent = std::bit_cast<Bits_t>(std::numeric_limits<T>::infinity());
    bool bAnyNotFinite = false;
#pragma GCC unroll 16
    for (size_t i = 0; i < N; ++i)
        bAnyNotFinite |= (std::bit_cast<Bits_t>(numbers[i]) & k_exponent) == k_exponent;
    return !bAnyNotFinite;
}

template <HmdVector V>
constexpr bool Vector_IsFinite(const V& a) {
    return AreAllFinite<VectorScalar_t<V>>(a.v);
}

constexpr vr::HmdVector3_t Vector_ToFloat(const vr::HmdVector3d_t& a) {
    return {{static_cast<float>(a.v[0]), static_cast<float>(a.v[1]), static_cast<float>(a.v[2])}};
}

constexpr vr::HmdVector3d_t Vector_ToDouble(const vr::HmdVector3_t& a) {
    return {{a.v[0], a.v[1], a.v[2]}};
}
