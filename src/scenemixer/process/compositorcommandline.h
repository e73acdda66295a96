#pragma once

#include "vrcore/commandline.h"

#include <cstdint>

struct CompositorCommandLine_t {
    bool bKeepAlive = false; ///< Starts the server if need be, and becomes its master process.
    bool bDebug = false;
    bool bNoDistort = false;
    bool bNoWait = false;
    bool bCrash = false;
    bool bShowMirror = false;
    int32_t nMirrorX = 0;
    int32_t nMirrorY = 0;
    bool bPersonalityDistort = false;
};

/// Skips what it does not know. The switches for the GPU layer and the watchdog go into the
/// environment, so no other thread may run yet.
CompositorCommandLine_t ParseCompositorCommandLine(const CCommandLine& arguments);
