#pragma once

#include "tandril/internal/startupreason.h"

#include <string_view>

/// Case matters.
vr::EStartupReason StartupReasonFromString(std::string_view svReason);
