#pragma once

#include "webshell/browser/windowlayout.h"

#include <cstdint>
#include <functional>
#include <string>

typedef struct _GtkWidget GtkWidget;

/// The desktop window of a view of type "window": a top-level GTK window that holds the view.
/// Its events are reported with SDL's window event numbers, which the pages know. Closing it by
/// the user only asks; the owner decides. On the GTK main thread.
class CDesktopWindow {
public:
    struct Params_t {
        std::string sTitle;
        int32_t nWidth = 0; ///< In units of 1/96 inch, as layouts keep it.
        int32_t nHeight = 0;
        int32_t nX = WindowLayout_t::k_nCentred;
        int32_t nY = WindowLayout_t::k_nCentred;
        bool bResizable = false;
        bool bStartHidden = false;
        /// Every window event, as SDL numbers it (see webmessages::EWindowEvent).
        std::function<void(int32_t nWindowEvent)> onWindowEvent;
        /// Key releases, before the page sees them: true when the owner took the key.
        std::function<bool(uint32_t unKeyVal, uint32_t unModifiers)> onKeyRelease;
    };

    /// The window takes the view as its only child.
    CDesktopWindow(GtkWidget* pView, Params_t params);
    ~CDesktopWindow();
    CDesktopWindow(const CDesktopWindow&) = delete;
    CDesktopWindow& operator=(const CDesktopWindow&) = delete;

    void Show();
    void Hide();
    bool IsHidden() const;
    void SetTitle(const std::string& sTitle);

    /// Its position, and its size divided by the display's scale.
    WindowLayout_t GetLayout(bool bVisible) const;

private:
    struct Geometry_t {
        int32_t nX = 0;
        int32_t nY = 0;
        int32_t nWidth = 0;
        int32_t nHeight = 0;
        bool operator==(const Geometry_t&) const = default;
    };

    int32_t GetScale() const;
    /// Keeps the window inside the usable area of its display; one larger than that is made
    /// smaller by 400 pixels each way, moved 200 inwards and maximised.
    void KeepOnDisplay(bool bCentred);
    void Report(int32_t nWindowEvent) const;

    static int OnDelete(GtkWidget*, void*, void* pThis);
    static int OnConfigure(GtkWidget*, void* pEvent, void* pThis);
    static int OnWindowState(GtkWidget*, void* pEvent, void* pThis);
    static int OnFocus(GtkWidget*, void* pEvent, void* pThis);
    static int OnKeyRelease(GtkWidget*, void* pEvent, void* pThis);
    static void OnMap(GtkWidget*, void* pThis);
    static void OnUnmap(GtkWidget*, void* pThis);

    Params_t m_params;
    GtkWidget* m_pWindow = nullptr;
    Geometry_t m_lastGeometry;
    uint32_t m_unLastState = 0;
};
