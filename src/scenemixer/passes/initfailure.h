#pragma once

#include "tandril/initerror.h"
#include "vrcore/log.h"

/// Logs the text as an error, and gives the code back.
VR_PRINTF_FORMAT(2, 3)
inline vr::EVRInitError FailInit(vr::EVRInitError eError, const char* pchFormat, ...) {
    va_list arguments;
    va_start(arguments, pchFormat);
    LogV(LogLevel_Error, pchFormat, arguments);
    va_end(arguments);
    return eError;
}
