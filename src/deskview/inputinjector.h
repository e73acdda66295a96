#pragma once

#include "deskview/desktopgeometry.h"

#include <cstdint>
#include <memory>
#include <span>

class CXDisplay;

// Pointer and keyboard input as the input pass prepares it, and the XTEST side that performs it.

/// What a pointer event does; several may be combined.
enum EMouseInputFlags : uint32_t {
    MouseInput_Move = 0x0001,
    MouseInput_LeftDown = 0x0002,
    MouseInput_LeftUp = 0x0004,
    MouseInput_RightDown = 0x0008,
    MouseInput_RightUp = 0x0010,
    MouseInput_MiddleDown = 0x0020,
    MouseInput_MiddleUp = 0x0040,
    MouseInput_Wheel = 0x0800,
    MouseInput_VirtualDesk = 0x4000,
    MouseInput_Absolute = 0x8000,
};

/// One pointer event. An absolute position is normalised to 0 to 65535 across the virtual desktop.
struct MouseInput_t {
    int32_t nDx = 0;
    int32_t nDy = 0;
    int32_t nMouseData = 0; ///< The wheel's motion: 120 is one notch up.
    uint32_t unFlags = MouseInput_Move | MouseInput_VirtualDesk | MouseInput_Absolute;
};

/// The named keys that text input can press.
enum EVirtualKey : uint16_t {
    VirtualKey_None = 0,
    VirtualKey_Back = 0x08,
    VirtualKey_Return = 0x0D,
    VirtualKey_Left = 0x25,
    VirtualKey_Up = 0x26,
    VirtualKey_Right = 0x27,
    VirtualKey_Down = 0x28,
};

/// One key press or release: a named key, else the key of a Unicode code point. X key symbols
/// hold any code point, so text beyond the first plane needs no surrogate halves.
struct KeyInput_t {
    EVirtualKey eVirtualKey = VirtualKey_None;
    uint32_t unCodePoint = 0;
    bool bKeyUp = false;

    bool operator==(const KeyInput_t&) const = default;
};

/// The root pixel that a normalised position stands for: the inverse of NormalisePosition.
DesktopPoint_t DenormalisePosition(int32_t nDx, int32_t nDy, const DesktopRect_t& bounds);
/// A virtual-desktop position normalised across the bounds; both must have a size.
void NormalisePosition(const DesktopPoint_t& position, const DesktopRect_t& bounds, int32_t* pnDx,
                       int32_t* pnDy);

/// Performs pointer and key events on the X server, from the manager thread on its connection.
///
/// The pointer is moved by warping it, which X reports to programs as motion but not as raw device
/// motion; buttons, the wheel and keys go through XTEST. So every raw motion that the host sees
/// comes from a person's mouse or another program, never from the library.
class CInputInjector {
public:
    /// How long a spare key keeps the symbol of a typed character, so that a program that reads
    /// its key map late, under load, still finds the character there.
    static constexpr double k_flSpareKeyHoldSeconds = 5.0;

    virtual ~CInputInjector() = default;

    /// False, and nothing done, when the X server took none of it.
    virtual bool SendMouse(const MouseInput_t& input, const DesktopRect_t& virtualDesktop) = 0;
    /// The events of one character, sent together.
    virtual bool SendKeys(std::span<const KeyInput_t> keys) = 0;
    /// Gives spare keys whose hold is over their empty map back.
    virtual void RestoreSpareKeys() = 0;
    /// The reason of the last failure, for the log.
    virtual const char* GetLastError() const = 0;

    /// On this thread's connection. Pointer buttons are sent as the X pointer map expects them.
    static std::unique_ptr<CInputInjector> Create(CXDisplay& display);
};
