#pragma once

#include "vrcore/log.h"

/// Logs an error after the function's name, and gives false.
#define LATTICE_FAIL(format, ...)                                                                  \
    (LogWithLevel(LogLevel_Error, "%s: " format, __func__ __VA_OPT__(, ) __VA_ARGS__), false)
