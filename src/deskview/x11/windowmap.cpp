#include "deskview/x11/windowmap.h"

#include "deskview/x11/desktopentries.h"

#include "vrcore/log.h"

#include <xcb/xcb.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

namespace {

template <typename Reply>
using Owned_t = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Owned_t<Reply> Own(Reply* pReply) {
    return Owned_t<Reply>(pReply, std::free);
}

// ICCCM values.
constexpr uint32_t k_unWmStateIconic = 3;
constexpr uint32_t k_unWmHintsInputFlag = 1;
constexpr uint32_t k_unAllDesktops = 0xFFFFFFFF;
// A title, a type list or a state list longer than this is cut there.
constexpr uint32_t k_unLongestPropertyInWords = 1024;

std::string Latin1ToUtf8(std::string_view svLatin1) {
    std::string sUtf8;
    sUtf8.reserve(svLatin1.size());
    for (const char ch : svLatin1) {
        const auto unCode = static_cast<uint8_t>(ch);
        if (unCode < 0x80) {
            sUtf8 += ch;
        } else {
            sUtf8 += static_cast<char>(0xC0 | (unCode >> 6));
            sUtf8 += static_cast<char>(0x80 | (unCode & 0x3F));
        }
    }
    return sUtf8;
}

} // namespace

struct CWindowMapReader::Atoms_t {
    xcb_atom_t clientList, currentDesktop, activeWindow, netWmName, utf8String, netWmPid,
        netWmDesktop, netWmState, stateHidden, windowType, typeUtility, typeDock, typeToolbar,
        wmState, wmProtocols, wmTakeFocus;

    struct Name_t {
        const char* pchName;
        xcb_atom_t Atoms_t::*pAtom;
    };
    static constexpr std::array k_names = {
        Name_t{"_NET_CLIENT_LIST", &Atoms_t::clientList},
        Name_t{"_NET_CURRENT_DESKTOP", &Atoms_t::currentDesktop},
        Name_t{"_NET_ACTIVE_WINDOW", &Atoms_t::activeWindow},
        Name_t{"_NET_WM_NAME", &Atoms_t::netWmName},
        Name_t{"UTF8_STRING", &Atoms_t::utf8String},
        Name_t{"_NET_WM_PID", &Atoms_t::netWmPid},
        Name_t{"_NET_WM_DESKTOP", &Atoms_t::netWmDesktop},
        Name_t{"_NET_WM_STATE", &Atoms_t::netWmState},
        Name_t{"_NET_WM_STATE_HIDDEN", &Atoms_t::stateHidden},
        Name_t{"_NET_WM_WINDOW_TYPE", &Atoms_t::windowType},
        Name_t{"_NET_WM_WINDOW_TYPE_UTILITY", &Atoms_t::typeUtility},
        Name_t{"_NET_WM_WINDOW_TYPE_DOCK", &Atoms_t::typeDock},
        Name_t{"_NET_WM_WINDOW_TYPE_TOOLBAR", &Atoms_t::typeToolbar},
        Name_t{"WM_STATE", &Atoms_t::wmState},
        Name_t{"WM_PROTOCOLS", &Atoms_t::wmProtocols},
        Name_t{"WM_TAKE_FOCUS", &Atoms_t::wmTakeFocus},
    };

    /// Interns every name in one round trip.
    explicit Atoms_t(xcb_connection_t* pConnection) {
        std::array<xcb_intern_atom_cookie_t, k_names.size()> cookies;
        for (size_t i = 0; i < k_names.size(); ++i) {
            cookies[i] =
                xcb_intern_atom(pConnection, 0, static_cast<uint16_t>(strlen(k_names[i].pchName)),
                                k_names[i].pchName);
        }
        for (size_t i = 0; i < k_names.size(); ++i) {
            const auto pReply = Own(xcb_intern_atom_reply(pConnection, cookies[i], nullptr));
            this->*k_names[i].pAtom = pReply ? pReply->atom : xcb_atom_t{XCB_ATOM_NONE};
        }
    }

    /// The atoms whose change on a listed window may change the map.
    bool IsWindowProperty(xcb_atom_t atom) const {
        return atom == XCB_ATOM_WM_NAME || atom == XCB_ATOM_WM_HINTS || atom == netWmName ||
               atom == netWmDesktop || atom == netWmState || atom == windowType ||
               atom == wmState || atom == wmProtocols;
    }
};

namespace {

/// The replies of one property request, read as 32-bit items or as bytes.
class CProperty {
public:
    CProperty(xcb_connection_t* pConnection, xcb_get_property_cookie_t cookie)
        : m_pReply(Own(xcb_get_property_reply(pConnection, cookie, nullptr))) {}

    static xcb_get_property_cookie_t Request(xcb_connection_t* pConnection, xcb_window_t window,
                                             xcb_atom_t property, xcb_atom_t type) {
        return xcb_get_property(pConnection, 0, window, property, type, 0,
                                k_unLongestPropertyInWords);
    }

    bool Exists() const { return m_pReply && m_pReply->type != XCB_ATOM_NONE; }

    /// Items of a format-32 property; X sends them as 32 bits on the wire whatever the client's
    /// word size.
    std::span<const uint32_t> Words() const {
        if (!Exists() || m_pReply->format != 32)
            return {};
        return {static_cast<const uint32_t*>(xcb_get_property_value(m_pReply.get())),
                static_cast<size_t>(xcb_get_property_value_length(m_pReply.get()) / 4)};
    }

    std::optional<uint32_t> FirstWord() const {
        const auto words = Words();
        return words.empty() ? std::nullopt : std::optional(words.front());
    }

    bool HasWord(uint32_t unWord) const { return std::ranges::count(Words(), unWord) > 0; }

    std::string Text() const {
        if (!Exists() || m_pReply->format != 8)
            return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(m_pReply.get())),
                           static_cast<size_t>(xcb_get_property_value_length(m_pReply.get())));
    }

private:
    Owned_t<xcb_get_property_reply_t> m_pReply;
};

/// Every request that the filters need of one window, sent before any reply is read.
struct WindowRequests_t {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_property_cookie_t wmState, type, hints, protocols, desktop, netState, netName, name;
};

} // namespace

bool IsSameWindowMap(const WindowMap_t& current, const WindowMap_t& next) {
    if (current.size() != next.size())
        return false;
    for (const auto& [window, record] : next) {
        const auto it = current.find(window);
        if (it == current.end() || it->second.sTitle != record.sTitle)
            return false;
    }
    return true;
}

std::unique_ptr<CWindowMapReader> CWindowMapReader::Open() {
    int nScreen = 0;
    xcb_connection_t* pConnection = xcb_connect(nullptr, &nScreen);
    if (xcb_connection_has_error(pConnection)) {
        xcb_disconnect(pConnection);
        return nullptr;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(pConnection));
    for (int i = 0; i < nScreen && screens.rem > 1; ++i)
        xcb_screen_next(&screens);
    return std::unique_ptr<CWindowMapReader>(new CWindowMapReader(pConnection, screens.data->root));
}

CWindowMapReader::CWindowMapReader(xcb_connection_t* pConnection, uint32_t unRoot)
    : m_pConnection(pConnection), m_unRoot(unRoot),
      m_pAtoms(std::make_unique<Atoms_t>(pConnection)),
      m_pDesktopEntries(std::make_unique<CDesktopEntries>()) {
    const uint32_t unMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_pConnection, m_unRoot, XCB_CW_EVENT_MASK, &unMask);
    xcb_flush(m_pConnection);
}

CWindowMapReader::~CWindowMapReader() {
    xcb_disconnect(m_pConnection);
}

void CWindowMapReader::ReadPendingEvents() {
    while (const auto pEvent = Own(xcb_poll_for_event(m_pConnection))) {
        switch (pEvent->response_type & 0x7F) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* pProperty =
                reinterpret_cast<const xcb_property_notify_event_t*>(pEvent.get());
            if (pProperty->window == m_unRoot)
                m_bChanged |= pProperty->atom == m_pAtoms->clientList ||
                              pProperty->atom == m_pAtoms->currentDesktop;
            else
                m_bChanged |= m_pAtoms->IsWindowProperty(pProperty->atom);
            break;
        }
        case XCB_DESTROY_NOTIFY:
            m_watchedWindows.erase(
                reinterpret_cast<const xcb_destroy_notify_event_t*>(pEvent.get())->window);
            m_bChanged = true;
            break;
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
            m_bChanged = true;
            break;
        default:
            // Errors are those of windows that went away while they were read; the next
            // change reads the list again.
            break;
        }
    }
}

void CWindowMapReader::WatchWindows(const std::vector<uint32_t>& windows) {
    const uint32_t unMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (const uint32_t window : windows) {
        if (m_watchedWindows.insert(window).second)
            xcb_change_window_attributes(m_pConnection, window, XCB_CW_EVENT_MASK, &unMask);
    }
    std::erase_if(m_watchedWindows,
                  [&](uint32_t window) { return std::ranges::count(windows, window) == 0; });
}

WindowMap_t CWindowMapReader::Enumerate() {
    ReadPendingEvents();
    if (!m_bChanged)
        return m_lastReading;
    m_bChanged = false;

    const CProperty clientList(
        m_pConnection,
        CProperty::Request(m_pConnection, m_unRoot, m_pAtoms->clientList, XCB_ATOM_WINDOW));
    const auto words = clientList.Words();
    const std::vector<uint32_t> clients(words.begin(), words.end());
    // Watched before the properties are read, so that a change from now on is heard.
    WatchWindows(clients);
    m_lastReading = ReadMap(clients);
    return m_lastReading;
}

WindowMap_t CWindowMapReader::ReadMap(const std::vector<uint32_t>& clients) {
    xcb_connection_t* pX = m_pConnection;
    const Atoms_t& atoms = *m_pAtoms;
    const auto currentDesktopCookie =
        CProperty::Request(pX, m_unRoot, atoms.currentDesktop, XCB_ATOM_CARDINAL);
    std::vector<WindowRequests_t> requests;
    requests.reserve(clients.size());
    for (const uint32_t window : clients) {
        requests.push_back({
            .attributes = xcb_get_window_attributes(pX, window),
            .wmState = CProperty::Request(pX, window, atoms.wmState, atoms.wmState),
            .type = CProperty::Request(pX, window, atoms.windowType, XCB_ATOM_ATOM),
            .hints = CProperty::Request(pX, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS),
            .protocols = CProperty::Request(pX, window, atoms.wmProtocols, XCB_ATOM_ATOM),
            .desktop = CProperty::Request(pX, window, atoms.netWmDesktop, XCB_ATOM_CARDINAL),
            .netState = CProperty::Request(pX, window, atoms.netWmState, XCB_ATOM_ATOM),
            .netName = CProperty::Request(pX, window, atoms.netWmName, atoms.utf8String),
            .name = CProperty::Request(pX, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING),
        });
    }
    const std::optional<uint32_t> currentDesktop = CProperty(pX, currentDesktopCookie).FirstWord();

    WindowMap_t map;
    for (size_t i = 0; i < clients.size(); ++i) {
        const WindowRequests_t& request = requests[i];
        const auto pAttributes =
            Own(xcb_get_window_attributes_reply(pX, request.attributes, nullptr));
        const CProperty wmState(pX, request.wmState);
        const CProperty type(pX, request.type);
        const CProperty hints(pX, request.hints);
        const CProperty protocols(pX, request.protocols);
        const CProperty desktop(pX, request.desktop);
        const CProperty netState(pX, request.netState);
        const CProperty netName(pX, request.netName);
        const CProperty name(pX, request.name);
        if (!pAttributes)
            continue; // gone

        // A minimised window is still one that a person can pick and restore.
        const bool bIconic = wmState.FirstWord() == k_unWmStateIconic;
        const bool bShown = pAttributes->map_state == XCB_MAP_STATE_VIEWABLE || bIconic;
        const bool bToolWindow = type.HasWord(atoms.typeUtility) || type.HasWord(atoms.typeDock) ||
                                 type.HasWord(atoms.typeToolbar);
        // ICCCM's "no input" model: it declines the focus and does not take it itself.
        const auto hintWords = hints.Words();
        const bool bTakesNoInput = hintWords.size() >= 2 && (hintWords[0] & k_unWmHintsInputFlag) &&
                                   hintWords[1] == 0 && !protocols.HasWord(atoms.wmTakeFocus);
        const std::optional<uint32_t> windowDesktop = desktop.FirstWord();
        const bool bOnOtherDesktop = windowDesktop && currentDesktop &&
                                     *windowDesktop != k_unAllDesktops &&
                                     *windowDesktop != *currentDesktop;
        const bool bHidden = netState.HasWord(atoms.stateHidden) && !bIconic;
        if (!bShown || bToolWindow || bTakesNoInput || bOnOtherDesktop || bHidden)
            continue;

        std::string sTitle = netName.Text();
        if (sTitle.empty())
            sTitle = Latin1ToUtf8(name.Text());
        if (sTitle.empty())
            continue;
        map.emplace(clients[i], WindowRecord_t{.window = clients[i], .sTitle = std::move(sTitle)});
    }
    return map;
}

void CWindowMapReader::ReadProcessInformation(WindowRecord_t& record) {
    const CProperty pid(m_pConnection,
                        CProperty::Request(m_pConnection, static_cast<xcb_window_t>(record.window),
                                           m_pAtoms->netWmPid, XCB_ATOM_CARDINAL));
    record.unProcessId = pid.FirstWord().value_or(0);
    record.bProcessOpen = false;

    const std::string sProcess = "/proc/" + std::to_string(record.unProcessId);
    struct stat info = {};
    int nReason = 0;
    if (record.unProcessId == 0)
        nReason = ESRCH;
    else if (stat(sProcess.c_str(), &info) != 0)
        nReason = errno;
    else if (info.st_uid != getuid())
        nReason = EACCES;
    if (nReason != 0) {
        LogWithLevel(LogLevel_Warning, "Will not cache name for PID: %d, reason: %d\n",
                     static_cast<int>(record.unProcessId), nReason);
        return;
    }
    record.bProcessOpen = true;

    std::array<char, PATH_MAX> path;
    const ssize_t nLength = readlink((sProcess + "/exe").c_str(), path.data(), path.size());
    if (nLength <= 0 || static_cast<size_t>(nLength) >= path.size())
        return;
    record.sModulePath.assign(path.data(), static_cast<size_t>(nLength));
    record.sProductName = m_pDesktopEntries->FindProductName(record.sModulePath);
    if (record.sProductName.empty())
        record.sProductName = record.sModulePath.substr(record.sModulePath.rfind('/') + 1);
}

WindowId_t CWindowMapReader::GetForegroundWindow() {
    const CProperty active(
        m_pConnection,
        CProperty::Request(m_pConnection, m_unRoot, m_pAtoms->activeWindow, XCB_ATOM_WINDOW));
    return active.FirstWord().value_or(0);
}
