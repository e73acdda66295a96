/*
 * Starts the web shell beside a running system and lets tests command it and watch what it does.
 * SetUp connects this process to the server, registers a mailbox and opens the shared table of
 * rows, and the other methods rely on these. Commands go out as JSON messages through the mailbox.
 * Their effects are seen from outside the web shell: in the shared rows, the settings, its log,
 * the X server's windows and /proc. As it acts in its own time, tests wait for an effect after
 * sending.
 */
#include "webhelperprocess.h"

#include "tandril/controlpanel.h"
#include "tandril/settings.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

#include <xcb/xcb.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace support {

namespace {

// Replies from xcb are allocated with malloc and belong to the caller. A null reply is fine here,
// since unique_ptr does not call its deleter for null.
template <typename T>
std::unique_ptr<T, decltype(&free)> Own(T* pReply) {
    return {pReply, &free};
}

// The 0 has the server create an atom that does not exist yet, so NONE comes back only when the
// request itself failed. Each call waits for the server's answer.
xcb_atom_t InternAtom(xcb_connection_t* pX, std::string_view svName) {
    const auto pReply = Own(xcb_intern_atom_reply(
        pX, xcb_intern_atom(pX, 0, static_cast<uint16_t>(svName.size()), svName.data()), nullptr));
    return pReply ? pReply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

/// An X connection for one question.
struct XConnection_t {
    // A null display name means the one in DISPLAY, so that must be set before this is built.
    XConnection_t() : pX(xcb_connect(nullptr, nullptr)) {}
    ~XConnection_t() { xcb_disconnect(pX); }
    xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(pX)).data->root; }

    /// The top-level window whose _NET_WM_PID is the process's, of that title unless it is
    /// empty. GTK's leader window, which carries the process's id too and is never shown, leads
    /// itself. Its first view's window when there are several.
    std::optional<xcb_window_t> FindWindowOf(uint32_t unProcessId, std::string_view svTitle) const {
        // Looked up once before the loop, since each lookup is a round trip to the server.
        const xcb_atom_t pidAtom = InternAtom(pX, "_NET_WM_PID");
        const xcb_atom_t leaderAtom = InternAtom(pX, "WM_CLIENT_LEADER");
        const xcb_atom_t nameAtom = InternAtom(pX, "_NET_WM_NAME");
        const xcb_atom_t utf8Atom = InternAtom(pX, "UTF8_STRING");
        // The length of 256 counts 32-bit units, so up to 1024 bytes of the title are read. The
        // value has no terminator, hence the explicit length. A window without this property gives
        // an empty title.
        const auto readTitle = [&](xcb_window_t window) {
            const auto pReply = Own(xcb_get_property_reply(
                pX, xcb_get_property(pX, 0, window, nameAtom, utf8Atom, 0, 256), nullptr));
            return pReply
                       ? std::string(static_cast<const char*>(xcb_get_property_value(pReply.get())),
                                     xcb_get_property_value_length(pReply.get()))
                       : std::string();
        };
        const auto readWord = [&](xcb_window_t window, xcb_atom_t property,
                                  xcb_atom_t type) -> std::optional<uint32_t> {
            const auto pReply = Own(xcb_get_property_reply(
                pX, xcb_get_property(pX, 0, window, property, type, 0, 1), nullptr));
            // A property that is missing or of another type comes back with no data, so the length
            // is checked before the four bytes are read.
            if (!pReply || xcb_get_property_value_length(pReply.get()) != 4)
                return std::nullopt;
            return *static_cast<const uint32_t*>(xcb_get_property_value(pReply.get()));
        };
        const auto pTree = Own(xcb_query_tree_reply(pX, xcb_query_tree(pX, Root()), nullptr));
        if (!pTree)
            return std::nullopt;
        // Only the root's direct children are looked at, so a window that a window manager has put
        // into a frame of its own would not be found.
        for (const xcb_window_t window :
             std::span(xcb_query_tree_children(pTree.get()), pTree->children_len)) {
            // An absent value compares unequal to any number: a window without a process id is
            // skipped, while one without a leader is not ruled out by the second test.
            if (readWord(window, pidAtom, XCB_ATOM_CARDINAL) != unProcessId ||
                readWord(window, leaderAtom, XCB_ATOM_WINDOW) == window ||
                (!svTitle.empty() && readTitle(window) != svTitle))
                continue;
            // GTK's own helpers are input-only or override-redirect, and never a view's window.
            const auto pAttributes = Own(xcb_get_window_attributes_reply(
                pX, xcb_get_window_attributes(pX, window), nullptr));
            // The attributes are missing if the window was destroyed after the list was taken; it
            // is then passed over.
            if (pAttributes && !pAttributes->override_redirect &&
                pAttributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
                return window;
        }
        return std::nullopt;
    }

    xcb_connection_t* pX;
};

} // namespace

// The desktop is built with the fixture, so its display is there before SetUp starts the system.
WebHelperSystem::WebHelperSystem() : m_desktop(*this) {}

void WebHelperSystem::SetUp() {
    RunningSystem::SetUp();
    // An ASSERT that fails leaves SetUp at once, and the test's body is then not run. The steps
    // build on each other: the interfaces come from this connection, and the mailbox and the rows
    // follow once they can be reached.
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Background), vr::VRInitError_None);
    InitInterfaceContext(
        [](const char* pchVersion) { return vr::VR_GetGenericInterface(pchVersion, nullptr); },
        false);
    ASSERT_EQ(m_mailbox.Register("webshell_test"), vr::VRMailboxError_None);
    ASSERT_TRUE(m_rows.Init());
}

void WebHelperSystem::TearDown() {
    // Undone in reverse: the mailbox is given up while its interface can still be reached, and the
    // connection goes last.
    m_mailbox.Unregister();
    ClearInterfaceContext();
    vr::VR_ShutdownInternal();
}

CChildProcess WebHelperSystem::StartWebShell() {
    return StartProgram({RuntimePath("bin/webshell/linux64/webshell")});
}

CChildProcess WebHelperSystem::StartRunningWebShell() {
    CChildProcess webShell = StartWebShell();
    // The log line shows that the main loop has been reached. EXPECT lets the function go on after
    // a timeout, so the caller gets the process in either case.
    EXPECT_TRUE(WaitForWebShellLog("Starting CEF Message Loop..."));
    return webShell;
}

// Asks through the control panel interface instead of sending a signal, then waits for the process
// to end. The result is empty if waiting yields no exit code.
std::optional<int> WebHelperSystem::QuitWebShell(CChildProcess& webShell) {
    vr_internal::VRControlPanel()->QuitProcess(webShell.Id());
    return webShell.Wait();
}

void WebHelperSystem::SendToWebShell(const Json::Value& message) {
    SendTo("webshell/main", message);
}

void WebHelperSystem::SendTo(const std::string& sMailbox, const Json::Value& message) {
    // A failed ASSERT ends this function only; the caller goes on, with the test marked as failed.
    ASSERT_EQ(m_mailbox.SendJsonMessage(sMailbox, message), vr::VRMailboxError_None);
}

// For the name "a" the page is /a/index.html, in a view of 400 by 300 pixels. Returns once the
// message is sent, so use WaitForRow() before relying on the view.
void WebHelperSystem::AddWindowView(const std::string& sName, const Json::Value& extra) {
    Json::Value entry;
    entry["type"] = "window";
    entry["url"] = "/" + sName + "/index.html";
    entry["pixel_size"].append(400);
    entry["pixel_size"].append(300);
    entry["valid_without_hmd"] = true;
    // Merged last, once the defaults stand, so that a test names only what is special about its
    // view.
    Json_MergeObjects(entry, extra);
    Json::Value message;
    message["type"] = "create_overlays";
    message["overlays"][sName] = entry;
    SendToWebShell(message);
}

std::optional<WebHelperRow_t> WebHelperSystem::FindRow(const std::string& sName) const {
    // The lock is held until the return, and the row is handed out as a copy, so it stays valid
    // once others may write again.
    const auto pRows = m_rows.Lock();
    for (uint32_t unRow = 0; unRow < pRows->RowCount(); ++unRow) {
        if (StringFromBuffer(pRows->rows[unRow].rchName) == sName)
            return pRows->rows[unRow];
    }
    return std::nullopt;
}

// Waits for a row to appear or, with bPresent false, to go. Each look takes the lock anew, which
// leaves the writer room in between.
bool WebHelperSystem::WaitForRow(const std::string& sName, bool bPresent) const {
    return WaitFor([&] { return FindRow(sName).has_value() == bPresent; });
}

std::string WebHelperSystem::ReadLayout(const std::string& sViewName) {
    // Starts empty, so a call that writes nothing yields an empty text.
    char rchLayout[256] = "";
    vr_internal::VRSettings()->GetString("DesktopUI", sViewName.c_str(), rchLayout,
                                         sizeof(rchLayout));
    return rchLayout;
}

size_t WebHelperSystem::CountInWebShellLog(std::string_view sText) const {
    const std::string sLog = ReadFile(LogPath("webshell_main.txt"));
    size_t unCount = 0;
    // Goes on behind each match, so matches do not overlap: "aa" is found twice in "aaaa", not
    // three times. The text must not be empty, or the search would never move on.
    for (size_t unAt = sLog.find(sText); unAt != std::string::npos;
         unAt = sLog.find(sText, unAt + sText.size()))
        ++unCount;
    return unCount;
}

std::optional<WebHelperSystem::WindowState_t>
WebHelperSystem::GetWindowOf(uint32_t unProcessId, std::string_view svTitle) const {
    const XConnection_t x;
    const std::optional<xcb_window_t> window = x.FindWindowOf(unProcessId, svTitle);
    if (!window)
        return std::nullopt;
    const auto pAttributes = Own(
        xcb_get_window_attributes_reply(x.pX, xcb_get_window_attributes(x.pX, *window), nullptr));
    // Translating the window's own corner gives its place on the screen, whatever its parent is.
    const auto pPosition = Own(xcb_translate_coordinates_reply(
        x.pX, xcb_translate_coordinates(x.pX, *window, x.Root(), 0, 0), nullptr));
    // The window can disappear between being found and being asked about; that counts as having
    // none.
    if (!pAttributes || !pPosition)
        return std::nullopt;
    return WindowState_t{.bMapped = pAttributes->map_state == XCB_MAP_STATE_VIEWABLE,
                         .nX = pPosition->dst_x,
                         .nY = pPosition->dst_y};
}

// Asks the window to close as a window manager does when its close button is pressed. The program
// decides what follows, so true means only that the request was sent.
bool WebHelperSystem::CloseWindowOf(uint32_t unProcessId, std::string_view svTitle) const {
    const XConnection_t x;
    const std::optional<xcb_window_t> window = x.FindWindowOf(unProcessId, svTitle);
    if (!window)
        return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = *window;
    message.type = InternAtom(x.pX, "WM_PROTOCOLS");
    message.data.data32[0] = InternAtom(x.pX, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask, the server delivers the event to the client that created the
    // window.
    xcb_send_event(x.pX, 0, *window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    // Requests wait in a buffer, and the connection ends on return, so without this the message
    // could be lost.
    xcb_flush(x.pX);
    return true;
}

std::set<uint32_t> WebHelperSystem::GetRunningWebProcesses(uint32_t unBrowserProcessId) const {
    std::set<uint32_t> processes;
    for (const auto& process : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(process.path() / "stat");
        std::string sStat;
        // Entries that are not processes have no such file, and a process may end during the scan;
        // both are skipped.
        if (!std::getline(stat, sStat))
            continue;
        // pid (comm) state ppid ...; the name may hold blanks, but not ") ".
        const size_t unNameEnd = sStat.rfind(") ");
        const size_t unNameStart = sStat.find(" (");
        if (unNameEnd == std::string::npos || unNameStart == std::string::npos)
            continue;
        // From "42 (WebKitWebProces) S 17 ..." this takes WebKitWebProces as the name, then S as
        // the state and 17 as the parent.
        const std::string sName = sStat.substr(unNameStart + 2, unNameEnd - unNameStart - 2);
        std::istringstream rest(sStat.substr(unNameEnd + 2));
        char chState = 0;
        uint32_t unParent = 0;
        rest >> chState >> unParent;
        // The kernel cuts process names to 15 characters, hence the missing last letter. State Z
        // is a process that has ended but was not yet collected by its parent. Its memory map must
        // also show the renderer library as loaded; that costliest test comes last.
        if (unParent == unBrowserProcessId && sName.starts_with("WebKitWebProces") &&
            chState != 'Z' &&
            ReadFile((process.path() / "maps").string()).find("webshell_renderer.so") !=
                std::string::npos)
            processes.insert(static_cast<uint32_t>(std::stoul(sStat)));
    }
    return processes;
}

} // namespace support
