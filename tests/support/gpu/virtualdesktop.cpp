/*
 * Runs an X server for the test, either Xvfb or Xorg with its dummy driver, and looks at and
 * drives what is on it. The authority file comes first, then the server, which reports its display
 * number, then the connections, and DISPLAY last, for the programs started afterwards. Most work
 * goes over xcb; input through XTEST goes over a second, Xlib connection. Input thus comes in two
 * kinds: PressKey, Click and ClickAt send events straight to one window, while TypeKey,
 * MovePointer and SetButton act as the devices do, so that focus, grabs and pointer position
 * decide who gets them.
 */
#include "support/gpu/virtualdesktop.h"
#include "support/x11/windowtitle.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xcb.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <vector>

namespace support {
namespace {

// Takes over a reply or an error from xcb, which the caller has to free. Null stays null, so
// callers test the result before reading it.
template <typename Reply>
auto Own(Reply* pReply) {
    return std::unique_ptr<Reply, decltype(&std::free)>(pReply, std::free);
}

/// An X authority file, of which only the owner may read, with one cookie that stands for any
/// display: the server admits only clients that show it.
std::string WriteAuthority(CPrivateFolders& folders) {
    constexpr std::string_view k_svProtocol = "MIT-MAGIC-COOKIE-1";
    std::array<uint8_t, 16> cookie;
    std::random_device random;
    std::ranges::generate(cookie, [&] { return static_cast<uint8_t>(random()); });
    // The entry's head is four fields of two bytes, high byte first: the family that matches any
    // address, an empty address, an empty display number, and the protocol name's length, 18. A
    // list of characters keeps the zero bytes, at which a string literal would end.
    std::string sFile = {'\xff', '\xff', 0, 0, 0, 0, 0, static_cast<char>(k_svProtocol.size())};
    sFile.append(k_svProtocol);
    // The cookie's length, 16, again as two bytes with the high one first.
    sFile += {0, static_cast<char>(cookie.size())};
    sFile.append(cookie.begin(), cookie.end());
    const std::string sPath = folders.TempPath("xauthority");
    WriteFile(sPath, sFile);
    chmod(sPath.c_str(), S_IRUSR | S_IWUSR);
    // Xlib and xcb look for the cookie through this variable, so it has to be set before the
    // constructor connects.
    folders.SetVariable("XAUTHORITY", sPath);
    return sPath;
}

CChildProcess StartServer(CPrivateFolders& folders, Arguments server) {
    // With -displayfd the server picks a free display number itself and writes it to its standard
    // output, where the constructor reads it. -noreset keeps its state, such as root properties,
    // when the last client leaves.
    server.insert(server.end(), {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-auth",
                                 WriteAuthority(folders)});
    return StartProgram(std::move(server));
}

// With automatic devices off, the machine's own keyboards, mice and graphics cards stay out of
// this server. Depth 24 is what GrabPart relies on when it reads four bytes a pixel.
std::string WriteDummyConfig(const CPrivateFolders& folders) {
    const std::string sPath = folders.TempPath("xorg.conf");
    WriteFile(sPath, R"(
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
EndSection
Section "Device"
    Identifier "device"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Screen"
    Identifier "screen"
    Device "device"
    DefaultDepth 24
EndSection
)");
    return sPath;
}

} // namespace

// The two connections to the one server. The server keeps the order of requests within a
// connection but not between the two, which is why the XTEST methods end with XSync.
struct CVirtualDesktop::Connection_t {
    xcb_connection_t* pX;
    /// For input as the devices give it; the XTEST extension has no binding of xcb here.
    Display* pXlib;

    // A constructor that failed to connect ends here too. XCloseDisplay must not get null, whereas
    // xcb_disconnect also takes a connection in error.
    ~Connection_t() {
        if (pXlib)
            XCloseDisplay(pXlib);
        xcb_disconnect(pX);
    }
    xcb_window_t GetRoot() const { return xcb_setup_roots_iterator(xcb_get_setup(pX)).data->root; }

    xcb_atom_t Atom(std::string_view svName) const {
        const auto pReply = Own(xcb_intern_atom_reply(
            pX, xcb_intern_atom(pX, 0, static_cast<uint16_t>(svName.size()), svName.data()),
            nullptr));
        return pReply ? pReply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    /// Sends the window manager that message about the window, as the window's program would.
    void AskWindowManager(uintptr_t unWindow, std::string_view svMessage,
                          std::initializer_list<uint32_t> data) const {
        union {
            xcb_client_message_event_t message;
            char rchBytes[32];
        } event{};
        event.message = {.response_type = XCB_CLIENT_MESSAGE,
                         .format = 32,
                         .window = static_cast<xcb_window_t>(unWindow),
                         .type = Atom(svMessage)};
        // The message has room for five values, so data must not hold more. Those not given stay
        // zero.
        std::copy(data.begin(), data.end(), event.message.data.data32);
        // Requests to a window manager go to the root window with both substructure masks, since
        // it listens there and not on the window concerned.
        xcb_send_event(pX, 0, GetRoot(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       event.rchBytes);
        xcb_flush(pX);
    }
};

// The screen's size and depth go in one argument, such as "1280x720x24".
CVirtualDesktop::CVirtualDesktop(CPrivateFolders& folders, uint32_t unWidth, uint32_t unHeight)
    : CVirtualDesktop(folders, {"Xvfb", "-screen", "0",
                                std::to_string(unWidth) + "x" + std::to_string(unHeight) + "x24"}) {
}

// The configuration and the log lie in the test's temporary folder, and -novtswitch leaves the
// machine's console where it is.
CVirtualDesktop::CVirtualDesktop(CPrivateFolders& folders, WithVideoModes_t)
    : CVirtualDesktop(folders,
                      {"/usr/lib/xorg/Xorg", "-config", WriteDummyConfig(folders), "-logfile",
                       folders.TempPath("xorg.log"), "-novtswitch", "-sharevts"}) {}

CVirtualDesktop::CVirtualDesktop(CPrivateFolders& folders, Arguments server)
    : m_server(StartServer(folders, std::move(server))) {
    // The server writes its number once it can be reached: "99" becomes ":99". If it ended without
    // a line, the bare colon names no display, and the check below throws.
    const std::string sDisplay = ":" + m_server.ReadLine().value_or("");
    m_pConnection.reset(
        new Connection_t{xcb_connect(sDisplay.c_str(), nullptr), XOpenDisplay(sDisplay.c_str())});
    if (xcb_connection_has_error(m_pConnection->pX) || !m_pConnection->pXlib)
        throw std::runtime_error("The X server did not start");
    // Set only once the server has answered. SetMonitor without a display of its own also finds
    // the server through it.
    folders.SetVariable("DISPLAY", sDisplay);
}

// The connections close while the server still runs, because Xlib ends the whole process when it
// finds its server gone. Waiting for the server to exit means that its socket and display number
// are free again on return.
CVirtualDesktop::~CVirtualDesktop() {
    // Asked to end, it removes its socket.
    m_pConnection.reset();
    m_server.Signal(os::ESignal::Terminate);
    m_server.Wait();
}

// Zero stands for the root window, so the whole desktop. A window that is gone gives an empty
// picture.
Picture_t CVirtualDesktop::Grab(uintptr_t unWindow) const {
    xcb_connection_t* pX = m_pConnection->pX;
    const auto window = unWindow ? static_cast<xcb_window_t>(unWindow) : m_pConnection->GetRoot();
    const auto pSize = Own(xcb_get_geometry_reply(pX, xcb_get_geometry(pX, window), nullptr));
    if (!pSize)
        return {};
    return GrabPart(window, {0, 0, pSize->width, pSize->height});
}

Picture_t CVirtualDesktop::Grab(const Rect_t& area) const {
    return GrabPart(m_pConnection->GetRoot(), area);
}

std::optional<CVirtualDesktop::Rect_t> CVirtualDesktop::GetPlace(uintptr_t unWindow) const {
    xcb_connection_t* pX = m_pConnection->pX;
    const auto window = static_cast<xcb_window_t>(unWindow);
    const auto pSize = Own(xcb_get_geometry_reply(pX, xcb_get_geometry(pX, window), nullptr));
    // The geometry's own position is relative to the parent, which is often the window manager's
    // frame. The window's corner is therefore translated to the root: at 4, 24 inside a frame at
    // 100, 50 it is 104, 74.
    const auto pAt = Own(xcb_translate_coordinates_reply(
        pX, xcb_translate_coordinates(pX, window, m_pConnection->GetRoot(), 0, 0), nullptr));
    if (!pSize || !pAt)
        return std::nullopt;
    return Rect_t{pAt->dst_x, pAt->dst_y, pSize->width, pSize->height};
}

// The part is relative to the window given. The server refuses one that reaches beyond the screen,
// or a window that is not viewable; the picture is then empty, as it is for a part without area.
Picture_t CVirtualDesktop::GrabPart(uint32_t unWindow, const Rect_t& part) const {
    xcb_connection_t* pX = m_pConnection->pX;
    if (part.nWidth <= 0 || part.nHeight <= 0)
        return {};
    const auto pImage = Own(xcb_get_image_reply(
        pX,
        xcb_get_image(pX, XCB_IMAGE_FORMAT_Z_PIXMAP, unWindow, static_cast<int16_t>(part.nX),
                      static_cast<int16_t>(part.nY), static_cast<uint16_t>(part.nWidth),
                      static_cast<uint16_t>(part.nHeight), ~0u),
        nullptr));
    if (!pImage)
        return {};

    const auto unWidth = static_cast<uint32_t>(part.nWidth);
    const auto unHeight = static_cast<uint32_t>(part.nHeight);
    Picture_t picture{unWidth, unHeight, Pixels(size_t{unWidth} * unHeight)};
    // At depth 24 a pixel takes four bytes, blue first, and the rows need no padding. The bytes 00
    // 80 ff become red 255, green 128, blue 0; the fourth byte carries no alpha, so 255 is put in.
    const uint8_t* pBgrx = xcb_get_image_data(pImage.get());
    for (Rgba_t& pixel : picture.pixels) {
        pixel = {pBgrx[2], pBgrx[1], pBgrx[0], 255};
        pBgrx += sizeof pixel;
    }
    return picture;
}

// Goes down the tree because a window manager puts a program's window inside a frame of its own.
// Gives 0 when no title matches; the root itself is not compared.
uintptr_t CVirtualDesktop::FindWindow(std::string_view sTitle) const {
    xcb_connection_t* pX = m_pConnection->pX;
    // Breadth first, so that a window at the top is found before one inside another.
    std::vector<xcb_window_t> level{m_pConnection->GetRoot()};
    while (!level.empty()) {
        std::vector<xcb_window_t> next;
        for (const xcb_window_t parent : level) {
            const auto pTree = Own(xcb_query_tree_reply(pX, xcb_query_tree(pX, parent), nullptr));
            // A window may vanish between the two queries; its branch is then skipped.
            if (!pTree)
                continue;
            // The children come in stacking order, the lowest first, so of two siblings with the
            // same title the lower is found.
            for (const xcb_window_t window :
                 std::span(xcb_query_tree_children(pTree.get()), pTree->children_len)) {
                if (HasWindowTitle(pX, window, sTitle))
                    return window;
                next.push_back(window);
            }
        }
        level = std::move(next);
    }
    return 0;
}

uint8_t CVirtualDesktop::KeyCodeOf(uint32_t unKeySym) const {
    xcb_connection_t* pX = m_pConnection->pX;
    const xcb_setup_t* pSetup = xcb_get_setup(pX);
    const uint8_t unKeyCount = pSetup->max_keycode - pSetup->min_keycode + 1;
    const auto pMapping = Own(xcb_get_keyboard_mapping_reply(
        pX, xcb_get_keyboard_mapping(pX, pSetup->min_keycode, unKeyCount), nullptr));
    if (!pMapping)
        throw std::runtime_error("The X server has no keyboard");
    const std::span keySyms(xcb_get_keyboard_mapping_keysyms(pMapping.get()),
                            xcb_get_keyboard_mapping_keysyms_length(pMapping.get()));
    // The table is flat, with the same number of symbols for each key. If the first key code is 8
    // and each key has 7 symbols, index 212 belongs to key 8 + 212 / 7 = 38. The place within a
    // key is dropped, so a capital letter gives the key of the small one, without Shift.
    const auto itKeySym = std::ranges::find(keySyms, unKeySym);
    if (itKeySym == keySyms.end())
        throw std::runtime_error("No key gives this key symbol");
    return static_cast<xcb_keycode_t>(pSetup->min_keycode +
                                      (itKeySym - keySyms.begin()) / pMapping->keysyms_per_keycode);
}

// The event is addressed to the window, so it sets off no key grabs, and the server marks it as
// sent, which a program can see.
void CVirtualDesktop::PressKey(uintptr_t unWindow, uint32_t unKeySym) const {
    xcb_connection_t* pX = m_pConnection->pX;
    const xcb_keycode_t unKeyCode = KeyCodeOf(unKeySym);
    const auto window = static_cast<xcb_window_t>(unWindow);
    // The server tells the window that it has the keyboard before the key arrives.
    xcb_set_input_focus(pX, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    for (const uint8_t unType : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
        // xcb_send_event takes the 32 bytes of a wire event.
        union {
            xcb_key_press_event_t key;
            char rchBytes[32];
        } event{};
        event.key = {.response_type = unType,
                     .detail = unKeyCode,
                     .root = m_pConnection->GetRoot(),
                     .event = window,
                     .same_screen = 1};
        // With an empty event mask the server delivers to the client that created the window,
        // whatever events that client selected.
        xcb_send_event(pX, 0, window, XCB_EVENT_MASK_NO_EVENT, event.rchBytes);
    }
    xcb_flush(pX);
}

void CVirtualDesktop::Click(uintptr_t unWindow, uint8_t unButton) const {
    xcb_connection_t* pX = m_pConnection->pX;
    const auto window = static_cast<xcb_window_t>(unWindow);
    const auto pSize = Own(xcb_get_geometry_reply(pX, xcb_get_geometry(pX, window), nullptr));
    if (!pSize)
        throw std::runtime_error("There is no such window");
    // The middle is rounded down: a window of 321 by 200 is clicked at 160, 100.
    ClickAt(unWindow, unButton, static_cast<int16_t>(pSize->width / 2),
            static_cast<int16_t>(pSize->height / 2));
}

// The position is relative to the window. The pointer does not move, and the event's root
// coordinates stay zero.
void CVirtualDesktop::ClickAt(uintptr_t unWindow, uint8_t unButton, int16_t nX, int16_t nY) const {
    xcb_connection_t* pX = m_pConnection->pX;
    const auto window = static_cast<xcb_window_t>(unWindow);
    for (const uint8_t unType : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
        union {
            xcb_button_press_event_t button;
            char rchBytes[32];
        } event{};
        event.button = {.response_type = unType,
                        .detail = unButton,
                        .root = m_pConnection->GetRoot(),
                        .event = window,
                        .event_x = nX,
                        .event_y = nY,
                        .same_screen = 1};
        xcb_send_event(pX, 0, window, XCB_EVENT_MASK_NO_EVENT, event.rchBytes);
    }
    xcb_flush(pX);
}

// The key goes to whatever has the focus, or to a client that has grabbed it. XSync returns once
// the server has handled both events, so a query over the xcb connection afterwards sees their
// effect.
void CVirtualDesktop::TypeKey(uint32_t unKeySym) const {
    Display* pDisplay = m_pConnection->pXlib;
    const uint8_t unKeyCode = KeyCodeOf(unKeySym);
    XTestFakeKeyEvent(pDisplay, unKeyCode, True, CurrentTime);
    XTestFakeKeyEvent(pDisplay, unKeyCode, False, CurrentTime);
    XSync(pDisplay, False);
}

void CVirtualDesktop::TypeKey(uint32_t unModifierKeySym, uint32_t unKeySym) const {
    Display* pDisplay = m_pConnection->pXlib;
    const uint8_t unModifierCode = KeyCodeOf(unModifierKeySym);
    XTestFakeKeyEvent(pDisplay, unModifierCode, True, CurrentTime);
    // Sent over the same connection, so the key goes down and up while the modifier is held.
    TypeKey(unKeySym);
    XTestFakeKeyEvent(pDisplay, unModifierCode, False, CurrentTime);
    XSync(pDisplay, False);
}

void CVirtualDesktop::MovePointer(int32_t nX, int32_t nY) const {
    Display* pDisplay = m_pConnection->pXlib;
    // Screen -1 means the one that the pointer is on.
    XTestFakeMotionEvent(pDisplay, -1, nX, nY, CurrentTime);
    XSync(pDisplay, False);
}

std::pair<int32_t, int32_t> CVirtualDesktop::GetPointer() const {
    xcb_connection_t* pX = m_pConnection->pX;
    const auto pPointer =
        Own(xcb_query_pointer_reply(pX, xcb_query_pointer(pX, m_pConnection->GetRoot()), nullptr));
    if (!pPointer)
        throw std::runtime_error("The X server did not say where the pointer is");
    return {pPointer->root_x, pPointer->root_y};
}

void CVirtualDesktop::MovePointerOver(uintptr_t unWindow, int16_t nX, int16_t nY) const {
    xcb_connection_t* pX = m_pConnection->pX;
    // The server works out where the point lies on the desktop, frames included, and the real
    // pointer then goes there.
    const auto pAt = Own(xcb_translate_coordinates_reply(
        pX,
        xcb_translate_coordinates(pX, static_cast<xcb_window_t>(unWindow), m_pConnection->GetRoot(),
                                  nX, nY),
        nullptr));
    if (!pAt)
        throw std::runtime_error("There is no such window");
    MovePointer(pAt->dst_x, pAt->dst_y);
}

// An atom that nobody has used yet is made by the lookup and simply has no owner.
bool CVirtualDesktop::HasSelectionOwner(std::string_view svSelection) const {
    xcb_connection_t* pX = m_pConnection->pX;
    const auto pOwner = Own(xcb_get_selection_owner_reply(
        pX, xcb_get_selection_owner(pX, m_pConnection->Atom(svSelection)), nullptr));
    return pOwner && pOwner->owner != XCB_NONE;
}

// The button stays down until a second call releases it, so a drag is a press, some calls of
// MovePointer, and a release.
void CVirtualDesktop::SetButton(uint8_t unButton, bool bDown) const {
    Display* pDisplay = m_pConnection->pXlib;
    XTestFakeButtonEvent(pDisplay, unButton, bDown ? True : False, CurrentTime);
    XSync(pDisplay, False);
}

void CVirtualDesktop::ClickAtPointer(uint8_t unButton) const {
    SetButton(unButton, true);
    SetButton(unButton, false);
}

// Finds out by trying: it grabs the key on the root without modifiers, and gives it back if that
// worked. A grab that another client holds only together with a modifier does not show.
bool CVirtualDesktop::CanGrabKey(uint32_t unKeySym) const {
    constexpr uint8_t k_unAccessRefused = 10; // BadAccess: another client holds the grab
    xcb_connection_t* pX = m_pConnection->pX;
    const xcb_keycode_t unKeyCode = KeyCodeOf(unKeySym);
    const auto pError = Own(
        xcb_request_check(pX, xcb_grab_key_checked(pX, 0, m_pConnection->GetRoot(), 0, unKeyCode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    if (pError)
        return pError->error_code != k_unAccessRefused;
    // Without this the desktop's own connection would keep the key from the programs under test.
    // The request has no reply to wait for, hence the flush.
    xcb_ungrab_key(pX, unKeyCode, m_pConnection->GetRoot(), 0);
    xcb_flush(pX);
    return true;
}

// The server only passes the message on, so nothing happens unless a window manager is running.
// The same holds for Close.
void CVirtualDesktop::Minimise(uintptr_t unWindow) const {
    constexpr uint32_t k_unIconicState = 3;
    m_pConnection->AskWindowManager(unWindow, "WM_CHANGE_STATE", {k_unIconicState});
}

// A request that leaves the closing to the window manager, unlike Destroy, which removes the
// window at the server.
void CVirtualDesktop::Close(uintptr_t unWindow) const {
    constexpr uint32_t k_unSourceIsAUser = 2;
    m_pConnection->AskWindowManager(unWindow, "_NET_CLOSE_WINDOW",
                                    {XCB_CURRENT_TIME, k_unSourceIsAUser});
}

void CVirtualDesktop::Destroy(uintptr_t unWindow) const {
    xcb_connection_t* pX = m_pConnection->pX;
    // The check waits until the server has carried out the request. An error, as for a window
    // already gone, is freed and otherwise ignored.
    std::free(
        xcb_request_check(pX, xcb_destroy_window_checked(pX, static_cast<xcb_window_t>(unWindow))));
}

std::string CVirtualDesktop::GetWindowClass(uintptr_t unWindow) const {
    xcb_connection_t* pX = m_pConnection->pX;
    const auto pReply =
        Own(xcb_get_property_reply(pX,
                                   xcb_get_property(pX, 0, static_cast<xcb_window_t>(unWindow),
                                                    XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                                   nullptr));
    if (!pReply)
        return {};
    // The instance name and the class, each ending in a NUL.
    const std::string_view svBoth(static_cast<const char*>(xcb_get_property_value(pReply.get())),
                                  xcb_get_property_value_length(pReply.get()));
    // For "xterm\0XTerm\0" the first NUL is at 5 and the class starts at 6, giving "XTerm". A
    // class without its closing NUL is taken up to the end of the value.
    const size_t unInstanceEnd = svBoth.find('\0');
    if (unInstanceEnd == std::string_view::npos)
        return {};
    const std::string_view svClass = svBoth.substr(unInstanceEnd + 1);
    return std::string(svClass.substr(0, svClass.find('\0')));
}

bool CVirtualDesktop::IsFrameShown(uintptr_t unWindow) const {
    xcb_connection_t* pX = m_pConnection->pX;
    auto window = static_cast<xcb_window_t>(unWindow);
    // Climbs to the ancestor directly below the root, which is the frame, or the window itself
    // when it has none. That one's map state is asked, since a window manager may hide the frame.
    for (;;) {
        const auto pTree = Own(xcb_query_tree_reply(pX, xcb_query_tree(pX, window), nullptr));
        if (!pTree)
            return false;
        if (pTree->parent == pTree->root || pTree->parent == XCB_WINDOW_NONE)
            break;
        window = pTree->parent;
    }
    const auto pAttributes =
        Own(xcb_get_window_attributes_reply(pX, xcb_get_window_attributes(pX, window), nullptr));
    return pAttributes && pAttributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool CVirtualDesktop::HasInputFocus(uintptr_t unWindow) const {
    xcb_connection_t* pX = m_pConnection->pX;
    const auto pFocus = Own(xcb_get_input_focus_reply(pX, xcb_get_input_focus(pX), nullptr));
    if (!pFocus)
        return false;
    // The focus may be on a child of the window, so the climb starts at the focus and goes up
    // until it meets the window. Without a focus the loop is not entered; a focus that follows the
    // pointer is no real window, so its query fails and the answer is false.
    for (xcb_window_t window = pFocus->focus; window != XCB_WINDOW_NONE;) {
        if (window == static_cast<xcb_window_t>(unWindow))
            return true;
        const auto pTree = Own(xcb_query_tree_reply(pX, xcb_query_tree(pX, window), nullptr));
        if (!pTree || window == pTree->root)
            return false;
        window = pTree->parent;
    }
    return false;
}

void CVirtualDesktop::SetDotsPerInch(int nDotsPerInch) const {
    xcb_connection_t* pX = m_pConnection->pX;
    // For 144 the text is "Xft.dpi:", a tab, "144" and a newline. It replaces the whole property,
    // so resources set before are gone.
    const std::string sResources = "Xft.dpi:\t" + std::to_string(nDotsPerInch) + "\n";
    // Checked, so that the programs started next find it set.
    const auto pError = Own(xcb_request_check(
        pX, xcb_change_property_checked(
                pX, XCB_PROP_MODE_REPLACE, m_pConnection->GetRoot(), XCB_ATOM_RESOURCE_MANAGER,
                XCB_ATOM_STRING, 8, static_cast<uint32_t>(sResources.size()), sResources.data())));
    if (pError)
        throw std::runtime_error("The desktop's resources were not set");
}

// Without a rectangle the monitor of that name is removed. A display passed in stays the caller's;
// otherwise one is opened through DISPLAY and closed at the end.
void CVirtualDesktop::SetMonitor(const char* pchName, std::optional<Rect_t> rect,
                                 Display* pDisplay) {
    Display* pOwn = pDisplay ? nullptr : XOpenDisplay(nullptr);
    Display* pUsed = pDisplay ? pDisplay : pOwn;
    if (!pUsed)
        throw std::runtime_error("The desktop's monitors cannot be reached");
    // The name identifies the monitor, so setting one that exists replaces it.
    const Atom name = XInternAtom(pUsed, pchName, False);
    if (rect) {
        XRRMonitorInfo* pMonitor = XRRAllocateMonitor(pUsed, 0);
        pMonitor->name = name;
        pMonitor->x = rect->nX;
        pMonitor->y = rect->nY;
        pMonitor->width = rect->nWidth;
        pMonitor->height = rect->nHeight;
        // At 96 dots per inch.
        pMonitor->mwidth = pMonitor->width * 254 / 960;
        pMonitor->mheight = pMonitor->height * 254 / 960;
        XRRSetMonitor(pUsed, DefaultRootWindow(pUsed), pMonitor);
        XRRFreeMonitors(pMonitor);
    } else {
        XRRDeleteMonitor(pUsed, DefaultRootWindow(pUsed), name);
    }
    // Waits until the server has made the change, so a program that asks next sees the new
    // monitors.
    XSync(pUsed, False);
    if (pOwn)
        XCloseDisplay(pOwn);
}

} // namespace support
