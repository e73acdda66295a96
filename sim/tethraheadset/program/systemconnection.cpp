#include "tethraheadset/program/systemconnection.h"

#include "os/clock.h"
#include "tandril/propertyaccessor.h"
#include "tandril/tandril_api.h"

using namespace std::chrono_literals;

namespace {

/// The store client hands the text over once the system runs, and never starts the system
/// itself: a system started here would come up before its starter had written its settings. A
/// background client is not let start one, and is answered, if refused, by a system that runs.
bool WaitForRunningSystem(const os::CDeadline& deadline) {
    for (;; os::SleepFor(50ms)) {
        const vr::EVRInitError eError = vr::VR_Init(vr::VRApplication_Background);
        if (eError == vr::VRInitError_None)
            vr::VR_ShutdownInternal();
        if (eError != vr::VRInitError_Init_NoServerForBackgroundApp)
            return true;
        if (deadline.HasPassed())
            return false;
    }
}

} // namespace

std::optional<std::string> ReadConnectionTextFromSystem() {
    const os::CDeadline deadline = 60s;
    if (!WaitForRunningSystem(deadline) ||
        vr::VR_Init(vr::VRApplication_Utility) != vr::VRInitError_None)
        return std::nullopt;
    std::optional<std::string> text;
    if (vr::IVRPaths* pPaths = vr::VRPaths()) {
        const vr::CPathAccessor paths(pPaths);
        // The driver publishes the text from its start-up thread, a moment after it loaded.
        for (; !deadline.HasPassed(); os::SleepFor(50ms)) {
            std::string sText =
                paths.GetString(vr::k_ulRootPathContainer, "/quarn/vr_connection_ready");
            if (!sText.empty()) {
                text = std::move(sText);
                break;
            }
        }
    }
    vr::VR_ShutdownInternal();
    return text;
}
