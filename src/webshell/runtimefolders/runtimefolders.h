#pragma once

#include <string>
#include <vector>

/// Of the path registry's runtime folders, those that still hold a runtime ("bin/version.txt"),
/// in order, without trailing separators, each once. Paths compare exactly: case matters.
std::vector<std::string> GetValidRuntimeFolders(const std::vector<std::string>& folders);
