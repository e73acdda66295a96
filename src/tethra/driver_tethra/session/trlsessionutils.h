#pragma once

#include "vrcore/log.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The small routines that every part of the streaming driver leans on.

namespace vr {
class IVRResources;
}

/// A driver resource ("{tethra}/shaders/cursor.frag") as a path; empty without the resources
/// interface or when there is no such resource.
std::string TRLGetResourceFullPath(vr::IVRResources* pResources, const std::string& sResource);

/// Where diagnostic dumps go: "tethra" in the state folder, made when missing.
std::string TRLGetDiagnosticsFolder();

/// The local time as "%F-%H-%M-%S", for file names.
std::string TRLGetLocalTimeFileStamp();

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
/// A line for the driver's own log only, at level Info.
void TRLLogInfo(const char* pchFormat, ...) VR_PRINTF_FORMAT(1, 2);

/// A number that changes when the file is written, or -1 when it cannot be read.
double TRLGetFileWriteTime(const std::string& sPath);

/// The whole file; empty, with a line on standard error, when it cannot be opened.
std::string TRLReadWholeFile(const std::string& sPath);

/// 0 "Classic", 1 "CBR", 2 "VBR", 3 "TEST" exactly; anything else 4.
int32_t TRLRateModeFromName(std::string_view svName);
