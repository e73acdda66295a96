#pragma once

#include "webshell/browser/webshellappinterface.h"

#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/sharedstate/webhelperstate.h"
#include "vrcore/ipc/sharedblock.h"
#include "vrcore/processlog.h"
#include "webshell/common/consolelisteners.h"

#include <json/value.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;
class CCefClientHandler;

namespace vr {
struct VREvent_t;
}

/// The web helper's browser process, apart from any one view: the overlay list and the open
/// views, the shared block of their rows, the mailbox "webshell/main", the frame task that polls
/// the runtime's events, crash restarts and the forwarding of the log to consoles.
/// On the GTK main thread, but for the log listener.
class CWebShellApp final : public IWebShellApp, private ILogListener {
public:
    /// A view is restarted after each of its first this many crashes.
    static constexpr uint32_t k_unMaxCrashRestarts = 10;

    CWebShellApp();
    ~CWebShellApp();

    /// Once connected: opens the block and the mailbox, reads the overlay lists of the runtime
    /// and of the drivers, and starts the views that preload. False ends the process with 1.
    bool Init(const std::string& sRuntimeFolder);

    /// Every 100 ms from 16 ms after start: the runtime's events, then the mailbox.
    void StartFrames();

    /// Adds each member of the object as an overlay entry.
    void AddOverlays(const Json::Value& overlays);

    /// Returns when the loop should end: after the quit event, once no view is left.
    bool IsDone() const;

    void UnregisterMailbox() { m_mailbox.Unregister(); }

    // IWebShellApp
    void OnBrowserCrashed(const std::string& sViewName) override;
    void ShowBrowser(const std::string& sViewName, bool bShow) override;
    void OnBrowserClosed() override;

private:
    bool OpenMailbox();
    bool ReadOverlayLists(const std::string& sRuntimeFolder);
    void AddOverlay(const std::string& sName, const Json::Value& entry, bool bDeferralAllowed);
    bool IsHeadsetPresent();
    void StartView(const std::string& sName, const Json::Value& entry, bool bPersisted,
                   bool bStartHidden);

    static int OnFirstFrame(void* pThis);
    static int OnFrame(void* pThis);
    bool RunSystemFrame();
    void DropClosedViews();
    /// False for the quit event, which ends the frames.
    bool HandleEvent(const vr::VREvent_t& event);
    void OnHeadsetArrived();
    void OnShowUI(uint32_t unPage);
    void Quit();
    /// Ends the loop once quitting and no view is open.
    void QuitIfAllClosed();

    void OnMailboxUnhandledMessage(const Json::Value& message);

    void OnLogMessage(uint64_t ulContext, const char* pchLogName, uint32_t unMilliseconds,
                      int32_t nLevel, const char* pchLine) override;

    WebKitWebContext* m_pContext = nullptr;
    std::map<std::string, std::shared_ptr<CCefClientHandler>> m_openViews;
    std::map<std::string, Json::Value> m_overlayEntries;
    std::map<std::string, Json::Value> m_deferredEntries;
    CConsoleListeners m_consoles{*this};
    std::unordered_map<std::string, uint32_t> m_crashCounts;
    CSharedBlock<VRWebHelperState_t> m_sharedState;
    CVRMailbox m_mailbox;
    bool m_bNoHeadset = false;
    bool m_bQuitting = false;
    bool m_bLoopEnded = false;
};
