#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/// The shared constant buffer that the compositor rewrites with each of its frames. An application
/// copies it where its own frame begins on the GPU, and so learns when that was.
struct FrameInfoConstantBuffer_t {
    std::array<std::byte, 388> reserved;
    uint32_t unVsyncId;
    std::array<std::byte, 8> padding;
};
static_assert(sizeof(FrameInfoConstantBuffer_t) == 400);
