#pragma once

#include "vrcore/ipc/sharedblock.h"

/// What clients need to reach the server's web interface.
struct WebServerState_t {
    static constexpr SharedBlockInfo_t k_info{"VR_WebServerState", "VR_WebServerMutex"};

    uint64_t ulSecret; ///< Random for each run of the server, and never 0. Do not log it.
};
static_assert(sizeof(WebServerState_t) == 8);
