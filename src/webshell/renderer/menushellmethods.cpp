/*
 * Supplies the native bodies behind the dashboard pages' bridge methods. AddMenuShellBodies files
 * each body under its dotted name; a body reads its arguments from the call, forwards them to a
 * runtime interface and leaves its answer or error text in the call. Interfaces are fetched afresh
 * on each call and may be missing. Some bodies then report an error through MenuShell, while
 * others do nothing or answer with a default, so the choice of accessor decides what the page
 * sees.
 */
#include "tandril/internal/appcoreinternal.h"
#include "tandril/internal/overlayinternal.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/overlay.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/json.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/methodtable.h"
#include "webshell/renderer/webshellrendererhandler.h"

#include <array>
#include <optional>

using namespace vr;

// How the dashboard's pages drive the dashboard, the keyboard and the message overlay.

namespace {

/// The dashboard's own interface; without it the call says so and does nothing.
IVROverlayInternal* MenuShell(JavascriptCall_t& call) {
    // A null return means the error text is already set, so callers need only skip their work.
    IVROverlayInternal* pInternal = vr_internal::VROverlayInternal();
    if (!pInternal)
        call.sException = "No MenuShellManager.";
    return pInternal;
}

/// The overlay of the key in the first argument; nothing, silently, for an unknown key.
std::optional<VROverlayHandle_t> FindOverlayByKey(JavascriptCall_t& call) {
    VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
    IVROverlay* pOverlay = vr_internal::VROverlay();
    // Held in a named string so that the pointer passed to FindOverlay stays valid through the
    // call.
    const std::string sKey = js::ToString(call.ctx, call.arguments[0]);
    if (!pOverlay || pOverlay->FindOverlay(sKey.c_str(), &ulOverlay) != VROverlayError_None)
        return std::nullopt;
    return ulOverlay;
}

// Reads the second argument, as the first is the overlay key. The number passes through int32_t to
// the enum and is not compared with the known buttons here.
EVRButtonId ButtonArgument(JavascriptCall_t& call) {
    return static_cast<EVRButtonId>(int32_t(js::ToNumber(call.ctx, call.arguments[1])));
}

void HideDashboard(CWebShellRendererHandler&, JavascriptCall_t& call) {
    IVROverlayInternal* pInternal = MenuShell(call);
    if (!pInternal)
        return;
    // The temporary string lives until HideDashboard returns, which is long enough for its
    // c_str().
    const EVROverlayError eError =
        pInternal->HideDashboard(js::ToString(call.ctx, call.arguments[0]).c_str());
    // The page gets the error's name as text, not its number.
    if (eError != VROverlayError_None)
        call.sException = vr_internal::VROverlay()->GetOverlayErrorNameFromEnum(eError);
}

// Sends the change to the scene mixer's system layer as a JSON message instead of calling it. The
// channel is cut to a whole number, 2.9 becoming 2, while the duration keeps its fraction. Without
// the internal interface the message is dropped and the page is not told.
void SetAnimatedValue(CWebShellRendererHandler&, JavascriptCall_t& call) {
    Json::Value message;
    message["type"] = "set_animated_value";
    message["channel"] = int32_t(js::ToNumber(call.ctx, call.arguments[0]));
    message["enable"] = JSValueToBoolean(call.ctx, call.arguments[1]);
    message["duration"] = js::ToNumber(call.ctx, call.arguments[2]);
    if (IAppCoreInternal* pInternal = vr_internal::AppCoreInternal())
        pInternal->SendWebMessageJson("scenemixer_systemlayer", message);
}

/// Asks the wireless link to open the dashboard on the headset, for the device that opens it.
void SendRemoteDashboardOpen(CWebShellRendererHandler&, JavascriptCall_t&) {
    IVROverlay* pOverlay = vr::VROverlay();
    IAppCoreInternal* pInternal = vr_internal::AppCoreInternal();
    // Both interfaces are needed, one to name the device and one to send; if either is missing,
    // the call ends silently.
    if (!pOverlay || !pInternal)
        return;
    Json::Value message;
    message["type"] = "remote_dashboard_open";
    // Read at the moment of the call, so the message names the device that is primary now.
    message["whichDevice"] = int32_t(pOverlay->GetPrimaryDashboardDevice());
    pInternal->SendWebMessageJson("trl", message);
}

} // namespace

// The bodies index call.arguments without checking the count, so the kinds declared for a name
// must cover every index its body reads. CJSFunctionGeneric then refuses a short call before the
// body runs. A body that starts to read a further argument needs its kinds extended too.
void AddMenuShellBodies(MethodBodies_t& bodies) {
    using Body_t = CJSFunctionGeneric::Body_t;
    bodies.emplace("MenuShellManager.HideDashboard", &HideDashboard);
    // The response number is cast to the enum as it comes; nothing here compares it with the known
    // responses.
    bodies.emplace("MenuShellManager.OnMessageOverlayResponse",
                   Body_t([](CWebShellRendererHandler&, JavascriptCall_t& call) {
                       if (IVROverlayInternal* pInternal = MenuShell(call))
                           pInternal->SetMessageOverlayResponse(
                               static_cast<EMessageOverlayResponse>(
                                   uint32_t(js::ToNumber(call.ctx, call.arguments[0]))));
                   }));
    // Without the interface the result stays unset, but the page gets MenuShell's error rather
    // than undefined.
    bodies.emplace("MenuShellManager.HasMessageOverlay",
                   Body_t([](CWebShellRendererHandler&, JavascriptCall_t& call) {
                       if (IVROverlayInternal* pInternal = MenuShell(call))
                           call.result =
                               JSValueMakeBoolean(call.ctx, pInternal->HasMessageOverlay());
                   }));
    // The overlay comes from the handler, not from an argument, so a page can name only the
    // handler's own overlay as the keyboard.
    bodies.emplace("MenuShellManager.SetKeyboardOverlayToThis",
                   Body_t([](CWebShellRendererHandler& handler, JavascriptCall_t& call) {
                       if (IVROverlayInternal* pInternal = MenuShell(call))
                           pInternal->SetKeyboardOverlay(0, handler.GetOverlayHandle());
                   }));
    // Fetches the interface directly rather than through MenuShell, so a missing one gives an
    // empty string and no error.
    bodies.emplace("MenuShellManager.GetKeyboardBuffer",
                   Body_t([](CWebShellRendererHandler&, JavascriptCall_t& call) {
                       std::array<char, 1024> text{};
                       // Passing one byte less than the buffer holds keeps the last of the 1024
                       // zeroed bytes untouched. Up to 1023 bytes of text therefore stay
                       // terminated for MakeString.
                       if (IVROverlayInternal* pInternal = vr_internal::VROverlayInternal())
                           pInternal->GetKeyboardTextRaw(text.data(), text.size() - 1);
                       call.result = js::MakeString(call.ctx, text.data());
                   }));
    // Returns undefined on success; only a missing interface is reported.
    bodies.emplace("MenuShellManager.CloseKeyboard",
                   Body_t([](CWebShellRendererHandler&, JavascriptCall_t& call) {
                       if (IVROverlayInternal* pInternal = MenuShell(call))
                           pInternal->CloseKeyboard();
                   }));
    bodies.emplace("MenuShellManager.SendKeyboardDone",
                   Body_t([](CWebShellRendererHandler&, JavascriptCall_t& call) {
                       if (IVROverlayInternal* pInternal = MenuShell(call))
                           pInternal->SendKeyboardDone();
                   }));
    bodies.emplace("MenuShellManager.GetNightModeEnabled",
                   Body_t([](CWebShellRendererHandler&, JavascriptCall_t& call) {
                       // Starts as false so that the result is defined even if GetNightMode writes
                       // nothing. Without the interface the error text set by MenuShell takes
                       // precedence over this result.
                       bool bEnabled = false;
                       if (IVROverlayInternal* pInternal = MenuShell(call))
                           pInternal->GetNightMode(&bEnabled);
                       call.result = JSValueMakeBoolean(call.ctx, bEnabled);
                   }));
    // The page gets no confirmation of the new state; GetNightModeEnabled reads it back.
    bodies.emplace("MenuShellManager.SetNightModeEnabled",
                   Body_t([](CWebShellRendererHandler&, JavascriptCall_t& call) {
                       if (IVROverlayInternal* pInternal = MenuShell(call))
                           pInternal->SetNightMode(JSValueToBoolean(call.ctx, call.arguments[0]));
                   }));
    // Tells the runtime that the overlay with this key was closed. An unknown key and a missing
    // interface both end without an error, so the page cannot tell them from success.
    bodies.emplace("MenuShellManager.SendOverlayClosed",
                   Body_t([](CWebShellRendererHandler&, JavascriptCall_t& call) {
                       IVROverlayInternal* pInternal = vr_internal::VROverlayInternal();
                       if (const auto ulOverlay = FindOverlayByKey(call); ulOverlay && pInternal)
                           pInternal->PostOverlayClosed(*ulOverlay);
                   }));
    // Posts only the press. The release is a separate call, SendOverlayButtonUnpress, with the
    // same key and button.
    bodies.emplace("MenuShellManager.SendOverlayButtonPress",
                   Body_t([](CWebShellRendererHandler&, JavascriptCall_t& call) {
                       IVROverlayInternal* pInternal = vr_internal::VROverlayInternal();
                       // The optional is tested before it is dereferenced, and the button is read
                       // only once the overlay is found.
                       if (const auto ulOverlay = FindOverlayByKey(call); ulOverlay && pInternal)
                           pInternal->PostOverlayButtonPress(*ulOverlay, ButtonArgument(call));
                   }));
    // Finds the overlay again from its key, since no handle is kept from the press. If the overlay
    // has gone in between, the release is silently dropped.
    bodies.emplace("MenuShellManager.SendOverlayButtonUnpress",
                   Body_t([](CWebShellRendererHandler&, JavascriptCall_t& call) {
                       IVROverlayInternal* pInternal = vr_internal::VROverlayInternal();
                       if (const auto ulOverlay = FindOverlayByKey(call); ulOverlay && pInternal)
                           pInternal->PostOverlayButtonUnpress(*ulOverlay, ButtonArgument(call));
                   }));
    // Unlike CloseKeyboard and SendKeyboardDone, this ignores a missing interface without telling
    // the page.
    bodies.emplace(
        "VRKeyboard.SetKeyboardText", Body_t([](CWebShellRendererHandler&, JavascriptCall_t& call) {
            if (IVROverlayInternal* pInternal = vr_internal::VROverlayInternal())
                pInternal->SetKeyboardText(js::ToString(call.ctx, call.arguments[0]).c_str());
        }));
    // Without the interface the && stops before the call and the page gets false, not an error.
    bodies.emplace("MenuShellManager.ShouldShowTrackerUI",
                   Body_t([](CWebShellRendererHandler&, JavascriptCall_t& call) {
                       IAppCoreInternal* pInternal = vr_internal::AppCoreInternal();
                       call.result = JSValueMakeBoolean(
                           call.ctx, pInternal && pInternal->GetTrackerManagerShowUI());
                   }));
    bodies.emplace("SceneMixer.SetAnimatedValue", &SetAnimatedValue);
    bodies.emplace("Tethra.SendRemoteDashboardOpen", &SendRemoteDashboardOpen);
    // False can mean either a hidden dashboard or a missing scene mixer interface; the page cannot
    // tell which.
    bodies.emplace("SceneMixer.IsDashboardVisibleInternal",
                   Body_t([](CWebShellRendererHandler&, JavascriptCall_t& call) {
                       ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal();
                       call.result =
                           JSValueMakeBoolean(call.ctx, pSystem && pSystem->IsDashboardVisible());
                   }));
}
