#pragma once

#include <atomic>
#include <cstdint>

/// Whether a process id read from a shared block names a running process of this system, which
/// one that another process wrote over, in part or whole, seldom does. For a reader that asks at
/// every frame: the last one found is remembered, so each id is looked for once.
class CRunningProcessCheck {
public:
    bool IsRunning(uint32_t unProcessId);

private:
    std::atomic<uint32_t> m_unLastRunning = 0; ///< Readers may ask from several threads.
};
