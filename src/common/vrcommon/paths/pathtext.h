#pragma once

#include <string>
#include <string_view>

/// The text in lower case, with only letters, digits, "-", ".", "/" and "_" left of it.
std::string SanitizePathComponent(std::string_view svText);
