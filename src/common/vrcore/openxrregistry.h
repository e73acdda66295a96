#pragma once

#include <cstdint>
#include <string>

/// Whose manifest the OpenXR loader would use.
enum class EActiveOpenXRRuntime : int32_t {
    Unreadable = -1,
    None = 0,
    ThisInstallation = 1,
    OtherInstallation = 2,
    OtherRuntime = 3,
};

/// The first "active_runtime.json" in the user's and then the machine's configuration folders,
/// with links resolved. Empty when there is none.
std::string ReadActiveOpenXRRuntimePath();

/// Empty when the runtime folder is unknown.
std::string GetOwnOpenXRRuntimeManifestPath();

/// Reads the files anew. Another installation's or runtime's name goes to `psName`.
EActiveOpenXRRuntime CheckActiveOpenXRRuntime(std::string* psName = nullptr);
