/*
 * Carries one SDL virtual joystick from plugging in to unplugging. Attach describes it to SDL,
 * opens it and puts its triggers at rest; the setters then move it through the open handle, and
 * the destructor finds it again by its instance id. SDL holds the object's address as user data,
 * so a rumble lands in OnRumble, which shares the recorded list with GetRumbles under a mutex.
 */
#include "sdlpads/virtualpad.h"

#include <array>
#include <cstdio>

std::unique_ptr<CVirtualPad> CVirtualPad::Attach(int nId, const Identity_t& identity,
                                                 vr::IVRDriverLog& log, std::string& sError) {
    // The pad exists before the description, which points at its name and address. The constructor
    // is private, so std::make_unique cannot reach it.
    std::unique_ptr<CVirtualPad> pPad(new CVirtualPad(nId, identity, log));
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = k_nAxes;
    desc.nbuttons = k_nButtons;
    desc.vendor_id = identity.usVendorId;
    desc.product_id = identity.usProductId;
    desc.name = pPad->m_identity.sName.c_str();
    desc.userdata = pPad.get();
    // Without a callback SDL answers a rumble request as unsupported.
    desc.Rumble = identity.bRumble ? &CVirtualPad::OnRumble : nullptr;
    const int nDeviceIndex = SDL_JoystickAttachVirtualEx(&desc);
    if (nDeviceIndex < 0) {
        sError = SDL_GetError();
        return nullptr;
    }
    // The index holds only until the list of joysticks changes; the instance id stays with this
    // pad.
    pPad->m_nInstanceId = SDL_JoystickGetDeviceInstanceID(nDeviceIndex);
    // Moving the axes and buttons needs the joystick open; this holds it for as long as the pad.
    pPad->m_pJoystick = SDL_JoystickOpen(nDeviceIndex);
    // The destructor detaches only a pad that was opened, so a failed opening has to detach here.
    if (!pPad->m_pJoystick) {
        sError = SDL_GetError();
        SDL_JoystickDetachVirtual(nDeviceIndex);
        return nullptr;
    }
    // A real pad's triggers rest at the bottom of the joystick's range.
    for (const int nTrigger : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT})
        pPad->SetAxis(nTrigger, SDL_JOYSTICK_AXIS_MIN);
    return pPad;
}

CVirtualPad::CVirtualPad(int nId, Identity_t identity, vr::IVRDriverLog& log)
    : m_nId(nId), m_identity(std::move(identity)), m_log(log) {}

CVirtualPad::~CVirtualPad() {
    // SDL detaches by device index, which moves as other joysticks come and go.
    for (int nDeviceIndex = 0; m_pJoystick && nDeviceIndex < SDL_NumJoysticks(); ++nDeviceIndex) {
        if (SDL_JoystickGetDeviceInstanceID(nDeviceIndex) == m_nInstanceId) {
            // Detaching shifts the indices behind this one, so the search ends here.
            SDL_JoystickDetachVirtual(nDeviceIndex);
            break;
        }
    }
    if (m_pJoystick)
        SDL_JoystickClose(m_pJoystick);
}

bool CVirtualPad::SetButton(int nButton, bool bDown) {
    return nButton >= 0 && nButton < k_nButtons &&
           SDL_JoystickSetVirtualButton(m_pJoystick, nButton, bDown ? 1 : 0) == 0;
}

bool CVirtualPad::SetAxis(int nAxis, int16_t sValue) {
    return nAxis >= 0 && nAxis < k_nAxes &&
           SDL_JoystickSetVirtualAxis(m_pJoystick, nAxis, sValue) == 0;
}

std::string CVirtualPad::GetGuidText() const {
    // SDL writes 32 hex digits and a terminator, 33 bytes in all.
    std::array<char, 64> text = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(m_pJoystick), text.data(), int(text.size()));
    return text.data();
}

std::vector<CVirtualPad::Rumble_t> CVirtualPad::GetRumbles() const {
    // The copy is made under the lock, so the caller can walk it while OnRumble appends.
    const std::scoped_lock lock(m_rumbleMutex);
    return m_rumbles;
}

int SDLCALL CVirtualPad::OnRumble(void* pUserData, Uint16 usLow, Uint16 usHigh) {
    auto& pad = *static_cast<CVirtualPad*>(pUserData);
    const auto elapsed = std::chrono::steady_clock::now() - pad.m_attached;
    const int64_t nMicroseconds =
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    char szLine[96];
    // The longest line takes 51 characters and a terminator, so it fits.
    std::snprintf(szLine, sizeof(szLine), "Virtual pad %d rumbles at %u and %u\n", pad.m_nId, usLow,
                  usHigh);
    pad.m_log.Log(szLine);
    // Locked only after logging, so that GetRumbles never waits for the log.
    const std::scoped_lock lock(pad.m_rumbleMutex);
    pad.m_rumbles.push_back({usLow, usHigh, nMicroseconds});
    return 0;
}
