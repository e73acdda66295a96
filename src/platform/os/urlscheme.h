#pragma once

#include "os/error.h"

#include <string>

namespace os {

/// Writes the desktop entry by which this user's desktop opens links of a scheme with the program.
/// The entry is passed over while the program does not exist.
CStatus RegisterUrlScheme(const std::string& sScheme, const std::string& sName,
                          const std::string& sProgram);

} // namespace os
