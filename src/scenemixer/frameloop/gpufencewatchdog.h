#pragma once

#include "vrcore/thread.h"

#include <atomic>
#include <functional>

/// Breaks a cycle of GPU waits between the compositor and an application: when no application
/// frame has been composed for a while, it signals the value that the application is waiting for.
class CGpuFenceWatchdog final : public CThread {
public:
    /// Called on the watchdog's thread. False on failure.
    using Signal_t = std::function<bool(uint64_t ulValue)>;

    CGpuFenceWatchdog(Signal_t signal, uint32_t unTimeoutMs)
        : m_signal(std::move(signal)), m_unTimeoutMs(unTimeoutMs) {}
    ~CGpuFenceWatchdog() override;

    void Expect(uint64_t ulValue) { m_ulExpected = ulValue; }
    void OnFrameComposed() { m_wake.Set(); }

private:
    int Run() override;

    const Signal_t m_signal;
    const uint32_t m_unTimeoutMs;
    std::atomic<uint64_t> m_ulExpected = 0;
    std::atomic<bool> m_bQuit = false;
    CThreadEvent m_wake;
};
