#include "trackhub/core/devices/deviceactivity.h"

#include "vrcore/timer.h"

#include <algorithm>

using namespace vr;

namespace {

bool IsInUse(EDeviceActivityLevel eLevel) {
    return eLevel == DeviceActivityLevel_UserInteraction ||
           eLevel == DeviceActivityLevel_UserInteractionTimeout;
}

} // namespace

void CDeviceActivity::RunFrame(Providers_t providers) {
    const bool bHeadsetTimedOut = PublishLevels();
    if (m_bStandby && !bHeadsetTimedOut) {
        SetStandby(false, providers);
    } else if (!m_bStandby && bHeadsetTimedOut &&
               std::ranges::none_of(providers,
                                    &IServerTrackedDeviceProvider::ShouldBlockStandbyMode)) {
        SetStandby(true, providers);
    }
}

bool CDeviceActivity::PublishLevels() {
    const double flIdleTimeout = m_services.settings.GetNumeric("power", "standbyTimeout");
    const double flNow = GetSecondsSinceStart();
    bool bHeadsetTimedOut = false;

    const std::scoped_lock lock(m_mutex);
    const auto pState = m_services.tracking.Lock();
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        const TrackedDeviceRecord_t& record = pState->devices[unDevice];
        if (record.eClass == TrackedDeviceClass_Invalid)
            continue;
        PoseSample_t& sample = pState->currentSamples[unDevice];
        CActivityTracker& tracker = GetTracker(unDevice);
        tracker.OnSample(ReadShared(sample), flNow);
        EDeviceActivityLevel eLevel = tracker.Update(record.bConnected, flNow, flIdleTimeout);
        if (eLevel == DeviceActivityLevel_IdleTimeout) {
            bHeadsetTimedOut = bHeadsetTimedOut || unDevice == k_unTrackedDeviceIndex_Hmd;
            // While the system stands by, so does every device left alone as long as the
            // headset: base stations, controllers on the table, trackers in a drawer.
            eLevel = m_bStandby ? DeviceActivityLevel_Standby : eLevel;
        }
        if (IsInUse(std::exchange(sample.eActivityLevel, eLevel)) != IsInUse(eLevel)) {
            m_services.events.QueueEvent(IsInUse(eLevel)
                                             ? VREvent_TrackedDeviceUserInteractionStarted
                                             : VREvent_TrackedDeviceUserInteractionEnded,
                                         unDevice);
        }
    }
    return bHeadsetTimedOut;
}

void CDeviceActivity::SetStandby(bool bStandby, Providers_t providers) {
    LogInfo("%s standby\n", bStandby ? "Entering" : "Leaving");
    m_bStandby = bStandby;
    for (CServerTrackedDeviceProvider* pProvider : providers)
        bStandby ? pProvider->EnterStandby() : pProvider->LeaveStandby();
    PublishLevels();
    m_services.events.QueueEvent(bStandby ? VREvent_EnterStandbyMode : VREvent_LeaveStandbyMode,
                                 k_unTrackedDeviceIndex_Hmd);
}

CActivityTracker& CDeviceActivity::GetTracker(TrackedDeviceIndex_t unDevice) {
    std::optional<CActivityTracker>& tracker = m_trackers.at(unDevice);
    return tracker ? *tracker : tracker.emplace(GetSecondsSinceStart());
}

void CDeviceActivity::OnInput(TrackedDeviceIndex_t unDevice) {
    const std::scoped_lock lock(m_mutex);
    GetTracker(unDevice).OnInput(GetSecondsSinceStart());
}

void CDeviceActivity::SetWorn(TrackedDeviceIndex_t unDevice, bool bWorn) {
    const std::scoped_lock lock(m_mutex);
    GetTracker(unDevice).SetWorn(bWorn);
}

void CDeviceActivity::ExtendActivityTimeout(TrackedDeviceIndex_t unDevice, double flSeconds) {
    const std::scoped_lock lock(m_mutex);
    GetTracker(unDevice).Extend(flSeconds, GetSecondsSinceStart());
}
