#pragma once

#include "vrcommon/hostsystem/audiodevices.h"
#include "vrcommon/sharedstate/webhelperstate.h"
#include "vrcommon/sharedstate/webserverstate.h"
#include "vrcore/processlog.h"
#include "webshell/common/consolelisteners.h"
#include "webshell/common/eventringwake.h"
#include "webshell/renderer/callbackregistry.h"
#include "webshell/renderer/javascriptfunction.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/systemlayerwatch.h"

#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

/// A script context of one frame of a page, while the frame shows it.
struct ContextRecord_t {
    WebKitWebPage* pPage;
    WebKitFrame* pFrame; ///< Not held: the record goes when the frame goes.
    uint64_t ulFrameId;
    js::CContextRef context;
    js::CProtectedValue quarnObject; ///< The frame's ZAZAVO.
    std::string sSceneGraph;         ///< The last scene graph this page sent.
    js::CProtectedValue scanlines;   ///< The page's embedded image: an ArrayBuffer.
};

/// What the overlay list of a page's callback says of one overlay; its texts are read once.
struct OverlayInfo_t {
    std::string sKey;
    std::string sThumbnailKey;
    std::string sName;
    bool bNameNeeded = true;
    bool bKnown = false;
};
using COverlayInfoCache = std::unordered_map<vr::VROverlayHandle_t, OverlayInfo_t>;

/// The overlays of the runtime, as the array of {sOverlayKey, sThumbnailOverlayKey, sOverlayName,
/// sHandle, eOverlayType, unFlags} that pages get.
JSObjectRef AllOverlayInfo(JSContextRef ctx, COverlayInfoCache& cache);
/// The wireless link's state bits, and the play area's.
int32_t CurrentLinkStreamStatus();
int32_t CurrentChaperoneStatus();

/// The page's focused element, as the focus listener of the extension's own script world saw it.
struct FocusedNode_t {
    std::string sTagName;
    std::optional<std::string> sTypeAttribute;
    bool bContentEditable = false;
};

/// The bridge state of one web process of the web helper: the method table, the page callbacks,
/// the script contexts, and the frame task that polls the runtime every 11 ms. Everything runs on
/// the web process's main thread, but for the audio notifications, which only set flags.
class CWebShellRendererHandler final : public ILogListener,
                                       private IVRAudioNotification,
                                       private IVRAudioVolumeNotification {
public:
    /// The one of this process. The extension makes it when the web process loads it.
    static CWebShellRendererHandler& Get();

    /// The web interface's own port: only its pages get the bridge.
    void SetWebInterfacePort(uint16_t unPort) { m_unWebInterfacePort = unPort; }
    void OnPageCreated(WebKitWebPage* pPage);
    /// Gives a request to the web interface the secret by which it knows the web helper. False
    /// when it is to be cancelled, since another user's program holds the web interface's port.
    bool OnSendRequest(WebKitURIRequest* pRequest);
    /// Whether a page of this process may send a request or open a WebSocket to an address: any
    /// address but the web interface's, and that one while our own server listens there. One look
    /// at the kernel's sockets for the web interface's address, none for any other.
    bool MayReach(std::string_view svAddress) const;

    // Script contexts.
    void OnContextCreated(WebKitWebPage* pPage, WebKitFrame* pFrame, JSGlobalContextRef ctx);
    void OnContextReleased(JSGlobalContextRef ctx);
    void OnFrameGone(WebKitFrame* pFrame);
    void OnPageGone(WebKitWebPage* pPage);
    bool IsContextValid(JSContextRef ctx) const;
    ContextRecord_t* FindRecord(JSContextRef ctx);

    /// A message from the browser process; true only for those it handles alone.
    bool OnBrowserMessage(WebKitWebPage* pPage, WebKitUserMessage* pMessage);
    void OnFocusedNodeChanged(WebKitWebPage* pPage, const std::optional<FocusedNode_t>& node);

    // The method table.
    void AddFunction(const char* pchName, bool bRequiresHMD, std::string_view svArgTypes,
                     CJSFunctionGeneric::Body_t body);
    void AddUncheckedFunction(const char* pchName, bool bRequiresHMD,
                              CJSFunctionGeneric::Body_t body);
    void AddNamedFunction(std::unique_ptr<IJavascriptFunction> pFunction);
    /// False when no method has that name; the call then returns undefined.
    bool Dispatch(const std::string& sFullName, JavascriptCall_t& call);

    // Page callbacks.
    CCallbackRegistry& Callbacks() { return m_callbacks; }
    int32_t RegisterCallback(ECallbackType eType, JSContextRef ctx, JSObjectRef thisObject,
                             JSValueRef function, uint64_t unUserData);
    /// Calls each registration of the type, in its own context, with the arguments that
    /// makeArguments builds in that context.
    using ArgumentMaker_t = std::function<std::vector<JSValueRef>(JSContextRef)>;
    void FireCallbacks(ECallbackType eType, const ArgumentMaker_t& makeArguments = {});
    void FireCallbacksWithCurrentValue(ECallbackType eType);
    /// The arguments of a type's first call and of a firing with its current value; empty for
    /// the types without one.
    std::optional<std::vector<JSValueRef>> GetCurrentCallbackValue(ECallbackType eType,
                                                                   JSContextRef ctx);
    void FirePathPropertyCallbacks(vr::PathHandle_t ulPath);

    // What the bodies of the bridge read.
    int32_t GetEnvironment() const { return m_nEnvironment; }
    bool HasHMD() const { return m_bHasHMD; }
    bool HasStatusPanel() const { return m_bHasStatusPanel; }
    bool IsWindowShown() const { return m_bWindowShown; }
    const std::string& GetViewName() const { return m_sViewName; }
    const std::string& GetOverlayKey() const { return m_sOverlayKey; }
    vr::VROverlayHandle_t GetOverlayHandle() const { return m_ulOverlayHandle; }
    uint64_t NextKeyboardRequest() { return ++m_ulLastKeyboardRequest; }
    /// Hands the compositor's system layer the page's scene graph, unless it is the one sent last
    /// and nothing is retired. A compositor that starts later gets the last one again.
    void UpdateSceneGraph(JSContextRef ctx, const std::string& sSceneGraph,
                          const std::vector<uint32_t>& retiredIds);
    /// Sends a message to the browser process for the page of this context.
    void SendToBrowser(JSContextRef ctx, WebKitUserMessage* pMessage);

    /// The machine's audio devices, made when a page first asks about them.
    CVRAudioDevices& AudioDevices();
    /// The device whose volume the mirror has apart from the default one; empty for none.
    std::string GetPlaybackMirrorDevice();

private:
    CWebShellRendererHandler() = default;

    bool IsWebInterfacePage(WebKitWebPage* pPage, WebKitFrame* pFrame) const;
    bool ReadOwnRow(WebKitWebPage* pPage);
    bool ConnectToRuntime();
    void LearnEnvironment();
    void CreateQuarnObject(ContextRecord_t& record);
    void RegisterMethods();
    void StartFrameTask();
    /// The next frame follows the last one's period: the normal one, or the resting one after a
    /// stretch without work, with the event ring armed to end the rest.
    gint64 NextFrameDelayMicroseconds(bool bWorked, uint32_t unSeenRingMark);
    /// From the event ring's watch or, through the main loop, from the audio thread.
    void EndRest();

    /// True when the frame found something to do.
    bool RunSingleFrame();
    void ProcessPollingCallbacks();
    void ProcessEventCallbacks();
    std::vector<IJavascriptFunction*> FindEventListeners() const;
    void ProcessEvent(const vr::VREvent_t& event, vr::VROverlayHandle_t ulEventOverlay,
                      struct FrameEventNotes_t& notes);
    void OnKeyboardEvent(const vr::VREvent_t& event);
    void FireProgress(const vr::InputProgressEventData_t& progress);
    void OnLogMessage(uint64_t ulContext, const char* pchLogName, uint32_t unMilliseconds,
                      int32_t nLevel, const char* pchLine) override;

    // Audio notifications, on the audio devices' own thread: they only set flags.
    void OnAudioDeviceNotice(EAudioNotice eNotice, const std::string& sId) override;
    void OnAudioVolumeChanged(const std::string& sId, float flVolume, bool bMuted) override;
    void WatchAudio();
    /// The flags are read by the next frame: a resting one comes at once.
    void EndRestFromAudioThread();
    /// The device whose volume the mirror has apart; empty unless the settings give it one.
    static std::string ReadPlaybackMirrorDevice();
    void OnAudioSettingsChanged();

    void SendSceneGraph(const std::string& sSceneGraph,
                        const std::vector<uint32_t>& retiredIds) const;
    void ResendSceneGraphsToNewCompositor();

    void CallRegistration(const CallbackRegistration_t& registration,
                          const ArgumentMaker_t& makeArguments);

    uint16_t m_unWebInterfacePort = 27062;
    int32_t m_nBrowserWidth = 0;
    int32_t m_nBrowserHeight = 0;
    int32_t m_nLastTrackingSpace = 0;
    int32_t m_nLastLinkStreamStatus = -1;
    int32_t m_nLastChaperoneStatus = -1;
    int32_t m_nLastEyeTrackingServerStatus = 123456789;
    std::atomic<bool> m_bVolumeChanged = false;
    std::atomic<bool> m_bAudioDeviceChanged = false;
    bool m_bWindowShown = false;

    std::optional<CReadOnlySharedBlock<VRWebHelperState_t>> m_webHelperState;
    std::optional<CReadOnlySharedBlock<WebServerState_t>> m_webServerState;
    std::string m_sOverlayKey;
    std::string m_sViewName;
    vr::VROverlayHandle_t m_ulOverlayHandle = 0;
    bool m_bHasHMD = false;
    bool m_bHasStatusPanel = false;
    int32_t m_nEnvironment = 1;

    std::vector<std::unique_ptr<ContextRecord_t>> m_records;
    std::unordered_map<std::string, std::unique_ptr<IJavascriptFunction>> m_methods;
    CCallbackRegistry m_callbacks;
    CConsoleListeners m_consoles{*this};
    COverlayInfoCache m_overlayInfo;
    CSystemLayerWatch m_systemLayerWatch;
    uint64_t m_ulLastOverlayListStamp = 0;
    uint64_t m_ulLastKeyboardRequest = 0;
    GSource* m_pFrameSource = nullptr; ///< The frame task's, for the life of the process.
    uint64_t m_ulFrameWork = 0; ///< Callbacks fired and reloads, so that a frame can tell work.
    uint32_t m_unQuietFrames = 0;
    gint64 m_nLastFrameEndMicroseconds = 0; ///< GLib's monotonic clock.
    std::atomic<bool> m_bResting = false;
    CEventRingWake m_ringWake{[] { Get().EndRest(); }};
    std::unique_ptr<CVRAudioDevices> m_pAudioDevices;
    bool m_bAudioRegistered = false;
    std::mutex m_mirrorMutex;
    std::string m_sPlaybackMirrorDevice; ///< Under m_mirrorMutex: the audio thread reads it.
};
