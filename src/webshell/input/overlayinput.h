#pragma once

#include "webshell/input/overlayinputmapper.h"

#include "tandril/overlay.h"

#include <functional>
#include <mutex>

typedef struct _GtkWidget GtkWidget;

/// A web overlay's input, delivered to its off-screen view as GDK events, as the pointer, the
/// keyboard and the focus of a desktop window would deliver them. On the GTK main thread, except
/// HasFocus.
class COverlayInput {
public:
    struct Callbacks_t {
        std::function<void()> goBack;                  ///< The grip button.
        std::function<void(bool bFocus)> focusChanged; ///< The page gets "window_focuschanged".
        /// For tests; by default the steady clock. Presses are counted, and the view's events
        /// stamped, by it, so that the page counts clicks as the overlay's input does.
        std::function<COverlayInputMapper::Clock_t::time_point()> now;
    };

    /// pView is the web view, inside its (off-screen) top-level window.
    COverlayInput(GtkWidget* pView, int32_t nBrowserHeight, Callbacks_t callbacks);

    /// Takes the overlay's events until none is left. True when one of them was the overlay's
    /// input; the system's other events, which the overlay's queue holds too, leave it false.
    bool ProcessOverlayEvents(vr::IVROverlay& overlay, vr::VROverlayHandle_t ulOverlay);
    /// True when the event was the overlay's input.
    bool HandleEvent(const vr::VREvent_t& event);

    /// Gives or takes the view's keyboard focus; the same value again does nothing.
    void SetBrowserFocus(bool bFocus);
    bool HasFocus() const;

private:
    GtkWidget* m_pView;
    Callbacks_t m_callbacks;
    COverlayInputMapper m_mapper;
    mutable std::mutex m_focusMutex;
    bool m_bFocus = false;
};

/// Sends one input to the widget as the GDK events that a pointer or keyboard would give it, at
/// that time (GDK's milliseconds), by which the browser counts clicks.
void DeliverBrowserInput(GtkWidget* pView, const BrowserInput_t& input, uint32_t unTimeMs);
