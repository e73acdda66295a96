#include "trackhub/drivers/driverinputadaptermanager.h"

#include "trackhub/drivers/legacyinputdevice.h"
#include "vrcommon/drivers/drivermanager.h"
#include "vrcommon/properties/containerhandles.h"
#include "vrcore/log.h"

using namespace vr;
using enum CLegacyInputDevice::EContact;

CDriverInputAdapterManager::CDriverInputAdapterManager(IDriverServer& server,
                                                       IVRProperties& properties)
    : m_server(server), m_properties(properties) {}

CDriverInputAdapterManager::~CDriverInputAdapterManager() = default;

void CDriverInputAdapterManager::AddDevice(TrackedDeviceIndex_t unDevice) {
    if (unDevice >= k_unMaxTrackedDeviceCount) {
        LogInfo("Invalid device index in CDriverInputAdapterManager::AddDevice %u\n", unDevice);
        return;
    }
    const CDriverManager& drivers = m_server.GetDriverManager();
    CTrackedDeviceServerDriverAdapter* pDriverDevice = drivers.GetTrackedDeviceDriver(unDevice);
    if (!pDriverDevice || !pDriverDevice->GetComponent(IVRControllerComponent_Version))
        return;
    if (FindDevice(unDevice)) {
        LogInfo("Device already added in CDriverInputAdapterManager::AddDevice %u\n", unDevice);
        return;
    }

    const uint32_t unDriver = drivers.GetTrackedDeviceDriverIndex(unDevice);
    const ComponentSource_t source(*pDriverDevice,
                                   drivers.GetServerProvider(unDriver)->GetInterfaceVersionSet());
    auto pDevice = std::make_shared<CLegacyInputDevice>(m_server, unDriver, m_properties, unDevice,
                                                        GetControllerComponentAdapter(source));
    LogInfo("Added driver input adapter for %u\n", unDevice);

    const std::lock_guard lock(m_mutex);
    m_devices[unDevice] = std::move(pDevice);
}

void CDriverInputAdapterManager::RemoveDevices() {
    const std::lock_guard lock(m_mutex);
    m_devices.fill(nullptr);
}

std::shared_ptr<CLegacyInputDevice>
CDriverInputAdapterManager::FindDevice(TrackedDeviceIndex_t unDevice) {
    const std::lock_guard lock(m_mutex);
    return unDevice < m_devices.size() ? m_devices[unDevice] : nullptr;
}

void CDriverInputAdapterManager::OnHapticEvent(const VREventData_t& data) {
    if (const auto pDevice = FindDevice(PropertyContainerToDeviceIndex(data.haptic.ulContainer)))
        pDevice->OnHapticEvent(data.haptic);
}

void CDriverInputAdapterManager::SetButtonPressed(TrackedDeviceIndex_t unDevice,
                                                  EVRButtonId eButton, double flTimeOffset) {
    if (const auto pDevice = FindDevice(unDevice))
        pDevice->SetButton(eButton, Click, true, flTimeOffset);
}

void CDriverInputAdapterManager::SetButtonUnpressed(TrackedDeviceIndex_t unDevice,
                                                    EVRButtonId eButton, double flTimeOffset) {
    if (const auto pDevice = FindDevice(unDevice))
        pDevice->SetButton(eButton, Click, false, flTimeOffset);
}

void CDriverInputAdapterManager::SetButtonTouched(TrackedDeviceIndex_t unDevice,
                                                  EVRButtonId eButton, double flTimeOffset) {
    if (const auto pDevice = FindDevice(unDevice))
        pDevice->SetButton(eButton, Touch, true, flTimeOffset);
}

void CDriverInputAdapterManager::SetButtonUntouched(TrackedDeviceIndex_t unDevice,
                                                    EVRButtonId eButton, double flTimeOffset) {
    if (const auto pDevice = FindDevice(unDevice))
        pDevice->SetButton(eButton, Touch, false, flTimeOffset);
}

void CDriverInputAdapterManager::UpdateAxis(TrackedDeviceIndex_t unDevice, uint32_t unAxis,
                                            const VRControllerAxis_t& axis) {
    if (const auto pDevice = FindDevice(unDevice))
        pDevice->UpdateAxis(unAxis, axis);
}

void CDriverInputAdapterManager::SetProximity(TrackedDeviceIndex_t unDevice, bool bNear) {
    if (const auto pDevice = FindDevice(unDevice))
        pDevice->SetProximity(bNear);
}
