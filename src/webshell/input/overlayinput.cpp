#include "webshell/input/overlayinput.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>

namespace {

/// Scroll steps that the browser turns into pixels.
constexpr double k_flPixelsPerScrollStep = 40.0;

constexpr struct {
    uint32_t unModifier;
    guint unGdkMask;
} k_modifierMasks[] = {
    {BrowserModifier_Shift, GDK_SHIFT_MASK},
    {BrowserModifier_Control, GDK_CONTROL_MASK},
    {BrowserModifier_Alt, GDK_MOD1_MASK},
    {BrowserModifier_LeftButton, GDK_BUTTON1_MASK},
    {BrowserModifier_MiddleButton, GDK_BUTTON2_MASK},
    {BrowserModifier_RightButton, GDK_BUTTON3_MASK},
};

/// By EBrowserMouseButton: GDK's number of the button, and its modifier bit.
constexpr struct {
    guint unGdkButton;
    uint32_t unModifier;
} k_buttons[] = {
    {1, BrowserModifier_LeftButton},
    {2, BrowserModifier_MiddleButton},
    {3, BrowserModifier_RightButton},
};

guint ToGdkState(uint32_t unModifiers) {
    guint unState = 0;
    for (const auto& mask : k_modifierMasks) {
        if (unModifiers & mask.unModifier)
            unState |= mask.unGdkMask;
    }
    return unState;
}

GdkSeat* GetSeat(GtkWidget* pView) {
    return gdk_display_get_default_seat(gtk_widget_get_display(pView));
}

/// A new event for the view's own window, as its pointer or keyboard would send it.
GdkEvent* NewEvent(GtkWidget* pView, GdkEventType eType, bool bKeyboard) {
    GdkEvent* pEvent = gdk_event_new(eType);
    pEvent->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(pView)));
    pEvent->any.send_event = TRUE;
    if (GdkSeat* pSeat = GetSeat(pView)) {
        GdkDevice* pDevice = bKeyboard ? gdk_seat_get_keyboard(pSeat) : gdk_seat_get_pointer(pSeat);
        gdk_event_set_device(pEvent, pDevice);
        gdk_event_set_source_device(pEvent, pDevice);
    }
    return pEvent;
}

void Dispatch(GdkEvent* pEvent) {
    gtk_main_do_event(pEvent);
    gdk_event_free(pEvent);
}

struct CDelivery {
    GtkWidget* pView;
    uint32_t unTimeMs;

    void operator()(const BrowserMouseMove_t& move) const {
        if (move.bLeave) {
            GdkEvent* pEvent = NewEvent(pView, GDK_LEAVE_NOTIFY, false);
            pEvent->crossing.time = unTimeMs;
            pEvent->crossing.x = move.x;
            pEvent->crossing.y = move.y;
            pEvent->crossing.mode = GDK_CROSSING_NORMAL;
            pEvent->crossing.detail = GDK_NOTIFY_ANCESTOR;
            pEvent->crossing.state = ToGdkState(move.unModifiers);
            Dispatch(pEvent);
            return;
        }
        GdkEvent* pEvent = NewEvent(pView, GDK_MOTION_NOTIFY, false);
        pEvent->motion.time = unTimeMs;
        pEvent->motion.x = pEvent->motion.x_root = move.x;
        pEvent->motion.y = pEvent->motion.y_root = move.y;
        pEvent->motion.state = ToGdkState(move.unModifiers);
        Dispatch(pEvent);
    }

    void operator()(const BrowserMouseClick_t& click) const {
        GdkEvent* pEvent =
            NewEvent(pView, click.bUp ? GDK_BUTTON_RELEASE : GDK_BUTTON_PRESS, false);
        pEvent->button.time = unTimeMs;
        pEvent->button.x = pEvent->button.x_root = click.x;
        pEvent->button.y = pEvent->button.y_root = click.y;
        const auto& button = k_buttons[static_cast<size_t>(click.eButton)];
        pEvent->button.button = button.unGdkButton;
        // GDK's state is from before the event: the button's own bit is in it only on release.
        const uint32_t unBit = button.unModifier;
        pEvent->button.state =
            ToGdkState(click.bUp ? click.unModifiers | unBit : click.unModifiers & ~unBit);
        Dispatch(pEvent);
    }

    void operator()(const BrowserMouseWheel_t& wheel) const {
        GdkEvent* pEvent = NewEvent(pView, GDK_SCROLL, false);
        pEvent->scroll.time = unTimeMs;
        pEvent->scroll.x = pEvent->scroll.x_root = wheel.x;
        pEvent->scroll.y = pEvent->scroll.y_root = wheel.y;
        pEvent->scroll.direction = GDK_SCROLL_SMOOTH;
        // The browser's wheel counts up and right as positive; GDK scrolls down for positive y.
        pEvent->scroll.delta_x = wheel.nDeltaX / k_flPixelsPerScrollStep;
        pEvent->scroll.delta_y = -wheel.nDeltaY / k_flPixelsPerScrollStep;
        Dispatch(pEvent);
    }

    void operator()(const BrowserKeyEvent_t& key) const {
        // GDK makes the character from the key press through the input method.
        if (key.eType == EBrowserKeyEventType::Char || key.unKeySym == 0)
            return;
        const bool bPress = key.eType == EBrowserKeyEventType::RawKeyDown;
        GdkEvent* pEvent = NewEvent(pView, bPress ? GDK_KEY_PRESS : GDK_KEY_RELEASE, true);
        pEvent->key.time = unTimeMs;
        pEvent->key.keyval = key.unKeySym;
        pEvent->key.state = ToGdkState(key.unModifiers);
        GdkKeymapKey* pKeys = nullptr;
        gint nKeys = 0;
        if (gdk_keymap_get_entries_for_keyval(
                gdk_keymap_get_for_display(gtk_widget_get_display(pView)), key.unKeySym, &pKeys,
                &nKeys) &&
            nKeys > 0) {
            pEvent->key.hardware_keycode = static_cast<guint16>(pKeys[0].keycode);
            pEvent->key.group = static_cast<guint8>(pKeys[0].group);
        }
        g_free(pKeys);
        const gunichar character = gdk_keyval_to_unicode(key.unKeySym);
        if (character >= 0x20 && character != 0x7f) {
            gchar rchText[8] = {};
            pEvent->key.length = g_unichar_to_utf8(character, rchText);
            pEvent->key.string = g_strdup(rchText);
        } else {
            pEvent->key.string = g_strdup("");
        }
        Dispatch(pEvent);
    }

    void operator()(const BrowserGoBack_t&) const {
        if (WEBKIT_IS_WEB_VIEW(pView))
            webkit_web_view_go_back(WEBKIT_WEB_VIEW(pView));
    }
};

COverlayInput::Callbacks_t WithDefaultClock(COverlayInput::Callbacks_t callbacks) {
    if (!callbacks.now)
        callbacks.now = [] { return COverlayInputMapper::Clock_t::now(); };
    return callbacks;
}

} // namespace

void DeliverBrowserInput(GtkWidget* pView, const BrowserInput_t& input, uint32_t unTimeMs) {
    if (pView && gtk_widget_get_realized(pView))
        std::visit(CDelivery{pView, unTimeMs}, input);
}

COverlayInput::COverlayInput(GtkWidget* pView, int32_t nBrowserHeight, Callbacks_t callbacks)
    : m_pView(pView), m_callbacks(WithDefaultClock(std::move(callbacks))),
      m_mapper(nBrowserHeight, {.setFocus = [this](bool bFocus) { SetBrowserFocus(bFocus); },
                                .now = m_callbacks.now}) {
    // The browser counts clicks by GTK's window; make it the overlay's. It counts a press as one
    // more only when it comes strictly within the window, and the events carry whole
    // milliseconds: one more millisecond lets a press at the window's very end count.
    g_object_set(gtk_settings_get_default(), "gtk-double-click-time",
                 static_cast<gint>(COverlayInputMapper::k_doubleClickWindow.count() + 1), nullptr);
}

bool COverlayInput::ProcessOverlayEvents(vr::IVROverlay& overlay, vr::VROverlayHandle_t ulOverlay) {
    if (ulOverlay == vr::k_ulOverlayHandleInvalid || !m_pView)
        return false;
    bool bInput = false;
    vr::VREvent_t event{};
    while (overlay.PollNextOverlayEvent(ulOverlay, &event, sizeof(event)))
        bInput |= HandleEvent(event);
    return bInput;
}

bool COverlayInput::HandleEvent(const vr::VREvent_t& event) {
    std::vector<BrowserInput_t> inputs;
    const bool bInput = m_mapper.Map(event, inputs);
    // The browser counts clicks again by the events' times: they are the mapper's, so that both
    // count alike.
    using namespace std::chrono;
    const auto unTimeMs = static_cast<uint32_t>(
        duration_cast<milliseconds>(m_callbacks.now().time_since_epoch()).count());
    for (const BrowserInput_t& input : inputs) {
        if (std::holds_alternative<BrowserGoBack_t>(input) && m_callbacks.goBack)
            m_callbacks.goBack();
        else
            DeliverBrowserInput(m_pView, input, unTimeMs);
    }
    return bInput;
}

void COverlayInput::SetBrowserFocus(bool bFocus) {
    {
        const std::scoped_lock lock(m_focusMutex);
        if (m_bFocus == bFocus)
            return;
        m_bFocus = bFocus;
    }
    if (!m_pView)
        return;
    // The view itself hears of it: the off-screen window has no window manager to activate it.
    if (bFocus)
        gtk_widget_grab_focus(m_pView);
    if (GdkWindow* pGdkWindow = gtk_widget_get_window(m_pView)) {
        GdkEvent* pEvent = gdk_event_new(GDK_FOCUS_CHANGE);
        pEvent->focus_change.window = GDK_WINDOW(g_object_ref(pGdkWindow));
        pEvent->focus_change.send_event = TRUE;
        pEvent->focus_change.in = bFocus;
        gtk_widget_send_focus_change(m_pView, pEvent);
        gdk_event_free(pEvent);
    }
    if (m_callbacks.focusChanged)
        m_callbacks.focusChanged(bFocus);
}

bool COverlayInput::HasFocus() const {
    const std::scoped_lock lock(m_focusMutex);
    return m_bFocus;
}
