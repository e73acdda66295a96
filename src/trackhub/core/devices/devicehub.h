#pragma once

#include "trackhub/core/devices/deviceactivity.h"
#include "trackhub/core/devices/deviceroles.h"
#include "trackhub/core/devices/devicetable.h"
#include "trackhub/core/devices/driverrunner.h"
#include "trackhub/core/devices/headsetdisplay.h"
#include "trackhub/drivers/camera/camerarequests.h"
#include "trackhub/drivers/display/driveroutputs.h"
#include "trackhub/drivers/driverinputadaptermanager.h"

/// The server's devices, from a driver's announcement to what clients read of them. Devices stay
/// until Shutdown, which comes after the connections have ended, so any thread may use them.
class CDeviceHub final : public IPropertyChangeListener {
public:
    /// What the rest of the server does about devices. All are called on the main thread.
    class IListener {
    public:
        /// The device is activated and has its record, but no paths yet, and no client sees it.
        virtual void OnDeviceActivated(vr::TrackedDeviceIndex_t unDevice) = 0;
        /// A loading pass has ended. Clients that wait for it get their answers afterwards.
        virtual void OnDriversLoaded() = 0;

    protected:
        ~IListener() = default;
    };

    /// On the main thread.
    CDeviceHub(const DeviceServices_t& services, IDriverServer& server, IListener& listener);

    // For the main thread.
    void RunFrame();
    void ProcessEvent(const VREventRecord_t& event);
    void Shutdown();

    // Any thread may call the rest.

    /// Has the drivers and clients hear of a pulse of the device's haptic component.
    void TriggerHapticPulse(vr::TrackedDeviceIndex_t unDevice, uint32_t unMicroseconds);

    /// For each update of a boolean input component, which the input server reports.
    void OnBooleanComponentUpdated(vr::PropertyContainerHandle_t ulContainer,
                                   std::string_view svName, bool bValue);

    void OnPropertyChanged(vr::PropertyContainerHandle_t ulContainer,
                           vr::ETrackedDeviceProperty eProperty) override;

    const DeviceServices_t& GetServices() const { return m_services; }
    CDeviceTable& GetTable() { return m_table; }
    CPendingDevices& GetPendingDevices() { return m_pending; }
    CDriverRunner& GetRunner() { return m_runner; }
    CHeadsetDisplay& GetDisplay() { return m_display; }
    CDriverOutputs& GetOutputs() { return m_outputs; }
    CCameraRequests& GetCameras() { return m_cameras; }
    CDeviceActivity& GetActivity() { return m_activity; }
    CDriverInputAdapterManager& GetLegacyInput() { return m_legacyInput; }

private:
    void OnDeviceAdded(const AnnouncedDevice_t& device, vr::TrackedDeviceIndex_t unDevice);
    void OnDriversLoaded();
    void UpdateRolesAndActivity();

    const DeviceServices_t m_services;
    IDriverServer& m_server;
    IListener& m_listener;

    CAdvancedPrediction m_prediction{m_services.settings, m_services.properties,
                                     m_services.tracking};
    CDeviceTable m_table{m_services, m_prediction};
    CDriverOutputs m_outputs{m_services.drivers, m_services.properties, m_table};
    CCameraRequests m_cameras{m_server, m_services.properties};
    CPendingDevices m_pending{m_services};
    CHeadsetDisplay m_display{m_services};
    CDeviceRoles m_roles{m_services};
    CDeviceActivity m_activity{m_services};
    CDriverInputAdapterManager m_legacyInput;
    CDriverRunner m_runner;
};
