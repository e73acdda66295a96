#pragma once

#include "deskview/desktopgeometry.h"

#include <cstdint>
#include <memory>
#include <span>

class CXDisplay;

/// Waits for damage to one rectangle of the root window and reads it through shared memory.
/// Made for one size on one thread's connection; a monitor that changes needs a new one.
class CScreenReader {
public:
    /// Null when the rectangle has no size or the server refuses the shared image or the damage.
    static std::unique_ptr<CScreenReader> Create(CXDisplay& display, const DesktopRect_t& rect);

    virtual ~CScreenReader() = default;

    enum class EWait {
        Damaged, ///< Something inside the rectangle changed since the last read.
        TimedOut,
        Changed, ///< RandR says the screen changed.
        /// The cursor on the screen changed: an XFixes cursor event came, and was taken.
        CursorChanged,
    };
    virtual EWait WaitForDamage(uint32_t unTimeoutMs) = 0;

    /// Reads the rectangle. False when the server refused; the last picture stays.
    virtual bool Read() = 0;

    /// The picture of the last read: 32-bit pixels, blue first, whose fourth byte means nothing.
    virtual std::span<const uint8_t> GetPixels() const = 0;
    virtual uint32_t GetRowPitch() const = 0;
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
};
