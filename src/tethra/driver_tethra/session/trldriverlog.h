#pragma once

#include "vrcore/log.h"
#include "vrcore/logflood.h"

#include <cstdint>
#include <functional>
#include <string>

// The streaming driver's log: its own file "driver_tethra" and the host's driver log.

/// Formatted through a 16384-byte buffer: longer output gives an empty text.
std::string TRLFormatString(const char* pchFormat, ...) VR_PRINTF_FORMAT(1, 2);

/// Called with the fatal text ("The Tethra Driver encountered a fatal error: ...") to ask the
/// host for a restart; its result is the fatal log call's. Any thread.
using TRLFatalHandler = std::function<int32_t(const std::string& sMessage)>;
void TRLSetFatalHandler(TRLFatalHandler handler);

/// Whether the driver's own log ("driver_tethra") takes lines; off while no session exists
/// after one has ended.
void TRLSetDriverLogEnabled(bool bEnabled);

/// A line for the driver's own log and the host's; a fatal one also asks for a restart. Text
/// beyond 8191 characters is cut. Any thread.
int32_t TRLLogMessage(bool bFatal, const char* pchFormat, ...) VR_PRINTF_FORMAT(2, 3);
/// A line for both logs, as TRLLogMessage, that may come for every frame or record, such as a
/// step that took too long: the flood that holds back its kind decides whether it is written,
/// and it tells how many were held back. Any thread.
void TRLLogFlooded(CLogFlood& flood, const char* pchFormat, ...) VR_PRINTF_FORMAT(2, 3);
/// A line for the driver's own log only, at level Info.
void TRLLogInfo(const char* pchFormat, ...) VR_PRINTF_FORMAT(1, 2);
