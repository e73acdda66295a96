#pragma once

#include "trackhub/core/devices/deviceservices.h"

#include <list>

/// A device that its driver has announced.
struct AnnouncedDevice_t {
    uint32_t unDriver;
    std::string sSerial;
    vr::ETrackedDeviceClass eClass;
    void* pDriverObject;
};

/// Decides which devices drivers may add, and keeps them for the main thread. For any thread.
class CPendingDevices {
public:
    explicit CPendingDevices(const DeviceServices_t& services) : m_services(services) {}

    /// Logs why it refuses.
    bool AddPendingTrackedDevice(AnnouncedDevice_t device);
    void DropDevicesOf(uint32_t unDriver);

    /// Calls the function for each waiting device, oldest first and without the lock. Those for
    /// which it answers true count as active from then on; the others are forgotten.
    void ActivateEach(const std::function<bool(const AnnouncedDevice_t&)>& activate);

private:
    using Devices_t = std::list<AnnouncedDevice_t>;

    // These need m_mutex.
    bool CanAddDevice(const AnnouncedDevice_t& device) const;
    const char* FindReasonToRefuse(const AnnouncedDevice_t& device) const;
    const AnnouncedDevice_t* FindHeadset() const;

    const DeviceServices_t& m_services;

    std::mutex m_mutex;
    Devices_t m_pending;
    Devices_t m_active; ///< With the one whose activation is under way.
};

/// Whether drivers other than the headset's are wanted too.
bool AreMultipleDriversActivated(const DeviceServices_t& services);
