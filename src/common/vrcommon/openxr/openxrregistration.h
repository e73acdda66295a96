#pragma once

#include <string>

// The OpenXR loader takes its runtime from "openxr/1/active_runtime.json" in the user's
// configuration folder, which names the runtime's manifest. Beside it, "available_runtimes.json"
// lists the installed runtimes' manifests, each as a member with the value 0.

/// The user's "openxr/1/available_runtimes.json".
std::string GetOpenXRAvailableRuntimesPath();

/// Adds this installation's manifest to the list; false, logged, when the manifest is unknown or
/// the list cannot be written. A list that does not parse is kept aside and a new one written.
bool RegisterOpenXRAvailableRuntime();

/// Makes this installation's manifest the active one, atomically: a program that starts meanwhile
/// finds the old one or the new one. True at once when it is active already. False, with a log
/// line and nothing written, when this installation's manifest is unknown or missing.
bool SetActiveOpenXRRuntime();
