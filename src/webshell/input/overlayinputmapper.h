#pragma once

#include "webshell/input/browserinput.h"

#include "tandril/events.h"

#include <array>
#include <chrono>
#include <functional>
#include <vector>

/// Turns a web overlay's events into the browser's mouse, wheel and key input: the y flip, click
/// counting, click stabilisation, scrolling on the dominant axis, and typed text as key events.
/// Keeps the mouse state between events; one per view, used on one thread.
class COverlayInputMapper {
public:
    using Clock_t = std::chrono::steady_clock;
    /// Two presses of a button this close together count as a double click.
    static constexpr std::chrono::milliseconds k_doubleClickWindow{300};
    /// A release this close to its press, on both axes, lands on the press.
    static constexpr int32_t k_nClickStabilisation = 100;

    struct Callbacks_t {
        /// A press gives true; the overlay's hiding and the keyboard's closing give false.
        std::function<void(bool bFocus)> setFocus;
        /// For tests; by default the steady clock.
        std::function<Clock_t::time_point()> now;
    };

    COverlayInputMapper(int32_t nBrowserHeight, Callbacks_t callbacks);

    /// Appends what the event becomes; events of other types give nothing. True when the event is
    /// input of the overlay, which may be followed by more; false for another type, which the
    /// overlay's poll also sees, since its queue holds the system's events too.
    bool Map(const vr::VREvent_t& event, std::vector<BrowserInput_t>& output);

    /// The three key events of each UTF-16 unit of the text: at most eight bytes of UTF-8, cut at
    /// the first zero byte.
    static void MapKeyboardText(const char (&rchText)[8], std::vector<BrowserInput_t>& output);

private:
    struct ButtonTracking_t {
        bool bDown = false;
        int32_t nDownX = -1;
        int32_t nDownY = -1;
        Clock_t::time_point lastPress{};
        bool bPressed = false; ///< lastPress holds a press.
        int32_t nClickCount = 0;
    };

    void ResetMouseTracking();
    void MapMouseMove(const vr::MouseEventData_t& mouse, std::vector<BrowserInput_t>& output);
    void MapMouseButton(const vr::MouseEventData_t& mouse, bool bDown,
                        std::vector<BrowserInput_t>& output);
    void MapScroll(const vr::ScrollEventData_t& scroll, std::vector<BrowserInput_t>& output);

    int32_t m_nBrowserHeight;
    Callbacks_t m_callbacks;
    uint32_t m_unModifiers = 0;
    BrowserMouseMove_t m_lastMouse;
    std::array<ButtonTracking_t, 3> m_tracking; ///< By EBrowserMouseButton.
};
