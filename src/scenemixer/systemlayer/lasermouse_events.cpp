// What the laser mouse tells overlays' owners: focus, mouse moves and buttons, button actions,
// scrolling and the touchpad; clicks on nothing; input capture; haptics and gamepad focus.

#include "scenemixer/systemlayer/lasermouse.h"
#include "scenemixer/systemlayer/lasermouseactions.h"
#include "tandril/internal/overlayinternal.h"
#include "tandril/overlay.h"
#include "tandril/system.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/paths/systemvalues.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

using namespace vr;

namespace {

// How recently an overlay must have been hovered, by either pointer, for its haptic requests to be
// played.
constexpr double k_flHapticHoverSeconds = 1.0;
// Indexed by the same number as the click actions in HandleMouseButton and as m_buttonSuppressed,
// so the order left, right, middle has to match in all three.
constexpr EVRMouseButton k_mouseButtons[] = {VRMouseButton_Left, VRMouseButton_Right,
                                             VRMouseButton_Middle};

void PostToOverlay(VROverlayHandle_t ulOverlay, const VREvent_t& event) {
    vr_internal::SceneMixerSystemInternal()->PostOverlayEvent(ulOverlay, event);
}

// Focus belongs to a cursor rather than to a tracked device, so the event names the headset as its
// device and tells the pointers apart by unCursor.
VREvent_t MakeFocusEvent(EVREventType eType, VROverlayHandle_t ulOverlay, uint32_t unCursor) {
    VREvent_t event{.eType = eType, .unDeviceIndex = k_unTrackedDeviceIndex_Hmd};
    event.data.overlay = {.ulOverlayHandle = ulOverlay, .unCursorIndex = unCursor};
    return event;
}

// True only in the frame of the change: a button that stays down keeps bState but loses bChanged,
// so it does not count as pressed again.
bool IsJustPressed(const DigitalActionData_t& data) {
    return data.bActive && data.bChanged && data.bState;
}
bool IsJustReleased(const DigitalActionData_t& data) {
    return data.bActive && data.bChanged && !data.bState;
}
// An action that is not active counts as up, so an unbound button cannot block a click made with
// the other one.
bool IsInactiveOrUp(const DigitalActionData_t& data) {
    return !data.bActive || !data.bState;
}

} // namespace

// Each mouse event goes two ways: to the overlay's owner at once, and into m_mouseEvents together
// with the panel, hit point and ray origin, which the event itself has no room for. GetMouseEvents
// hands out that list.
void CLaserMouse::QueueMouseEvent(VROverlayHandle_t ulOverlay, uint32_t unPanelId,
                                  EVREventType eType, uint32_t unButton,
                                  const HmdVector2_t& vPosition, const LaserPointer_t& pointer,
                                  TrackedDeviceIndex_t unDevice, const HmdVector3_t& vHitPoint,
                                  const HmdVector3_t& vRayOrigin) {
    VREvent_t event{.eType = eType, .unDeviceIndex = unDevice};
    event.data.mouse = {vPosition.v[0], vPosition.v[1], static_cast<EVRMouseButton>(unButton),
                        pointer.unCursorIndex};
    PostToOverlay(ulOverlay, event);
    m_mouseEvents.push_back({event, unPanelId, vHitPoint, vRayOrigin});
}

// Ends the pointer's stay on its overlay. It does nothing visible when there is no focus, so it
// can be called without checking first. UpdateFocus relies on it to leave pointer.focus empty.
void CLaserMouse::LeaveFocus(LaserPointer_t& pointer) {
    // The owner must get the release before FocusLeave, or it would go on believing that the
    // button is down. No ray hits the overlay at this point, so the event carries a zero position
    // and no device. A hold on some other overlay than the focused one is left alone.
    if (pointer.held.ulOverlay != 0 && pointer.held.ulOverlay == pointer.focus.ulOverlay) {
        QueueMouseEvent(pointer.held.ulOverlay, pointer.held.unPanelId, VREvent_MouseButtonUp,
                        VRMouseButton_Left, {}, pointer, k_unTrackedDeviceIndexInvalid, {}, {});
        pointer.held = {};
    }
    if (pointer.focus.ulOverlay != 0)
        PostToOverlay(
            pointer.focus.ulOverlay,
            MakeFocusEvent(VREvent_FocusLeave, pointer.focus.ulOverlay, pointer.unCursorIndex));
    pointer.focus = {};
    pointer.bFocusScrollable = false;
}

// Moves the pointer's focus to the hovered overlay, or to none for null. The events go out in the
// order FocusLeave to the old overlay, the global change, FocusEnter to the new one. Only overlay
// handles are compared, so moving between two panels of one overlay sends nothing.
void CLaserMouse::UpdateFocus(LaserPointer_t& pointer, const LaserHitTestOverlay_t* pHovered) {
    const LaserOverlayRef_t newFocus =
        pHovered ? LaserOverlayRef_t{pHovered->ulOverlay, pHovered->unPanelId}
                 : LaserOverlayRef_t{};
    const bool bPrimary = pointer.unCursorIndex == 0;
    if (newFocus.ulOverlay != pointer.focus.ulOverlay) {
        // Read before LeaveFocus, which clears pointer.focus.
        const VROverlayHandle_t ulOld = pointer.focus.ulOverlay;
        LeaveFocus(pointer);
        // System-wide there is one focused overlay, and it follows the primary pointer; the
        // secondary pointer's changes are told only to the overlays concerned.
        if (bPrimary && (ulOld != 0 || newFocus.ulOverlay != 0)) {
            VREvent_t changed{.eType = VREvent_OverlayFocusChanged,
                              .unDeviceIndex = k_unTrackedDeviceIndex_Hmd};
            changed.data.overlay.ulOverlayHandle = newFocus.ulOverlay;
            vr_internal::SceneMixerSystemInternal()->PostGlobalEvent(changed);
        }
        if (newFocus.ulOverlay != 0) {
            PostToOverlay(newFocus.ulOverlay, MakeFocusEvent(VREvent_FocusEnter, newFocus.ulOverlay,
                                                             pointer.unCursorIndex));
            pointer.focus = newFocus;
        }
        // LeaveFocus has just reset this flag, so it is set again from the new overlay.
        pointer.bFocusScrollable = pHovered && pHovered->bScrollable;
        // The lock is a temporary that lasts for this one statement, so the block is free again
        // before RecordHoverTime takes it. A handle of 0 says that the pointer is on nothing.
        if (bPrimary)
            m_pSharedState->Lock()->ulPointerOverlay = newFocus.ulOverlay;
    }
    // Done in each call and not only on a change, so that the time stays fresh while the pointer
    // rests on an overlay; TriggerHapticVibration depends on that.
    if (pointer.focus.ulOverlay != 0)
        RecordHoverTime(pointer.focus.ulOverlay);
}

// Turns one click action's state into button events for the hovered overlay. unIndex is 0 to 2 for
// left, right and middle. Returns whether the button is down; the release itself already returns
// false.
bool CLaserMouse::HandleMouseButton(uint32_t unIndex, const Poses_t& poses, LaserPointer_t& pointer,
                                    const LaserHitTestOverlay_t& hovered, const LaserHitInfo_t& hit,
                                    const HmdVector3_t& vRayOrigin, const HmdVector2_t& vMouse) {
    const VRActionHandle_t actions[] = {m_pActions->ulLeftClick, m_pActions->ulRightClick,
                                        m_pActions->ulMiddleClick};
    DigitalActionData_t data{};
    if (!Actions_t::ReadDigital(actions[unIndex], DeviceOf(pointer), data))
        return false;
    // A press made on the frame that switched the primary device is not a click for the overlay.
    // This stands before the test for a change, so a button already held at the switch is caught
    // as well, and its later release sends nothing either.
    if (m_bPrimaryDeviceSwitched && data.bState)
        m_buttonSuppressed[unIndex] = true;
    if (!data.bChanged)
        return data.bState;

    const EVRMouseButton eButton = k_mouseButtons[unIndex];
    const bool bSuppressed = m_buttonSuppressed[unIndex];
    if (data.bState) {
        // While the first run experience is running, only the left button's presses reach the
        // overlay.
        if (!bSuppressed && !(IsFirstRunExperienceRunning() && eButton != VRMouseButton_Left)) {
            QueueMouseEvent(hovered.ulOverlay, hovered.unPanelId, VREvent_MouseButtonDown, eButton,
                            vMouse, pointer, k_unTrackedDeviceIndexInvalid, hit.vPoint, vRayOrigin);
            // Remembered so that LeaveFocus can release the button if the pointer leaves this
            // overlay before the user lets go.
            pointer.held = {hovered.ulOverlay, hovered.unPanelId};
            if (eButton == VRMouseButton_Left)
                SendClickInfo(hit.vPoint, poses, data.flUpdateTime, VREvent_MouseButtonDown);
        }
        // Suppressed presses are counted too, because their releases reach the decrement below
        // just the same.
        ++m_unMouseDownCount;
        return true;
    }

    if (!bSuppressed) {
        // The keyboard goes on the release, not on the press, and before the button-up is posted.
        HideKeyboardForClickElsewhere(hovered);
        QueueMouseEvent(hovered.ulOverlay, hovered.unPanelId, VREvent_MouseButtonUp, eButton,
                        vMouse, pointer, k_unTrackedDeviceIndexInvalid, hit.vPoint, vRayOrigin);
        if (eButton == VRMouseButton_Left)
            SendClickInfo(hit.vPoint, poses, data.flUpdateTime, VREvent_MouseButtonUp);
    }
    // The hold ends only with the last button. With left and right down the count is 2: the first
    // release finds 2, leaves 1 and returns here with pointer.held intact; the second finds 1,
    // leaves 0 and goes on to clear it.
    if (m_unMouseDownCount > 0 && m_unMouseDownCount-- > 1)
        return false;
    m_buttonSuppressed[unIndex] = false;
    pointer.held = {};
    return false;
}

// A click dismisses the keyboard unless it lands on a grab handle, on the keyboard itself or on
// the overlay being typed into. One lock covers the tests and the hiding, so the keyboard's state
// cannot change between them. The caller must not hold the block's lock.
void CLaserMouse::HideKeyboardForClickElsewhere(const LaserHitTestOverlay_t& hovered) {
    const auto pState = m_pSharedState->Lock();
    if (!pState->IsKeyboardShown() || hovered.bGrabHandle ||
        hovered.ulOverlay == pState->GetKeyboardOverlay() ||
        hovered.ulOverlay == pState->ulKeyboardTargetOverlay)
        return;
    LogInfo("CLaserMouse: Hiding keyboard because user clicked on another overlay. "
            "pidCurrentKeyboard=%d, state=%d\n",
            pState->unKeyboardOwnerPid, static_cast<int>(pState->eKeyboardMode));
    Keyboard_Hide(*pState);
}

// Forwards navigation actions as controller buttons. Only changes are sent, so a held action gives
// one press and later one unpress, with no repeats.
void CLaserMouse::SendButtonActionEvents(const LaserHitTestOverlay_t& hovered,
                                         VRInputValueHandle_t ulDevice) {
    const std::pair<VRActionHandle_t, EVRButtonId> buttons[] = {
        {m_pActions->ulHome, EVRButtonId(1)},     {m_pActions->ulBack, EVRButtonId(2)},
        {m_pActions->ulMoveLeft, EVRButtonId(3)}, {m_pActions->ulMoveRight, EVRButtonId(5)},
        {m_pActions->ulMoveUp, EVRButtonId(4)},   {m_pActions->ulMoveDown, EVRButtonId(6)},
        {m_pActions->ulEnter, EVRButtonId(7)}};
    for (const auto& [ulAction, eButton] : buttons) {
        DigitalActionData_t data{};
        if (!Actions_t::ReadDigital(ulAction, ulDevice, data) || !data.bActive || !data.bChanged)
            continue;
        // The event names the device that the input came from; when the origin cannot be resolved,
        // the headset stands in for it.
        const auto origin = Actions_t::GetOriginInfo(data.ulActiveOrigin);
        VREvent_t event{.eType = data.bState ? VREvent_ButtonPress : VREvent_ButtonUnpress,
                        .unDeviceIndex = origin ? origin->unDevice : k_unTrackedDeviceIndex_Hmd};
        event.data.button.eButton = eButton;
        PostToOverlay(hovered.ulOverlay, event);
    }
}

// Sends the frame's scrolling to the hovered overlay, in either or both of the forms it asks for.
// The amounts come from the actions, the scale from the overlay that is drawn, which may be a
// different record.
void CLaserMouse::SendScrollEvents(LaserPointer_t& pointer, const LaserHitTestOverlay_t& hovered,
                                   const LaserHitTestOverlay_t& drawn,
                                   VRInputValueHandle_t ulDevice) {
    // The share of the texture's height that is shown: bounds from 0.25 to 0.75 give 0.5. The
    // absolute value keeps it positive when the bounds are flipped.
    const float flViewportScale = std::abs(drawn.geometry.bounds.vMax - drawn.geometry.bounds.vMin);
    const auto Scroll = [&](bool bWanted, VRActionHandle_t ulAction, EVREventType eType) {
        AnalogActionData_t data{};
        // A stick or pad at rest reads 0 on both axes and sends nothing, so owners see no event
        // when scrolling stops.
        if (!bWanted || !Actions_t::ReadAnalog(ulAction, ulDevice, data) || !data.bActive ||
            (data.x == 0 && data.y == 0))
            return;
        VREvent_t event{.eType = eType, .unDeviceIndex = k_unTrackedDeviceIndexInvalid};
        event.data.scroll = {data.x, data.y, 0, flViewportScale, pointer.unCursorIndex};
        PostToOverlay(hovered.ulOverlay, event);
    };
    Scroll(hovered.bSendsDiscreteScroll, m_pActions->ulScrollDiscrete, VREvent_ScrollDiscrete);
    Scroll(hovered.bSendsSmoothScroll, m_pActions->ulScrollSmooth, VREvent_ScrollSmooth);
    pointer.bSendsDiscreteScroll = hovered.bSendsDiscreteScroll;
    pointer.bSendsSmoothScroll = hovered.bSendsSmoothScroll;
}

// Reports a touch as its start, its age and its present position, so that the owner can recognise
// swipes without keeping state. There is one start for the whole object, not one per pointer.
void CLaserMouse::SendTouchpadEvents(const LaserHitTestOverlay_t* pHovered,
                                     VRInputValueHandle_t ulDevice, double flNow) {
    DigitalActionData_t touch{};
    AnalogActionData_t value{};
    if (!Actions_t::ReadDigital(m_pActions->ulTrackpadTouch, ulDevice, touch) ||
        !Actions_t::ReadAnalog(m_pActions->ulTrackpadValue, ulDevice, value) || !touch.bActive ||
        !value.bActive)
        return;
    // The start is noted before the hovered overlay is looked at. A touch that began elsewhere and
    // then comes onto an overlay therefore still reports its true start and age: begun at 12.0 s
    // and sent at 12.5 s, it carries 0.5.
    if (touch.bState && touch.bChanged) {
        m_flTouchStartTime = flNow;
        m_vTouchStart = {{value.x, value.y}};
    }
    // bChanged lets the lifting of the finger through, so the owner gets one last event with the
    // touch state false.
    if (!pHovered || !pHovered->bSendsTouchpad || !(touch.bState || touch.bChanged))
        return;
    const auto origin = Actions_t::GetOriginInfo(value.ulActiveOrigin);
    VREvent_t event{.eType = VREvent_TouchPadMove,
                    .unDeviceIndex = origin ? origin->unDevice : k_unTrackedDeviceIndex_Hmd};
    event.data.touchPad = {touch.bState,
                           static_cast<float>(flNow - m_flTouchStartTime),
                           m_vTouchStart.v[0],
                           m_vTouchStart.v[1],
                           value.x,
                           value.y};
    PostToOverlay(pHovered->ulOverlay, event);
}

// Tells the headset's side where a click landed, as seen from the head. It is sent only if the
// headset asks for such reports through its property and has a valid pose, without which the point
// could not be converted.
void CLaserMouse::SendClickInfo(const HmdVector3_t& vHitPoint, const Poses_t& poses,
                                float flSecondsFromNow, EVREventType eType) {
    const TrackedDevicePose_t& head = poses[k_unTrackedDeviceIndex_Hmd];
    if (!vr_internal::VRSystem()->GetBoolTrackedDeviceProperty(
            k_unTrackedDeviceIndex_Hmd, Prop_ReportsUserInteractionClicks_Bool) ||
        !head.bPoseIsValid)
        return;
    // The inverse of the head's pose takes the point from tracking space into head space. With the
    // head unrotated at (0, 1.7, 0), a hit at (0, 1.7, -2) becomes (0, 0, -2).
    const HmdVector3_t vInHead =
        Matrix34_TransformPoint(Matrix34_InvertRigid(head.xfDeviceToAbsoluteTracking), vHitPoint);
    Json::Value message;
    message["type"] = "user_interaction_click_info";
    // The action's update time is an offset from now, so an input 0.01 s old, handled at 20.00 s,
    // is stamped as 19.99 s and then converted to ticks.
    message["ts"] =
        std::to_string(SecondsToAbsoluteTicks(GetSecondsSinceStart() + flSecondsFromNow));
    message["event"] = static_cast<int>(eType);
    message["x"] = vInHead.v[0];
    message["y"] = vInHead.v[1];
    message["z"] = vInHead.v[2];
    const bool bLink = GetLinkEnvironment() == 1 && IsLinkStreamActive();
    m_mailbox.SendJsonMessage(bLink ? "trl" : "driver_hmd", message);
}

// Handles a click that hits no overlay. The secondary pointer only hands its device back; for the
// primary one the first that applies is done: cancel the modal overlay, drop the capture, hide the
// dashboard.
bool CLaserMouse::HandleClickOnNothing(LaserPointer_t& pointer, VRInputValueHandle_t ulDevice,
                                       const HitTestRecords_t& records, bool bClickOutsideAllowed,
                                       VRInputValueHandle_t* pulHandedBack) {
    DigitalActionData_t left{}, right{};
    Actions_t::ReadDigital(m_pActions->ulLeftClick, ulDevice, left);
    Actions_t::ReadDigital(m_pActions->ulRightClick, ulDevice, right);
    // Noted at the press, while the click itself is acted on at the release.
    if ((IsJustPressed(left) || IsJustPressed(right)) && records.pModal)
        pointer.ulModalAtPress = records.pModal->ulOverlay;
    // A click is the release that leaves both buttons up. If left is released while right is still
    // down, nothing happens yet; the later release of right then counts.
    const bool bClick = ((IsJustReleased(left) && IsInactiveOrUp(right)) ||
                         (IsJustReleased(right) && IsInactiveOrUp(left))) &&
                        pointer.bCleanMiss && bClickOutsideAllowed;
    if (!bClick)
        return true;

    if (pointer.unCursorIndex != 0) {
        // The device is only reported here; the caller decides about the switch, so that the
        // pointers do not change hands in the middle of their update.
        if (pulHandedBack)
            *pulHandedBack = ulDevice;
        return true;
    }
    if (records.pModal) {
        PostToOverlay(records.pModal->ulOverlay, {.eType = VREvent_Modal_Cancel});
        pointer.ulModalAtPress = 0;
        if (records.pModal->bKeyboard)
            Keyboard_Hide(*m_pSharedState->Lock());
    } else if (records.pCapture && m_bDismissOnClick) {
        // The capture is cleared before the laser is switched off. False is returned because the
        // laser is now off and its beam must not be drawn in the rest of this frame.
        m_capture = {};
        Deactivate();
        if (ulDevice == m_pActions->ulHead && vr_internal::VROverlay())
            vr_internal::VROverlay()->ShowDashboard("");
        return false;
    } else if (::IsDashboardVisible() && vr_internal::VROverlayInternal()) {
        vr_internal::VROverlayInternal()->HideDashboard("laser_mouse_click");
    }
    return true;
}

// Looks for a page that may capture the laser, then lets the head, the right hand or the left hand
// capture it with a click. Returns true only in the frame in which the capture happens.
bool CLaserMouse::CaptureByLookingOrPointing(const Poses_t& poses) {
    const TrackedDevicePose_t& head = poses[k_unTrackedDeviceIndex_Hmd];
    if (!head.bPoseIsValid)
        return false;
    HmdVector3_t vGaze{};
    // Asked for in standing space, the space of the poses, since FindCaptureTarget subtracts the
    // head's position from it.
    const bool bGaze = vr_internal::SceneMixerSystemInternal()->GetHeadPointInOrigin(
        &vGaze, TrackingUniverseStanding);
    const LaserHitTestOverlay_t* pTarget =
        FindCaptureTarget(head, bGaze ? std::optional(vGaze) : std::nullopt);
    if (!pTarget)
        return false;
    const LaserOverlayRef_t target{pTarget->ulOverlay, pTarget->unPanelId};
    m_gazeTarget = target;

    // The first source that aims at the page decides; the head aims by the gaze itself.
    for (const VRInputValueHandle_t ulSource :
         {m_pActions->ulHead, m_pActions->ulRightHand, m_pActions->ulLeftHand}) {
        const bool bHead = ulSource == m_pActions->ulHead;
        if (!(bHead && !bGaze)) {
            if (!AimsAt(poses, ulSource, pTarget))
                continue;
            // Set before ClickToCapture, which compares m_hover with the panel noted at the start
            // and disarms the click when they differ.
            if (!bHead)
                m_hover = target;
        }
        // Returns even when there was no click, so the sources after the first one that aims are
        // not asked in this frame.
        return ClickToCapture(ulSource, target);
    }
    return false;
}

const LaserHitTestOverlay_t*
CLaserMouse::FindCaptureTarget(const TrackedDevicePose_t& head,
                               std::optional<HmdVector3_t> vGaze) const {
    // Without a gaze point the head looks where the headset's own laser would point.
    const HmdMatrix34_t xfHead = TiltLikeHeadset(head.xfDeviceToAbsoluteTracking);
    // A pose looks along its negative z axis, hence the negated third column.
    LaserRay_t headRay{Matrix34_GetTranslation(xfHead), -Matrix34_GetColumn(xfHead, 2)};
    if (vGaze)
        headRay.vDirection = Vector_Normalize(*vGaze - headRay.vOrigin);

    // The straight ray goes first, so a page that is looked at directly wins over one that only a
    // spread ray touches.
    const LaserHitTestOverlay_t* pTarget = FindIntersectedOverlay(headRay, false, nullptr, nullptr);
    for (const HmdVector3_t& vSpread : GetSpreadDirections(headRay.vDirection, k_flCaptureSpread)) {
        if (pTarget)
            break;
        pTarget = FindIntersectedOverlay({headRay.vOrigin, vSpread}, false, nullptr, nullptr);
    }
    // The page that has the capture, or whose capture is put aside during gamepad focus, is no
    // candidate to capture again.
    if (!pTarget || !pTarget->bAllowsInputCapture || pTarget->bModal ||
        pTarget->unPanelId == m_capture.unPanelId ||
        pTarget->unPanelId == m_savedCapture.unPanelId || pTarget->ulOverlay == 0)
        return nullptr;
    // The hit-test record does not settle it alone: the overlay must still exist in the shared
    // block and have the control bar enabled there.
    const auto pState = m_pSharedState->Lock();
    const SystemLayerOverlay_t* pOverlay = pState->GetOverlay(pTarget->ulOverlay);
    return pOverlay && (pOverlay->unFlags & VROverlayFlags_EnableControlBar) ? pTarget : nullptr;
}

// Compares record addresses, not handles, so pTarget must come from the same frame's hit-test
// records. Another overlay in front of the page makes this false.
bool CLaserMouse::AimsAt(const Poses_t& poses, VRInputValueHandle_t ulSource,
                         const LaserHitTestOverlay_t* pTarget) const {
    HmdMatrix34_t pose;
    if (!GetPointerPose(pose, nullptr, poses, ulSource))
        return false;
    const LaserRay_t ray{Matrix34_GetTranslation(pose), -Matrix34_GetColumn(pose, 2)};
    return FindIntersectedOverlay(ray, false, nullptr, nullptr) == pTarget;
}

// Two steps are needed: a frame with the button up arms the click, and a later press captures.
// With the button held in frame 1, released in frame 2 and pressed in frame 3, only frame 3
// captures.
bool CLaserMouse::ClickToCapture(VRInputValueHandle_t ulSource, const LaserOverlayRef_t& target) {
    // The aim has moved to another panel than the one noted, so the button must be seen up again
    // before a press counts.
    if (m_hover.unPanelId != m_unHoverAtCaptureStart)
        m_bClickArmed = false;
    DigitalActionData_t click{};
    if (!Actions_t::ReadDigital(m_pActions->ulLeftClick, ulSource, click))
        return false;
    // A button already held when the page came under aim does not count.
    if (!m_bClickArmed) {
        m_bClickArmed = click.bActive && !click.bState;
        return false;
    }
    if (!IsJustPressed(click))
        return false;
    // The capture and the device are in place before the laser is switched on.
    m_capture = target;
    SetPrimaryDevice(ulSource);
    Activate();
    return true;
}

// Zero stands for no process and is refused before either check is asked. The running check is
// consulted only for a process that is not a client.
bool CLaserMouse::MayTakeInput(CRunningProcessCheck& check, uint32_t unProcessId) const {
    // A client that set its environment after it started, as a test's process does, is known to
    // the compositor by its connection alone.
    return unProcessId != 0 && (m_isClient(unProcessId) || check.IsRunning(unProcessId));
}

// Looks up who owns the hovered and the capturing overlay, drops owners that may not take input,
// and passes both process ids on, with 0 for none. Does nothing before Init has set the shared
// block.
void CLaserMouse::PublishInputCapture() {
    const std::scoped_lock frameLock(m_frameMutex);
    if (!m_pSharedState)
        return;
    uint32_t unHoverPid = 0;
    std::string sHoverName;
    CaptureOwner_t owner;
    {
        // Ids and names are copied out in this scope, so the block is unlocked again before the
        // process checks, the system call and the logging.
        const auto pState = m_pSharedState->Lock();
        if (const SystemLayerOverlay_t* pHover = pState->GetOverlay(m_hover.ulOverlay)) {
            unHoverPid = pHover->unCreatorPid;
            sHoverName = StringFromBuffer(pHover->rchName);
        }
        if (const SystemLayerOverlay_t* pCapture = pState->GetOverlay(m_capture.ulOverlay)) {
            owner = {pCapture->unCreatorPid, pCapture->unRenderingPid, pCapture->unAuxiliaryValue,
                     std::string(StringFromBuffer(pCapture->rchName))};
        }
    }
    if (!MayTakeInput(m_hoverOwnerCheck, unHoverPid))
        unHoverPid = 0;
    if (!MayTakeInput(m_captureOwnerCheck, owner.unCreatorPid))
        owner.unCreatorPid = 0;
    vr_internal::SceneMixerSystemInternal()->SetInputFocusProcess(unHoverPid, owner.unCreatorPid);
    // Both logs fire on changes only: the hover when its panel changes, the capture when the
    // owner's process does. Two overlays of one process in turn therefore give no new owner line.
    if (m_unPublishedHoverPanel != m_hover.unPanelId) {
        LogInfo("InputCapture: hover: %u overlay: %llX name: %s\n", unHoverPid,
                static_cast<unsigned long long>(m_hover.ulOverlay), sHoverName.c_str());
    }
    if (m_publishedCaptureOwner.unCreatorPid != owner.unCreatorPid) {
        owner.unCreatorPid
            ? LogInfo("InputCapture: owner: %u render: %u focus: %u %s\n", owner.unCreatorPid,
                      owner.unRenderingPid, owner.unFocus, owner.sName.c_str())
            : LogInfo("InputCapture: Cleared\n");
    }
    // Stored after the comparisons above, for the next call; the owner is moved from and must not
    // be used after this.
    m_unPublishedHoverPanel = m_hover.unPanelId;
    m_publishedCaptureOwner = std::move(owner);
}

// Times are kept under the parent's handle when there is one, so hovering over a child also counts
// for its parent and its siblings. GetLastHoverTime must choose the key in the same way.
void CLaserMouse::RecordHoverTime(VROverlayHandle_t ulOverlay) {
    VROverlayHandle_t ulKey = 0;
    if (const auto pState = m_pSharedState->Lock()) {
        const SystemLayerOverlay_t* pOverlay = pState->GetOverlay(ulOverlay);
        if (!pOverlay)
            return;
        ulKey = pOverlay->ulParentOverlay != 0 ? pOverlay->ulParentOverlay : ulOverlay;
    }
    // The block's lock ended with the if statement, so the two mutexes are never held together
    // here.
    const std::scoped_lock lock(m_hoverTimesMutex);
    m_hoverTimes[ulKey] = GetSecondsSinceStart();
}

// Returns 0 for an overlay that is unknown or has not been hovered, which the caller treats as no
// hover at all.
double CLaserMouse::GetLastHoverTime(VROverlayHandle_t ulOverlay) {
    VROverlayHandle_t ulKey = 0;
    if (const auto pState = m_pSharedState->Lock()) {
        const SystemLayerOverlay_t* pOverlay = pState->GetOverlay(ulOverlay);
        if (!pOverlay)
            return 0;
        ulKey = pOverlay->ulParentOverlay != 0 ? pOverlay->ulParentOverlay : ulOverlay;
    }
    const std::scoped_lock lock(m_hoverTimesMutex);
    const auto it = m_hoverTimes.find(ulKey);
    return it == m_hoverTimes.end() ? 0 : it->second;
}

void CLaserMouse::TriggerHapticVibration(VROverlayHandle_t ulOverlay, uint32_t unCursorIndex,
                                         double flDurationSeconds, float flFrequency,
                                         float flAmplitude) {
    const std::scoped_lock frameLock(m_frameMutex);
    if (!m_pSharedState)
        return;
    const double flHovered = GetLastHoverTime(ulOverlay);
    // An overlay last hovered at 20.0 s may still vibrate the controller at 20.8 s, but a request
    // at 21.5 s is dropped.
    if (flHovered == 0 || GetSecondsSinceStart() - flHovered > k_flHapticHoverSeconds)
        return;
    // A cursor index above 1 has no device and ends in the return below.
    const VRInputValueHandle_t ulDevice = unCursorIndex == 0   ? m_ulPrimaryDevice
                                          : unCursorIndex == 1 ? m_ulSecondaryDevice
                                                               : 0;
    if (ulDevice == 0 || !vr_internal::VRInput())
        return;
    vr_internal::VRInput()->TriggerHapticVibrationAction(m_pActions->ulHaptic, 0,
                                                         static_cast<float>(flDurationSeconds),
                                                         flFrequency, flAmplitude, ulDevice);
}

void CLaserMouse::SetGamepadFocus(bool bEnable, VRInputValueHandle_t ulDevice,
                                  VROverlayHandle_t ulOverlay) {
    // The queue is shared by the calling thread and the frame's work, so it is only touched under
    // this mutex.
    const std::scoped_lock frameLock(m_frameMutex);
    m_gamepadFocusRequests.push_back(
        {.bEnable = bEnable, .ulDevice = ulDevice, .ulOverlay = ulOverlay});
}

// Switches between gamepad and laser. Enabling puts the capture aside and turns the laser off;
// disabling brings the capture back and turns the laser on again.
void CLaserMouse::ApplyGamepadFocus(const GamepadFocusRequest_t& request) {
    const auto [bEnable, ulDevice, ulOverlay] = request;
    m_bGamepadFocus = bEnable;
    if (bEnable) {
        // Without a capture the saved one stays as it is, so a second enable in a row does not
        // overwrite it with nothing.
        if (m_capture.unPanelId != 0) {
            m_savedCapture = std::exchange(m_capture, {});
            Deactivate();
        }
        PostToOverlay(ulOverlay, MakeFocusEvent(VREvent_FocusEnter, ulOverlay, 0));
    } else {
        // The exchange empties the saved capture, so it is restored once and its page can become a
        // candidate in FindCaptureTarget again later.
        if (m_savedCapture.unPanelId != 0)
            m_capture = std::exchange(m_savedCapture, {});
        // A device of 0 keeps the present primary device.
        if (ulDevice != 0)
            SetPrimaryDevice(ulDevice);
        Activate();
    }
    vr_internal::SceneMixerSystemInternal()->AddOrRemoveSystemBehaviorFlag(
        SystemBehaviorFlag_GamepadFocus, bEnable);
}
