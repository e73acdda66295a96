/*
 * Fills the method table with the bodies through which a page learns where it runs, and opens or
 * closes views. Simple questions are passed to the handler. Desktop windows are opened and closed
 * by a message to the browser process, while the dashboard is shown by a direct call to the
 * overlay interface. What the controller binding page shows is chosen by a further message to its
 * mailbox.
 */
#include "tandril/applications.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/overlay.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "webshell/common/webmessages.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/methodtable.h"
#include "webshell/renderer/webshellrendererhandler.h"

#include <array>

using namespace vr;

// What a page asks of its own view: where it runs, and its desktop windows.

namespace {

// The message comes back floating and takes over the floating parameters. It has to go to
// SendToBrowser, which sinks and releases it. The std::string gives the C function a
// zero-terminated name for the length of the call.
WebKitUserMessage* MakeMessage(const webmessages::MessageKind_t& kind, GVariant* pParameters) {
    return webkit_user_message_new(std::string(kind.name).c_str(), pParameters);
}

/// A desktop window where there is no headset, else the dashboard with that overlay.
void ShowViewOrDashboard(CWebShellRendererHandler& handler, JSContextRef ctx, bool bOnDesktop,
                         const char* pchDesktopView, const char* pchDashboardOverlay) {
    // A missing overlay interface overrides the page's wish: even with bOnDesktop false, the
    // desktop view is what opens.
    IVROverlay* pOverlay = vr_internal::VROverlay();
    if (bOnDesktop || !pOverlay)
        handler.SendToBrowser(ctx, MakeMessage(webmessages::k_OpenDesktopBrowser,
                                               g_variant_new("(s)", pchDesktopView)));
    else
        pOverlay->ShowDashboard(pchDashboardOverlay);
}

/// The controller binding page of the dashboard learns what to show through its mailbox.
void SendToBindingUI(const char* pchType) {
    // pchType goes into the JSON unescaped, so it must hold no quote or backslash. The callers
    // pass literals, which gives {"type" : "show_app_select"} for one.
    if (IAppCoreInternal* pInternal = vr_internal::AppCoreInternal())
        pInternal->SendWebMessage("bindingui", std::string(R"({"type" : ")") + pchType + "\"}");
}

/// The key of the application that has scene focus; null when none has.
void GetSceneApplicationKey(CWebShellRendererHandler&, JavascriptCall_t& call) {
    IVRApplications* pApplications = vr_internal::VRApplications();
    ISceneMixer* pCompositor = SceneMixer();
    if (!pApplications || !pCompositor) {
        call.sException = "VRApplications is not available";
        return;
    }
    // The answer for the two cases that are no fault of the call: a process id of 0, when no
    // application has focus, and a lookup that ends in an error.
    call.result = JSValueMakeNull(call.ctx);
    const uint32_t unPid = pCompositor->GetSceneFocusProcessId();
    std::array<char, 128> key{};
    if (unPid && pApplications->GetApplicationKeyForProcess(unPid, key.data(), key.size()) ==
                     VRApplicationError_None)
        call.result = js::MakeString(call.ctx, key.data());
}

} // namespace

void AddViewBodies(MethodBodies_t& bodies) {
    bodies.emplace("VRApplications.GetSceneApplicationKey", &GetSceneApplicationKey);
    // 2 for a view that has both a headset and an overlay key, else 1, as LearnEnvironment
    // decided.
    bodies.emplace("Environment", [](CWebShellRendererHandler& handler, JavascriptCall_t& call) {
        call.result = JSValueMakeNumber(call.ctx, handler.GetEnvironment());
    });
    bodies.emplace("HasHMD", [](CWebShellRendererHandler& handler, JavascriptCall_t& call) {
        call.result = JSValueMakeBoolean(call.ctx, handler.HasHMD());
    });
    bodies.emplace("StatusPanel.HasStatusPanel",
                   [](CWebShellRendererHandler& handler, JavascriptCall_t& call) {
                       call.result = JSValueMakeBoolean(call.ctx, handler.HasStatusPanel());
                   });
    bodies.emplace("IsWindowShown", [](CWebShellRendererHandler& handler, JavascriptCall_t& call) {
        call.result = JSValueMakeBoolean(call.ctx, handler.IsWindowShown());
    });
    // The same text that ConnectToRuntime hands to InitVRAndLogging; a change to one has to be
    // made to the other if they are to stay equal.
    bodies.emplace("GetWebHelperId", [](CWebShellRendererHandler& handler, JavascriptCall_t& call) {
        call.result = js::MakeString(call.ctx, "webshell_" + handler.GetViewName());
    });
    bodies.emplace("CloseWindow", [](CWebShellRendererHandler& handler, JavascriptCall_t& call) {
        const bool bHideOnly = JSValueToBoolean(call.ctx, call.arguments[0]);
        handler.SendToBrowser(
            call.ctx, MakeMessage(webmessages::k_CloseWindow, g_variant_new("(b)", bHideOnly)));
    });
    bodies.emplace("ShowSettingsUI", [](CWebShellRendererHandler& handler, JavascriptCall_t& call) {
        ShowViewOrDashboard(handler, call.ctx, false, "settings_desktop", "system.settings");
    });
    bodies.emplace("ShowBindingUI", [](CWebShellRendererHandler& handler, JavascriptCall_t& call) {
        ShowViewOrDashboard(handler, call.ctx, JSValueToBoolean(call.ctx, call.arguments[0]),
                            "controllerbinding_desktop", "system.webshell.controllerbinding");
    });
    // The tracker page shares its overlay with the controller bindings, so showing the dashboard
    // is not enough: the message afterwards tells that page to show the trackers. A page that asks
    // for the desktop gets a view of its own and needs no message.
    bodies.emplace("ShowTrackerUI", [](CWebShellRendererHandler& handler, JavascriptCall_t& call) {
        const bool bOnDesktop = JSValueToBoolean(call.ctx, call.arguments[0]);
        ShowViewOrDashboard(handler, call.ctx, bOnDesktop, "managetrackers_desktop",
                            "system.webshell.controllerbinding");
        if (!bOnDesktop)
            SendToBindingUI("show_tracker_ui");
    });
    bodies.emplace("ShowBindingUIAppSelect", [](CWebShellRendererHandler&, JavascriptCall_t&) {
        SendToBindingUI("show_app_select");
    });
}
