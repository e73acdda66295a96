#pragma once

// The service's event log: the system log under the source "Lumetra Service", each line led by its
// event id. $LUMETRA_SERVICE_EVENT_LOG names a file that gets every line too.

#include "vrcore/log.h"

#include <cstdint>
#include <string_view>

inline constexpr char k_szEventSource[] = "Lumetra Service";

enum EServiceEventId : uint32_t {
    ServiceEvent_Fatal = 0xC0000001,
    ServiceEvent_Error = 0xC0000002,
    ServiceEvent_Warning = 0x80000003,
    ServiceEvent_Info = 0x40000004,
    ServiceEvent_Detail = 0x40000005,
};

/// One entry with the text as its one insertion string.
void ReportServiceEvent(std::string_view svText, EServiceEventId eId);

/// The error event "<what> failed with <error text>"; the code is a system error number.
void ReportLastError(std::string_view svWhat, int nErrorCode);
/// The same with the calling thread's errno.
void ReportLastError(std::string_view svWhat);

/// The listener of the process log: every line becomes the event of its level.
void LogToEventLog(ELogLevel eLevel, const char* pchLine);

/// For the assert registry: "file(line): expression", as Fatal or Error.
void LogAssertToEventLog(const char* pchText, const char* pchFile, uint32_t unLine, bool bFatal);
