#pragma once

// g++ names the sanitizer a build runs under by macros, clang by features.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUMETRA_THREAD_SANITIZER
#elif __has_feature(address_sanitizer)
#define LUMETRA_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define LUMETRA_THREAD_SANITIZER
#elif defined(__SANITIZE_ADDRESS__)
#define LUMETRA_ADDRESS_SANITIZER
#endif

namespace os {

/// How many times longer things take in this build than in an optimised one. Only waits that
/// guard against a hang are stretched by it, so that a sanitizer's slowdown never reads as one;
/// waits that pace frames or detect a late peer keep their length. The tests' time limits in
/// cmake/sanitizers.cmake take the same factors.
#if defined(LUMETRA_THREAD_SANITIZER)
inline constexpr int k_nBuildSlowdown = 8;
#elif defined(LUMETRA_ADDRESS_SANITIZER)
inline constexpr int k_nBuildSlowdown = 4;
#else
inline constexpr int k_nBuildSlowdown = 1;
#endif

} // namespace os
