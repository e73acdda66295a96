#pragma once

#include "scenemixer/passes/simpledraw.h"
#include "scenemixer/scenegraph/sceneframe.h"
#include "scenemixer/systemlayer/lasermousetypes.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/sharedstate/runningprocesscheck.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CSceneGraphRenderer;

namespace sg {
class INode;
}

/// Lets the user point at overlays with a controller, or with the head, and use them like a mouse:
/// one primary pointer, and a secondary one for overlays that take several cursors. It draws each
/// pointer's beam and cursor through a scene graph of its own, and sends the overlays' owners their
/// focus, mouse, button and scroll events.
///
/// All of it runs on the thread that does the system layer's input work, once a frame, except where
/// said. The block's mutex is taken around each read or write of the block, never while it holds
/// its own.
class CLaserMouse {
public:
    /// How far around the head's ray an overlay still counts as looked at.
    static constexpr float k_flCaptureSpread = 0.1227878f;

    using LoadOverlay_t = std::function<void(vr::VROverlayHandle_t, const std::string& sFile)>;
    using IsClient_t = std::function<bool(uint32_t unProcessId)>;
    using Poses_t = PerDevice_t<vr::TrackedDevicePose_t>;

    CLaserMouse();
    ~CLaserMouse();

    /// Creates the cursor overlays and the pointers' scene graphs, and finds the actions.
    void Init(CSharedBlock<SystemLayerSharedState_t>& sharedState, CSceneGraphRenderer& renderer,
              LoadOverlay_t loadOverlay, IsClient_t isClient);
    void Shutdown();

    /// @name The frame, in this order
    ///@{
    void ClearHitTestOverlays();
    /// The caller holds the block's lock.
    void AddHitTestOverlay(uint32_t unSlot, const SystemLayerSharedState_t& state,
                           const SGPanelRenderEntry& item);
    void UpdateAutoActivation();
    void GetActiveActionSets(std::vector<vr::ActiveActionSet_t>& sets) const;
    /// The poses are in standing space.
    void ProcessFrame(const Poses_t& poses, bool bClickOutsideAllowed);
    /// Tells the system whose overlay may capture the input and whose has captured it.
    void PublishInputCapture();
    ///@}

    /// The getters below are read by the frame while the mailbox thread may switch the laser.
    bool IsActive() const {
        const std::scoped_lock frameLock(m_frameMutex);
        return m_nLaserState == 1;
    }
    /// Also from the main thread, when the dashboard is summoned.
    void SetPrimaryDevice(vr::VRInputValueHandle_t ulDevice);
    void ClearInputCapture() {
        const std::scoped_lock frameLock(m_frameMutex);
        m_capture = {};
    }
    /// What the head or a hand points at as a candidate to capture the laser; none for nothing.
    LaserOverlayRef_t GetHoverOverlay() const {
        const std::scoped_lock frameLock(m_frameMutex);
        return m_hover;
    }
    bool IsDeviceOnScrollableOverlay(vr::TrackedDeviceIndex_t unDevice) const;
    /// The pointer's ray of the last frame, while the laser is on and the pointer has a pose.
    std::optional<LaserRay_t> GetRay(uint32_t unCursorIndex) const {
        const std::scoped_lock frameLock(m_frameMutex);
        const LaserPointer_t& pointer = m_pointers[unCursorIndex % m_pointers.size()];
        if (!IsActive() || pointer.unDeviceIndex == vr::k_unTrackedDeviceIndexInvalid)
            return std::nullopt;
        return pointer.ray;
    }
    std::vector<LaserMouseEvent_t> GetMouseEvents() const {
        const std::scoped_lock frameLock(m_frameMutex);
        return m_mouseEvents;
    }
    /// The lines of the last frame while "userinterface"/"laserMouseDebugging" is on.
    std::span<const CSimpleDraw::Batch_t> GetDebugLines() const {
        return m_debugLines.GetBatches();
    }

    /// @name The system layer's mailbox thread
    ///@{
    void TriggerHapticVibration(vr::VROverlayHandle_t ulOverlay, uint32_t unCursorIndex,
                                double flDurationSeconds, float flFrequency, float flAmplitude);
    /// Takes effect at the start of the next frame's input work, since it hides the pointers that
    /// the frame draws.
    void SetGamepadFocus(bool bEnable, vr::VRInputValueHandle_t ulDevice,
                         vr::VROverlayHandle_t ulOverlay);
    ///@}

private:
    struct Actions_t;
    struct HitTestRecords_t {
        const LaserHitTestOverlay_t* pCapture = nullptr;
        const LaserHitTestOverlay_t* pHeld = nullptr;
        const LaserHitTestOverlay_t* pModal = nullptr;
    };
    /// What one pointer points at in one frame.
    struct PointerTarget_t {
        const LaserHitTestOverlay_t* pHovered = nullptr; ///< Gets the events.
        const LaserHitTestOverlay_t* pDrawn = nullptr;   ///< Carries the beam's end and the cursor.
        LaserHitInfo_t hit;
    };

    /// @name Construction, the laser hand and the frame's flow
    ///@{
    vr::VROverlayHandle_t CreateCursorOverlay(const char* pchKey, const char* pchImage,
                                              float flWidth);
    void BuildPointerSceneGraph(LaserPointer_t& pointer);
    bool UpdateLaserSource(const Poses_t& poses, bool bWanted);
    void Activate();
    void Deactivate();
    vr::VRInputValueHandle_t ChooseDevice(std::initializer_list<vr::VRInputValueHandle_t> excluded);
    uint32_t CountHands() const;
    void SwitchPrimaryDeviceAfterFrame(vr::VRInputValueHandle_t ulHandedBack);
    ///@}

    /// @name Hit tests and the pointer's place
    ///@{
    bool GetPointerPose(vr::HmdMatrix34_t& pose, vr::TrackedDeviceIndex_t* punDevice,
                        const Poses_t& poses, vr::VRInputValueHandle_t ulDevice) const;
    static bool IntersectHitTestOverlay(const LaserHitTestOverlay_t& record, const LaserRay_t& ray,
                                        LaserHitInfo_t& hit);
    const LaserHitTestOverlay_t* FindNearestOverlay(const LaserRay_t& ray, bool bTakeNearest,
                                                    bool bMultiCursorOnly,
                                                    LaserHitInfo_t* pHit) const;
    const LaserHitTestOverlay_t* FindIntersectedOverlay(const LaserRay_t& ray,
                                                        bool bMultiCursorOnly, LaserHitInfo_t* pHit,
                                                        bool* pbExact) const;
    PointerTarget_t ChooseTarget(LaserPointer_t& pointer, const LaserRay_t& ray,
                                 const HitTestRecords_t& records) const;
    vr::HmdVector2_t FilterUV(LaserPointer_t& pointer, const LaserHitTestOverlay_t& record,
                              vr::TrackedDeviceIndex_t unDevice, double flNow, vr::HmdVector2_t uv);
    vr::HmdVector2_t ApplyMagnetism(double flNow, vr::VRInputValueHandle_t ulDevice,
                                    LaserPointer_t& pointer, const PointerTarget_t& target,
                                    const LaserRay_t& ray, vr::HmdVector2_t uv);
    void SendLockEvent(vr::EVREventType eType, const LaserPointer_t& pointer,
                       vr::VROverlayHandle_t ulOverlay, const vr::HmdVector2_t& uv);
    static vr::HmdVector2_t ToOverlayUV(const LaserHitTestOverlay_t& record,
                                        const vr::HmdVector2_t& uv);
    static uint64_t ComputePlacementKey(const LaserHitTestOverlay_t* pRecord);
    void UpdatePointer(double flNow, LaserPointer_t& pointer, bool bBeamAllowed,
                       bool bClickOutsideAllowed, const Poses_t& poses,
                       const HitTestRecords_t& records, vr::VRInputValueHandle_t* pulHandedBack);
    void PlaceBeamAndCursor(LaserPointer_t& pointer, const PointerTarget_t& target,
                            const vr::HmdMatrix34_t& pose, const LaserRay_t& finalRay,
                            bool bBeamAllowed, bool bCaptureRecord, bool bHeldRecord);
    static void HidePointer(LaserPointer_t& pointer);
    void DrawMagnetismDebug(const LaserHitTestOverlay_t& record, const vr::HmdVector2_t& vLockUV,
                            float flRadius);
    void DrawOverlayDebug(const LaserHitTestOverlay_t& record, const LaserRay_t& ray,
                          const LaserHitInfo_t& hit);
    /// Four directions around the ray's, spread by k, in the order that they are tried.
    /// Tilts a pose of the headset by the headset's gaze pitch offset, when it has one.
    static vr::HmdMatrix34_t TiltLikeHeadset(const vr::HmdMatrix34_t& xfHead);
    static std::array<vr::HmdVector3_t, 4> GetSpreadDirections(const vr::HmdVector3_t& vDirection,
                                                               float k);
    ///@}

    /// @name Events
    ///@{
    void QueueMouseEvent(vr::VROverlayHandle_t ulOverlay, uint32_t unPanelId,
                         vr::EVREventType eType, uint32_t unButton,
                         const vr::HmdVector2_t& vPosition, const LaserPointer_t& pointer,
                         vr::TrackedDeviceIndex_t unDevice, const vr::HmdVector3_t& vHitPoint,
                         const vr::HmdVector3_t& vRayOrigin);
    void UpdateFocus(LaserPointer_t& pointer, const LaserHitTestOverlay_t* pHovered);
    void LeaveFocus(LaserPointer_t& pointer);
    bool HandleMouseButton(uint32_t unIndex, const Poses_t& poses, LaserPointer_t& pointer,
                           const LaserHitTestOverlay_t& hovered, const LaserHitInfo_t& hit,
                           const vr::HmdVector3_t& vRayOrigin, const vr::HmdVector2_t& vMouse);
    void SendButtonActionEvents(const LaserHitTestOverlay_t& hovered,
                                vr::VRInputValueHandle_t ulDevice);
    void SendScrollEvents(LaserPointer_t& pointer, const LaserHitTestOverlay_t& hovered,
                          const LaserHitTestOverlay_t& drawn, vr::VRInputValueHandle_t ulDevice);
    void SendTouchpadEvents(const LaserHitTestOverlay_t* pHovered,
                            vr::VRInputValueHandle_t ulDevice, double flNow);
    void SendClickInfo(const vr::HmdVector3_t& vHitPoint, const Poses_t& poses,
                       float flSecondsFromNow, vr::EVREventType eType);
    /// Returns whether the beam may still be drawn in this frame.
    bool HandleClickOnNothing(LaserPointer_t& pointer, vr::VRInputValueHandle_t ulDevice,
                              const HitTestRecords_t& records, bool bClickOutsideAllowed,
                              vr::VRInputValueHandle_t* pulHandedBack);
    void HideKeyboardForClickElsewhere(const LaserHitTestOverlay_t& hovered);
    bool CaptureByLookingOrPointing(const Poses_t& poses);
    /// The page that the head looks at, if it may capture the laser now.
    const LaserHitTestOverlay_t* FindCaptureTarget(const vr::TrackedDevicePose_t& head,
                                                   std::optional<vr::HmdVector3_t> vGaze) const;
    bool AimsAt(const Poses_t& poses, vr::VRInputValueHandle_t ulSource,
                const LaserHitTestOverlay_t* pTarget) const;
    bool ClickToCapture(vr::VRInputValueHandle_t ulSource, const LaserOverlayRef_t& target);
    void RecordHoverTime(vr::VROverlayHandle_t ulOverlay);
    double GetLastHoverTime(vr::VROverlayHandle_t ulOverlay);
    ///@}

    vr::VRInputValueHandle_t DeviceOf(const LaserPointer_t& pointer) const {
        return pointer.unCursorIndex == 0 ? m_ulPrimaryDevice : m_ulSecondaryDevice;
    }

    LoadOverlay_t m_pfnLoadOverlay;
    IsClient_t m_isClient;
    std::unique_ptr<Actions_t> m_pActions;
    CSharedBlock<SystemLayerSharedState_t>* m_pSharedState = nullptr;
    CSceneGraphRenderer* m_pRenderer = nullptr;
    CVRMailbox m_mailbox;

    vr::VRInputValueHandle_t m_ulPrimaryDevice = 0;
    vr::VRInputValueHandle_t m_ulSecondaryDevice = 0;
    uint32_t m_unHandCount = 0;

    double m_flTouchStartTime = 0;
    vr::HmdVector2_t m_vTouchStart{};

    std::vector<LaserHitTestOverlay_t> m_hitTestOverlays; ///< Later ones lie in front.
    bool m_bWantsLaser = false;
    uint32_t m_unMouseDownCount = 0;
    std::array<bool, 3> m_buttonSuppressed{};

    LaserOverlayRef_t m_gazeTarget;
    LaserOverlayRef_t m_hover;
    LaserOverlayRef_t m_capture;
    LaserOverlayRef_t m_savedCapture;
    uint32_t m_unHoverAtCaptureStart = 0;

    std::array<LaserPointer_t, 2> m_pointers;
    std::array<std::shared_ptr<sg::INode>, 2> m_pointerRoots;
    std::vector<LaserMouseEvent_t> m_mouseEvents;
    CSimpleDraw m_debugLines;

    struct GamepadFocusRequest_t {
        bool bEnable = false;
        vr::VRInputValueHandle_t ulDevice = 0;
        vr::VROverlayHandle_t ulOverlay = 0;
    };
    void ApplyGamepadFocus(const GamepadFocusRequest_t& request);
    /// In the order they came, each to be applied once, so that no focus event is lost.
    std::vector<GamepadFocusRequest_t> m_gamepadFocusRequests;
    bool m_bGamepadFocus = false;
    bool m_bClickArmed = false;
    bool m_bPrimaryDeviceSwitched = false;
    bool m_bDismissOnClick = false;
    bool m_bAutoActivated = false;
    bool m_bDebug = false;
    int32_t m_nLaserState = 0;
    double m_flPreviousFrameTime = 0;
    /// The process that made the capturing overlay, the one that draws it, and what the overlay
    /// keeps for focus.
    struct CaptureOwner_t {
        uint32_t unCreatorPid = 0;
        uint32_t unRenderingPid = 0;
        uint32_t unFocus = 0;
        std::string sName;
    };
    uint32_t m_unPublishedHoverPanel = 0;
    CaptureOwner_t m_publishedCaptureOwner;
    /// The overlays' records are any process's to write over, so the input goes only to a
    /// process that they name and that is a client of this compositor or another process of this
    /// system.
    bool MayTakeInput(CRunningProcessCheck& check, uint32_t unProcessId) const;
    CRunningProcessCheck m_hoverOwnerCheck;
    CRunningProcessCheck m_captureOwnerCheck;

    /// Keeps the other threads' changes of device, focus and capture out of the frame's work, which
    /// makes such changes itself too.
    mutable std::recursive_mutex m_frameMutex;
    std::mutex m_hoverTimesMutex;
    std::map<vr::VROverlayHandle_t, double> m_hoverTimes;
};
