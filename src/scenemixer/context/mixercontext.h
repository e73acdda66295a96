#pragma once

#include "scenemixer/context/outputcontrols.h"
#include "scenemixer/context/screenshots.h"
#include "scenemixer/context/systemlayeroutbox.h"
#include "tandril/textures.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/sharedstate/compositorevents.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcommon/sharedstate/fademessages.h"

#include <atomic>
#include <functional>
#include <mutex>

enum ECompositorPersonality : uint32_t {
    CompositorPersonality_Mixed = 0,       ///< Everything in one process.
    CompositorPersonality_Distort = 1,     ///< The system layer is another process's.
    CompositorPersonality_SystemLayer = 2, ///< That other process.
};

/// The events that the compositor holds for as long as it runs.
struct MixerEvents_t {
    std::unique_ptr<IPC::IEvent> pNewFrame;
    std::unique_ptr<IPC::IEvent> pNewPose;
    std::unique_ptr<IPC::IEvent> pNewTextureSetState;
    std::unique_ptr<IPC::IEvent> pOverlayVsync;
    std::array<std::unique_ptr<IPC::IEvent>, 2> indexedOverlayVsync;

    bool Open();
};

/// The compositor's own users of the camera's stream. Every other id is a client's handle.
enum ECameraStreamUser : uint64_t {
    CameraStreamUser_PictureInPicture = 1,
    CameraStreamUser_RoomView = 2,
    CameraStreamUser_IOBuffers = 3,
    CameraStreamUser_VideoCaptureQuads = 4,
};

/// Keeps the headset's camera streaming for those who ask: a client by its handle, which is no
/// other client's. Any thread may call.
class ICameraStreamService {
public:
    virtual bool AcquireCameraStream(uint64_t ulUser) = 0;
    /// False for a user that does not hold it.
    virtual bool ReleaseCameraStream(uint64_t ulUser) = 0;

    /// The shared texture of the newest frame whose GPU work has finished, as decoded or
    /// undistorted; 0 before there is one. The bounds crop the undistorted picture to the camera's
    /// own size.
    virtual vr::SharedTextureHandle_t GetCameraTexture(bool bUndistorted,
                                                       vr::VRTextureBounds_t* pBounds) const = 0;
    /// Seconds since start when the newest frame came; 0 while the stream does not run.
    virtual double GetCameraLastFrameTime() const = 0;
    /// Whether the camera's frames can be taken and shown (its GPU resources exist), and whether
    /// its firmware allows the room view. Any thread.
    virtual bool IsCameraReady(bool* pbRoomViewSupported) const = 0;

protected:
    ~ICameraStreamService() = default;
};

/// What all parts of the compositor share. CSceneMixer owns it and sets it up before any other
/// thread starts; from then on any thread may use it. The runtime's interfaces are those of
/// vrcommon/context/interfacecontext.h.
class CMixerContext {
public:
    ECompositorPersonality ePersonality = CompositorPersonality_Mixed;
    bool bDebug = false;     ///< The headset's picture is shown in an ordinary window.
    bool bNoDistort = false; ///< Without the lens warp.
    bool bNoWait = false;    ///< The render thread never waits for the application's frame.
    bool bForceFadeOnBadTracking = true;
    vr::HmdColor_t trackingLossColor{0, 0, 0, 1}; ///< Linear, as is the next.
    vr::HmdColor_t startColor{0, 0, 0, 1};

    std::atomic<bool> bInBackground = false; ///< Nothing is rendered meanwhile.
    std::atomic<bool> bDrawDebugText = false;
    std::atomic<bool> bDoNotFadeToGrid = false;
    /// What the headset shows, as the frame loop last settled it; the fades follow this one. The
    /// compositor's shared state holds a copy for its readers, which another process may cut short:
    /// made anew, or written again from an older copy, it no longer tells which fade is on.
    std::atomic<EDisplayLockMode> eDisplayLockMode = EDisplayLockMode::TrackingLost;
    /// Held while a change of it is made and its fades are sent.
    std::mutex displayLockMutex;

    /// Of the scene application: added to by the render thread, taken when the application goes.
    std::atomic<uint32_t> unDroppedFrames = 0;

    CSharedBlock<CompositorSharedState_t> compositorState;
    MixerEvents_t events;
    OutputControls_t controls;
    CScreenshots screenshots;
    ICameraStreamService* pCameraStream = nullptr; ///< Null without one.

    /// The main thread registers and pumps it; others only send.
    CVRMailbox mailbox;

    /// The render thread calls it, holding no lock, when a process has captured the scene focus.
    std::function<void(uint32_t unProcessId)> onSceneFocusCaptured = [](uint32_t) {};
    /// Whether the process is a client connected to this compositor now. Any thread.
    std::function<bool(uint32_t unProcessId)> isConnectedClient = [](uint32_t) { return false; };

    /// The main loop ends at its next pass, and every other thread's loop at its own.
    void RequestQuit() { m_bQuitting = true; }
    bool IsQuitting() const { return m_bQuitting; }

    // These ask the system layer by a message, which the main thread handles. What the server
    // does not take goes later, since each sets a state that must not stay behind.
    void SetSceneAlphaTarget(float flTarget);
    void FadeGrid(float flSeconds, bool bFadeIn);
    void FadeToColor(float flSeconds, const vr::HmdColor_t& color, EFadeType eType);
    /// For the main thread's loop: sends what the server did not take before.
    void FlushSystemLayerMessages() { m_systemLayerOutbox.Flush(); }

    /// Releases the overlay clients that wait for a vsync. For the render thread alone, which must
    /// not hold another block's lock.
    void SendOverlayVSyncEvent();

private:
    CSystemLayerOutbox m_systemLayerOutbox{mailbox, k_pchSystemLayerMailbox};
    std::atomic<bool> m_bQuitting = false;
    uint32_t m_unOverlayVsyncIndex = 0;
};
