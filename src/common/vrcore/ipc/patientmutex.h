#pragma once

#include "vrcore/ipc/syncobjects.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

/// Takes a process-shared mutex that another process may keep for as long as it is stopped: waits
/// for it CPatientMutex::k_unPatienceMs, or only tries it while bKept says that it was kept at the
/// last take. onKept runs when a take first fails, onFree when a kept mutex is taken again.
template <class OnKept, class OnFree>
[[nodiscard]] bool TakePatiently(IPC::IMutex& mutex, std::atomic<bool>& bKept, OnKept&& onKept,
                                 OnFree&& onFree);

/// A process-shared mutex that another process may keep for as long as it is stopped.
///
/// A holder that dies passes it on at once. One that is stopped keeps it: a take waits for it at
/// most k_unPatienceMs, and one that waits in vain logs it, once in this process, and fails. From
/// then on takes only try the mutex, so that the calls that need it fail at once rather than each
/// wait again; the first take that gets it logs that it is free again. All the objects of one
/// process for one name share what they found. Any thread.
class CPatientMutex {
public:
    /// Well within a client's wait for an answer, so that a handler that meets it still answers.
    static constexpr uint32_t k_unPatienceMs = 250;

    /// The name is the one the logs give, and that the objects for one mutex share.
    CPatientMutex(std::unique_ptr<IPC::IMutex> pMutex, std::string sName);

    /// Holds the mutex, or is empty when another process keeps it.
    [[nodiscard]] std::unique_lock<IPC::IMutex> Lock();

    /// For a wait of the caller's own length, which marks nothing.
    IPC::IMutex& Get() const { return *m_pMutex; }

private:
    std::unique_ptr<IPC::IMutex> m_pMutex;
    std::string m_sName;
    std::shared_ptr<std::atomic<bool>> m_pKept;
};

template <class OnKept, class OnFree>
bool TakePatiently(IPC::IMutex& mutex, std::atomic<bool>& bKept, OnKept&& onKept, OnFree&& onFree) {
    const bool bWasKept = bKept.load(std::memory_order_relaxed);
    if (mutex.Wait(bWasKept ? 0 : CPatientMutex::k_unPatienceMs)) {
        if (bWasKept && bKept.exchange(false, std::memory_order_relaxed))
            onFree();
        return true;
    }
    if (!bKept.exchange(true, std::memory_order_relaxed))
        onKept();
    return false;
}
