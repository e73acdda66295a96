// A driver whose watchdog reports a woken controller as soon as it is loaded.

#include "tandril/driver.h"
#include "tandril/watchdoghost.h"

using namespace vr;

namespace {

// The wake-up is reported from inside Init, before it returns, so the host must be ready for it
// while still loading the driver.
class CWakingWatchdog final : public IVRWatchdogProvider {
    EVRInitError Init(IVRDriverContext* pContext) override {
        static_cast<IVRDriverLog*>(pContext->GetGenericInterface(IVRDriverLog_Version))
            ->Log("watching");
        static_cast<IVRWatchdogHost*>(pContext->GetGenericInterface(IVRWatchdogHost_Version))
            ->WatchdogWakeUp(TrackedDeviceClass_Controller);
        return VRInitError_None;
    }
    void Cleanup() override {}
} g_watchdog;

} // namespace

// Exported under this name for the host to look up. The cast fixes the type behind the void
// pointer, and other versions get null.
extern "C" [[gnu::visibility("default")]] void* HmdDriverFactory(const char* pchVersion, int*) {
    return std::string_view(pchVersion) == IVRWatchdogProvider_Version
               ? static_cast<IVRWatchdogProvider*>(&g_watchdog)
               : nullptr;
}
