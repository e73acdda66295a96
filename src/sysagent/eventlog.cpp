#include "sysagent/eventlog.h"

#include "vrcore/strings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <syslog.h>
#include <unistd.h>

namespace {

struct EventKind_t {
    EServiceEventId eId;
    int nPriority; ///< Of the system log.
    const char* pchMessage;
};

constexpr EventKind_t k_eventKinds[] = {
    {ServiceEvent_Fatal, LOG_CRIT, "Fatal: "},        {ServiceEvent_Error, LOG_ERR, "Error: "},
    {ServiceEvent_Warning, LOG_WARNING, "Warning: "}, {ServiceEvent_Info, LOG_INFO, "Info: "},
    {ServiceEvent_Detail, LOG_DEBUG, "Detail: "},
};

/// The event of each log level; any other level is an error.
constexpr EServiceEventId k_levelEvents[] = {ServiceEvent_Fatal, ServiceEvent_Error,
                                             ServiceEvent_Warning, ServiceEvent_Info,
                                             ServiceEvent_Detail};

const EventKind_t& KindOf(EServiceEventId eId) {
    const auto it = std::ranges::find(k_eventKinds, eId, &EventKind_t::eId);
    return it != std::end(k_eventKinds) ? *it : k_eventKinds[1];
}

void AppendToSink(const std::string& sLine) {
    const char* pchSink = std::getenv("LUMETRA_SERVICE_EVENT_LOG");
    if (!pchSink || !*pchSink)
        return;
    const int nFile = open(pchSink, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (nFile < 0)
        return;
    // One write, so that the lines of several processes never mix.
    [[maybe_unused]] const ssize_t nWritten = write(nFile, sLine.data(), sLine.size());
    close(nFile);
}

} // namespace

void ReportServiceEvent(std::string_view svText, EServiceEventId eId) {
    const EventKind_t& kind = KindOf(eId);
    std::string sText(svText);
    while (!sText.empty() && (sText.back() == '\n' || sText.back() == '\r'))
        sText.pop_back();
    const std::string sLine =
        FormatString("0x%08X %s%s", unsigned(eId), kind.pchMessage, sText.c_str());
    openlog(k_szEventSource, LOG_PID | LOG_NDELAY, LOG_DAEMON);
    syslog(kind.nPriority, "%s", sLine.c_str());
    AppendToSink(sLine + "\n");
}

void ReportLastError(std::string_view svWhat, int nErrorCode) {
    ReportServiceEvent(FormatString("%.*s failed with %s", int(svWhat.size()), svWhat.data(),
                                    std::strerror(nErrorCode)),
                       ServiceEvent_Error);
}

void ReportLastError(std::string_view svWhat) {
    ReportLastError(svWhat, errno);
}

void LogToEventLog(ELogLevel eLevel, const char* pchLine) {
    const bool bKnown = eLevel >= LogLevel_Fatal && eLevel <= LogLevel_Detail;
    ReportServiceEvent(pchLine, bKnown ? k_levelEvents[eLevel] : ServiceEvent_Error);
    std::fprintf(stderr, "%s: %s", GetLogLevelName(eLevel), pchLine);
}

void LogAssertToEventLog(const char* pchText, const char* pchFile, uint32_t unLine, bool bFatal) {
    LogToEventLog(bFatal ? LogLevel_Fatal : LogLevel_Error,
                  FormatString("%s(%u): %s\n", pchFile, unLine, pchText).c_str());
}
