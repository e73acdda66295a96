#pragma once

#include "vrcore/processlog.h"

#include <cstdint>
#include <vector>

/// The consoles that a process's log lines go to: the listener listens to the log while one is
/// open, and each console gets the buffered lines when it opens.
class CConsoleListeners {
public:
    explicit CConsoleListeners(ILogListener& listener) : m_listener(listener) {}

    void Open(uint64_t ulConsole);
    void Close(uint64_t ulConsole);

private:
    ILogListener& m_listener;
    std::vector<uint64_t> m_consoles;
};
