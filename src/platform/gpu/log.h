#pragma once

#include "gpu/object.h"

namespace gpu {

enum class ELogLevel {
    Validation, ///< A finding of the validation layer, which `LUMETRA_VKVALIDATION=1` turns on.
    Error,
    Warning,
    Info,
};

/// Receives one line, without a line end, on any thread. It must not call this layer.
using LogCallback_t = void (*)(ELogLevel eLevel, const char* pchMessage);

/// Each line goes to every callback; while there is none, problems go to standard error.
/// Calls nest: a callback that was added twice hears a line once, and is removed twice.
/// A library removes its callback before it is unloaded.
GPU_API void AddLogCallback(LogCallback_t pfnCallback);
GPU_API void RemoveLogCallback(LogCallback_t pfnCallback);

} // namespace gpu
