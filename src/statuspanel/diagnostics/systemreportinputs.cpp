/*
 * Gathers the status app's state for a system report into one self-contained record.
 * SetSystemReportHooks keeps the optional callbacks in a single static record, replacing earlier
 * ones, and CaptureSystemReportInputs asks them and the app's controllers for their current
 * values. Hooks count only for captures made after they are set.
 */
#include "systemreportinputs.h"

#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/system/firmwaremanifestquery.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "statuspanel/window/vrstatusobject.h"
#include "tandril/tandril_api.h"
#include "vrcommon/hostsystem/displayinfo.h"

namespace {

SystemReportHooks_t& Hooks() {
    static SystemReportHooks_t s_hooks;
    return s_hooks;
}

} // namespace

void SetSystemReportHooks(SystemReportHooks_t hooks) {
    Hooks() = std::move(hooks);
}

SystemReportInputs_t CaptureSystemReportInputs() {
    SystemReportInputs_t inputs;
    CQVRController* pController = CQVRController::Instance();
    inputs.sQuarnUniverse = pController->GetQuarnUniverseName();
    inputs.sQuarnBranch = pController->GetQuarnBetaName();
    // Called only for the app id; the three text outputs are passed as null.
    pController->BuildStatusMenuButtonText(nullptr, nullptr, nullptr, &inputs.unQuarnAppId);
    inputs.sTracking = pController->GetDriverText();
    inputs.bAdmin = CQVRController::IsUserAdmin();
    inputs.sDirectModeVersion =
        QString::fromStdString(GetDisplayInfo().GetHmdAdapterDriverVersion());
    inputs.bHasCompositor =
        vr::VR_IsInterfaceVersionValid(vr::ISceneMixer_Version) && pController->GetCompositor();
    // Calling an empty std::function throws, so an unset hook leaves its field at the default.
    if (Hooks().performanceSummary)
        inputs.sPerformanceDrops = Hooks().performanceSummary();
    if (Hooks().baseStationNames)
        inputs.baseStationNames = Hooks().baseStationNames();
    inputs.bFirmwareBetaOverride = GetFirmwareManifestQuery().GetBetaOverride();
    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    // Slots without a status object are skipped, so nIndex can differ from the position in
    // devices: slots 0 and 3 become entries 0 and 1.
    for (int nIndex = 0; nIndex < static_cast<int>(vr::k_unMaxTrackedDeviceCount); ++nIndex) {
        CQVRTrackedObjectStatus* pDevice = pStatus->GetTrackedObjectStatus(nIndex);
        if (!pDevice)
            continue;
        inputs.devices.push_back({nIndex, pDevice->GetDeviceClass(), pDevice->GetDeviceClassName(),
                                  pDevice->NeedsFirmwareUpdate()});
    }
    return inputs;
}
