/*
 * Puts a page's view in a top-level GTK window and turns GTK's signals into window event numbers
 * for one owner callback. The constructor builds the window, connects the handlers, places the
 * window on its display and only then shows it, unless it is to start hidden. The handlers get the
 * object as their user data; the last geometry and state kept there let them report changes only.
 * Sizes are multiplied by the display's scale on the way into GTK and divided by it on the way
 * out, while positions pass through unscaled.
 */
#include "webshell/browser/desktopwindow.h"

#include "webshell/common/webmessages.h"

#include "vrcore/log.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>

namespace {

// Half of this is added to the position, so that the smaller window stays in the middle of the
// area.
constexpr int32_t k_nShrinkBy = 400;

// A widget has no GdkWindow until it is realised, so the primary monitor stands in before that.
// The result can be null, as a display need not have a primary monitor.
GdkMonitor* GetMonitorOf(GtkWidget* pWindow) {
    GdkDisplay* pDisplay = gtk_widget_get_display(pWindow);
    GdkWindow* pGdkWindow = gtk_widget_get_window(pWindow);
    return pGdkWindow ? gdk_display_get_monitor_at_window(pDisplay, pGdkWindow)
                      : gdk_display_get_primary_monitor(pDisplay);
}

} // namespace

CDesktopWindow::CDesktopWindow(GtkWidget* pView, Params_t params)
    : m_params(std::move(params)), m_pWindow(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    GtkWindow* pWindow = GTK_WINDOW(m_pWindow);
    // A group of its own: a grab in another view, such as an open menu, holds no events back
    // from this window, its close button included.
    GtkWindowGroup* pGroup = gtk_window_group_new();
    // The window takes its own reference to the group, so the one from creation is dropped on the
    // next line.
    gtk_window_group_add_window(pGroup, pWindow);
    g_object_unref(pGroup);
    gtk_window_set_title(pWindow, m_params.sTitle.c_str());
    gtk_window_set_resizable(pWindow, m_params.bResizable);
    gtk_container_add(GTK_CONTAINER(m_pWindow), pView);

    // The window is not realised yet, so this is the primary monitor's scale; KeepOnDisplay asks
    // again later. A width of 800 at scale 2 becomes 1600.
    const int32_t nScale = GetScale();
    gtk_window_set_default_size(pWindow, m_params.nWidth * nScale, m_params.nHeight * nScale);
    // GTK sizes a window that can't be resized by what its child requests, so the default size
    // alone would not hold.
    if (!m_params.bResizable)
        gtk_widget_set_size_request(pView, m_params.nWidth * nScale, m_params.nHeight * nScale);
    // One centred coordinate is enough to centre the window both ways; the other one is then
    // ignored.
    const bool bCentred =
        m_params.nX == WindowLayout_t::k_nCentred || m_params.nY == WindowLayout_t::k_nCentred;

    // Connected before the window is first shown, so the owner's callback can already run inside
    // this constructor.
    g_signal_connect(m_pWindow, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(m_pWindow, "configure-event", G_CALLBACK(OnConfigure), this);
    g_signal_connect(m_pWindow, "window-state-event", G_CALLBACK(OnWindowState), this);
    g_signal_connect(m_pWindow, "focus-in-event", G_CALLBACK(OnFocus), this);
    g_signal_connect(m_pWindow, "focus-out-event", G_CALLBACK(OnFocus), this);
    g_signal_connect(m_pWindow, "key-release-event", G_CALLBACK(OnKeyRelease), this);
    g_signal_connect(m_pWindow, "map", G_CALLBACK(OnMap), this);
    g_signal_connect(m_pWindow, "unmap", G_CALLBACK(OnUnmap), this);

    gtk_widget_show(pView);
    // Realising creates the GdkWindow without showing it, so KeepOnDisplay can find the window's
    // monitor and settle its place before the user sees it.
    gtk_widget_realize(m_pWindow);
    KeepOnDisplay(bCentred);
    if (!m_params.bStartHidden)
        Show();
}

CDesktopWindow::~CDesktopWindow() {
    // Must come first: destroying a visible window unmaps it, and OnUnmap would then report to the
    // owner in the middle of destruction.
    g_signal_handlers_disconnect_by_data(m_pWindow, this);
    gtk_widget_destroy(m_pWindow);
}

void CDesktopWindow::Show() {
    // The three calls cover a window that is hidden, minimised or behind others, so this works
    // from each of those states.
    gtk_widget_show(m_pWindow);
    gtk_window_deiconify(GTK_WINDOW(m_pWindow));
    gtk_window_present(GTK_WINDOW(m_pWindow));
}

void CDesktopWindow::Hide() {
    gtk_widget_hide(m_pWindow);
}

bool CDesktopWindow::IsHidden() const {
    return !gtk_widget_get_visible(m_pWindow);
}

void CDesktopWindow::SetTitle(const std::string& sTitle) {
    gtk_window_set_title(GTK_WINDOW(m_pWindow), sTitle.c_str());
}

// The visible flag is the caller's word, not read from the window. The division drops a remainder:
// 1601 pixels at scale 2 give 800.
WindowLayout_t CDesktopWindow::GetLayout(bool bVisible) const {
    WindowLayout_t layout{.bVisible = bVisible};
    gtk_window_get_position(GTK_WINDOW(m_pWindow), &layout.nX, &layout.nY);
    gtk_window_get_size(GTK_WINDOW(m_pWindow), &layout.nWidth, &layout.nHeight);
    const int32_t nScale = GetScale();
    layout.nWidth /= nScale;
    layout.nHeight /= nScale;
    return layout;
}

// Never below 1, so GetLayout can divide by it; 1 also when there is no monitor.
int32_t CDesktopWindow::GetScale() const {
    GdkMonitor* pMonitor = GetMonitorOf(m_pWindow);
    return pMonitor ? std::max(1, gdk_monitor_get_scale_factor(pMonitor)) : 1;
}

void CDesktopWindow::KeepOnDisplay(bool bCentred) {
    GdkMonitor* pMonitor = GetMonitorOf(m_pWindow);
    if (!pMonitor)
        return;
    GdkRectangle usable{};
    gdk_monitor_get_workarea(pMonitor, &usable);
    const int32_t nScale = GetScale();
    const int32_t nWantedWidth = m_params.nWidth * nScale;
    const int32_t nWantedHeight = m_params.nHeight * nScale;
    // Cutting the size to the area first ensures that the position limits below can both be met.
    int32_t nWidth = std::min(nWantedWidth, usable.width);
    int32_t nHeight = std::min(nWantedHeight, usable.height);
    const int32_t nStartX = bCentred ? usable.x + (usable.width - nWidth) / 2 : m_params.nX;
    const int32_t nStartY = bCentred ? usable.y + (usable.height - nHeight) / 2 : m_params.nY;
    // In an area 1920 wide from 0, a window 800 wide that asks for x = 1500 is moved to 1920 - 800
    // = 1120. Centred, it starts at 560 and stays there.
    int32_t nX = std::max(usable.x, std::min(usable.x + usable.width - nWidth, nStartX));
    int32_t nY = std::max(usable.y, std::min(usable.y + usable.height - nHeight, nStartY));

    // Holds only when both sides fill the area, an exact fit included. With 1920x1080 usable at
    // 0,0, a wanted 3000x2000 becomes 1520x680 at 200,200 and is then maximised; 3000x600 is just
    // cut to 1920x600.
    const bool bShrink = nWidth == usable.width && nHeight == usable.height;
    if (bShrink) {
        nWidth -= k_nShrinkBy;
        nHeight -= k_nShrinkBy;
        nX += k_nShrinkBy / 2;
        nY += k_nShrinkBy / 2;
    }
    GtkWindow* pWindow = GTK_WINDOW(m_pWindow);
    if (nWidth != nWantedWidth || nHeight != nWantedHeight)
        gtk_window_resize(pWindow, nWidth, nHeight);
    // Placed once, here: GTK's own centring would place the window again at a later resize,
    // over where the user has moved it since.
    gtk_window_move(pWindow, nX, nY);
    if (bShrink)
        gtk_window_maximize(pWindow);
}

void CDesktopWindow::Report(int32_t nWindowEvent) const {
    if (m_params.onWindowEvent)
        m_params.onWindowEvent(nWindowEvent);
}

// TRUE stops GTK's default answer, which would destroy the window; it stays until the owner
// deletes this object.
int CDesktopWindow::OnDelete(GtkWidget*, void*, void* pThis) {
    static_cast<CDesktopWindow*>(pThis)->Report(webmessages::k_EWindowEvent_Close);
    return TRUE;
}

int CDesktopWindow::OnConfigure(GtkWidget*, void* pEvent, void* pThis) {
    auto& self = *static_cast<CDesktopWindow*>(pThis);
    const auto& configure = *static_cast<const GdkEventConfigure*>(pEvent);
    const Geometry_t geometry{configure.x, configure.y, configure.width, configure.height};
    // The geometry starts as zeros, so a first event of 800x600 at 0,0 reports a new size but no
    // move. It is stored before the reports, so a callback that causes another event compares with
    // the new values.
    const Geometry_t last = std::exchange(self.m_lastGeometry, geometry);
    if (geometry.nX != last.nX || geometry.nY != last.nY)
        self.Report(webmessages::k_EWindowEvent_Moved);
    if (geometry.nWidth != last.nWidth || geometry.nHeight != last.nHeight) {
        self.Report(webmessages::k_EWindowEvent_SizeChanged);
        self.Report(webmessages::k_EWindowEvent_Resized);
    }
    return FALSE;
}

int CDesktopWindow::OnWindowState(GtkWidget*, void* pEvent, void* pThis) {
    auto& self = *static_cast<CDesktopWindow*>(pThis);
    const auto& state = *static_cast<const GdkEventWindowState*>(pEvent);
    const uint32_t unNew = state.new_window_state;
    const uint32_t unOld = std::exchange(self.m_unLastState, unNew);
    // Bits set or cleared by this event. At most one report follows, minimising first: a maximised
    // window that comes back from being minimised keeps its maximised bit, so it counts as
    // restored. Changes to other bits report nothing.
    const auto became = [&](uint32_t unBit) { return (unNew & unBit) && !(unOld & unBit); };
    const auto left = [&](uint32_t unBit) { return !(unNew & unBit) && (unOld & unBit); };
    if (became(GDK_WINDOW_STATE_ICONIFIED))
        self.Report(webmessages::k_EWindowEvent_Minimized);
    else if (became(GDK_WINDOW_STATE_MAXIMIZED))
        self.Report(webmessages::k_EWindowEvent_Maximized);
    else if (left(GDK_WINDOW_STATE_ICONIFIED) || left(GDK_WINDOW_STATE_MAXIMIZED))
        self.Report(webmessages::k_EWindowEvent_Restored);
    return FALSE;
}

int CDesktopWindow::OnFocus(GtkWidget*, void* pEvent, void* pThis) {
    const auto& focus = *static_cast<const GdkEventFocus*>(pEvent);
    static_cast<CDesktopWindow*>(pThis)->Report(focus.in ? webmessages::k_EWindowEvent_FocusGained
                                                         : webmessages::k_EWindowEvent_FocusLost);
    return FALSE;
}

int CDesktopWindow::OnKeyRelease(GtkWidget*, void* pEvent, void* pThis) {
    const auto& key = *static_cast<const GdkEventKey*>(pEvent);
    auto& self = *static_cast<CDesktopWindow*>(pThis);
    // True ends the key here, before GTK passes it to the focused view; without a callback the key
    // goes on to the page.
    return self.m_params.onKeyRelease && self.m_params.onKeyRelease(key.keyval, key.state);
}

void CDesktopWindow::OnMap(GtkWidget*, void* pThis) {
    static_cast<CDesktopWindow*>(pThis)->Report(webmessages::k_EWindowEvent_Shown);
}

void CDesktopWindow::OnUnmap(GtkWidget*, void* pThis) {
    static_cast<CDesktopWindow*>(pThis)->Report(webmessages::k_EWindowEvent_Hidden);
}
