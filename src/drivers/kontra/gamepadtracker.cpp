#include "drivers/kontra/gamepadtracker.h"

#include "os/usb.h"
#include "vrcommon/driverlog/driverlogrelay.h"

#include <array>

using namespace vr;

namespace {

constexpr Uint32 k_unSdlParts = SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER;

/// SDL's event types of joysticks and game controllers lie in this range, before touch events.
constexpr Uint32 k_unFirstJoystickEvent = SDL_JOYAXISMOTION;
constexpr Uint32 k_unLastJoystickEvent = SDL_FINGERDOWN - 1;

/// The hints that a server's environment could set to hide controllers from us. An empty value
/// is SDL's default. SDL's hints, as setenv races the server's other threads.
constexpr os::SdlHint_t k_clearedHints[] = {
    {SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES, ""},
    {SDL_HINT_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT, ""},
};

std::string GetGuidText(int nDeviceIndex) {
    std::array<char, 1024> text = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(nDeviceIndex), text.data(),
                              int(text.size()));
    return text.data();
}

} // namespace

CGamepadTracker::CGamepadTracker(DriverServices_t& services) : m_services(services) {}

CGamepadTracker::~CGamepadTracker() = default;

void CGamepadTracker::Start() {
    m_subsystems.emplace(k_unSdlParts, k_clearedHints);
    for (int nDeviceIndex = 0; nDeviceIndex < SDL_NumJoysticks(); ++nDeviceIndex) {
        if (SDL_IsGameController(nDeviceIndex))
            AddController(nDeviceIndex);
    }
}

void CGamepadTracker::Poll() {
    // The controllers' own update, in place of SDL_PumpEvents, which would read the window
    // system's events on this thread while the thread that started the video reads them too.
    // Other parts of the server read the same queue, for their windows: take only the joystick
    // and controller events, which nobody else reads, in one go each, so that none that another
    // thread's update adds meanwhile is lost. HandleEvent passes over the raw joystick ones.
    SDL_GameControllerUpdate();
    std::array<SDL_Event, 64> events;
    int nCount = 0;
    while ((nCount = SDL_PeepEvents(events.data(), int(events.size()), SDL_GETEVENT,
                                    k_unFirstJoystickEvent, k_unLastJoystickEvent)) > 0) {
        for (int nEvent = 0; nEvent < nCount; ++nEvent)
            HandleEvent(events[size_t(nEvent)]);
    }
    SendConnectionChanges();
}

void CGamepadTracker::Stop() {
    for (const std::unique_ptr<CGamepadDeviceDriver>& pDevice : m_devices)
        pDevice->Close();
    m_subsystems.reset();
}

void CGamepadTracker::PlayVibration(const HapticEventData_t& haptic) {
    const std::scoped_lock lock(m_devicesMutex);
    for (const std::unique_ptr<CGamepadDeviceDriver>& pDevice : m_devices) {
        if (pDevice->PlayVibration(haptic))
            return;
    }
}

void CGamepadTracker::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_CONTROLLERAXISMOTION:
        if (CGamepadDeviceDriver* const pDevice = FindByInstanceId(event.caxis.which))
            pDevice->UpdateAxis(event.caxis.axis, event.caxis.value);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (CGamepadDeviceDriver* const pDevice = FindByInstanceId(event.cbutton.which))
            pDevice->UpdateButton(event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    case SDL_CONTROLLERDEVICEADDED:
        AddController(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        RemoveController(event.cdevice.which);
        break;
    default:
        break;
    }
}

void CGamepadTracker::AddController(int nDeviceIndex) {
    if (SDL_JoystickGetDeviceVendor(nDeviceIndex) == os::k_usOwnUsbVendorId) {
        DriverLogf("Skipping controller %d because it has the Kestrum VID\n", nDeviceIndex);
        return;
    }
    // SDL announces the controllers that are there at its start, which Start has added already.
    if (FindByInstanceId(SDL_JoystickGetDeviceInstanceID(nDeviceIndex)))
        return;

    std::vector<GamepadSlot_t> slots;
    for (const std::unique_ptr<CGamepadDeviceDriver>& pDevice : m_devices)
        slots.push_back(pDevice->GetSlot());
    const std::string sGuid = GetGuidText(nDeviceIndex);
    const std::optional<size_t> revived = FindRevivedSlot(slots, sGuid, nDeviceIndex);

    SDL_GameController* const pController = SDL_GameControllerOpen(nDeviceIndex);
    if (!pController)
        return;
    if (revived) {
        m_devices[*revived]->Reopen(pController, nDeviceIndex);
        return;
    }

    GamepadSlot_t slot{
        .sGuid = sGuid, .sSerial = MakeGamepadSerial(slots, sGuid), .nDeviceIndex = nDeviceIndex};
    auto pDevice = std::make_unique<CGamepadDeviceDriver>(m_services, pController, slot);
    if (!m_services.pHost->TrackedDeviceAdded(slot.sSerial.c_str(), TrackedDeviceClass_Controller,
                                              pDevice.get())) {
        pDevice->Close();
        return;
    }
    const std::scoped_lock lock(m_devicesMutex);
    m_devices.push_back(std::move(pDevice));
}

void CGamepadTracker::RemoveController(SDL_JoystickID nInstanceId) {
    if (CGamepadDeviceDriver* const pDevice = FindByInstanceId(nInstanceId))
        pDevice->Close();
}

void CGamepadTracker::SendConnectionChanges() {
    for (const std::unique_ptr<CGamepadDeviceDriver>& pDevice : m_devices) {
        if (pDevice->TakeConnectionChange()) {
            m_services.pHost->TrackedDevicePoseUpdated(pDevice->GetDeviceIndex(),
                                                       pDevice->GetPose(), sizeof(DriverPose_t));
        }
    }
}

CGamepadDeviceDriver* CGamepadTracker::FindByInstanceId(SDL_JoystickID nInstanceId) const {
    if (nInstanceId < 0)
        return nullptr;
    for (const std::unique_ptr<CGamepadDeviceDriver>& pDevice : m_devices) {
        if (pDevice->GetInstanceId() == nInstanceId)
            return pDevice.get();
    }
    return nullptr;
}
