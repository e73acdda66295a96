#pragma once

#include "deskview/x11/cursorshapes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using Display = struct _XDisplay;

/// The X server's current cursor, as XFixes gives it.
struct CursorImage_t {
    /// Changes with the cursor's image; equal serials are one shape.
    unsigned long ulSerial = 0;
    /// The name that the program or its cursor theme gave it ("left_ptr", "xterm"); may be empty.
    std::string sName;
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    int32_t nHotspotX = 0;
    int32_t nHotspotY = 0;
    /// Straight alpha, bytes B, G, R, A, rows `unWidth` x 4 bytes apart.
    std::vector<uint8_t> bgra;

    /// Whether this is the text cursor, which views show with the runtime's own I-beam overlay.
    bool IsTextCursor() const;
    /// The image as a colour pointer shape; it refers to `bgra`.
    PointerShape_t AsPointerShape() const;
};

/// What a reading of the cursor found.
enum class ECursorReading {
    Unchanged, ///< It did not change since the last reading.
    Read,      ///< It changed, and the image holds it.
    Failed,    ///< It changed, but the server answered the reading with an error.
};

/// Hears the X server's cursor changes on a connection of the caller's. It takes only its own
/// events from the connection's queue, so the owner may read its other events as it likes, on
/// the same thread.
class CCursorWatcher {
public:
    /// Null when the server has no XFixes 2 or later.
    static std::unique_ptr<CCursorWatcher> Create(Display* pDisplay);

    /// For an owner that read one of the cursor's change events from the queue itself: the next
    /// read gives the cursor.
    void NoteChange() { m_bChanged = true; }
    /// Reads the current cursor into `image` when it changed since the last call (the first call
    /// always reads it). A reading that failed is not tried again: the next change is read.
    ECursorReading ReadIfChanged(CursorImage_t& image);
    /// Takes the change events off the connection without reading the cursor, for an owner that
    /// has no use for the cursor now: left there, they would pile up in the queue. The next
    /// reading gives the cursor when it changed meanwhile.
    void TakeChanges();

private:
    CCursorWatcher(Display* pDisplay, int nEventBase);

    Display* m_pDisplay;
    int m_nCursorNotifyEvent;
    bool m_bChanged = true;
};
