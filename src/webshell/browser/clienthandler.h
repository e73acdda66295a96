#pragma once

#include "webshell/browser/desktopwindow.h"
#include "webshell/browser/resourcetimes.h"
#include "webshell/browser/viewticker.h"
#include "webshell/common/webmessages.h"
#include "webshell/paint/viewoverlay.h"

#include "vrcommon/sharedstate/webhelperstate.h"
#include "vrcore/ipc/sharedblock.h"
#include "vrcore/timer.h"

#include <json/value.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GVariant GVariant;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
class COffscreenPainter;
class COverlayInput;
class IWebShellApp;

/// One web view of the web helper: its page, its overlay in the headset or its desktop window,
/// its row in the shared block, and its lifetime. The application keeps one per view name.
/// Everything runs on the GTK main thread.
///
/// Every close, whoever begins it, runs StartShutdown: the row and the overlay never outlive it.
class CCefClientHandler : public std::enable_shared_from_this<CCefClientHandler> {
public:
    enum class ECloseState : int32_t { Open = 0, Closing = 1, Closed = 2 };

    explicit CCefClientHandler(WebKitWebContext* pContext);
    ~CCefClientHandler();
    CCefClientHandler(const CCefClientHandler&) = delete;
    CCefClientHandler& operator=(const CCefClientHandler&) = delete;

    /// Builds the page address, the overlay or window, the view and its row, then loads the page.
    /// `bPersisted` restores a window that was visible; `bStartHidden` keeps a window hidden.
    bool BStartup(IWebShellApp& app, const std::string& sName, const Json::Value& entry,
                  bool bPersisted, bool bStartHidden);

    /// Removes the row, destroys the overlay and the window, and closes the view. The application
    /// hears OnBrowserClosed once it has gone.
    void StartShutdown();

    void ReloadBrowser();
    /// -1 without a view.
    int32_t GetBrowserIdentifier() const;
    ECloseState GetCloseState() const { return m_eCloseState; }
    const std::string& GetName() const { return m_sName; }

    /// Shows, restores and raises the desktop window.
    void ShowDesktopWindow();
    /// Saves the layout as not visible and shuts the view down.
    void CloseView();

    void ShowDevTools();
    void CloseDevTools();

    /// Sends a message to the page's web process; the tuple's type must be the message's.
    void SendMessageToRenderer(const webmessages::MessageKind_t& kind, GVariant* pParameters);

private:
    bool CreateBrowserView();
    bool CreateOverlayOutput(const Json::Value& entry);
    bool CreateWindowOutput(const Json::Value& entry, bool bStartHidden);
    void WriteRow(const std::string& sOverlayKey);
    void ConnectViewSignals();
    void DisconnectViewSignals();

    /// Every 11 ms: the overlay's input, and the layout 0.3 s after a window last changed. False
    /// once the view closes.
    CViewTicker::ETick OnViewTick();
    void HandleWindowEvent(int32_t nWindowEvent);
    bool HandleShortcut(uint32_t unKeyVal, uint32_t unModifiers);
    /// After the view has gone: marks the close done and tells the application.
    static int FinishClose(void* pHandle);

    static void OnTitleChanged(WebKitWebView* pView, void*, void* pThis);
    static void OnWebProcessTerminated(WebKitWebView* pView, int eReason, void* pThis);
    static int OnUserMessage(WebKitWebView* pView, void* pMessage, void* pThis);
    static int OnDecidePolicy(WebKitWebView* pView, void* pDecision, int eType, void* pThis);
    static void* OnCreatePopup(WebKitWebView* pView, void* pAction, void* pThis);
    void LogRefusedWindow(std::string_view svUri) const;
    /// In place of a page of a web interface that another user's program holds.
    void ShowStrangerPortPage();
    static void OnCloseRequested(WebKitWebView* pView, void* pThis);
    static int OnContextMenu(WebKitWebView* pView, void* pMenu, void* pHit, void* pThis);
    static void OnResourceLoadStarted(WebKitWebView* pView, void* pResource, void* pRequest,
                                      void* pThis);
    static void OnResourceFinished(void* pResource, void* pThis);
    static int OnInspectorWantsWindow(void* pInspector, void* pThis);
    static int OnInspectorClosed(void* pInspector, void* pThis);
    void DestroyDevToolsWindow();

    WebKitWebContext* m_pContext;
    ECloseState m_eCloseState = ECloseState::Open;
    WebKitWebView* m_pView = nullptr; ///< Null until the view exists and once it has closed.
    /// What holds the view: the painter's off-screen window or the desktop window.
    std::unique_ptr<COffscreenPainter> m_pPainter;
    std::unique_ptr<COverlayInput> m_pOverlayInput;
    std::unique_ptr<CDesktopWindow> m_pWindow;
    bool m_bDevToolsOpen = false;
    GtkWidget* m_pDevToolsWindow = nullptr; ///< The tools' own window, while they are open.
    const bool m_bDebuggerAttached;
    std::optional<double> m_flLayoutChangedAt; ///< Seconds; set while a change waits to be saved.
    IWebShellApp* m_pApp = nullptr;
    std::string m_sName;
    std::string m_sAddress;
    std::string m_sButton = "none";
    ViewOverlay_t m_overlay;
    bool m_bHasOverlay = false;
    /// The view is loading the page that says why the web interface's page was refused.
    bool m_bShowingStrangerPortPage = false;
    CSharedBlock<VRWebHelperState_t> m_sharedState;
    int32_t m_nRowBrowserId = WebHelperRow_t::k_nNoBrowser; ///< The id its row was written with.
    CResourceTimes m_resourceTimes;
};
