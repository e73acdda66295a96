#pragma once

#include <string_view>

/// Whether version "a.b.c" is lower than the other, each part compared as a decimal number
/// ("1.9.0" is lower than "1.10.0"). A text without exactly three parts is never lower.
bool IsVersionLower(std::string_view svVersion, std::string_view svOther);
