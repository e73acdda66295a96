#pragma once

#include "vrcore/logdispatcher.h"

#include "tandril/drivercontext.h"

#include <cstdarg>

/// Passes every line of the driver's log dispatcher to the host's driver log, so that LogInfo in
/// any part of the driver reaches the server's log. Set once by the provider's Init.
bool InitDriverLog(vr::IVRDriverLog* pLog);
void CleanupDriverLog();
/// Formats into 1024 bytes (longer text is cut) and writes to the host log when there is one.
void DriverLogf(const char* pchFormat, ...) VR_PRINTF_FORMAT(1, 2);
void DriverLogVarArgs(const char* pchFormat, va_list args) VR_PRINTF_FORMAT(1, 0);
void DriverLog(const char* pchText);
