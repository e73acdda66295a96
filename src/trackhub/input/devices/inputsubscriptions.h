#pragma once

#include "trackhub/input/devices/inputdevices.h"
#include "vrcommon/mailbox/vrmailbox.h"

/// The mailbox "input_server", through which any process can follow a device's component values,
/// or hear when its controls come into use, without an action manifest.
class CInputSubscriptions {
public:
    CInputSubscriptions(const InputServices_t& services, CInputDevices& devices)
        : m_services(services), m_devices(devices) {}

    // For the main thread.
    bool Init();
    void PumpMessages() { m_mailbox.PumpMessages(); }
    void SendComponentStateUpdates();

    /// Tells the subscribers of a change. The source may be 0. Needs the device's lock.
    void SetInputActiveState(vr::PathHandle_t ulSource, InputDeviceInfo_t& device, bool bActive);

private:
    struct Request_t;

    void OnRequest(const Request_t& request, const Json::Value& message);

    const InputServices_t& m_services;
    CInputDevices& m_devices;
    CVRMailbox m_mailbox;
};
