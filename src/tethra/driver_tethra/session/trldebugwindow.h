#pragma once

#include "os/display/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

/// The debug window on the desktop: the canvas's pixels copied in, keys and the mouse reported
/// out. Closing it only hides it. The thread that makes it owns it.
class TRLDebugWindow {
public:
    /// Button bits of the mouse state, as the canvas's pointers take them.
    static constexpr uint32_t k_unLeft = 1;
    static constexpr uint32_t k_unRight = 2;
    static constexpr uint32_t k_unMiddle = 4;
    static constexpr uint32_t k_unWheelForward = 1u << 14;
    static constexpr uint32_t k_unWheelBackward = 1u << 15;
    /// Added to the key codes of keys beyond the character keys.
    static constexpr int32_t k_nExtendedKeyOffset = 124;

    struct Handlers_t {
        std::function<void(int32_t nKey, bool bDown)> onKey;
        std::function<void(int32_t x, int32_t y, uint32_t unButtons)> onMouse;
        /// The user closed the window: it is hidden now.
        std::function<void()> onClosed;
    };

    /// Null where there is no desktop; shown at once unless bHidden.
    static std::unique_ptr<TRLDebugWindow> Create(const std::string& sTitle, int32_t nWidth,
                                                  int32_t nHeight, bool bShown);

    void SetVisible(bool bVisible);
    /// Hands out every waiting event; false once the window was destroyed from outside.
    bool Pump(const Handlers_t& handlers);
    /// The client area's size.
    std::pair<int32_t, int32_t> GetSize() const;
    bool Present(std::span<const uint32_t> pixels, int32_t nWidth, int32_t nHeight);

private:
    explicit TRLDebugWindow(std::unique_ptr<os::CWindow> pWindow) : m_pWindow(std::move(pWindow)) {}
    void SetButton(uint32_t unBit, bool bDown, const Handlers_t& handlers);

    std::unique_ptr<os::CWindow> m_pWindow;
    int32_t m_nX = 0;
    int32_t m_nY = 0;
    uint32_t m_unButtons = 0;
};
