#include "tethraheadset/program/systemconnection.h"

#include "os/clock.h"
#include "tandril/propertyaccessor.h"
#include "tandril/tandril_api.h"

using namespace std::chrono_literals;

std::optional<std::string> ReadConnectionTextFromSystem() {
    if (vr::VR_Init(vr::VRApplication_Utility) != vr::VRInitError_None)
        return std::nullopt;
    std::optional<std::string> text;
    if (vr::IVRPaths* pPaths = vr::VRPaths()) {
        const vr::CPathAccessor paths(pPaths);
        // The driver publishes the text from its start-up thread, a moment after it loaded.
        for (const os::CDeadline deadline = 60s; !deadline.HasPassed(); os::SleepFor(50ms)) {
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
