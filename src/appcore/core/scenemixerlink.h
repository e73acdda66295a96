#pragma once

#include "appcore/compositor/scenemixerclientbase.h"
#include "tandril/internal/appcoreinternal.h"

#include <mutex>
#include <optional>

class CClientObjects;

/// A pose as the compositor handed it out.
struct HandedOutPose_t {
    vr::TrackedDevicePose_t pose;
    vr::ETrackingUniverseOrigin eOrigin;
};

/// The connection to the compositor, made when an interface first needs it, and all that the root
/// asks of the compositor. For any thread.
class CSceneMixerLink {
public:
    explicit CSceneMixerLink(CClientObjects& objects) : m_objects(objects) {}

    /// The first outcome stands until Disconnect, unless it is that there is no headset.
    vr::EVRInitError ConnectSceneMixer();
    void Disconnect();

    /// For the compositor's own process, which reads its state without a connection.
    void CreateLimitedClient();

    /// Lets a compositor that has just been started be started again at once.
    void ClearStartHoldOff();
    void OnServerConnectionLost();

    /// Whether this process has the scene focus, which it takes if it may.
    bool CaptureSceneFocus();
    std::optional<HandedOutPose_t> GetLastPose(vr::TrackedDeviceIndex_t unDevice);
    std::optional<bool> IsMotionSmoothingSupported();

private:
    vr::EVRInitError TryConnect();
    /// Null in a process that has neither a limited client nor a connection.
    CSceneMixerClientBase* GetReader();

    CClientObjects& m_objects;
    std::recursive_mutex m_connectMutex;
    std::optional<vr::EVRInitError> m_eConnectResult;
    std::optional<CSceneMixerClientBase> m_limitedClient;
};
