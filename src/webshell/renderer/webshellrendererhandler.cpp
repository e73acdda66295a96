/*
 * Runs the web process's side of the bridge between the web interface's pages and the runtime. A
 * new script context passes the address check, finds its row in the shared state, connects to the
 * runtime and then gets the global object ZAZAVO; Dispatch carries out a method by its name. One
 * record per live context ties page, frame and bridge object together, and goes when the document,
 * frame or page does. A single GLib source runs the frame, which polls, fires callbacks and
 * resends scene graphs, and slows down when nothing happens. Outgoing requests pass OnSendRequest,
 * which adds the server's secret where it belongs.
 */
#include "webshell/renderer/webshellrendererhandler.h"

#include "tandril/internal/appcoreinternal.h"
#include "tandril/internal/overlayinternal.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"
#include "vrcore/tracing.h"
#include "vrcore/webinterfaceport.h"
#include "webshell/common/webinterfaceaddress.h"
#include "webshell/common/webmessages.h"
#include "webshell/common/webshellinit.h"
#include "webshell/renderer/bridgeobject.h"

#include <algorithm>
#include <cstring>

#include <unistd.h>

using namespace vr;

namespace {

constexpr gint64 k_nFramePeriodMicroseconds = 11'000;
// After half a second without a callback, an unregistration or a question to a new compositor's
// system layer, the frame rests: an event that fires no callback is no work. The event ring
// ends the rest at once, and only what may change without an event (the tracking space, the
// link and chaperone states, the overlay list's stamp, a new compositor) waits up to a resting
// period.
constexpr uint32_t k_unQuietFramesBeforeRest = 45;
constexpr gint64 k_nRestingPeriodMicroseconds = 250'000;

// A text that fills its array has no terminator, so the length is capped at N: four letters in an
// array of four are all kept, and nothing behind them is read.
template <size_t N>
std::string ReadRowText(const std::array<char, N>& text) {
    return std::string(text.data(), strnlen(text.data(), N));
}

} // namespace

// Never deleted, so the GLib and WebKit callbacks, which carry no pointer to the handler and come
// through here, find it even while the process exits.
CWebShellRendererHandler& CWebShellRendererHandler::Get() {
    static CWebShellRendererHandler* s_pHandler = new CWebShellRendererHandler;
    return *s_pHandler;
}

bool CWebShellRendererHandler::IsWebInterfacePage(WebKitWebPage* pPage, WebKitFrame* pFrame) const {
    // Only the web interface's own pages may reach the runtime; a page from anywhere else, even
    // one shown in a view, could otherwise shut the machine down or start programs. A frame
    // inside such a page is judged by the page, and gets an empty object.
    const char* pchUri = webkit_frame_is_main_frame(pFrame) ? webkit_frame_get_uri(pFrame)
                                                            : webkit_web_page_get_uri(pPage);
    return webshell::IsWebInterfaceAddress(pchUri ? pchUri : "", m_unWebInterfacePort);
}

bool CWebShellRendererHandler::MayReach(std::string_view svAddress) const {
    // A page loaded while our server listened keeps asking the same address after the server
    // has gone, when another user's program may have taken the port.
    return !webshell::IsWebInterfaceAddress(svAddress, m_unWebInterfacePort) ||
           IsWebInterfaceOurs(m_unWebInterfacePort);
}

// True lets the request go on, false cancels it. Requests to other addresses pass untouched; one
// for the web interface is cancelled if MayReach finds that the port is no longer ours.
bool CWebShellRendererHandler::OnSendRequest(WebKitURIRequest* pRequest) {
    // The secret lets the web interface tell the web helper from any other local program, so it
    // goes to the web interface's own port only, never to another server on this machine.
    const char* pchUri = webkit_uri_request_get_uri(pRequest);
    if (!pchUri || !webshell::IsWebInterfaceAddress(pchUri, m_unWebInterfacePort))
        return true;
    if (!MayReach(pchUri))
        return false;
    // Opened on first need. While the block cannot be opened the request goes out without the
    // header, and the next one tries again.
    if (!m_webServerState) {
        CReadOnlySharedBlock<WebServerState_t> block;
        if (!block.Init())
            return true;
        m_webServerState.emplace(std::move(block));
    }
    // Read anew for each request, so a changed secret is picked up. 0 means none and sends no
    // header; replace, unlike append, leaves exactly one value under that name.
    const uint64_t ulSecret = m_webServerState->Lock()->ulSecret;
    SoupMessageHeaders* pHeaders = webkit_uri_request_get_http_headers(pRequest);
    if (ulSecret && pHeaders)
        soup_message_headers_replace(pHeaders, "x-lumetra-secret",
                                     std::to_string(ulSecret).c_str());
    return true;
}

bool CWebShellRendererHandler::ReadOwnRow(WebKitWebPage* pPage) {
    if (!m_webHelperState) {
        CReadOnlySharedBlock<VRWebHelperState_t> block;
        if (!block.Init()) {
            LogWithLevel(LogLevel_Error,
                         "Unable to initialize WebShell javascript context shared state\n");
            return false;
        }
        m_webHelperState.emplace(std::move(block));
    }
    // The lock is held until the function returns, because pRow points into the shared block; both
    // texts are copied out before that.
    const auto state = m_webHelperState->Lock();
    const WebHelperRow_t* pRow =
        state->FindRow(webmessages::BrowserIdFromPageId(webkit_web_page_get_id(pPage)));
    if (!pRow)
        return false;
    m_sOverlayKey = ReadRowText(pRow->rchOverlayKey);
    m_sViewName = ReadRowText(pRow->rchName);
    return true;
}

// Needs m_sViewName, so ReadOwnRow has to come first. The connection belongs to the process: a
// second context finds it made and keeps it.
bool CWebShellRendererHandler::ConnectToRuntime() {
    if (vr_internal::VRSystem()) {
        LogInfo("Not calling InitVRAndLogging() since VR is already initialized.\n");
        return true;
    }
    if (const EVRInitError eError = webshell::InitVRAndLogging("webshell_" + m_sViewName)) {
        LogWithLevel(LogLevel_Error,
                     "Failed to initialize VR for CEF renderer process. (Error: %s)\n",
                     VR_GetVRInitErrorAsSymbol(eError));
        return false;
    }
    return true;
}

void CWebShellRendererHandler::LearnEnvironment() {
    m_bHasHMD = vr_internal::VROverlay() != nullptr;
    m_bHasStatusPanel = IsProcessRunningByName("statuspanel.exe");
    // 2 needs a headset and an overlay key; a headset without a key, or a key without a headset,
    // gives 1. The overlay lookup and the registrations below run for 2 only, so otherwise
    // m_ulOverlayHandle is not set here.
    m_nEnvironment = m_bHasHMD && !m_sOverlayKey.empty() ? 2 : 1;
    LogInfo("bHasHMD %d bHasStatusPanel %d eEnvironment %d\n", m_bHasHMD, m_bHasStatusPanel,
            m_nEnvironment);
    if (m_nEnvironment == 2) {
        vr_internal::VROverlay()->FindOverlay(m_sOverlayKey.c_str(), &m_ulOverlayHandle);
        if (IVRApplications* pApplications = vr_internal::VRApplications())
            pApplications->SetApplicationProcessId(static_cast<uint32_t>(getpid()),
                                                   m_sOverlayKey.c_str());
        if (IVROverlayInternal* pInternal = vr_internal::VROverlayInternal())
            pInternal->RegisterLocalOverlay(m_ulOverlayHandle, false);
    }
    ISceneMixer* pCompositor = SceneMixer();
    m_nLastTrackingSpace = pCompositor ? pCompositor->GetPoseSpace() : TrackingUniverseStanding;
}

void CWebShellRendererHandler::OnPageCreated(WebKitWebPage* pPage) {
    g_signal_connect(pPage, "user-message-received",
                     G_CALLBACK(+[](WebKitWebPage* pPage, WebKitUserMessage* pMessage, gpointer) {
                         return static_cast<gboolean>(Get().OnBrowserMessage(pPage, pMessage));
                     }),
                     nullptr);
    g_signal_connect(
        pPage, "send-request",
        G_CALLBACK(+[](WebKitWebPage*, WebKitURIRequest* pRequest, WebKitURIResponse*, gpointer) {
            // True cancels the request; the page sees a failed load.
            return static_cast<gboolean>(!Get().OnSendRequest(pRequest));
        }),
        nullptr);
    // The weak reference fires while the page is being disposed of: its pointer may be compared
    // with those in the records, but no longer used as a page.
    g_object_weak_ref(
        G_OBJECT(pPage),
        +[](gpointer, GObject* pPage) {
            Get().OnPageGone(reinterpret_cast<WebKitWebPage*>(pPage));
        },
        nullptr);
}

void CWebShellRendererHandler::OnContextCreated(WebKitWebPage* pPage, WebKitFrame* pFrame,
                                                JSGlobalContextRef ctx) {
    // A frame that shows a new document has released the context of the old one.
    const uint64_t ulFrameId = webkit_frame_get_id(pFrame);
    // The loop stops right after the release, which erases from m_records and so invalidates the
    // iterators.
    for (const auto& pRecord : m_records) {
        if (pRecord->pPage == pPage && pRecord->ulFrameId == ulFrameId) {
            OnContextReleased(pRecord->context.Get());
            break;
        }
    }
    if (!IsWebInterfacePage(pPage, pFrame))
        return;
    // The order matters from here on: the connection is named after the view that ReadOwnRow
    // finds, and AddFunction leaves methods out by the headset flag that LearnEnvironment sets. A
    // failure leaves the context without a record and without a bridge object.
    if (!ReadOwnRow(pPage) || !ConnectToRuntime())
        return;
    LogInfo("Browser context created for browser \"%s\" (overlay key: \"%s\")\n",
            m_sViewName.c_str(), m_sOverlayKey.c_str());
    LearnEnvironment();

    // Each record has its own allocation, so the reference taken below and the pointers from
    // FindRecord stay good when the vector grows.
    auto pRecord = std::make_unique<ContextRecord_t>(
        ContextRecord_t{pPage, pFrame, ulFrameId, js::CContextRef(ctx), {}, {}, {}});
    g_object_weak_ref(
        G_OBJECT(pFrame),
        +[](gpointer, GObject* pFrame) {
            Get().OnFrameGone(reinterpret_cast<WebKitFrame*>(pFrame));
        },
        nullptr);
    ContextRecord_t& record = *m_records.emplace_back(std::move(pRecord));
    RegisterMethods();
    CreateQuarnObject(record);
    StartFrameTask();
    // A new page registers its callbacks now: the frame keeps its normal period for it.
    EndRest();
    // Has to follow EndRest, which leaves the count at 44 after a rest: a single quiet frame would
    // then bring the rest back. From 0 the page has the full 45 frames.
    m_unQuietFrames = 0;
}

void CWebShellRendererHandler::CreateQuarnObject(ContextRecord_t& record) {
    LogInfo(m_bHasHMD ? "Creating VRHML JS object\n"
                      : "Creating limited ZAZAVO object (No HMD present)\n");
    JSGlobalContextRef ctx = record.context.Get();
    if (!record.quarnObject)
        record.quarnObject = js::CProtectedValue(ctx, JSObjectMake(ctx, nullptr, nullptr));
    // A frame inside the page gets an empty object: it may come from anywhere.
    if (webkit_frame_is_main_frame(record.pFrame)) {
        for (const auto& [sName, pFunction] : m_methods)
            AddMethodToBridgeObject(ctx, record.quarnObject.GetObject(), sName);
    }
    js::SetProperty(ctx, JSContextGetGlobalObject(ctx), "ZAZAVO", record.quarnObject.Get());
}

// A context without a record, such as one turned away in OnContextCreated, is ignored. Callbacks
// go before the record, while the record still holds its reference to the context.
void CWebShellRendererHandler::OnContextReleased(JSGlobalContextRef ctx) {
    const auto it = std::find_if(m_records.begin(), m_records.end(), [ctx](const auto& pRecord) {
        return pRecord->context.Get() == ctx;
    });
    if (it == m_records.end())
        return;
    LogInfo("Closing context.\n");
    m_callbacks.RemoveForContext(ctx);
    m_records.erase(it);
}

void CWebShellRendererHandler::OnFrameGone(WebKitFrame* pFrame) {
    for (const auto& pRecord : m_records) {
        if (pRecord->pFrame == pFrame) {
            OnContextReleased(pRecord->context.Get());
            return;
        }
    }
}

void CWebShellRendererHandler::OnPageGone(WebKitWebPage* pPage) {
    // Contexts are collected first, since OnContextReleased erases from m_records and would upset
    // a loop over it. A page can have several records, one for each frame with a live context.
    std::vector<JSGlobalContextRef> released;
    for (const auto& pRecord : m_records) {
        if (pRecord->pPage == pPage)
            released.push_back(pRecord->context.Get());
    }
    for (JSGlobalContextRef ctx : released)
        OnContextReleased(ctx);
}

bool CWebShellRendererHandler::IsContextValid(JSContextRef ctx) const {
    const JSGlobalContextRef global = JSContextGetGlobalContext(ctx);
    return std::any_of(m_records.begin(), m_records.end(),
                       [global](const auto& pRecord) { return pRecord->context.Get() == global; });
}

ContextRecord_t* CWebShellRendererHandler::FindRecord(JSContextRef ctx) {
    const JSGlobalContextRef global = JSContextGetGlobalContext(ctx);
    for (const auto& pRecord : m_records) {
        if (pRecord->context.Get() == global)
            return pRecord.get();
    }
    return nullptr;
}

// The first function under a name stays. Every new context registers the methods again, and the
// repeats end here. Without a headset a function that needs one is not added at all, so the page
// does not find it on its object.
void CWebShellRendererHandler::AddFunction(const char* pchName, bool bRequiresHMD,
                                           std::string_view svArgTypes,
                                           CJSFunctionGeneric::Body_t body) {
    if ((bRequiresHMD && !m_bHasHMD) || m_methods.contains(pchName))
        return;
    m_methods.emplace(pchName, std::make_unique<CJSFunctionGeneric>(pchName, bRequiresHMD,
                                                                    ParseArgTypes(svArgTypes),
                                                                    std::move(body)));
}

void CWebShellRendererHandler::AddUncheckedFunction(const char* pchName, bool bRequiresHMD,
                                                    CJSFunctionGeneric::Body_t body) {
    if ((bRequiresHMD && !m_bHasHMD) || m_methods.contains(pchName))
        return;
    m_methods.emplace(pchName, std::make_unique<CJSFunctionGeneric>(pchName, bRequiresHMD,
                                                                    std::nullopt, std::move(body)));
}

void CWebShellRendererHandler::AddNamedFunction(std::unique_ptr<IJavascriptFunction> pFunction) {
    if (pFunction->RequiresHMD() && !m_bHasHMD)
        return;
    // Copied before the call below, in which pFunction is moved from and could no longer be asked
    // for its name.
    std::string sName = pFunction->GetName();
    m_methods.insert_or_assign(std::move(sName), std::move(pFunction));
}

// False means only that the name is unknown. A method that fails still gives true, with the reason
// in sException behind the full name: "ChangeBasis(): Basis has no inverse."
bool CWebShellRendererHandler::Dispatch(const std::string& sFullName, JavascriptCall_t& call) {
    const auto it = m_methods.find(sFullName);
    if (it == m_methods.end())
        return false;
    it->second->Invoke(*this, call);
    if (!call.sException.empty())
        call.sException = sFullName + "(): " + call.sException;
    return true;
}

// The registration keeps the global context, not that of the running call, because it is used long
// after the call has returned. The function and its this object are protected from the garbage
// collector, as the page may hold no other reference to them.
int32_t CWebShellRendererHandler::RegisterCallback(ECallbackType eType, JSContextRef ctx,
                                                   JSObjectRef thisObject, JSValueRef function,
                                                   uint64_t unUserData) {
    if (eType == ECallbackType_VolumeChanged || eType == ECallbackType_AudioDeviceChanged)
        WatchAudio();
    return m_callbacks.Register(
        eType, CallbackRegistration_t{js::CContextRef(JSContextGetGlobalContext(ctx)),
                                      js::CProtectedValue(ctx, thisObject),
                                      js::CProtectedValue(ctx, function), unUserData});
}

void CWebShellRendererHandler::CallRegistration(const CallbackRegistration_t& registration,
                                                const ArgumentMaker_t& makeArguments) {
    JSGlobalContextRef ctx = registration.context.Get();
    if (!IsContextValid(ctx) || !registration.function)
        return;
    const std::vector<JSValueRef> arguments =
        makeArguments ? makeArguments(ctx) : std::vector<JSValueRef>{};
    // Counted so that RunSingleFrame sees a frame that did work, which keeps the normal period. An
    // exception from the callback is dropped by the null at the end, so the callbacks after it
    // still run.
    ++m_ulFrameWork;
    JSObjectCallAsFunction(ctx, registration.function.GetObject(),
                           registration.thisObject.GetObject(), arguments.size(), arguments.data(),
                           nullptr);
}

void CWebShellRendererHandler::FireCallbacks(ECallbackType eType,
                                             const ArgumentMaker_t& makeArguments) {
    // A callback may register or unregister others while it runs.
    for (const int32_t nId : m_callbacks.GetIds(eType)) {
        // Looked up again by id before each call; one that is gone by its turn is skipped.
        if (const CallbackRegistration_t* pRegistration = m_callbacks.Find(eType, nId))
            CallRegistration(*pRegistration, makeArguments);
    }
}

void CWebShellRendererHandler::FireCallbacksWithCurrentValue(ECallbackType eType) {
    FireCallbacks(eType, [this, eType](JSContextRef ctx) {
        return GetCurrentCallbackValue(eType, ctx).value_or(std::vector<JSValueRef>{});
    });
}

// Takes over the floating message, so callers can create it in place. The reference is dropped on
// both paths, also when the context has no record and nothing is sent.
void CWebShellRendererHandler::SendToBrowser(JSContextRef ctx, WebKitUserMessage* pMessage) {
    g_object_ref_sink(pMessage);
    if (const ContextRecord_t* pRecord = FindRecord(ctx))
        webkit_web_page_send_message_to_view(pRecord->pPage, pMessage, nullptr, nullptr, nullptr);
    g_object_unref(pMessage);
}

void CWebShellRendererHandler::UpdateSceneGraph(JSContextRef ctx, const std::string& sSceneGraph,
                                                const std::vector<uint32_t>& retiredIds) {
    const ContextRecord_t* pCaller = FindRecord(ctx);
    if (!pCaller)
        return;
    // The page's first record keeps the graph on behalf of all its frames. The search cannot fail,
    // because the caller's own record matches if no earlier one does.
    const auto it =
        std::find_if(m_records.begin(), m_records.end(),
                     [pCaller](const auto& pRecord) { return pRecord->pPage == pCaller->pPage; });
    ContextRecord_t& record = **it;
    // An unchanged graph is still sent if ids retire with it, as the message is what carries them.
    if (sSceneGraph == record.sSceneGraph && retiredIds.empty())
        return;
    SendSceneGraph(sSceneGraph, retiredIds);
    record.sSceneGraph = sSceneGraph;
}

void CWebShellRendererHandler::SendSceneGraph(const std::string& sSceneGraph,
                                              const std::vector<uint32_t>& retiredIds) const {
    Json::Value message;
    message["type"] = "update_scene_graph";
    // Sent as text: a 64-bit handle can exceed 2^53, beyond which a JSON number read as a double
    // loses digits.
    message["owning_overlay"] = std::to_string(m_ulOverlayHandle);
    Json::Value sceneGraph;
    std::string sError;
    if (Json_ParseString(sSceneGraph, sceneGraph, &sError) != JsonResult_Ok)
        LogInfo("Unable to parse JSON when updating scene graph\n");
    message["scene_graph"] = sceneGraph;
    if (!retiredIds.empty()) {
        Json::Value& retired = message["retired_sgids"] = Json::Value(Json::arrayValue);
        for (const uint32_t unId : retiredIds)
            retired.append(unId);
    }
    if (IAppCoreInternal* pInternal = vr_internal::AppCoreInternal())
        pInternal->SendWebMessageJson("scenemixer_systemlayer", message);
}

void CWebShellRendererHandler::ResendSceneGraphsToNewCompositor() {
    ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal();
    if (!pSystem)
        return;
    const bool bAnySent = std::any_of(m_records.begin(), m_records.end(), [](const auto& pRecord) {
        return !pRecord->sSceneGraph.empty();
    });
    // Asked every frame, even when nothing was sent: the watch then notes the process id, and does
    // not take the same compositor for a new one once a graph has been sent.
    if (!m_systemLayerWatch.HasNewSystemLayer(pSystem->GetSceneMixerProcessId(), bAnySent))
        return;
    // The new compositor knows none of the ids that the old one retired.
    for (const auto& pRecord : m_records) {
        if (!pRecord->sSceneGraph.empty())
            SendSceneGraph(pRecord->sSceneGraph, {});
    }
}

void CWebShellRendererHandler::StartFrameTask() {
    // One chain for the whole process, however many contexts come and go. Its one source is made
    // ready again at the end of each run, so that a frame costs no new source.
    if (m_pFrameSource)
        return;
    // Static because the source keeps a pointer to this table. With no prepare or check function,
    // the ready time alone decides when dispatch runs.
    static GSourceFuncs s_frameSourceFuncs = {
        .dispatch = [](GSource*, GSourceFunc, gpointer) -> gboolean {
            CWebShellRendererHandler& self = Get();
            // Before the frame looks, so that an event written while it does ends the rest.
            const uint32_t unSeenRingMark = self.m_ringWake.GetWriteMark();
            const bool bWorked = self.RunSingleFrame();
            // The delay counts from the end of the frame: after one that took 4 ms, the next
            // starts 15 ms after its start at the normal period.
            self.m_nLastFrameEndMicroseconds = g_get_monotonic_time();
            g_source_set_ready_time(self.m_pFrameSource,
                                    self.m_nLastFrameEndMicroseconds +
                                        self.NextFrameDelayMicroseconds(bWorked, unSeenRingMark));
            return G_SOURCE_CONTINUE;
        }};
    m_pFrameSource = g_source_new(&s_frameSourceFuncs, sizeof(GSource));
    g_source_set_name(m_pFrameSource, "CWebShellRendererHandler::RunSingleFrame");
    g_source_set_ready_time(m_pFrameSource, 0);
    g_source_attach(m_pFrameSource, nullptr);
}

// Arm is asked only from the 45th quiet frame in a row on. If it refuses, because the ring was
// written after the mark was taken, the normal period stays and the next quiet frame asks again.
gint64 CWebShellRendererHandler::NextFrameDelayMicroseconds(bool bWorked, uint32_t unSeenRingMark) {
    m_unQuietFrames = bWorked ? 0 : m_unQuietFrames + 1;
    const bool bRest =
        m_unQuietFrames >= k_unQuietFramesBeforeRest && m_ringWake.Arm(unSeenRingMark);
    m_bResting = bRest;
    return bRest ? k_nRestingPeriodMicroseconds : k_nFramePeriodMicroseconds;
}

// Cuts a rest short, and does nothing when the frame is not resting. The count is left at 45 - 1 =
// 44, so one quiet frame reaches 45 and may rest again. If the last frame ended at 100 ms, a call
// at 104 ms sets the next for 111 ms, and a call at 200 ms sets it for 200 ms.
void CWebShellRendererHandler::EndRest() {
    if (!m_bResting.exchange(false))
        return;
    // Most writes to the ring are other processes' events: one frame looks at once, and the rest
    // goes on after it unless that frame found work.
    m_unQuietFrames = k_unQuietFramesBeforeRest - 1;
    m_ringWake.Disarm();
    // At once, but never sooner after the last frame than the normal period.
    if (m_pFrameSource)
        g_source_set_ready_time(m_pFrameSource,
                                std::max(g_get_monotonic_time(),
                                         m_nLastFrameEndMicroseconds + k_nFramePeriodMicroseconds));
}

bool CWebShellRendererHandler::RunSingleFrame() {
    VR_TRACE_SCOPE("CWebShellRendererHandler::RunSingleFrame", "%s", "");
    const uint64_t ulWorkBefore = m_ulFrameWork;
    if (vr_internal::VRSystem()) {
        ProcessPollingCallbacks();
        ProcessEventCallbacks();
        ResendSceneGraphsToNewCompositor();
    }
    // Applied after the callbacks, once the frame's own rounds over the registrations are done;
    // this also runs without a runtime connection.
    const bool bUnregistered = m_callbacks.ApplyPendingUnregistrations();
    // Waiting counts as work because the watch counts frames between its questions: 20 of them
    // take about 0.22 s at the normal period, but 5 s at the resting one.
    return bUnregistered || m_ulFrameWork != ulWorkBefore || m_systemLayerWatch.IsWaiting();
}
