/*
 * Presents action bindings as the old per-device controller state, with buttons, axes, events and
 * haptic pulses. A feed gathers the actions that drive one device, and a slot holds what was last
 * read from a feed. A controller state query first runs an input frame if one is due, which
 * refreshes the feeds, updates the action sets, reads the slots and then publishes them together.
 * Feeds are used under the m_input lock and slots under m_slotsMutex; where both are held, m_input
 * is taken first. Feeds point into the binding engine, so they are rebuilt when its generation
 * changes.
 */
#include "appcore/input/legacyinput.h"

#include "appcore/input/inputorigins.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/properties/containerhandles.h"
#include "vrcommon/sharedstate/hapticpulse.h"
#include "vrcore/timer.h"

#include <bit>
#include <cstring>

using namespace vr;

namespace {

constexpr std::pair<const char*, EVRButtonId> k_buttonNames[] = {
    {"applicationmenu", k_EButton_ApplicationMenu},
    {"grip", k_EButton_Grip},
    {"dpad_left", k_EButton_DPad_Left},
    {"dpad_up", k_EButton_DPad_Up},
    {"dpad_right", k_EButton_DPad_Right},
    {"dpad_down", k_EButton_DPad_Down},
    {"a", k_EButton_A},
    {"axis0", k_EButton_Axis0},
    {"axis1", k_EButton_Axis1},
    {"axis2", k_EButton_Axis2},
    {"axis3", k_EButton_Axis3},
    {"axis4", k_EButton_Axis4},
};

// These bits are copied from the server's state instead of being derived from actions, and they
// are left out of the events queued here.
constexpr uint64_t k_ulServerButtons =
    ButtonMask(k_EButton_System) | ButtonMask(k_EButton_ProximitySensor);

/// The first binding of the action on a device; null without one.
const LiveBinding_t* FindBinding(const CBindingEngine& engine, const BoundAction_t& action,
                                 PathHandle_t ulDevicePath) {
    const DeviceRestriction_t restriction = engine.GetDevices().Restrict(ulDevicePath);
    const auto found = std::ranges::find_if(action.bindings, [&](const LiveBinding_t& binding) {
        return engine.GetDevices().Matches(binding.unDevice, restriction);
    });
    return found != action.bindings.end() ? &*found : nullptr;
}

// Leaves out the packet number, which is derived from this result. Axes are compared byte by byte,
// so the slightest change counts.
bool HaveSameControls(const VRControllerState_t& a, const VRControllerState_t& b) {
    return a.ulButtonsPressed == b.ulButtonsPressed && a.ulButtonsTouched == b.ulButtonsTouched &&
           std::memcmp(a.axes, b.axes, sizeof(a.axes)) == 0;
}

} // namespace

void CLegacyInput::Init() {
    const std::scoped_lock lock(m_input);
    const std::scoped_lock slotsLock(m_slotsMutex);
    m_unFrameCounter = m_unLastFrame = 0;
    // With the time at -1, more than the stall limit has passed at once, so the first query runs a
    // frame even before the frame counter moves.
    m_flLastFrameTime = -1;
    m_slots = {};
}

// The caller must hold the m_input lock, as the feeds are replaced here. Returns null, and leaves
// the feeds alone, while legacy input is off or there is no engine.
const CBindingEngine* CLegacyInput::RefreshFeeds() {
    const CBindingEngine* pEngine = m_input.IsUsingLegacyInput() ? m_input.Refresh() : nullptr;
    // The exchange stores the current generation and yields the previous one; equal values mean
    // the feeds still fit. Without an engine it is not reached, so the generation stays unrecorded
    // and a later call rebuilds.
    if (!pEngine ||
        std::exchange(m_unFeedsGeneration, m_input.GetGeneration()) == m_input.GetGeneration())
        return pEngine;

    const CPathAccessor paths = m_services.Paths();
    m_sets = {
        {{paths.ToHandle(k_pchLegacyActionSet)}, {paths.ToHandle(k_pchLegacyMirroredActionSet)}}};
    m_feeds.clear();
    // Hands go first because AddFeed skips a device that already has a feed. Added by the loop
    // below, a hand's device would get no hand actions and would not be marked as a hand.
    AddFeed(*pEngine, paths.ToHandle("/user/hand/left"), "left_");
    AddFeed(*pEngine, paths.ToHandle("/user/hand/right"), "right_");
    for (DeviceSlot_t unDevice = 0; unDevice < pEngine->GetDevices().GetDeviceCount(); ++unDevice)
        AddFeed(*pEngine, pEngine->GetDevices().GetPath(unDevice), nullptr);
    return pEngine;
}

/// A mirrored action belongs to the device that drives it; one that names a hand to that hand.
void CLegacyInput::AddFeed(const CBindingEngine& engine, PathHandle_t ulDevicePath,
                           const char* pchHand) {
    Feed_t feed{.ulDevice = m_services.FindDevice(ulDevicePath), .bHand = pchHand != nullptr};
    // Besides absent and repeated devices, this stops at the slot count, which keeps the index
    // into the slots in range when a frame is read.
    if (!feed.ulDevice || m_feeds.size() == k_unSlotCount ||
        std::ranges::count(m_feeds, feed.ulDevice, &Feed_t::ulDevice) > 0)
        return;

    for (const BoundAction_t& action : engine.GetActions()) {
        std::string_view svName = action.definition.sName;
        const bool bMirrored = svName.starts_with(k_pchLegacyMirroredActionSet);
        // Keeps the last path element. Without a slash, rfind gives npos, and npos + 1 wraps to 0,
        // which keeps the whole name.
        svName.remove_prefix(svName.rfind('/') + 1);
        const PathHandle_t ulRestriction = bMirrored ? ulDevicePath : k_ulInvalidPathHandle;
        if (!FindBinding(engine, action, ulRestriction) ||
            !(bMirrored || (pchHand && svName.starts_with(pchHand))))
            continue;
        // "left_grip_press" becomes "grip_press", the form that NameControl expects.
        if (!bMirrored)
            svName.remove_prefix(std::strlen(pchHand));

        if (action.definition.eType == InputActionType_Pose) {
            // Restricted to this device even for a hand's action, because the bound pose is later
            // read from this feed's own container.
            feed.pPose = FindBinding(engine, action, ulDevicePath);
        } else if (action.definition.eType == InputActionType_SimpleHaptic) {
            feed.pHaptic = &action;
            // Kept so that a pulse goes out under the same restriction that the action was
            // accepted with.
            feed.ulHapticRestriction = ulRestriction;
        } else if (const auto control = NameControl(action, svName, ulRestriction)) {
            feed.controls.push_back(*control);
        }
    }
    m_feeds.push_back(std::move(feed));
}

/// The name is as "grip_press", "a_touch" or "axis0_value".
std::optional<CLegacyInput::Control_t> CLegacyInput::NameControl(const BoundAction_t& action,
                                                                 std::string_view svName,
                                                                 PathHandle_t ulRestriction) {
    const auto ePart = action.IsAnalog()            ? Control_t::Axis
                       : svName.ends_with("_touch") ? Control_t::Touch
                                                    : Control_t::Press;
    // Cutting at the last underscore turns "dpad_left_touch" into "dpad_left". An analog action
    // must name an axis, since its button minus Axis0 becomes an index into the axes:
    // "axis1_value" fills axes[1].
    for (const auto& [pchButton, eButton] : k_buttonNames) {
        if (svName.substr(0, svName.rfind('_')) == pchButton &&
            (ePart != Control_t::Axis || eButton >= k_EButton_Axis0))
            return Control_t{&action, ulRestriction, ePart, eButton};
    }
    return std::nullopt;
}

/// An application that renders gets one input frame for each of its own, so that all its queries
/// agree. Any other, and one that has stalled, gets the present state.
bool CLegacyInput::IsFrameDue() {
    constexpr double k_flStallSeconds = 0.1;
    const double flNow = GetSecondsSinceStart();
    // The counter is read once, so the value compared is also the value stored.
    if (const uint32_t unFrame = m_unFrameCounter;
        std::exchange(m_unLastFrame, unFrame) != unFrame) {
        m_flLastFrameTime = flNow;
        return true;
    }
    // If the last frame came at 2.00 s, a query at 2.05 s reuses it and one at 2.15 s does not.
    // The time is not moved here, so while the stall lasts each query runs a frame.
    return flNow - m_flLastFrameTime > k_flStallSeconds;
}

void CLegacyInput::RunFrameIfDue() {
    if (!m_input.IsUsingLegacyInput())
        return;
    const std::scoped_lock lock(m_input);
    if (!IsFrameDue())
        return;

    // Filled locally first: without an engine these empty slots replace the old ones, so no stale
    // state survives.
    std::array<Slot_t, k_unSlotCount> slots;
    if (const CBindingEngine* pEngine = RefreshFeeds()) {
        // Refreshing the feeds also sets up m_sets, so it has to come before this update, and the
        // slots are read after it to see the new values.
        m_input.Update(m_sets);
        for (size_t i = 0; i < m_feeds.size(); ++i)
            slots[i] = ReadSlot(*pEngine, m_feeds[i]);
    }
    // Taken only now because ReadState calls FindSlot, which locks this mutex itself and needs the
    // previous frame's slots to compare with.
    const std::scoped_lock slotsLock(m_slotsMutex);
    m_slots = slots;
    m_bAnyTransform =
        std::ranges::any_of(slots, [](const Slot_t& slot) { return slot.transform.has_value(); });
}

CLegacyInput::Slot_t CLegacyInput::ReadSlot(const CBindingEngine& engine,
                                            const Feed_t& feed) const {
    Slot_t slot{PropertyContainerToDeviceIndex(feed.ulDevice)};
    if (slot.unDevice == k_unTrackedDeviceIndexInvalid)
        return slot;

    // Such an application takes only controllers for hands.
    if (feed.bHand && m_services.PeekTracking().devices[slot.unDevice].eClass ==
                          TrackedDeviceClass_GenericTracker)
        slot.eClass = TrackedDeviceClass_Controller;
    // A device without bound controls keeps an empty state, which GetControllerState passes on as
    // nothing.
    if (!feed.controls.empty())
        slot.state = ReadState(engine, feed, slot.unDevice);
    if (feed.pPose) {
        const HmdMatrix34_t transform =
            ReadBoundPose(m_services.Paths(), feed.ulDevice, *feed.pPose);
        // An exact identity counts as no transform, so that m_bAnyTransform can stay false and
        // pose queries can skip the slots.
        if (!Matrix34_IsNear(transform, k_identityMatrix34, 0))
            slot.transform = transform;
    }
    return slot;
}

CLegacyInput::TimedState_t CLegacyInput::ReadState(const CBindingEngine& engine, const Feed_t& feed,
                                                   TrackedDeviceIndex_t unDevice) const {
    const VRControllerState_t& fromServer = m_services.PeekTracking().controllers[unDevice].state;
    // Starts from the server's own buttons; the actions below add their bits.
    VRControllerState_t state{.ulButtonsPressed = fromServer.ulButtonsPressed & k_ulServerButtons,
                              .ulButtonsTouched = fromServer.ulButtonsTouched & k_ulServerButtons};
    for (const Control_t& control : feed.controls) {
        if (control.ePart == Control_t::Axis) {
            const AnalogActionData_t data =
                engine.GetAnalog(*control.pAction, control.ulRestriction);
            // Zero readings are skipped so that an idle action does not wipe out another one on
            // the same axis. If several are non-zero, the last one wins.
            if (data.x != 0 || data.y != 0)
                state.axes[control.eButton - k_EButton_Axis0] = {data.x, data.y};
        } else if (engine.GetDigital(*control.pAction, control.ulRestriction).bState) {
            // A pressed button also counts as touched, even without a touch action.
            state.ulButtonsTouched |= ButtonMask(control.eButton);
            if (control.ePart == Control_t::Press)
                state.ulButtonsPressed |= ButtonMask(control.eButton);
        }
    }

    // With no earlier state this is the default one, so buttons already held at the first reading
    // are reported as new.
    const VRControllerState_t before = FindSlot(unDevice).state.value_or(TimedState_t{}).state;
    // The bool adds 0 or 1: packet 41 becomes 42 if a button or axis changed and stays 41
    // otherwise.
    state.unPacketNumber = before.unPacketNumber + !HaveSameControls(before, state);
    QueueButtonEvents(unDevice, before, state);
    return {state, TicksToSecondsSinceStart(engine.GetFrameTicks())};
}

void CLegacyInput::QueueButtonEvents(TrackedDeviceIndex_t unDevice,
                                     const VRControllerState_t& before,
                                     const VRControllerState_t& after) const {
    const auto Queue = [&](EVREventType eType, uint64_t ulButtons) {
        // Each pass handles the lowest set bit and clears it: mask 6 gives button 1, then 6 & 5 =
        // 4 gives button 2, then 4 & 3 = 0 ends the loop.
        for (ulButtons &= ~k_ulServerButtons; ulButtons != 0; ulButtons &= ulButtons - 1) {
            VREvent_t event{eType, unDevice};
            event.data.button.eButton = static_cast<EVRButtonId>(std::countr_zero(ulButtons));
            m_services.core.QueueLocalEvent(event);
        }
    };
    // The order nests the events: touch comes before press, and unpress before untouch.
    Queue(VREvent_ButtonTouch, after.ulButtonsTouched & ~before.ulButtonsTouched);
    Queue(VREvent_ButtonPress, after.ulButtonsPressed & ~before.ulButtonsPressed);
    Queue(VREvent_ButtonUnpress, before.ulButtonsPressed & ~after.ulButtonsPressed);
    Queue(VREvent_ButtonUntouch, before.ulButtonsTouched & ~after.ulButtonsTouched);
}

// Returns a copy, since another thread may replace the slots once the lock is released. An unknown
// device gives an empty slot.
CLegacyInput::Slot_t CLegacyInput::FindSlot(TrackedDeviceIndex_t unDevice) const {
    if (!m_input.IsUsingLegacyInput())
        return {};
    const std::scoped_lock lock(m_slotsMutex);
    const auto found = std::ranges::find(m_slots, unDevice, &Slot_t::unDevice);
    return found != m_slots.end() ? *found : Slot_t{};
}

std::optional<CLegacyInput::TimedState_t>
CLegacyInput::GetControllerState(TrackedDeviceIndex_t unDevice) {
    // Done before FindSlot so that the answer comes from the frame just run. The transform and
    // class queries start no frame and read the last published slots.
    RunFrameIfDue();
    return FindSlot(unDevice).state;
}

std::optional<HmdMatrix34_t> CLegacyInput::GetDeviceTransform(TrackedDeviceIndex_t unDevice) {
    // Every query for poses comes here, and hardly any binding moves one.
    return m_bAnyTransform ? FindSlot(unDevice).transform : std::nullopt;
}

ETrackedDeviceClass CLegacyInput::GetDeviceClass(TrackedDeviceIndex_t unDevice) {
    return FindSlot(unDevice).eClass;
}

bool CLegacyInput::TriggerHapticPulse(TrackedDeviceIndex_t unDevice, uint32_t unAxis,
                                      uint16_t usMicroseconds) {
    const std::scoped_lock lock(m_input);
    // The axis is checked for range but does not select anything; the device's one haptic action
    // is used for each axis.
    if (unAxis >= k_unControllerStateAxisCount || !RefreshFeeds())
        return false;
    const auto feed = std::ranges::find(
        m_feeds, MakeContainerHandle(ContainerKind_TrackedDevice, unDevice), &Feed_t::ulDevice);
    if (feed == m_feeds.end() || !feed->pHaptic)
        return false;

    // A pulse that follows too soon is dropped, yet the call still returns true. Rebuilding the
    // feeds forgets the time of the last pulse.
    if (const int64_t nNow = GetTicks();
        nNow - feed->nLastPulseTicks >= k_nShortestPulseIntervalTicks) {
        feed->nLastPulseTicks = nNow;
        // Microseconds become seconds, 3000 giving 0.003, and the amplitude is derived from the
        // same length.
        m_input.Vibrate(*feed->pHaptic, feed->ulHapticRestriction, 0,
                        {usMicroseconds / 1e6f, 0, GetPulseAmplitude(usMicroseconds)});
    }
    return true;
}
