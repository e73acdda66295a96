#include "trackhub/core/devices/devicehub.h"

#include "trackhub/drivers/driverinputserver.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/sharedstate/hapticpulse.h"

using namespace vr;

CDeviceHub::CDeviceHub(const DeviceServices_t& services, IDriverServer& server, IListener& listener)
    : m_services(services), m_server(server), m_listener(listener),
      m_legacyInput(server, services.properties),
      m_runner(m_services, server, m_pending,
               {.onDeviceAdded = std::bind_front(&CDeviceHub::OnDeviceAdded, this),
                .onActivationFailed = [this] { m_table.DiscardEarlyReports(); },
                .onDriversLoaded = [this] { OnDriversLoaded(); }}) {}

void CDeviceHub::RunFrame() {
    m_runner.RunFrame();
    UpdateRolesAndActivity();
}

void CDeviceHub::ProcessEvent(const VREventRecord_t& event) {
    m_display.ProcessEvent(event);
    m_roles.ProcessEvent(event);
    if (event.eType == VREvent_Input_HapticVibration) {
        m_legacyInput.OnHapticEvent(event.data);
    } else if (event.eType == VREvent_PropertyChanged && m_table.IsPublished(event.unDeviceIndex) &&
               event.data.property.eProperty == Prop_DoNotApplyPrediction_Bool) {
        m_table.RefreshPrediction(event.unDeviceIndex);
    }
}

void CDeviceHub::Shutdown() {
    m_outputs.Shutdown();
    m_cameras.Detach();
    m_legacyInput.RemoveDevices();
    m_runner.Shutdown();
    m_prediction.Shutdown();
}

void CDeviceHub::OnDeviceAdded(const AnnouncedDevice_t& device, TrackedDeviceIndex_t unDevice) {
    LogInfo("Device %u is %s.%s (%s)\n", unDevice,
            m_services.drivers.GetDriverName(device.unDriver).c_str(), device.sSerial.c_str(),
            ETrackedDeviceClassToString(device.eClass));
    m_legacyInput.AddDevice(unDevice);
    m_listener.OnDeviceActivated(unDevice);
    m_roles.OnDeviceAdded(unDevice, device.eClass);
    m_display.OnDeviceAdded(device.eClass);
    m_outputs.OnDeviceAdded(unDevice);
    m_prediction.OnDeviceActivated(unDevice);
    m_table.Publish(device.unDriver, unDevice, device.eClass);
}

void CDeviceHub::OnDriversLoaded() {
    UpdateRolesAndActivity();
    m_listener.OnDriversLoaded();
}

void CDeviceHub::UpdateRolesAndActivity() {
    m_roles.RunFrame();
    m_activity.RunFrame(m_runner.GetProviders());
}

void CDeviceHub::TriggerHapticPulse(TrackedDeviceIndex_t unDevice, uint32_t unMicroseconds) {
    if (!m_table.IsPublished(unDevice))
        return;

    IDriverInputServer* pInput = m_server.GetDriverInputServer();
    VREventData_t data{};
    data.haptic = {.ulContainer = m_services.GetContainer(unDevice),
                   .ulComponent = pInput ? pInput->GetHapticComponentForDevice(unDevice) : 0,
                   .flDurationSeconds = unMicroseconds / 1e6f,
                   .flAmplitude = GetPulseAmplitude(unMicroseconds)};
    m_services.events.QueueDriverEvent(VREvent_Input_HapticVibration, unDevice, data,
                                       m_services.drivers.GetTrackedDeviceDriverIndex(unDevice));
}

void CDeviceHub::OnBooleanComponentUpdated(PropertyContainerHandle_t ulContainer,
                                           std::string_view svName, bool bValue) {
    const TrackedDeviceIndex_t unDevice = PropertyContainerToDeviceIndex(ulContainer);
    if (unDevice == k_unTrackedDeviceIndexInvalid)
        return;
    if (svName == "/proximity") {
        m_activity.SetWorn(unDevice, bValue);
        m_table.SetButton(unDevice, k_EButton_ProximitySensor, bValue);
        return;
    }
    if (svName == "/input/system/click")
        m_table.SetButton(unDevice, k_EButton_System, bValue);
    if (bValue)
        m_activity.OnInput(unDevice);
}

void CDeviceHub::OnPropertyChanged(PropertyContainerHandle_t ulContainer,
                                   ETrackedDeviceProperty eProperty) {
    // Values that are stored by path, such as input, would flood the ring.
    const bool bIsPathValue = static_cast<uint32_t>(eProperty) >> k_unPathKindShift != 0;
    const TrackedDeviceIndex_t unDevice = PropertyContainerToDeviceIndex(ulContainer);
    if (bIsPathValue || !m_services.drivers.GetTrackedDeviceDriver(unDevice))
        return;
    VREventData_t data{};
    data.property = {ulContainer, eProperty};
    m_services.events.QueueEvent(VREvent_PropertyChanged, unDevice, data);
}
