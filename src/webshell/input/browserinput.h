#pragma once

#include <cstdint>
#include <variant>

// The input that a view's browser gets, as the overlay's events become it: positions in browser
// pixels from the top left.

enum class EBrowserMouseButton : uint8_t { Left, Middle, Right };

/// Mouse modifier bits, as the browser's event flags number them.
enum EBrowserModifiers : uint32_t {
    BrowserModifier_Shift = 0x2,
    BrowserModifier_Control = 0x4,
    BrowserModifier_Alt = 0x8,
    BrowserModifier_LeftButton = 0x10,
    BrowserModifier_MiddleButton = 0x20,
    BrowserModifier_RightButton = 0x40,
};

struct BrowserMouseMove_t {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t unModifiers = 0;
    bool bLeave = false;
    bool operator==(const BrowserMouseMove_t&) const = default;
};

struct BrowserMouseClick_t {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t unModifiers = 0;
    EBrowserMouseButton eButton = EBrowserMouseButton::Left;
    bool bUp = false;
    int32_t nClickCount = 1;
    bool operator==(const BrowserMouseClick_t&) const = default;
};

struct BrowserMouseWheel_t {
    int32_t x = 0;
    int32_t y = 0;
    int32_t nDeltaX = 0; ///< In pixels; positive is right and up.
    int32_t nDeltaY = 0;
    bool operator==(const BrowserMouseWheel_t&) const = default;
};

enum class EBrowserKeyEventType : uint8_t { RawKeyDown, KeyUp, Char };

/// One of the three events of a typed character.
struct BrowserKeyEvent_t {
    EBrowserKeyEventType eType = EBrowserKeyEventType::RawKeyDown;
    uint32_t unModifiers = 0;
    int32_t nWindowsKeyCode = 0;
    int32_t nNativeKeyCode = 0;
    bool bIsSystemKey = false;
    char16_t character = 0;
    char16_t unmodifiedCharacter = 0;
    /// What the key is in X11 terms: its key symbol, for the character or the key.
    uint32_t unKeySym = 0;
    bool operator==(const BrowserKeyEvent_t&) const = default;
};

/// The history goes back.
struct BrowserGoBack_t {
    bool operator==(const BrowserGoBack_t&) const = default;
};

using BrowserInput_t = std::variant<BrowserMouseMove_t, BrowserMouseClick_t, BrowserMouseWheel_t,
                                    BrowserKeyEvent_t, BrowserGoBack_t>;
