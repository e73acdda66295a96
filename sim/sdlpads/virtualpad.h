#pragma once

#include "tandril/drivercontext.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// One SDL virtual joystick that SDL takes for a game controller: 6 axes, 15 buttons, and a rumble
/// that it records. Made and moved on the server's frame thread; SDL calls the rumble from
/// whichever thread asks for it.
class CVirtualPad {
public:
    struct Identity_t {
        std::string sName;
        uint16_t usVendorId = 0;
        uint16_t usProductId = 0;
        bool bRumble = true; ///< False: a pad that cannot rumble.
    };

    /// One call of the rumble, in microseconds since the pad was plugged in.
    struct Rumble_t {
        uint16_t usLow;
        uint16_t usHigh;
        int64_t nMicroseconds;
    };

    /// Plugs it in; its rumbles go to the log. Null with SDL's error when SDL refuses.
    static std::unique_ptr<CVirtualPad> Attach(int nId, const Identity_t& identity,
                                               vr::IVRDriverLog& log, std::string& sError);
    /// Unplugs it.
    ~CVirtualPad();
    CVirtualPad(const CVirtualPad&) = delete;
    CVirtualPad& operator=(const CVirtualPad&) = delete;

    /// False for a button or axis that the pad does not have. SDL sends the change at its next
    /// update of joysticks.
    bool SetButton(int nButton, bool bDown);
    bool SetAxis(int nAxis, int16_t sValue);

    std::string GetGuidText() const;
    std::vector<Rumble_t> GetRumbles() const;

    static constexpr int k_nAxes = 6;
    static constexpr int k_nButtons = 15;

private:
    CVirtualPad(int nId, Identity_t identity, vr::IVRDriverLog& log);
    static int SDLCALL OnRumble(void* pUserData, Uint16 usLow, Uint16 usHigh);

    const int m_nId;
    const Identity_t m_identity;
    vr::IVRDriverLog& m_log;
    const std::chrono::steady_clock::time_point m_attached = std::chrono::steady_clock::now();
    SDL_JoystickID m_nInstanceId = -1;
    SDL_Joystick* m_pJoystick = nullptr;

    mutable std::mutex m_rumbleMutex;
    std::vector<Rumble_t> m_rumbles;
};
