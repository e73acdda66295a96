#pragma once

#include "os/error.h"

#include <string>

namespace os {

/// Empty when the variable is not set.
std::string GetVariable(const char* pchName);

/// Not safe while other threads read the environment, unless the variable has this value already.
CStatus SetVariable(const char* pchName, const std::string& sValue);

} // namespace os
