#pragma once

#include "vrcore/ipc/sharedblock.h"

#include <array>

/// What the processes that show the camera's view share. The server only keeps it.
struct CameraPassthroughState_t {
    static constexpr SharedBlockInfo_t k_info{"VR_CameraPassthroughState",
                                              "VR_CameraPassthroughMutex"};

    std::array<std::byte, 23208> reserved;
};
