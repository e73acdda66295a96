// The machine's power plan: High Performance while the runtime runs, when the user asks for it.

#include "statuspanel/core/statuspanelcontroller.h"

#include "os/powerplans.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"

#include <QString>

namespace {

/// The plan of minimum power savings.
constexpr const char* k_pchHighPerformancePlan = "{8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C}";
/// A processor maker's own high-performance plan, which is left in force.
constexpr const char* k_pchRyzenHighPerformancePlan = "{9935E61F-1661-40C5-AE2F-8495027D5D5D}";

bool SamePlan(const std::string& sA, const char* pchB) {
    return QString::fromStdString(sA).compare(QLatin1String(pchB), Qt::CaseInsensitive) == 0;
}

void LogPowerPlans(const std::string& sActive) {
    const auto plans = os::ListPowerPlans();
    if (!plans)
        return;
    for (const os::PowerPlan_t& plan : *plans) {
        LogInfo("[System] Found power mode %s %s%s\n", plan.sGuid.c_str(), plan.sName.c_str(),
                SamePlan(plan.sGuid, sActive.c_str()) ? " (current)" : "");
    }
}

} // namespace

void CQStatusPanelController::OnPowerSettingsHaveChanged() {
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (!pSettings)
        return;
    const bool bOverride = pSettings->GetBool("power", "overrideWindowsPowerScheme");
    if (bOverride && !m_sSavedPowerScheme)
        ApplyPowerSchemeOverride();
    else if (!bOverride && m_sSavedPowerScheme)
        RestorePowerScheme();
}

void CQStatusPanelController::ApplyPowerSchemeOverride() {
    LogInfo("[System] Setting power settings to minimum power savings.\n");
    const auto active = os::GetActivePowerPlan();
    if (!active)
        return;
    LogPowerPlans(*active);
    if (SamePlan(*active, k_pchRyzenHighPerformancePlan)) {
        // Nothing is saved, so that nothing is restored; the next event tries again.
        LogInfo("[System] Not overriding AMD Ryzen High Performance power mode\n");
        return;
    }
    m_sSavedPowerScheme = *active;
    LogInfo("[System] Setting High Performance power mode\n");
    if (const os::CStatus status = os::SetActivePowerPlan(k_pchHighPerformancePlan); !status)
        LogInfo("[System] The power mode stays as it was: %s\n", status.Error().Text().c_str());
}

void CQStatusPanelController::RestorePowerScheme() {
    if (!m_sSavedPowerScheme)
        return;
    LogInfo("[System] Restore power settings to previous power savings.\n");
    if (const os::CStatus status = os::SetActivePowerPlan(*m_sSavedPowerScheme); !status)
        LogInfo("[System] The power mode could not be restored: %s\n",
                status.Error().Text().c_str());
    m_sSavedPowerScheme.reset();
}
