#pragma once

#include "support/privatefolders.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

/// The bytes of one input as text; they may hold anything, zeros too.
inline std::string_view AsText(const uint8_t* pData, size_t unSize) {
    return {reinterpret_cast<const char*>(pData), unSize};
}

/// The input cut into parts at each separator line, for readers that take several files.
std::vector<std::string_view> SplitInput(std::string_view svInput, std::string_view svSeparator);

/// The process's own folders, made on first use and removed at its end: the environment names them
/// as the run, config, home and log folders, so no input reaches the user's files or a running
/// system. Thread watchdogs are off from then on.
const support::CPrivateFolders& Folders();

/// An empty folder of that name below the folder for temporary files. Readers keep files that
/// they cannot read aside, and those would pile up from one input to the next.
std::string FreshFolder(std::string_view svName);

/// Writes the bytes to a file below the folder for temporary files, and returns its path.
std::string WriteInputFile(std::string_view svRelativePath, std::string_view svContent);

} // namespace fuzz
