#include "drivers/kontra/kontradriverlog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<vr::IVRDriverLog*> g_pDriverLog = nullptr;

} // namespace

void InitKontraDriverLog(vr::IVRDriverLog* pLog) {
    g_pDriverLog = pLog;
}

void CleanupKontraDriverLog() {
    g_pDriverLog = nullptr;
}

void KontraDriverLogf(const char* pchFormat, ...) {
    vr::IVRDriverLog* const pLog = g_pDriverLog;
    if (!pLog)
        return;
    char szText[1024];
    va_list args;
    va_start(args, pchFormat);
    std::vsnprintf(szText, sizeof(szText), pchFormat, args);
    va_end(args);
    pLog->Log(szText);
}
