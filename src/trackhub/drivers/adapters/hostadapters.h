#pragma once

#include "tandril/driverhost.h"
#include "tandril/legacy/driverhost.h"
#include "trackhub/drivers/driverinputadaptermanager.h"
#include "vrcommon/legacy/versionadapter.h"

template <class Interface>
class CEarlierDriverHost : public CVersionAdapter<Interface, vr::ITrackHubDriverHost> {
public:
    using Device = vr::TrackedDeviceIndex_t;
    using CEarlierDriverHost::CVersionAdapter::CVersionAdapter;

    bool TrackedDeviceAdded(const char* pchSerial, vr::ETrackedDeviceClass eClass, void* pDevice) {
        return m_target.TrackedDeviceAdded(pchSerial, eClass,
                                           static_cast<vr::ITrackedDeviceServerDriver*>(pDevice));
    }
    void TrackedDevicePoseUpdated(Device unDevice, const vr::DriverPose_t& pose,
                                  uint32_t unPoseSize) {
        m_target.TrackedDevicePoseUpdated(unDevice, pose, unPoseSize);
    }
    void VsyncEvent(double flTimeOffset) { m_target.VsyncEvent(flTimeOffset); }
    void VendorSpecificEvent(Device unDevice, vr::EVREventType eType, const vr::VREventData_t& data,
                             double flTimeOffset) {
        m_target.VendorSpecificEvent(unDevice, eType, data, flTimeOffset);
    }
    bool IsServerExiting() { return m_target.IsServerExiting(); }
    bool PollNextEvent(vr::VREvent_t* pEvent, uint32_t unEventSize) {
        return m_target.PollNextEvent(pEvent, unEventSize);
    }
    void GetRawTrackedDevicePoses(float flSecondsFromNow, vr::TrackedDevicePose_t* pPoses,
                                  uint32_t unCount) {
        m_target.GetRawTrackedDevicePoses(flSecondsFromNow, pPoses, unCount);
    }
    void DisplayEyeToHeadUpdated(Device unDevice, vr::HmdMatrix34_t left, vr::HmdMatrix34_t right) {
        m_target.SetDisplayEyeToHead(unDevice, left, right);
    }
    void RestartRequest(const char* pchReason, const char* pchExecutable, const char* pchArguments,
                        const char* pchWorkingDirectory) {
        m_target.RestartRequest(pchReason, pchExecutable, pchArguments, pchWorkingDirectory);
    }
    uint32_t GetCompositorFrameTimings(vr::FrameTiming_t* pTimings, uint32_t unCount) {
        return m_target.GetCompositorFrameTimings(pTimings, unCount);
    }

private:
    using CEarlierDriverHost::CVersionAdapter::m_target;
};

using CTrackHubDriverHost_005 = CEarlierDriverHost<vr::ITrackHubDriverHost_005>;

class CTrackHubDriverHost_004 final : public CEarlierDriverHost<vr::ITrackHubDriverHost_004> {
public:
    CTrackHubDriverHost_004(vr::ITrackHubDriverHost& host, CDriverInputAdapterManager& input)
        : CEarlierDriverHost(host), m_input(input) {}

    void LegacyButtonPressed(Device unDevice, vr::EVRButtonId eButton,
                             double flTimeOffset) override {
        m_input.SetButtonPressed(unDevice, eButton, flTimeOffset);
    }
    void LegacyButtonUnpressed(Device unDevice, vr::EVRButtonId eButton,
                               double flTimeOffset) override {
        m_input.SetButtonUnpressed(unDevice, eButton, flTimeOffset);
    }
    void LegacyButtonTouched(Device unDevice, vr::EVRButtonId eButton,
                             double flTimeOffset) override {
        m_input.SetButtonTouched(unDevice, eButton, flTimeOffset);
    }
    void LegacyButtonUntouched(Device unDevice, vr::EVRButtonId eButton,
                               double flTimeOffset) override {
        m_input.SetButtonUntouched(unDevice, eButton, flTimeOffset);
    }
    void LegacyAxisUpdated(Device unDevice, uint32_t unAxis,
                           const vr::VRControllerAxis_t& axis) override {
        m_input.UpdateAxis(unDevice, unAxis, axis);
    }
    void LegacyProximityUpdated(Device unDevice, bool bNear) override {
        m_input.SetProximity(unDevice, bNear);
    }

private:
    CDriverInputAdapterManager& m_input;
};
