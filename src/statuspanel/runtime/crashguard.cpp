/*
 * Binds the body to its arguments for the overload taking a callable.
 */
#include "statuspanel/runtime/crashguard.h"

#include "vrcore/crashreporting.h"

int RunWithCrashHandler(StatusPanelBody_t pfnBody, int* pArgc, char*** pArgv) {
    return RunWithCrashHandler([&] { return pfnBody(*pArgc, *pArgv); });
}
