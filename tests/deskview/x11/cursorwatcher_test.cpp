/*
 * Watches the cursor of a virtual X desktop while the pointer moves between a window with a text
 * cursor and the bare right half. The fixture starts the desktop and gives the watcher its own
 * connection, and CTextField opens another, as a separate program would. Cursor changes reach the
 * watcher as X events, so the tests either poll until one arrives or force a round trip first.
 */
#include "deskview/x11/cursorwatcher.h"

#include "support/gpu/virtualdesktop.h"
#include "support/privatefolders.h"
#include "support/waitfor.h"

#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using namespace support;

// unique_ptr calls this only for a pointer that is not null, so a failed XOpenDisplay needs no
// check here.
struct DisplayCloser_t {
    void operator()(Display* pDisplay) const { XCloseDisplay(pDisplay); }
};
using DisplayPtr_t = std::unique_ptr<Display, DisplayCloser_t>;

/// A window that shows the text cursor, named as toolkits name it, over the desktop's left half.
class CTextField {
public:
    // A null name makes Xlib use the DISPLAY variable, so the desktop must be running first. The
    // window lasts as long as this connection.
    explicit CTextField(const char* pchCursorName) : m_pDisplay(XOpenDisplay(nullptr)) {
        Display* pDisplay = m_pDisplay.get();
        m_window = XCreateSimpleWindow(pDisplay, DefaultRootWindow(pDisplay), 0, 0, 640, 720, 0, 0,
                                       WhitePixel(pDisplay, DefaultScreen(pDisplay)));
        const Cursor cursor = XCreateFontCursor(pDisplay, XC_xterm);
        // Named before the window is mapped, so that the cursor does not appear there without its
        // name.
        XFixesSetCursorName(pDisplay, cursor, pchCursorName);
        XDefineCursor(pDisplay, m_window, cursor);
        XMapWindow(pDisplay, m_window);
        // Xlib buffers requests. Without this wait the pointer could move before the server knows
        // the window.
        XSync(pDisplay, False);
    }

private:
    DisplayPtr_t m_pDisplay;
    Window m_window = 0;
};

/// A watcher on a connection of its own to a desktop, the pointer on its right half.
class CursorWatcher : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pDisplay);
        pWatcher = CCursorWatcher::Create(pDisplay.get());
        ASSERT_TRUE(pWatcher);
        // The window spans x from 0 to 639, so 1000 lies outside it and the tests begin with
        // another cursor.
        desktop.MovePointer(1000, 360);
    }

    // The order of these members matters: the desktop needs the folders, and the connection needs
    // the desktop's server. Destruction runs in reverse, so the watcher goes before the connection
    // it was created on.
    CPrivateFolders folders;
    CVirtualDesktop desktop{folders};
    const DisplayPtr_t pDisplay{XOpenDisplay(nullptr)};
    std::unique_ptr<CCursorWatcher> pWatcher;
};

TEST_F(CursorWatcher, TheTextCursorIsKnownByItsNameAndEachShapeByItsSerial) {
    CursorImage_t first;
    ASSERT_EQ(pWatcher->ReadIfChanged(first), ECursorReading::Read)
        << "the first reading gives the cursor";
    EXPECT_FALSE(first.IsTextCursor());

    const CTextField field("xterm");
    desktop.MovePointer(320, 360);
    CursorImage_t text;
    // A change arrives some time after the move, and a reading in between may still give another
    // cursor, so both conditions are polled together.
    ASSERT_TRUE(WaitFor([&] {
        return pWatcher->ReadIfChanged(text) == ECursorReading::Read && text.IsTextCursor();
    }));
    EXPECT_NE(text.ulSerial, first.ulSerial);
    ASSERT_GT(text.unWidth, 0u);
    ASSERT_EQ(text.bgra.size(), size_t{text.unWidth} * text.unHeight * 4);
    EXPECT_LT(text.nHotspotX, static_cast<int32_t>(text.unWidth));

    // The shape's pixels come through: some drawn, the rest around them transparent.
    const auto pixels = ConvertPointerShape(text.AsPointerShape());
    ASSERT_TRUE(pixels);
    size_t nOpaque = 0;
    size_t nTransparent = 0;
    // Starts at the first alpha byte and steps over whole RGBA pixels.
    for (size_t i = 3; i < pixels->rgba.size(); i += 4) {
        nOpaque += pixels->rgba[i] == 255;
        nTransparent += pixels->rgba[i] == 0;
    }
    EXPECT_GT(nOpaque, 0u);
    EXPECT_GT(nTransparent, nOpaque);

    desktop.MovePointer(1000, 360);
    CursorImage_t back;
    ASSERT_TRUE(WaitFor([&] {
        return pWatcher->ReadIfChanged(back) == ECursorReading::Read && !back.IsTextCursor();
    }));
    // The serial belongs to the shape and not to the change, so returning to the first cursor
    // brings its number back.
    EXPECT_EQ(back.ulSerial, first.ulSerial);
    EXPECT_EQ(pWatcher->ReadIfChanged(back), ECursorReading::Unchanged) << "nothing changed since";
}

TEST_F(CursorWatcher, ChangesTakenWithoutAReadingLeaveNothingQueuedAndAreReadLater) {
    CursorImage_t cursor;
    ASSERT_EQ(pWatcher->ReadIfChanged(cursor), ECursorReading::Read);

    // Each move changes the cursor; the server has sent every change once the round trip is back.
    const CTextField field("xterm");
    // An odd number of moves ends over the window, so the later reading must find the text cursor.
    for (const int nX : {320, 1000, 320, 1000, 320})
        desktop.MovePointer(nX, 360);
    // False keeps the events that arrive; True would discard them and leave nothing for
    // TakeChanges to take.
    XSync(pDisplay.get(), False);
    ASSERT_GT(XQLength(pDisplay.get()), 0);
    pWatcher->TakeChanges();
    EXPECT_EQ(XQLength(pDisplay.get()), 0);
    // Taking the events must leave a note that the cursor changed, or this reading would answer
    // Unchanged.
    ASSERT_EQ(pWatcher->ReadIfChanged(cursor), ECursorReading::Read);
    EXPECT_TRUE(cursor.IsTextCursor());
}

} // namespace
