// The laser mouse's life: its overlays and scene graphs, the frame's flow, switching it on and off,
// and which device points.

#include "scenemixer/systemlayer/lasermouse.h"

#include "scenemixer/scenegraph/nodes/modelnodes.h"
#include "scenemixer/scenegraph/nodes/statenodes.h"
#include "scenemixer/scenegraph/nodes/transformnodes.h"
#include "scenemixer/scenegraph/scenegraphrenderer.h"
#include "scenemixer/systemlayer/lasermouseactions.h"
#include "tandril/applications.h"
#include "tandril/input.h"
#include "tandril/internal/applicationsinternal.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcore/log.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"

using namespace vr;

namespace {

constexpr float k_flCursorWidth = 0.0225f;
constexpr char k_pchCursorImage[] = "overlay_pointer_circle.png";
constexpr char k_pchIbeamKey[] = "system.cursor.ibeam";
constexpr char k_pchIbeamImage[] = "overlay_pointer_ibeam.png";
constexpr char k_pchStandaloneScope[] = "system.standalone";

template <class Node>
Node& AddNode(sg::INode& parent) {
    std::unique_ptr<Node> pNode = sg::CreateNode<Node>();
    // Moving the unique_ptr leaves the node where it is, so the reference stays good for as long
    // as the parent keeps the child.
    Node& node = *pNode;
    parent.AddChild(std::move(pNode));
    return node;
}

} // namespace

CLaserMouse::CLaserMouse() : m_pActions(std::make_unique<Actions_t>()) {
    // The name serves both as the key of the cursor's overlay and as the last part of its
    // mountable id.
    m_pointers[0].pchName = "system.pointer";
    m_pointers[1].pchName = "system.pointer.secondary";
    m_pointers[1].unCursorIndex = 1;
}

CLaserMouse::~CLaserMouse() = default;

void CLaserMouse::Init(CSharedBlock<SystemLayerSharedState_t>& sharedState,
                       CSceneGraphRenderer& renderer, LoadOverlay_t loadOverlay,
                       IsClient_t isClient) {
    // These members come first because creating the cursors uses the block and the loader, and
    // building the graphs uses the renderer. A set m_pSharedState is also what lets ProcessFrame
    // run.
    m_pSharedState = &sharedState;
    m_pRenderer = &renderer;
    m_pfnLoadOverlay = std::move(loadOverlay);
    m_isClient = std::move(isClient);

    CreateCursorOverlay(k_pchIbeamKey, k_pchIbeamImage, k_flCursorWidth);
    for (LaserPointer_t& pointer : m_pointers) {
        pointer.ulCursorOverlay =
            CreateCursorOverlay(pointer.pchName, k_pchCursorImage, k_flCursorWidth);
        // Needs the overlay handle from the line above, since the graph is attached to that
        // overlay.
        BuildPointerSceneGraph(pointer);
    }
    m_pActions->Init();
    m_bDismissOnClick = ReadLaserBoolSetting("dashboard", "inputCaptureDismissOnClick");
    if (m_mailbox.Register("lasermouse") != VRMailboxError_None)
        LogWithLevel(LogLevel_Warning, "Unable to open lasermouse mailbox\n");
}

void CLaserMouse::Shutdown() {
    m_mailbox.Unregister();
}

VROverlayHandle_t CLaserMouse::CreateCursorOverlay(const char* pchKey, const char* pchImage,
                                                   float flWidth) {
    const std::string sPath = GetResourceFullPath(pchImage);
    if (sPath.empty())
        return 0;
    if (!m_pfnLoadOverlay) {
        LogWithLevel(LogLevel_Warning,
                     "Failed to create cursor overlay, no loadOverlayFcn provided\n");
        return 0;
    }
    // Stays 0 unless the call below fills it in, so the early returns hand back whatever handle
    // was obtained by then.
    VROverlayHandle_t ulOverlay = 0;
    {
        const auto pState = m_pSharedState->Lock();
        // The cursor of a compositor that this one replaces is taken over: its picture went with
        // that compositor, so this one loads it again.
        if (!pState || SharedOverlay_CreateOrTakeOver(*pState, pchKey, pchKey, ulOverlay) !=
                           VROverlayError_None) {
            LogWithLevel(LogLevel_Warning, "Failed to create cursor overlay\n");
            return ulOverlay;
        }
        SystemLayerOverlay_t* pOverlay = pState->GetOverlay(ulOverlay);
        if (!pOverlay) {
            LogWithLevel(LogLevel_Warning, "Failed to setup cursor overlay\n");
            return ulOverlay;
        }
        pOverlay->eTransformType = VROverlayTransform_Cursor;
        // Half way along both axes, so the middle of the picture marks the spot pointed at.
        pOverlay->vCursorHotspot = {{0.5f, 0.5f}};
        pOverlay->fWidthInMeters = flWidth;
    }
    // The block has been released by now, so a loader that locks it does not wait on this
    // function.
    m_pfnLoadOverlay(ulOverlay, sPath);
    return ulOverlay;
}

// Builds two branches under one root: transform, tint and model for the beam, and transform, tint
// and mounted graph for the cursor. Both start hidden. The pointer keeps plain pointers to the
// inner nodes, through which they are shown, hidden and changed later.
void CLaserMouse::BuildPointerSceneGraph(LaserPointer_t& pointer) {
    auto pRoot = sg::CreateNode<sg::CEmpty>();

    pointer.pBeamTransform = &AddNode<sg::CTransform>(*pRoot);
    pointer.pBeamTransform->m_bVisible = false;
    pointer.pBeamTint = &AddNode<sg::CTint>(*pointer.pBeamTransform);
    AddNode<sg::CRenderModel>(*pointer.pBeamTint).m_sSource = "laser_pointer";

    pointer.pCursorTransform = &AddNode<sg::CTransform>(*pRoot);
    pointer.pCursorTransform->m_bVisible = false;
    pointer.pCursorTint = &AddNode<sg::CTint>(*pointer.pCursorTransform);
    pointer.pCursorMount = &AddNode<sg::CMountedSceneGraph>(*pointer.pCursorTint);
    pointer.pCursorMount->m_sMountableId = JoinScopedName(k_pchStandaloneScope, pointer.pchName);

    std::shared_ptr<sg::INode> pShared(std::move(pRoot));
    // Shared with the renderer, so the plain pointers in LaserPointer_t stay valid even if the
    // renderer lets its graph go.
    m_pointerRoots[pointer.unCursorIndex] = pShared;
    m_pRenderer->SetSceneGraph(pointer.ulCursorOverlay, std::move(pShared));
}

void CLaserMouse::HidePointer(LaserPointer_t& pointer) {
    // The nodes are null until BuildPointerSceneGraph has run for this pointer.
    if (pointer.pBeamTransform)
        pointer.pBeamTransform->m_bVisible = false;
    if (pointer.pCursorTransform)
        pointer.pCursorTransform->m_bVisible = false;
}

void CLaserMouse::ProcessFrame(const Poses_t& poses, bool bClickOutsideAllowed) {
    const CThreadWatchdogLocation location("CLaserMouse::ProcessFrame");
    // SetPrimaryDevice, reached from here, locks m_frameMutex again, so it has to be a mutex that
    // one thread may take more than once.
    const std::scoped_lock frameLock(m_frameMutex);
    if (!m_pSharedState)
        return;
    m_mouseEvents.clear();
    m_debugLines.Clear();
    const double flNow = GetSecondsSinceStart();
    m_bDebug = ReadLaserBoolSetting("userinterface", "laserMouseDebugging");

    const bool bAnyMultiCursor = std::ranges::any_of(
        m_hitTestOverlays, [](const LaserHitTestOverlay_t& each) { return each.bMultiCursor; });
    // No beam is drawn for pointing with the head. The second beam also needs a secondary device
    // and at least one overlay that accepts several cursors.
    bool bPrimaryBeam = m_ulPrimaryDevice != m_pActions->ulHead;
    bool bSecondaryBeam =
        bAnyMultiCursor && m_ulSecondaryDevice != 0 && m_ulSecondaryDevice != m_pActions->ulHead;

    bool bWanted = m_capture.unPanelId != 0 || m_bAutoActivated;
    // The block is locked to ask about the keyboard only if neither a capture nor auto-activation
    // has settled the matter.
    if (!bWanted)
        bWanted = m_pSharedState->Lock()->IsKeyboardShown();
    // Cleared ahead of the early return below, so that GetActiveActionSets does not keep offering
    // a scroll set from an earlier frame.
    for (LaserPointer_t& pointer : m_pointers)
        pointer.bSendsDiscreteScroll = pointer.bSendsSmoothScroll = false;
    if (!UpdateLaserSource(poses, bWanted))
        return;

    HitTestRecords_t records;
    std::array<const LaserHitTestOverlay_t*, 2> held{};
    // One pass finds the records that matter this frame. The pointers lead into m_hitTestOverlays,
    // so that list must not change until the pointers have been updated. If several records are
    // modal, the last one counts.
    for (const LaserHitTestOverlay_t& record : m_hitTestOverlays) {
        if (m_capture.unPanelId != 0 && record.unPanelId == m_capture.unPanelId)
            records.pCapture = &record;
        for (size_t i = 0; i < m_pointers.size(); ++i) {
            if (m_pointers[i].held.unPanelId != 0 &&
                record.unPanelId == m_pointers[i].held.unPanelId)
                held[i] = &record;
        }
        if (record.bModal)
            records.pModal = &record;
    }
    for (size_t i = 0; i < held.size(); ++i) {
        // Each pointer loses only its own beam: the first holding such an overlay leaves the
        // second one's beam alone.
        if (held[i] && held[i]->bHideLaserWhenClicking)
            (i == 0 ? bPrimaryBeam : bSecondaryBeam) = false;
    }
    m_nLaserState = 1;
    // The captured panel is no longer among this frame's overlays, so the capture ends. Deactivate
    // sets the laser state back to 0, which is why the 1 is written before this test. The pointers
    // are still updated below, without beams.
    if (m_capture.unPanelId != 0 && !records.pCapture) {
        m_capture = {};
        Deactivate();
        bPrimaryBeam = bSecondaryBeam = false;
    }

    VRInputValueHandle_t ulHandedBack = 0;
    for (size_t i = 0; i < m_pointers.size(); ++i) {
        // A hold cannot outlive its panel: with no record for it in this frame, it is dropped.
        if (!held[i])
            m_pointers[i].held = {};
        // A fresh copy for each pointer, so that what one holds is not passed on to the other.
        // Only the second pointer receives somewhere to hand a device back.
        HitTestRecords_t pointerRecords = records;
        pointerRecords.pHeld = held[i];
        UpdatePointer(flNow, m_pointers[i], i == 0 ? bPrimaryBeam : bSecondaryBeam,
                      bClickOutsideAllowed, poses, pointerRecords,
                      i == 1 ? &ulHandedBack : nullptr);
    }
    SwitchPrimaryDeviceAfterFrame(ulHandedBack);
    m_flPreviousFrameTime = flNow;
}

uint32_t CLaserMouse::CountHands() const {
    IVRSystem* pSystem = vr_internal::VRSystem();
    uint32_t unCount = 0;
    for (const ETrackedControllerRole eRole :
         {TrackedControllerRole_LeftHand, TrackedControllerRole_RightHand}) {
        // A missing system interface counts as no hands, so the result runs from 0 to 2.
        if (pSystem &&
            pSystem->GetTrackedDeviceIndexForControllerRole(eRole) != k_unTrackedDeviceIndexInvalid)
            ++unCount;
    }
    return unCount;
}

// Picks a new primary device from three sources in turn: one handed back by the second pointer,
// the first hand to appear, and the device that released the switch button. The choice takes
// effect only with no mouse button down and no gamepad focus.
void CLaserMouse::SwitchPrimaryDeviceAfterFrame(VRInputValueHandle_t ulHandedBack) {
    const uint32_t unHands = CountHands();
    VRInputValueHandle_t ulNewDevice = ulHandedBack;
    // Going from no hands to some picks the right hand if it is there, else the left. A count
    // above 0 also proves that the system interface exists, so it is used unchecked.
    if (m_unHandCount == 0 && unHands > 0 && ulNewDevice == 0) {
        IVRSystem* pSystem = vr_internal::VRSystem();
        ulNewDevice = pSystem->GetTrackedDeviceIndexForControllerRole(
                          TrackedControllerRole_RightHand) != k_unTrackedDeviceIndexInvalid
                          ? m_pActions->ulRightHand
                          : m_pActions->ulLeftHand;
    }
    // Stored after the test above, which compares with the count of the previous frame.
    m_unHandCount = unHands;

    const bool bMaySwitch = m_unMouseDownCount == 0 && !m_bGamepadFocus;
    bool bSwitched = false;
    if (ulNewDevice == 0) {
        DigitalActionData_t release{};
        // Acts on the release and not on the press: the state has to have changed and now be up.
        if (Actions_t::ReadDigital(m_pActions->ulSwitchLaserHand, 0, release) && release.bActive &&
            release.bChanged && !release.bState) {
            if (const auto origin = Actions_t::GetOriginInfo(release.ulActiveOrigin))
                ulNewDevice = origin->ulDevicePath;
        }
    }
    // A button held through a change of hands is not a click; without a change it is.
    if (ulNewDevice != 0 && bMaySwitch) {
        // Compared first, because SetPrimaryDevice overwrites the member.
        bSwitched = ulNewDevice != m_ulPrimaryDevice;
        SetPrimaryDevice(ulNewDevice);
    }
    m_bPrimaryDeviceSwitched = bSwitched;
}

// Works out whether the pointers are to be updated this frame; on false, ProcessFrame stops at
// once. It switches the laser on and off itself while the gamepad has the focus.
bool CLaserMouse::UpdateLaserSource(const Poses_t& poses, bool bWanted) {
    // Saved before the hover is reset, so the rest of the frame can still tell what was hovered
    // last.
    m_unHoverAtCaptureStart = m_hover.unPanelId;
    m_hover = {};
    m_gazeTarget = {};

    if (m_bGamepadFocus) {
        // With gamepad focus the laser lasts only as long as the quick mouse button is held. The
        // current device is asked first, so if the right hand holds the button and the left
        // presses it too, the right keeps the laser.
        VRInputValueHandle_t ulCandidate = IsActive() ? m_ulPrimaryDevice : 0;
        DigitalActionData_t quick{};
        if (ulCandidate != 0 &&
            Actions_t::ReadDigital(m_pActions->ulActivateQuickMouse, ulCandidate, quick) &&
            !(quick.bActive && quick.bState))
            ulCandidate = 0;
        if (ulCandidate == 0 &&
            Actions_t::ReadDigital(m_pActions->ulActivateQuickMouse, 0, quick) && quick.bActive &&
            quick.bState) {
            if (const auto origin = Actions_t::GetOriginInfo(quick.ulActiveOrigin))
                ulCandidate = origin->ulDevicePath;
        }
        if (ulCandidate == 0) {
            Deactivate();
            return false;
        }
        if (!IsActive()) {
            // The device is set before activation, because Activate picks one by itself when there
            // is none.
            SetPrimaryDevice(ulCandidate);
            Activate();
        } else if (ulCandidate != m_ulPrimaryDevice) {
            SetPrimaryDevice(ulCandidate);
        }
        bWanted = true;
    }
    if (bWanted && m_capture.unPanelId == 0)
        return true;
    // Reached when something is captured or nothing wants the laser. If this call returns true,
    // the frame ends here even though the laser was wanted.
    if (CaptureByLookingOrPointing(poses))
        return false;
    return bWanted;
}

void CLaserMouse::Activate() {
    for (LaserPointer_t& pointer : m_pointers) {
        pointer.focus = {};
        pointer.held = {};
        pointer.bFocusScrollable = false;
        HidePointer(pointer);
    }
    m_nLaserState = 1;
    // A device chosen earlier is kept. Otherwise a tracked hand is taken, and with the head
    // excluded the result may be 0.
    if (m_ulPrimaryDevice == 0)
        SetPrimaryDevice(ChooseDevice({m_pActions->ulHead}));
    vr_internal::SceneMixerSystemInternal()->AddOrRemoveSystemBehaviorFlag(
        SystemBehaviorFlag_LaserMouse, true);
}

void CLaserMouse::Deactivate() {
    vr_internal::SceneMixerSystemInternal()->AddOrRemoveSystemBehaviorFlag(
        SystemBehaviorFlag_LaserMouse, false);
    m_nLaserState = 0;
    for (LaserPointer_t& pointer : m_pointers) {
        // Unlike Activate, which just blanks the focus, this goes through LeaveFocus for each
        // pointer.
        LeaveFocus(pointer);
        HidePointer(pointer);
    }
}

void CLaserMouse::UpdateAutoActivation() {
    const std::scoped_lock frameLock(m_frameMutex);
    // The queue is emptied as it is taken, so a request added while these are applied waits for
    // the next call. Requests are applied even while the display is suppressed.
    for (const GamepadFocusRequest_t& request : std::exchange(m_gamepadFocusRequests, {}))
        ApplyGamepadFocus(request);
    if (vr_internal::SceneMixerSystemInternal()->HasSystemBehaviorFlag(
            SystemBehaviorFlag_DisplaySuppressed))
        return;
    const bool bDesired = m_bWantsLaser && !m_bGamepadFocus;
    // Only a change acts. Calling Activate each time would wipe the focus and the hold of both
    // pointers over and over.
    if (bDesired == m_bAutoActivated)
        return;
    m_bAutoActivated = bDesired;
    bDesired ? Activate() : Deactivate();
}

void CLaserMouse::GetActiveActionSets(std::vector<ActiveActionSet_t>& sets) const {
    const std::scoped_lock frameLock(m_frameMutex);
    constexpr int32_t k_nPriority = 2;
    const Actions_t& actions = *m_pActions;
    const auto Add = [&](VRActionSetHandle_t ulSet, VRInputValueHandle_t ulDevice = 0,
                         VRActionSetHandle_t ulSecondary = 0) {
        sets.push_back({.ulActionSet = ulSet,
                        .ulRestrictToDevice = ulDevice,
                        .ulSecondaryActionSet = ulSecondary,
                        .nPriority = k_nPriority});
    };
    IVRApplicationsInternal* pApplications = vr_internal::VRApplicationsInternal();
    // A pending application transition withholds the quick mouse, except under gamepad focus,
    // where UpdateLaserSource depends on it to keep the laser on.
    if (m_bGamepadFocus || !pApplications || !pApplications->IsApplicationTransitionPending())
        Add(actions.ulQuickMouseSet);

    if (IsActive()) {
        // One entry per device, each restricted to it. With a right and a left hand in use the
        // laser mouse set is added twice.
        for (const VRInputValueHandle_t ulDevice : {m_ulPrimaryDevice, m_ulSecondaryDevice}) {
            if (ulDevice != 0)
                Add(actions.ulLaserMouseSet, ulDevice, actions.ulSecondarySet);
        }
        // No device to restrict to, so the secondary set is added by itself for any device.
        if (m_ulPrimaryDevice == 0 && m_ulSecondaryDevice == 0)
            Add(actions.ulSecondarySet);
        const auto AnyPointer = [&](bool LaserPointer_t::*pFlag) {
            return std::ranges::any_of(m_pointers, [&](const auto& each) { return each.*pFlag; });
        };
        // Reads flags that ProcessFrame clears at the start of a frame; one pointer asking is
        // enough.
        if (AnyPointer(&LaserPointer_t::bSendsSmoothScroll))
            Add(actions.ulScrollSmoothSet);
        if (AnyPointer(&LaserPointer_t::bSendsDiscreteScroll))
            Add(actions.ulScrollDiscreteSet);
    } else if (m_gazeTarget.unPanelId != 0) {
        // While the laser is off, a gaze target still gets the laser mouse set, open to any
        // device.
        Add(actions.ulLaserMouseSet);
    }
}

VRInputValueHandle_t
CLaserMouse::ChooseDevice(std::initializer_list<VRInputValueHandle_t> excluded) {
    const auto IsExcluded = [&](VRInputValueHandle_t ulDevice) {
        return std::ranges::find(excluded, ulDevice) != excluded.end();
    };
    IVRSystem* pSystem = vr_internal::VRSystem();
    const auto HasRole = [&](ETrackedControllerRole eRole) {
        return pSystem && pSystem->GetTrackedDeviceIndexForControllerRole(eRole) !=
                              k_unTrackedDeviceIndexInvalid;
    };
    // The order is right hand, left hand, head, then 0. Excluding the right hand with both hands
    // tracked gives the left; with the left one absent it gives the head.
    if (!IsExcluded(m_pActions->ulRightHand) && HasRole(TrackedControllerRole_RightHand))
        return m_pActions->ulRightHand;
    if (!IsExcluded(m_pActions->ulLeftHand) && HasRole(TrackedControllerRole_LeftHand))
        return m_pActions->ulLeftHand;
    return IsExcluded(m_pActions->ulHead) ? 0 : m_pActions->ulHead;
}

void CLaserMouse::SetPrimaryDevice(VRInputValueHandle_t ulDevice) {
    const std::scoped_lock frameLock(m_frameMutex);
    // Stays invalid if the device has no usable origin, and is published like that at the end.
    TrackedDeviceIndex_t unIndex = k_unTrackedDeviceIndexInvalid;
    if (const auto origin = Actions_t::GetOriginInfo(ulDevice);
        origin && origin->unDevice < k_unMaxTrackedDeviceCount) {
        unIndex = origin->unDevice;
        // A device that is never tracked points with the head.
        if (vr_internal::VRSystem()->GetBoolTrackedDeviceProperty(unIndex,
                                                                  Prop_NeverTracked_Bool)) {
            ulDevice = m_pActions->ulHead;
            unIndex = k_unTrackedDeviceIndex_Hmd;
        }
    }
    for (LaserPointer_t& pointer : m_pointers)
        HidePointer(pointer);

    if (ulDevice != m_ulPrimaryDevice) {
        const bool bRealDevice = ulDevice != 0 && ulDevice != m_pActions->ulHead;
        // Settled before the primary is overwritten, as it depends on the old one. Going from
        // right hand to left makes the right hand secondary, so the two swap. Coming from the head
        // or from nothing, the secondary is chosen afresh and may itself be the head. Going to the
        // head or to nothing leaves no secondary.
        if (!bRealDevice)
            m_ulSecondaryDevice = 0;
        else if (m_ulPrimaryDevice != 0 && m_ulPrimaryDevice != m_pActions->ulHead)
            m_ulSecondaryDevice = m_ulPrimaryDevice;
        else
            m_ulSecondaryDevice = ChooseDevice({ulDevice});
        m_ulPrimaryDevice = ulDevice;
    }
    // Written even if the device is the same, since the index behind it may differ. Before Init
    // there is no block to write to.
    if (m_pSharedState)
        m_pSharedState->Lock()->unPrimaryDashboardDevice = unIndex;
}

bool CLaserMouse::IsDeviceOnScrollableOverlay(TrackedDeviceIndex_t unDevice) const {
    const std::scoped_lock frameLock(m_frameMutex);
    const auto IsOnScrollable = [](const LaserPointer_t& pointer) {
        return pointer.focus.ulOverlay != 0 && pointer.bFocusScrollable;
    };
    if (!IsActive() || std::ranges::none_of(m_pointers, IsOnScrollable))
        return false;
    for (const LaserPointer_t& pointer : m_pointers) {
        const auto origin = Actions_t::GetOriginInfo(DeviceOf(pointer));
        // The first pointer whose device matches decides, even if the other one is on a scrollable
        // overlay. A pointer whose device has no origin is passed over.
        if (origin && origin->unDevice == unDevice)
            return IsOnScrollable(pointer);
    }
    return false;
}
