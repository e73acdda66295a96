#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

/// The environment that the process was started with, as "NAME=VALUE"; empty when it has gone or
/// is another user's.
std::vector<std::string> GetProcessEnvironment(uint32_t unProcessId);

} // namespace os
