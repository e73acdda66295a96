#pragma once

// The driver's one binding of the outside maker's older runtime, and the lines that it logs.

#include "outside/libovrbinding.h"
#include "outside/libovrlegacy.h"

#include <string>

namespace vr {
class IVRDriverLog;
}

COvrBinding<LegacyOvrApi_t>& GetLegacyOvrRuntime();

/// Null until the binding has loaded.
inline const LegacyOvrApi_t* LegacyOvrApi() {
    return GetLegacyOvrRuntime().Get();
}

/// The runtime's last error text; empty without a runtime.
std::string GetLegacyOvrErrorText();

/// Where the runtime's log lines go, and the last error line that it logged. For any thread.
class CLegacyRuntimeLog {
public:
    static void SetTarget(vr::IVRDriverLog* pLog);
    static std::string GetLastErrorLine();
    static void ClearLastErrorLine();
    /// The runtime's log callback.
    static void OnRuntimeLog(uintptr_t uUserData, int32_t nLevel, const char* pchMessage);
};
