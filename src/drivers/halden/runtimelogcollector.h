#pragma once

#include "tandril/drivercontext.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

/// Takes the runtime's log lines, on any of its threads: it passes them on to the driver log,
/// without the ones that only report a lost headset, and keeps them all until the runtime first
/// starts, so that a failed start can show what the runtime said.
class CRuntimeLogCollector {
public:
    static constexpr size_t k_unMaxLineLength = 254;

    static CRuntimeLogCollector& Get();

    /// The runtime's log callback; its user data is unused.
    static void OnRuntimeLog(uintptr_t uUserData, int32_t nLevel, const char* pchMessage);

    /// Null stops the passing on.
    void SetDriverLog(vr::IVRDriverLog* pLog);

    /// After the runtime's first start: the lines are passed on only.
    void StopCollecting();

    std::vector<std::string> TakeCollectedMessages();
    std::string GetLastErrorText() const;

    void Add(int32_t nLevel, const char* pchMessage);

private:
    mutable std::mutex m_mutex;
    vr::IVRDriverLog* m_pLog = nullptr;
    std::string m_sLastErrorText;
    bool m_bCollecting = true;
    std::vector<std::string> m_collected;
};
