#pragma once

#include "vrcore/ipc/sharedresourcenamespace.h"

#include <atomic>
#include <cstdint>

/// What a process knows of the namespace, and how it asks for it.
class CSharedResourceNamespaceClient {
public:
    /// Asks once. When quiet, finding no server is not logged as an error.
    ENamespaceAnswer Init(bool bQuiet);

    /// Asks until the namespace is known, or gives up for good.
    void InitIfNeeded();

    /// Starts over with this value.
    void Reset(uint32_t unValue = 0);

    /// 0 while not known.
    uint32_t GetValue() const { return m_unValue; }
    bool HasFailed() const { return m_bFailed; }

private:
    static ENamespaceAnswer ReportNotAnswering();

    std::atomic<uint32_t> m_unValue = 0;
    std::atomic<bool> m_bFailed = false;
};
