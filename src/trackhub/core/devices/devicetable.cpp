#include "trackhub/core/devices/devicetable.h"

#include "vrcore/timer.h"

#include <utility>

using namespace vr;

namespace {

PoseSample_t MakeSample(const DriverPose_t& pose) {
    return {.nReceivedTicks = GetTicks(),
            .flTimeOffset = pose.timeOffset,
            .qWorldFromDriverRotation = pose.qWorldFromDriverRotation,
            .vWorldFromDriverTranslation = pose.vWorldFromDriverTranslation,
            .qDriverFromHeadRotation = pose.qDriverFromHeadRotation,
            .vDriverFromHeadTranslation = pose.vDriverFromHeadTranslation,
            .vPosition = pose.vPosition,
            .vVelocity = pose.vVelocity,
            .vAcceleration = pose.vAcceleration,
            .qRotation = pose.qRotation,
            .vAngularVelocity = pose.vAngularVelocity,
            .vAngularAcceleration = pose.vAngularAcceleration,
            .eResult = pose.eResult,
            .bPoseValid = pose.bPoseValid,
            .bWillDriftInYaw = pose.bWillDriftInYaw,
            .bApplyHeadModel = pose.bApplyHeadModel};
}

} // namespace

void CDeviceTable::Publish(uint32_t unDriver, TrackedDeviceIndex_t unDevice,
                           ETrackedDeviceClass eClass) {
    const std::scoped_lock lock(m_mutex);
    {
        const auto pState = m_services.tracking.Lock();
        pState->devices[unDevice].eClass = eClass;
        pState->currentSamples[unDevice].eResult = TrackingResult_Uninitialized;
    }
    ReadPrediction(unDevice);
    m_classes[unDevice] = eClass;
    m_published.set(unDevice);
    for (const EarlyReport_t& report : std::exchange(m_earlyReports, {})) {
        if (report.unDriver == unDriver && report.unDevice == unDevice)
            report.publish();
    }
}

void CDeviceTable::DiscardEarlyReports() {
    const std::scoped_lock lock(m_mutex);
    m_earlyReports.clear();
}

bool CDeviceTable::IsPublished(TrackedDeviceIndex_t unDevice) const {
    const std::scoped_lock lock(m_mutex);
    return unDevice < m_published.size() && m_published[unDevice];
}

/// Drivers' threads write the block's flag as they report poses, under the block's lock.
bool CDeviceTable::IsDeviceConnected(TrackedDeviceIndex_t unDevice) const {
    const std::scoped_lock lock(m_mutex);
    return unDevice < m_connected.size() && m_connected[unDevice];
}

void CDeviceTable::RefreshPrediction(TrackedDeviceIndex_t unDevice) {
    const std::scoped_lock lock(m_mutex);
    ReadPrediction(unDevice);
}

void CDeviceTable::ReadPrediction(TrackedDeviceIndex_t unDevice) {
    const bool bOff = m_services.GetProperty<bool>(unDevice, Prop_DoNotApplyPrediction_Bool);
    m_predictionOff[unDevice] = bOff;
    m_services.tracking.Lock()->devices[unDevice].bPredictionOff = bOff;
}

template <class Function>
void CDeviceTable::Report(uint32_t unDriver, TrackedDeviceIndex_t unDevice, Function publish) {
    const std::scoped_lock lock(m_mutex);
    if (m_published[unDevice])
        publish();
    else
        m_earlyReports.push_back({unDriver, unDevice, std::move(publish)});
}

void CDeviceTable::OnDriverPoseUpdated(uint32_t unDriver, TrackedDeviceIndex_t unDevice,
                                       const DriverPose_t& pose) {
    Report(unDriver, unDevice,
           [this, unDevice, sample = MakeSample(pose), bConnected = pose.bConnected] {
               PublishSample(unDevice, sample, bConnected);
           });
}

void CDeviceTable::OnVendorSpecificEvent(uint32_t unDriver, TrackedDeviceIndex_t unDevice,
                                         EVREventType eType, const VREventData_t& data,
                                         double flTimeOffset) {
    Report(unDriver, unDevice,
           [=, this] { m_services.events.QueueEvent(eType, unDevice, data, flTimeOffset); });
}

void CDeviceTable::KeepRecords(TrackingState_t& state) const {
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < m_published.size(); ++unDevice) {
        if (!m_published[unDevice])
            continue;
        TrackedDeviceRecord_t& record = state.devices[unDevice];
        if (record.eClass != m_classes[unDevice])
            record.eClass = m_classes[unDevice];
        if (record.bPredictionOff != m_predictionOff[unDevice])
            record.bPredictionOff = m_predictionOff[unDevice];
    }
}

void CDeviceTable::PublishSample(TrackedDeviceIndex_t unDevice, const PoseSample_t& sample,
                                 bool bConnected) {
    {
        const auto pState = m_services.tracking.Lock();
        KeepRecords(*pState);
        pState->PublishSample(unDevice, sample);
        pState->devices[unDevice].bConnected = bConnected;
    }
    m_prediction.OnSample(unDevice, sample);
    if (m_connected[unDevice] != bConnected) {
        m_connected[unDevice] = bConnected;
        m_services.events.QueueEvent(bConnected ? VREvent_TrackedDeviceActivated
                                                : VREvent_TrackedDeviceDeactivated,
                                     unDevice);
    }
}

void CDeviceTable::SetButton(TrackedDeviceIndex_t unDevice, EVRButtonId eButton, bool bPressed) {
    const uint64_t ulBit = ButtonMask(eButton);
    const auto pState = m_services.tracking.Lock();
    ControllerSample_t& controller = pState->controllers[unDevice];
    uint64_t& ulPressed = controller.state.ulButtonsPressed;
    ulPressed = bPressed ? ulPressed | ulBit : ulPressed & ~ulBit;
    ++controller.state.unPacketNumber;
    controller.nTicks = GetTicks();
}

void CDeviceTable::SendVsyncEvent(double flTimeOffset) {
    const int64_t nTicks = GetTicks() + SecondsToTicks(flTimeOffset);
    const auto pState = m_services.tracking.Lock();
    pState->display.nVsyncTicks = nTicks;
    ++pState->display.ulVsyncCounter;
    pState->display.bVsyncValid = true;
}

void CDeviceTable::UpdateVsyncTiming(float flSecondsSinceVsync, uint64_t ulFrameCounter) {
    const int64_t nTicks = GetTicks() - SecondsToTicks(flSecondsSinceVsync);
    const auto pState = m_services.tracking.Lock();
    if (std::exchange(pState->display.ulVsyncCounter, ulFrameCounter) == ulFrameCounter)
        return;
    pState->display.nVsyncTicks = nTicks;
    pState->display.bVsyncValid = true;
}
