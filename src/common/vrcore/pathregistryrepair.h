#pragma once

#include "tandril/initerror.h"

#include <string>
#include <vector>

/// Makes the path registry name a runtime, a config and a log folder, replacing each entry that is
/// no existing folder. What it did goes to the log, or, for a caller whose log is not open yet,
/// into the list, which that caller writes. Fails only when the registry cannot be saved.
vr::EVRInitError InitPathRegistry(std::vector<std::string>* pMessages = nullptr);

/// The store client's folder; empty when it is not installed.
std::string GetQuarnPath();

/// Below the store client's folder, else the user's own; empty when there is neither.
std::string GetDefaultConfigPath();
std::string GetDefaultLogPath();
