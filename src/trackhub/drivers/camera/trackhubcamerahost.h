#pragma once

#include "tandril/drivercamera.h"
#include "vrcommon/buffers/trackedcamerasharedstate.h"

#include <optional>

struct CameraBuffering_t {
    uint32_t unCount = 0;
    uint32_t unSize = 0;
};

/// Owns the shared frame buffers of one camera, and moves them between its driver and the clients.
/// For any thread. The driver writes to the buffers, so this outlives its device.
class CTrackHubCameraHost final : public vr::ICameraVideoSinkCallback {
public:
    CTrackHubCameraHost(vr::TrackedDeviceIndex_t unDevice, vr::IVRCameraComponent& camera)
        : m_unDevice(unDevice), m_camera(camera) {}

    vr::IVRCameraComponent& GetCamera() const { return m_camera; }

    /// Gives the driver its buffers, unless it has them. A failure leaves nothing open.
    std::optional<CameraBuffering_t> Enable();

    /// Stops the stream and closes the buffers.
    void Disable();

    /// Ends the driver's calls. Nothing but destruction may follow.
    void Detach() { m_camera.SetVideoSinkCallback(nullptr); }

    void OnFramesAvailable() override;

private:
    bool OpenSharedState();
    bool HandOverBuffers();
    void CloseSharedState();
    void PublishReadyFrames(TrackedCameraFrameRing_t& ring);
    void ReturnUsedFrames(TrackedCameraFrameRing_t& ring);

    const vr::TrackedDeviceIndex_t m_unDevice;
    vr::IVRCameraComponent& m_camera;

    /// Held throughout Enable and Disable. The driver's thread never takes it, so the driver may
    /// wait for that thread in what they call.
    std::mutex m_controlMutex;

    /// Changing the members below takes both locks, and moving frames only this one.
    std::mutex m_frameMutex;
    CTrackedCameraSharedState m_state;
    std::vector<bool> m_lentToClients; ///< By buffer.
};
