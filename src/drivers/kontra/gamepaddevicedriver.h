#pragma once

#include "drivers/kontra/gamepadslots.h"

#include "tandril/driver.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <map>
#include <mutex>

/// One SDL game controller as an untracked controller device. It lives from the controller's first
/// appearance to the driver's Cleanup, across unplugging: its components keep their handles.
///
/// The controller thread opens, closes and updates it; the server's threads activate it and play
/// its vibrations. m_mutex guards the SDL handles and the component maps; no server call is made
/// under it.
class CGamepadDeviceDriver final : public vr::ITrackedDeviceServerDriver {
public:
    /// Takes the opened controller; the connection-changed flag starts set.
    CGamepadDeviceDriver(vr::DriverServices_t& services, SDL_GameController* pController,
                         GamepadSlot_t slot);

    vr::EVRInitError Activate(vr::TrackedDeviceIndex_t unDevice) override;
    void Deactivate() override { m_unDevice = vr::k_unTrackedDeviceIndexInvalid; }
    void EnterStandby() override {}
    void* GetComponent(const char*) override { return nullptr; }
    void DebugRequest(const char* pchRequest, char* pchResponseBuffer,
                      uint32_t unResponseBufferSize) override;
    vr::DriverPose_t GetPose() override;

    // For the controller thread.
    /// The controller came back, at that SDL device index.
    void Reopen(SDL_GameController* pController, int nDeviceIndex);
    /// The controller went: its handles are closed.
    void Close();
    void UpdateButton(int nButton, bool bDown);
    void UpdateAxis(int nAxis, int16_t sValue);
    /// True once for each change of connection since the last call, once activated.
    bool TakeConnectionChange();
    /// -1 while none is open.
    SDL_JoystickID GetInstanceId() const;
    GamepadSlot_t GetSlot() const;
    vr::TrackedDeviceIndex_t GetDeviceIndex() const { return m_unDevice; }

    /// For the server's frame: plays the vibration when it is for this device's haptic component.
    /// False when it is not.
    bool PlayVibration(const vr::HapticEventData_t& haptic);

private:
    /// Under m_mutex, with a controller.
    void OpenRumble();
    void CloseRumble();
    bool HasRumble() const { return m_pHaptic || m_bControllerRumble; }

    vr::DriverServices_t& m_services;
    std::atomic<vr::TrackedDeviceIndex_t> m_unDevice = vr::k_unTrackedDeviceIndexInvalid;
    vr::PropertyContainerHandle_t m_ulContainer = vr::k_ulInvalidPropertyContainer;
    const std::string m_sModelName;

    mutable std::mutex m_mutex;
    GamepadSlot_t m_slot;
    SDL_GameController* m_pController = nullptr;
    SDL_Haptic* m_pHaptic = nullptr;
    /// SDL has no haptic device for it, but the controller rumbles by itself.
    bool m_bControllerRumble = false;
    std::map<int, vr::VRInputComponentHandle_t> m_booleanComponents; ///< By SDL button.
    struct ScalarComponent_t {
        vr::VRInputComponentHandle_t ulHandle;
        bool bOneSided;
    };
    std::map<int, ScalarComponent_t> m_scalarComponents; ///< By SDL axis.
    vr::VRInputComponentHandle_t m_ulHapticComponent = vr::k_ulInvalidInputComponentHandle;

    std::atomic<bool> m_bConnectionChanged = true;
};
