#pragma once

#include <string>
#include <vector>

namespace support {

/// The names of the shared objects that the program or library at sPath links (its DT_NEEDED
/// entries), in order; empty when it is no 64-bit ELF file with a dynamic section.
std::vector<std::string> LinkedLibraries(const std::string& sPath);

/// Copies the program at sFrom to sTo as it would lie in an installed runtime: with each of the
/// runtime's own shared objects that it links beside it, as a link to the build's. Libraries that
/// it loads by name are its caller's to place, so that a test can leave one out.
void CopyProgram(const std::string& sFrom, const std::string& sTo);

} // namespace support
