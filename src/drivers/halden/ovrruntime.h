#pragma once

// The driver's one binding of the outside maker's runtime, current API.

#include "outside/libovr.h"
#include "outside/libovrbinding.h"

#include <string>

/// The runtime library's file name on this platform.
std::string GetOvrRuntimeFileName();

COvrBinding<LibOvrApi_t>& GetOvrRuntime();

/// Null until the binding has loaded.
inline const LibOvrApi_t* OvrApi() {
    return GetOvrRuntime().Get();
}

/// What the maker's service reports, as the runtime's loader finds it out: through the bound
/// runtime, else through a copy on the loader's path, in PATH or in the install folder that
/// answers detection, loaded for the question only. Neither running nor connected when there is no
/// copy.
OvrDetectResult_t DetectOvrService();
