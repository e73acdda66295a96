// A driver library whose objects live in the test that loads it. Left alone, it knows no version.

#include "tandril/driver.h"

static vr::DriverFactory_t* s_pfnFactory = nullptr;

TANDRIL_DRIVER_EXPORT void SetRelayedFactory(vr::DriverFactory_t* pfnFactory) {
    s_pfnFactory = pfnFactory;
}

TANDRIL_DRIVER_EXPORT void* HmdDriverFactory(const char* pchVersion, int* pnError) {
    return s_pfnFactory ? s_pfnFactory(pchVersion, pnError)
                        : vr::FindOfferedInterface(pchVersion, {}, pnError);
}
