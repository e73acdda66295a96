#pragma once

#include "tandril/propertyaccessor.h"
#include "trackhub/drivers/camera/trackhubcamerahost.h"
#include "trackhub/drivers/driverserver.h"

class CConnectionThread;

/// Answers the clients' requests to the headset's camera. No other device has one.
class CCameraRequests {
public:
    CCameraRequests(IDriverServer& server, vr::IVRProperties& properties)
        : m_server(server), m_properties(&properties) {}

    void RegisterHandlers(CConnectionThread& connection);

    /// After the connections have ended and before the devices go. The buffers stay until this is
    /// destroyed.
    void Detach();

    /// Made on first use; null for a device without a camera.
    CTrackHubCameraHost* GetCameraHost(vr::TrackedDeviceIndex_t unDevice);

private:
    IDriverServer& m_server;
    const vr::CPropertyAccessor m_properties;

    std::mutex m_mutex;
    std::optional<CTrackHubCameraHost> m_host;
};
