#pragma once

#include "appcore/input/applicationinput.h"
#include "appcore/system/systempeers.h"

/// Serves an application without an action manifest. The server gives it the runtime's legacy
/// actions, which stand for buttons and axes; this turns their values into controller states and
/// button events. For any thread.
///
/// The system button and the proximity sensor are not bound: the server reports them itself.
class CLegacyInput final : public ILegacyInputPeer {
public:
    CLegacyInput(const InputServices_t& services, CApplicationInput& input)
        : m_services(services), m_input(input) {}

    void Init();
    /// So that classes and poses are right before the application asks for any button.
    void StartScene() { RunFrameIfDue(); }

    std::optional<TimedState_t> GetControllerState(vr::TrackedDeviceIndex_t unDevice) override;
    bool TriggerHapticPulse(vr::TrackedDeviceIndex_t unDevice, uint32_t unAxis,
                            uint16_t usMicroseconds) override;
    std::optional<vr::HmdMatrix34_t> GetDeviceTransform(vr::TrackedDeviceIndex_t unDevice) override;
    vr::ETrackedDeviceClass GetDeviceClass(vr::TrackedDeviceIndex_t unDevice) override;
    void RunFrameIfDue() override;
    void AdvanceFrameCounter() override { ++m_unFrameCounter; }

private:
    static constexpr size_t k_unSlotCount = 10;

    /// What the application sees of one device.
    struct Slot_t {
        vr::TrackedDeviceIndex_t unDevice = vr::k_unTrackedDeviceIndexInvalid;
        vr::ETrackedDeviceClass eClass = vr::TrackedDeviceClass_Invalid;
        std::optional<TimedState_t> state;
        std::optional<vr::HmdMatrix34_t> transform;
    };

    /// A bound action, and the part of a controller state that it is.
    struct Control_t {
        enum EPart { Press, Touch, Axis };

        const BoundAction_t* pAction;
        vr::PathHandle_t ulRestriction;
        EPart ePart;
        vr::EVRButtonId eButton;
    };

    /// Where a slot's values come from.
    struct Feed_t {
        vr::PropertyContainerHandle_t ulDevice = vr::k_ulInvalidPropertyContainer;
        bool bHand = false;
        std::vector<Control_t> controls;
        const LiveBinding_t* pPose = nullptr;
        const BoundAction_t* pHaptic = nullptr;
        vr::PathHandle_t ulHapticRestriction = vr::k_ulInvalidPathHandle;
        int64_t nLastPulseTicks = 0;
    };

    /// With the input's lock. Null unless legacy input is in use.
    const CBindingEngine* RefreshFeeds();
    void AddFeed(const CBindingEngine& engine, vr::PathHandle_t ulDevicePath, const char* pchHand);
    static std::optional<Control_t> NameControl(const BoundAction_t& action,
                                                std::string_view svName,
                                                vr::PathHandle_t ulRestriction);
    bool IsFrameDue();

    Slot_t ReadSlot(const CBindingEngine& engine, const Feed_t& feed) const;
    TimedState_t ReadState(const CBindingEngine& engine, const Feed_t& feed,
                           vr::TrackedDeviceIndex_t unDevice) const;
    void QueueButtonEvents(vr::TrackedDeviceIndex_t unDevice, const vr::VRControllerState_t& before,
                           const vr::VRControllerState_t& after) const;
    Slot_t FindSlot(vr::TrackedDeviceIndex_t unDevice) const;

    const InputServices_t& m_services;
    CApplicationInput& m_input;
    std::atomic<uint32_t> m_unFrameCounter = 0;

    // Under the input's lock.
    std::vector<Feed_t> m_feeds;
    std::array<vr::ActiveActionSet_t, 2> m_sets{};
    uint32_t m_unFeedsGeneration = 0;
    uint32_t m_unLastFrame = 0;
    double m_flLastFrameTime = -1; ///< When the application last began one of its own.

    /// Of its own, so that a query for poses never waits for a load of bindings.
    mutable std::mutex m_slotsMutex;
    std::array<Slot_t, k_unSlotCount> m_slots;
    std::atomic<bool> m_bAnyTransform = false;
};
