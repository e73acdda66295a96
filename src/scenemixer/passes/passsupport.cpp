/*
 * Logs a formatted error and hands the code back, so callers can fail in one return.
 */
#include "scenemixer/passes/passsupport.h"

vr::EVRInitError FailInit(vr::EVRInitError eError, const char* pchFormat, ...) {
    va_list args;
    va_start(args, pchFormat);
    LogV(LogLevel_Error, pchFormat, args);
    va_end(args);
    return eError;
}
