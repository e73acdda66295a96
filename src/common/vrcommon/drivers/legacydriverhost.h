#pragma once

#include "tandril/legacy/driverhost.h"
#include "tandril/legacy/driverproviders.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/drivers/driverproviders.h"

#include <functional>

/// What a provider of version 2 or 3 gets in place of a driver context, made from the context.
class CLegacyDriverHost final : public vr::IServerDriverHost_002_003 {
public:
    /// Gives the driver's device object of a serial number, or null.
    using FindDevice_t = std::function<void*(const char* pchSerial)>;

    /// Null when the provider's context lacks an interface that this stands on.
    static std::unique_ptr<CLegacyDriverHost> Create(CServerTrackedDeviceProvider& provider,
                                                     FindDevice_t findDevice);

    // The driver may keep these.
    vr::IVRDriverLog* GetLog() const;
    const char* GetUserConfigPath() const { return m_sUserConfigPath.c_str(); }
    const char* GetInstallPath() const { return m_sInstallPath.c_str(); }

    /// Asks the device for its class, and for its serial number unless one is given.
    bool AnnounceDevice(void* pDriverObject, const char* pchSerial);

    bool TrackedDeviceAdded(const char* pchSerial) override;
    void* GetGenericInterface(const char* pchVersion) override;
    void SetUserIpd(vr::TrackedDeviceIndex_t unDevice, float flMeters) override;
    void ForwardDeviceNotice(vr::TrackedDeviceIndex_t /*unDevice*/) override {}
    void RetiredNotice() override {}

    void TrackedDevicePoseUpdated(vr::TrackedDeviceIndex_t unDevice,
                                  const vr::DriverPose_t& pose) override {
        m_host.TrackedDevicePoseUpdated(unDevice, pose, sizeof(pose));
    }
    void VsyncEvent(double flTimeOffset) override { m_host.VsyncEvent(flTimeOffset); }
    void LegacyButtonPressed(vr::TrackedDeviceIndex_t unDevice, vr::EVRButtonId eButton,
                             double flTimeOffset) override {
        m_host.LegacyButtonPressed(unDevice, eButton, flTimeOffset);
    }
    void LegacyButtonUnpressed(vr::TrackedDeviceIndex_t unDevice, vr::EVRButtonId eButton,
                               double flTimeOffset) override {
        m_host.LegacyButtonUnpressed(unDevice, eButton, flTimeOffset);
    }
    void LegacyButtonTouched(vr::TrackedDeviceIndex_t unDevice, vr::EVRButtonId eButton,
                             double flTimeOffset) override {
        m_host.LegacyButtonTouched(unDevice, eButton, flTimeOffset);
    }
    void LegacyButtonUntouched(vr::TrackedDeviceIndex_t unDevice, vr::EVRButtonId eButton,
                               double flTimeOffset) override {
        m_host.LegacyButtonUntouched(unDevice, eButton, flTimeOffset);
    }
    void LegacyAxisUpdated(vr::TrackedDeviceIndex_t unDevice, uint32_t unAxis,
                           const vr::VRControllerAxis_t& axis) override {
        m_host.LegacyAxisUpdated(unDevice, unAxis, axis);
    }
    void LegacyProximityUpdated(vr::TrackedDeviceIndex_t unDevice, bool bNear) override {
        m_host.LegacyProximityUpdated(unDevice, bNear);
    }
    void VendorSpecificEvent(vr::TrackedDeviceIndex_t unDevice, vr::EVREventType eType,
                             const vr::VREventData_t& data, double flTimeOffset) override {
        m_host.VendorSpecificEvent(unDevice, eType, data, flTimeOffset);
    }
    bool IsServerExiting() override { return m_host.IsServerExiting(); }
    bool PollNextEvent(vr::VREvent_t* pEvent, uint32_t unEventSize) override {
        return m_host.PollNextEvent(pEvent, unEventSize);
    }

private:
    CLegacyDriverHost(CServerTrackedDeviceProvider& provider, FindDevice_t findDevice,
                      vr::ITrackHubDriverHost_004& host, vr::IVRProperties& properties);

    CServerTrackedDeviceProvider& m_provider;
    FindDevice_t m_findDevice;
    vr::ITrackHubDriverHost_004& m_host;
    vr::CPropertyAccessor m_properties;
    std::string m_sUserConfigPath;
    std::string m_sInstallPath;
};
