#include "trackhub/core/devices/pendingdevices.h"

#include <algorithm>

using namespace vr;

namespace {

bool ContainsDevice(const std::list<AnnouncedDevice_t>& devices, const AnnouncedDevice_t& device) {
    return std::ranges::any_of(devices, [&](const AnnouncedDevice_t& other) {
        return other.unDriver == device.unDriver && other.sSerial == device.sSerial;
    });
}

} // namespace

bool AreMultipleDriversActivated(const DeviceServices_t& services) {
    return services.settings.GetBool("lumetra", "activateMultipleDrivers") ||
           services.drivers.AnyEnabledDriverActivatesOthers();
}

bool CPendingDevices::AddPendingTrackedDevice(AnnouncedDevice_t device) {
    const char* pchDriver = m_services.drivers.GetDriverName(device.unDriver).c_str();
    const char* pchSerial = device.sSerial.c_str();

    const std::scoped_lock lock(m_mutex);
    if (ContainsDevice(m_pending, device)) {
        LogWithLevel(LogLevel_Warning,
                     "Rejecting duplicate pending tracked device serial number %s\n", pchSerial);
        return false;
    }
    if (!CanAddDevice(device)) {
        LogWithLevel(LogLevel_Warning,
                     "Driver '%s' not allowed to add tracked device with serial number '%s'\n",
                     pchDriver, pchSerial);
        return false;
    }
    LogInfo("Driver '%s' started activation of tracked device with serial number '%s'\n", pchDriver,
            pchSerial);
    m_pending.push_back(std::move(device));
    return true;
}

void CPendingDevices::DropDevicesOf(uint32_t unDriver) {
    const std::scoped_lock lock(m_mutex);
    m_pending.remove_if([=](const auto& device) { return device.unDriver == unDriver; });
}

void CPendingDevices::ActivateEach(const std::function<bool(const AnnouncedDevice_t&)>& activate) {
    std::unique_lock lock(m_mutex);
    while (!m_pending.empty()) {
        m_active.splice(m_active.end(), m_pending, m_pending.begin());
        const AnnouncedDevice_t& device = m_active.back();
        lock.unlock();
        const bool bActivated = activate(device);
        lock.lock();
        if (!bActivated)
            m_active.pop_back();
    }
}

bool CPendingDevices::CanAddDevice(const AnnouncedDevice_t& device) const {
    const char* pchReason = FindReasonToRefuse(device);
    if (pchReason) {
        LogWithLevel(LogLevel_Warning, "Can't add device %s.%s: %s\n",
                     m_services.drivers.GetDriverName(device.unDriver).c_str(),
                     device.sSerial.c_str(), pchReason);
    }
    return !pchReason;
}

const char* CPendingDevices::FindReasonToRefuse(const AnnouncedDevice_t& device) const {
    const CDriverManager& drivers = m_services.drivers;
    const AnnouncedDevice_t* pHeadset = FindHeadset();
    if (pHeadset && pHeadset->unDriver != device.unDriver &&
        !drivers.IsDriverAlwaysActivate(device.unDriver) &&
        !AreMultipleDriversActivated(m_services)) {
        return "Driver isn't the HMD driver and activateMultipleDrivers is false";
    }
    if (device.eClass == TrackedDeviceClass_HMD) {
        const std::string& sForcedDriver = drivers.GetForcedDriver();
        if (!sForcedDriver.empty() &&
            !StringEqualsIgnoreCase(sForcedDriver, drivers.GetDriverName(device.unDriver))) {
            return "Does not match user setting \"forcedDriver\" for the HMD";
        }
        const std::string sForcedHmd = m_services.settings.GetStringValue("lumetra", "forcedHmd");
        if (!sForcedHmd.empty() && sForcedHmd != device.sSerial)
            return "Does not match user setting \"forcedHmd\"";
        if (pHeadset)
            return "Can't add a second HMD";
    }
    if (ContainsDevice(m_active, device))
        return "Device matching that serial number already exists";
    return nullptr;
}

const AnnouncedDevice_t* CPendingDevices::FindHeadset() const {
    for (const Devices_t* pDevices : {&m_active, &m_pending}) {
        const auto it =
            std::ranges::find(*pDevices, TrackedDeviceClass_HMD, &AnnouncedDevice_t::eClass);
        if (it != pDevices->end())
            return &*it;
    }
    return nullptr;
}
