#pragma once

#include "tandril/events.h"
#include "vrcore/processlog.h"

#include <set>

/// Passes this process's log on to the server for as long as a web console is open there: each
/// console first gets the buffered lines under its own id, then live lines go under 0.
/// For the main thread.
class CConsoleForwarder final : ILogListener {
public:
    ~CConsoleForwarder() { Stop(); }

    void ProcessEvent(const vr::VREvent_t& event);
    void Stop();

private:
    void OnLogMessage(uint64_t ulConsole, const char* pchLogName, uint32_t unMilliseconds,
                      int32_t nLevel, const char* pchLine) override;

    std::set<uint64_t> m_consoles;
};
