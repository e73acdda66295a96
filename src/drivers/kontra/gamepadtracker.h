#pragma once

#include "drivers/kontra/gamepaddevicedriver.h"

#include "os/display/sdlsubsystems.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/// The game controllers that SDL sees in this process, as devices. Everything but PlayVibration
/// runs on the controller thread, which alone changes the devices; m_devicesMutex keeps the
/// server's frame from walking them while they grow.
class CGamepadTracker {
public:
    explicit CGamepadTracker(vr::DriverServices_t& services);
    ~CGamepadTracker();
    CGamepadTracker(const CGamepadTracker&) = delete;
    CGamepadTracker& operator=(const CGamepadTracker&) = delete;

    /// Starts SDL's game-controller and haptic parts and adds the controllers there are.
    void Start();
    /// One pass: the controller events since the last, then the connection changes.
    void Poll();
    /// Ends SDL's parts again. The devices stay until the tracker goes.
    void Stop();

    /// From the server's frame thread.
    void PlayVibration(const vr::HapticEventData_t& haptic);

private:
    void HandleEvent(const SDL_Event& event);
    void AddController(int nDeviceIndex);
    void RemoveController(SDL_JoystickID nInstanceId);
    void SendConnectionChanges();
    CGamepadDeviceDriver* FindByInstanceId(SDL_JoystickID nInstanceId) const;

    vr::DriverServices_t& m_services;
    std::optional<os::CSdlSubsystems> m_subsystems;
    std::mutex m_devicesMutex;
    /// In creation order. A device is never removed: the server holds it until Cleanup.
    std::vector<std::unique_ptr<CGamepadDeviceDriver>> m_devices;
};
