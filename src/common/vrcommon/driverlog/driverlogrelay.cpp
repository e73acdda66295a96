#include "vrcommon/driverlog/driverlogrelay.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>

namespace {

std::atomic<vr::IVRDriverLog*> g_pDriverLog = nullptr;
std::mutex g_registrationMutex;
std::optional<CLogListenerRegistration> g_registration;

} // namespace

bool InitDriverLog(vr::IVRDriverLog* pLog) {
    const std::scoped_lock lock(g_registrationMutex);
    if (g_pDriverLog)
        return false;
    g_pDriverLog = pLog;
    if (pLog) {
        g_registration.emplace();
        g_registration->SetCallback([](ELogLevel, const char* pchLine, void*) {
            if (vr::IVRDriverLog* const pHostLog = g_pDriverLog)
                pHostLog->Log(pchLine);
        });
    }
    return g_pDriverLog != nullptr;
}

void CleanupDriverLog() {
    const std::scoped_lock lock(g_registrationMutex);
    g_registration.reset();
    g_pDriverLog = nullptr;
}

void DriverLogVarArgs(const char* pchFormat, va_list args) {
    char szText[1024];
    std::vsnprintf(szText, sizeof(szText), pchFormat, args);
    DriverLog(szText);
}

void DriverLogf(const char* pchFormat, ...) {
    va_list args;
    va_start(args, pchFormat);
    DriverLogVarArgs(pchFormat, args);
    va_end(args);
}

void DriverLog(const char* pchText) {
    if (vr::IVRDriverLog* const pLog = g_pDriverLog)
        pLog->Log(pchText);
}
