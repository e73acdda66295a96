/*
 * Measures how long an X11 window takes to answer _NET_WM_PING messages, which shows how soon its
 * program gets round to handling events. The probe opens its own X connection, finds a window by
 * title, sends one ping at a time and polls for the answer, which arrives at the root window. The
 * constructor therefore selects events on the root before Measure can send anything. Measure stops
 * when its time is up or at the first ping left unanswered, and reports the median and the worst
 * round trip.
 */
#include "guilatency.h"

#include "figure.h"
#include "os/clock.h"
#include "support/x11/windowtitle.h"
#include "vrcore/timer.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {
namespace {

// xcb allocates replies and events with malloc and leaves freeing them to the caller. A null reply
// is fine, since unique_ptr does not call its deleter on null.
template <typename T>
std::unique_ptr<T, decltype(&std::free)> Own(T* pReply) {
    return {pReply, &std::free};
}

xcb_atom_t InternAtom(xcb_connection_t* pX, std::string_view svName) {
    const auto pReply = Own(xcb_intern_atom_reply(
        pX, xcb_intern_atom(pX, 0, static_cast<uint16_t>(svName.size()), svName.data()), nullptr));
    return pReply ? pReply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

/// A window that takes longer than this to answer counts as hung.
constexpr double k_flLongestAnswerSeconds = 2;

} // namespace

struct CGuiLatencyProbe::Connection_t {
    xcb_connection_t* pX = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t protocols = 0;
    xcb_atom_t ping = 0;

    ~Connection_t() {
        if (pX)
            xcb_disconnect(pX);
    }

    // Searches depth first, testing a window before its children, and returns 0 when nothing
    // matches. A window that disappears during the walk yields no tree and counts as no match.
    uint32_t FindIn(xcb_window_t window, std::string_view svTitle) const {
        if (support::HasWindowTitle(pX, window, svTitle))
            return window;
        const auto pTree = Own(xcb_query_tree_reply(pX, xcb_query_tree(pX, window), nullptr));
        if (!pTree)
            return 0;
        // The span points into the reply, so pTree has to outlive the loop.
        for (const xcb_window_t child :
             std::span(xcb_query_tree_children(pTree.get()), pTree->children_len)) {
            if (const uint32_t unFound = FindIn(child, svTitle))
                return unFound;
        }
        return 0;
    }
};

CGuiLatencyProbe::CGuiLatencyProbe() : m_pConnection(std::make_unique<Connection_t>()) {
    int nScreen = 0;
    m_pConnection->pX = xcb_connect(nullptr, &nScreen);
    xcb_connection_t* pX = m_pConnection->pX;
    // xcb_connect reports failure through this check, not through a null pointer. The throw still
    // disconnects, because m_pConnection is already constructed and gets destroyed.
    if (xcb_connection_has_error(pX))
        throw std::runtime_error("No X display to measure a window on");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(pX));
    // nScreen comes from the display name: ":0.1" gives 1, so the iterator advances once.
    for (int i = 0; i < nScreen; ++i)
        xcb_screen_next(&screens);
    m_pConnection->root = screens.data->root;
    m_pConnection->protocols = InternAtom(pX, "WM_PROTOCOLS");
    m_pConnection->ping = InternAtom(pX, "_NET_WM_PING");
    // The answers go to the root window, to whoever listens there for its changes or its
    // children's; toolkits differ in which of the two they name.
    const uint32_t unMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // X keeps event masks per client, so this selection leaves the window manager's own one in
    // place.
    xcb_change_window_attributes(pX, m_pConnection->root, XCB_CW_EVENT_MASK, &unMask);
    xcb_flush(pX);
}

// Defined here because unique_ptr needs the complete Connection_t to delete it.
CGuiLatencyProbe::~CGuiLatencyProbe() = default;

uint32_t CGuiLatencyProbe::FindWindow(std::string_view svTitle) const {
    return m_pConnection->FindIn(m_pConnection->root, svTitle);
}

GuiLatency_t CGuiLatencyProbe::Measure(uint32_t unWindow, std::chrono::milliseconds duration,
                                       std::chrono::milliseconds interval) {
    xcb_connection_t* pX = m_pConnection->pX;
    GuiLatency_t latency;
    std::vector<double> answers;
    const double flEnd = GetSecondsSinceStart() + std::chrono::duration<double>(duration).count();
    // A stamp of our own tells our pings' answers from the window manager's.
    uint32_t unStamp = 0x4c000000;
    while (GetSecondsSinceStart() < flEnd) {
        xcb_client_message_event_t ping{};
        ping.response_type = XCB_CLIENT_MESSAGE;
        ping.format = 32;
        ping.window = unWindow;
        ping.type = m_pConnection->protocols;
        ping.data.data32[0] = m_pConnection->ping;
        ping.data.data32[1] = ++unStamp;
        ping.data.data32[2] = unWindow;
        // Taken before the send, so queueing and flushing the request count towards the latency.
        const double flSent = GetSecondsSinceStart();
        xcb_send_event(pX, 0, unWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<char*>(&ping));
        xcb_flush(pX);
        ++latency.unPings;

        bool bAnswered = false;
        const double flGiveUp = flSent + k_flLongestAnswerSeconds;
        while (!bAnswered && GetSecondsSinceStart() < flGiveUp) {
            const auto pEvent = Own(xcb_poll_for_event(pX));
            if (!pEvent) {
                // xcb's blocking wait has no timeout, so the loop polls in order to notice a hung
                // window. The sleep limits the resolution to roughly a tenth of a millisecond.
                os::SleepFor(std::chrono::microseconds(100));
                continue;
            }
            // The server sets the top bit on events that come from a client's send request. An
            // answer arrives as 0xa1, and the mask brings it back to 0x21, the client message
            // type.
            if ((pEvent->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                continue;
            const auto* pAnswer = reinterpret_cast<const xcb_client_message_event_t*>(pEvent.get());
            if (pAnswer->data.data32[0] == m_pConnection->ping &&
                pAnswer->data.data32[1] == unStamp) {
                answers.push_back(1000 * (GetSecondsSinceStart() - flSent));
                bAnswered = true;
            }
        }
        if (!bAnswered) {
            ++latency.unUnanswered;
            // A hung window would cost two seconds for each further ping, so one miss ends the
            // run. Its wait is not among the answers and does not show in flWorstMs.
            break;
        }
        // The pause starts after the answer: with 3 ms answers and a 50 ms interval, pings go out
        // about every 53 ms.
        os::SleepFor(interval);
    }
    // Percentile cannot take an empty list, which is what remains when the first ping goes
    // unanswered.
    if (!answers.empty()) {
        latency.flMedianMs = Percentile(answers, 0.5);
        latency.flWorstMs = Percentile(answers, 1.0);
    }
    return latency;
}

} // namespace bench
