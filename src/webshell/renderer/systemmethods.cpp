/*
 * Fills the method table with the bodies that tell a page about the machine and the runtime, and
 * that let it restart, quit or power them down. A body reads its arguments from the call, fetches
 * the runtime interface that it needs at that moment, and leaves an answer in call.result or an
 * error text in call.sException. Commands for the status app go through RunStatusPanelCommand,
 * which hands a URL to the desktop; a failure there is logged and not reported to the page. The
 * one thing kept between calls is the mapping of the compositor's shared state.
 */
#include "tandril/containerhandles.h"
#include "tandril/controlpanel.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcore/environment.h"
#include "vrcore/log.h"
#include "vrcore/openxrregistry.h"
#include "vrcore/process.h"
#include "vrcore/systeminfo.h"
#include "vrcore/version.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/machinepower.h"
#include "webshell/renderer/methodtable.h"
#include "webshell/renderer/webshellrendererhandler.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <unistd.h>

using namespace vr;

// What a page learns of the machine and the runtime, and what it asks of them: restarts, the
// status app's commands and the machine's power.

namespace {

using Body_t = CJSFunctionGeneric::Body_t;

/// The status app's commands, each a link of its URL scheme that the desktop hands to it. A
/// status app that is not installed simply does not react.
constexpr std::array<std::pair<const char*, const char*>, 10> k_statusPanelCommands{{
    {"StatusPanel.ShowBluetoothSettings", "statuspanel://open/settings/bluetooth"},
    {"StatusPanel.ShowBasestationSettings", "statuspanel://open/settings/basestation"},
    {"StatusPanel.SaveTimingFramesToDisk", "statuspanel://timing/saveframestodisk"},
    {"StatusPanel.RefreshStatusNow", "statuspanel://timing/refreshstatus"},
    {"StatusPanel.RemoveAllRelevantUSBDevices", "statuspanel://RemoveAllRelevantUSBDevices"},
    {"StatusPanel.DisableEnhancedPowerManagement", "statuspanel://disableenhancedpowermanagement"},
    {"StatusPanel.RebootHMD", "statuspanel://reboothmd"},
    {"StatusPanel.ResetDismissableWarnings", "statuspanel://resetdismissedwarnings"},
    {"StatusPanel.SetLog", "statuspanel://setlog"},
    {"StatusPanel.SetConfig", "statuspanel://setconfig"},
}};

void RunStatusPanelCommand(const char* pchUrl) {
    if (!ShellOpen(pchUrl))
        LogInfo("Unable to hand %s to the desktop\n", pchUrl);
}

/// The URL of the direct-mode command: enable or disable, with or without the status app's own
/// dialog.
const char* DirectModeUrl(bool bEnable, bool bShowUI) {
    if (bEnable)
        return bShowUI ? "statuspanel://directmode/enable" : "statuspanel://directmode/enable-noui";
    return bShowUI ? "statuspanel://directmode/disable" : "statuspanel://directmode/disable-noui";
}

/// As in "pt-BR", from the first of LC_ALL, LC_MESSAGES and LANG that names a locale ("pt_BR.UTF-8"
/// or "sr_RS@latin"). Empty when none does: the "C" locale is no user's.
std::string UserLocaleName() {
    // An empty variable passes the search on, but the first one that holds text settles it, as
    // LC_ALL outranks the others: with LC_ALL=C and LANG=pt_BR.UTF-8 the result is empty, not
    // "pt-BR".
    for (const char* pchVariable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string sLocale = GetEnvironmentVariableAsString(pchVariable);
        if (sLocale.empty())
            continue;
        // Encoding and modifier are cut before the comparison, so that "C.UTF-8" is recognised as
        // "C". "sr_RS@latin" becomes "sr_RS" here and "sr-RS" below. Without either mark
        // find_first_of gives npos, and substr keeps the whole text.
        sLocale = sLocale.substr(0, sLocale.find_first_of(".@"));
        if (sLocale.empty() || sLocale == "C" || sLocale == "POSIX")
            return {};
        std::replace(sLocale.begin(), sLocale.end(), '_', '-');
        return sLocale;
    }
    return {};
}

/// Kind 0 is the computer's name; any other kind gives nothing.
void GetHostInfo(CWebShellRendererHandler&, JavascriptCall_t& call) {
    // An argument that converts to no number gives NaN, which also differs from 0, so it too
    // leaves the result unset.
    if (JSValueToNumber(call.ctx, call.arguments[0], nullptr) != 0)
        return;
    // One byte less than the array is offered, so the last one stays zero: gethostname need not
    // terminate a name that it had to cut. A failed call or an empty name gives the fixed text
    // "windows", so kind 0 gets a text either way.
    std::array<char, 256> name{};
    const bool bNamed = gethostname(name.data(), name.size() - 1) == 0 && name[0] != '\0';
    call.result = js::MakeString(call.ctx, bNamed ? name.data() : "windows");
}

void GetSystemLocale(CWebShellRendererHandler&, JavascriptCall_t& call) {
    const std::string sLocale = UserLocaleName();
    call.result = sLocale.empty() ? JSValueMakeNull(call.ctx) : js::MakeString(call.ctx, sLocale);
}

/// The quality that the compositor recommends for overlays: its GPU's class once it has measured
/// it, and the class of a slow GPU until then; 0 without a compositor.
uint32_t RecommendedOverlayRenderQuality() {
    // The mapping is kept for the life of the process. While it is missing, each call tries Init
    // again, so a page that asked too early gets a real answer once the block exists.
    static CReadOnlySharedBlock<CompositorSharedState_t> s_compositorState;
    if (!s_compositorState.GetUnlocked() && !s_compositorState.Init())
        return 0;
    const auto pState = s_compositorState.Lock();
    // The block can still hold the id of a compositor that has ended, so the process itself is
    // looked up before its figures count.
    if (!pState->unCompositorProcessId || !IsProcessRunning(pState->unCompositorProcessId))
        return 0;
    constexpr uint32_t k_unSlowGpuClass = 2;
    // Class 0 means not measured yet and becomes 2 here, so the 0 of the returns above stays
    // reserved for no compositor.
    return pState->unGpuClass ? pState->unGpuClass : k_unSlowGpuClass;
}

// Reads 64 bytes from the runtime and returns the positions of the nonzero ones as an array of
// numbers: 1, 0, 0, 1 followed by zeros gives [0, 3]. Null means that the call failed, an empty
// array that it succeeded with no byte set; a missing interface raises an exception instead.
void GetMutualQuarnCapabilities(CWebShellRendererHandler&, JavascriptCall_t& call) {
    IAppCoreInternal* pInternal = vr_internal::AppCoreInternal();
    if (!pInternal) {
        call.sException = "AppCoreInternal is not available";
        return;
    }
    // Zeroed first, as the loop goes over the whole array: a position that the call does not write
    // must not show up as set.
    std::array<char, 64> flags{};
    if (pInternal->CopyTrackingStateText(flags.data(), flags.size()) != VROverlayError_None) {
        call.result = JSValueMakeNull(call.ctx);
        return;
    }
    std::vector<JSValueRef> indices;
    for (size_t unIndex = 0; unIndex < flags.size(); ++unIndex) {
        if (flags[unIndex])
            indices.push_back(JSValueMakeNumber(call.ctx, static_cast<double>(unIndex)));
    }
    call.result = JSObjectMakeArray(call.ctx, indices.size(), indices.data(), nullptr);
}

void GetGraphicsHardwareVendorInfo(CWebShellRendererHandler&, JavascriptCall_t& call) {
    IAppCoreInternal* pInternal = vr_internal::AppCoreInternal();
    if (!pInternal) {
        call.sException = "No AppCoreInternal.";
        return;
    }
    // Zeroed, so that whatever the call leaves alone reaches the page as 0, false or an empty
    // text.
    GpuCapabilities_t capabilities{};
    pInternal->GetGpuCapabilities(&capabilities);
    const auto text = [&](const char* pchText) {
        return js::MakeString(
            call.ctx,
            std::string(pchText, strnlen(pchText, sizeof(capabilities.rchDriverVersion))));
    };
    JSObjectRef info = JSObjectMake(call.ctx, nullptr, nullptr);
    const std::pair<const char*, JSValueRef> members[] = {
        {"eVendor", JSValueMakeNumber(call.ctx, capabilities.eVendor)},
        {"sVersion", text(capabilities.rchDriverVersion)},
        {"bSupportsDirectMode", JSValueMakeBoolean(call.ctx, capabilities.headset.bMet)},
        {"sDirectModeRequiredVersion", text(capabilities.headset.rchRequiredVersion)},
        {"bSupportsMotionSmoothing",
         JSValueMakeBoolean(call.ctx, capabilities.motionSmoothing.bMet)},
        {"sMotionSmoothingRequiredVersion", text(capabilities.motionSmoothing.rchRequiredVersion)},
        {"bSupportsRuntimeFramerateChange",
         JSValueMakeBoolean(call.ctx, capabilities.recentNvidiaDriver.bMet)},
        {"sSupportsRuntimeFramerateChangeRequiredVersion",
         text(capabilities.recentNvidiaDriver.rchRequiredVersion)},
    };
    for (const auto& [pchName, value] : members)
        js::SetProperty(call.ctx, info, pchName, value);
    call.result = info;
}

/// The boolean "/system/wakingbasestations" while it is true; null when it is false or unreadable.
void GetWakingBaseStationsState(CWebShellRendererHandler&, JavascriptCall_t& call) {
    // Set first, so that a path that cannot be read leaves null.
    call.result = JSValueMakeNull(call.ctx);
    const CPathAccessor paths(vr_internal::VRPaths());
    const auto read = [&] {
        return paths.TryGet<bool>(k_ulRootPathContainer, "/system/wakingbasestations");
    };
    if (read().value_or(false)) {
        if (const std::optional<bool> bWaking = read())
            call.result = JSValueMakeBoolean(call.ctx, *bWaking);
    }
}

/// Through the status app when it runs, so that it comes back with the runtime; else the runtime
/// restarts or quits by itself.
void RestartOrQuit(CWebShellRendererHandler& handler, const char* pchStatusPanelUrl,
                   bool bRestart) {
    // HasStatusPanel gives what LearnEnvironment found when a page's context was created; no new
    // look is taken here. The URL already says whether to restart or quit, so bRestart counts only
    // for QuitAll. With neither a status app nor a control panel, nothing happens.
    if (handler.HasStatusPanel())
        RunStatusPanelCommand(pchStatusPanelUrl);
    else if (IVRControlPanel* pControlPanel = vr_internal::VRControlPanel())
        pControlPanel->QuitAll(bRestart);
}

/// A body that reads one number of the client library's internal interface; nothing without it.
template <class T>
Body_t AppCoreInternalNumber(T (IAppCoreInternal::*pfnRead)()) {
    // The interface is looked up on each call and not when the body is made, so the body can be
    // added before the runtime is connected. The result stays unset while there is no interface.
    return [pfnRead](CWebShellRendererHandler&, JavascriptCall_t& call) {
        if (IAppCoreInternal* pInternal = vr_internal::AppCoreInternal())
            call.result = JSValueMakeNumber(call.ctx, static_cast<double>((pInternal->*pfnRead)()));
    };
}

// The value is fixed when the body is made, so it suits only answers that cannot change while the
// process runs.
Body_t Constant(bool bValue) {
    return [bValue](CWebShellRendererHandler&, JavascriptCall_t& call) {
        call.result = JSValueMakeBoolean(call.ctx, bValue);
    };
}

} // namespace

void AddSystemBodies(MethodBodies_t& bodies) {
    bodies.emplace("GetHostInfo", &GetHostInfo);
    bodies.emplace("GetSystemLocale", &GetSystemLocale);
    bodies.emplace("BSupportsMultitaskingView",
                   Constant(GetWindowsVersion() > WindowsVersion_2012R2));
    bodies.emplace("VRUtil.BSupportsCEFCanvas", Constant(true));
    bodies.emplace("LumetraVersion", [](CWebShellRendererHandler&, JavascriptCall_t& call) {
        call.result = js::MakeString(call.ctx, GetRuntimeVersionString());
    });
    bodies.emplace("GetRecommendedOverlayRenderQuality",
                   [](CWebShellRendererHandler&, JavascriptCall_t& call) {
                       call.result = JSValueMakeNumber(call.ctx, RecommendedOverlayRenderQuality());
                   });
    bodies.emplace("NextSGID", AppCoreInternalNumber(&IAppCoreInternal::NextSceneGraphId));
    bodies.emplace("GetLaunchgateReason",
                   AppCoreInternalNumber(&IAppCoreInternal::GetStartupReason));
    bodies.emplace("AppCoreInternal.GetMutualQuarnCapabilities", &GetMutualQuarnCapabilities);
    bodies.emplace("AppCoreInternal.GetGraphicsHardwareVendorInfo", &GetGraphicsHardwareVendorInfo);
    bodies.emplace("MonitorController.GetWakingBaseStationsState", &GetWakingBaseStationsState);
    bodies.emplace("SetSystemBehaviorFlag", [](CWebShellRendererHandler&, JavascriptCall_t& call) {
        if (ISceneMixerSystemInternal* pInternal = vr_internal::SceneMixerSystemInternal())
            pInternal->AddOrRemoveSystemBehaviorFlag(
                static_cast<uint32_t>(JSValueToNumber(call.ctx, call.arguments[0], nullptr)),
                JSValueToBoolean(call.ctx, call.arguments[1]));
    });

    // The argument only chooses between two URLs of the status app. Without a status app both
    // choices end in the same QuitAll(true).
    bodies.emplace("RestartLumetra", [](CWebShellRendererHandler& handler, JavascriptCall_t& call) {
        const bool bRestartSelf = JSValueToBoolean(call.ctx, call.arguments[0]);
        RestartOrQuit(handler,
                      bRestartSelf ? "statuspanel://restartself" : "statuspanel://restartsystem",
                      true);
    });
    bodies.emplace("QuitLumetra", [](CWebShellRendererHandler& handler, JavascriptCall_t&) {
        RestartOrQuit(handler, "statuspanel://quit", false);
    });
    bodies.emplace("SystemShutdownMachine", [](CWebShellRendererHandler&, JavascriptCall_t&) {
        RequestMachinePower(EMachinePower::PowerOff);
    });
    bodies.emplace("SystemRestartMachine", [](CWebShellRendererHandler&, JavascriptCall_t&) {
        RequestMachinePower(EMachinePower::Reboot);
    });
    bodies.emplace("CrashRenderer", [](CWebShellRendererHandler&, JavascriptCall_t&) {
        // The browser process sees its web process crash, and restarts the view as after any
        // other crash.
        LogInfo("Crashing the web process, as its page asked\n");
        // abort runs no destructors or exit handlers and does not return, so the log line has to
        // come before it.
        std::abort();
    });

    // The closure keeps the pointer, not a copy of the text; that holds because the table's URLs
    // are string literals, which live as long as the process.
    for (const auto& [pchName, pchUrl] : k_statusPanelCommands)
        bodies.emplace(pchName, [pchUrl](CWebShellRendererHandler&, JavascriptCall_t&) {
            RunStatusPanelCommand(pchUrl);
        });
    bodies.emplace(
        "StatusPanel.SetDirectModeEnabled", [](CWebShellRendererHandler&, JavascriptCall_t& call) {
            RunStatusPanelCommand(DirectModeUrl(JSValueToBoolean(call.ctx, call.arguments[0]),
                                                JSValueToBoolean(call.ctx, call.arguments[1])));
        });
    bodies.emplace("StatusPanel.SetThisOpenXRRuntimeToCurrent",
                   [](CWebShellRendererHandler&, JavascriptCall_t&) {
                       if (CheckActiveOpenXRRuntime() != EActiveOpenXRRuntime::ThisInstallation)
                           RunStatusPanelCommand("statuspanel://openxr/makedefault");
                   });
}
