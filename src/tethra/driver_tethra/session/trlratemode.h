#pragma once

#include <cstdint>
#include <string_view>

/// 0 "Classic", 1 "CBR", 2 "VBR", 3 "TEST" exactly; anything else 4.
int32_t TRLRateModeFromName(std::string_view svName);
