/*
 * Carries the browser process from start to exit. WebShellMain lets one instance through, and
 * RunBrowserProcess connects to the runtime, prepares the display and GTK, and then runs the
 * application inside the main loop. The application lives in a scope of its own, so that its views
 * and mailbox are gone before the runtime connection is closed.
 */
#include "webshell/browser/webshellmain.h"

#include "webshell/browser/gpuadapter.h"
#include "webshell/browser/popupstyle.h"
#include "webshell/browser/webshellapp.h"
#include "webshell/common/webshellinit.h"

#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/desktopidentity.h"
#include "vrcore/environment.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/singleinstancelock.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

using namespace vr;

namespace {

/// A display of the web helper's own, for a system that has no desktop to show anything on.
void UseOwnDisplayIfNone() {
    const std::string sOwn = GetEnvironmentVariableAsString("LUMETRA_WEBSHELL_DISPLAY");
    // Either kind of desktop display takes precedence; the web helper's own is used only if both
    // variables are empty.
    if (!sOwn.empty() && GetEnvironmentVariableAsString("DISPLAY").empty() &&
        GetEnvironmentVariableAsString("WAYLAND_DISPLAY").empty())
        SetEnvironmentVariableAsString("DISPLAY", sOwn.c_str());
}

/// The windows that the web helper opens are the status app's to a person, who opened them there.
void JoinTheStatusAppOnTheDesktop() {
    g_set_prgname(k_pchStatusPanelDesktopId);
    gdk_set_program_class(k_pchStatusPanelWindowClass);
}

int RunBrowserProcess(int argc, char** argv, const std::string& sRuntimeFolder) {
    if (const EVRInitError eError = webshell::InitVRAndLogging("webshell_main")) {
        LogWithLevel(LogLevel_Error, "Failed to initialize VR for main CEF process. (Error: %s)\n",
                     EVRInitErrorToMessage(eError));
        return 1;
    }
    LogInfo("CEF Version %u.%u.%u\n", webkit_get_major_version(), webkit_get_minor_version(),
            webkit_get_micro_version());
    LogInfo("pid %d\n", static_cast<int>(getpid()));

    // The headset's adapter, which the views' painting devices use. Nothing is redirected here:
    // each device names its adapter.
    if (const std::optional<uint64_t> ulAdapter = ChooseGpuAdapter())
        LogInfo("Painting on adapter LUID %llu\n", static_cast<unsigned long long>(*ulAdapter));

    LogInfo("CefInitialize\n");
    // Has to come before gtk_init_check, which opens the display that the environment names.
    UseOwnDisplayIfNone();
    if (!gtk_init_check(&argc, &argv)) {
        LogInfo("%s - could not initialize! No display\n", "CWebShellApp::Init");
        VR_ShutdownInternal();
        return 1;
    }
    // Done before the first window is made, because windows take their name and class from these
    // values.
    JoinTheStatusAppOnTheDesktop();
    StylePopupsLikeThePages();
    int nExitCode = 0;
    {
        CWebShellApp app;
        // This only schedules the frames: they need a running main loop, so Init normally finishes
        // before the first one.
        app.StartFrames();
        LogInfo("WebShellApp().Init %s\n", sRuntimeFolder.c_str());
        if (!app.Init(sRuntimeFolder)) {
            nExitCode = 1;
        } else {
            LogInfo("Starting CEF Message Loop...\n");
            // If everything has already closed, the one call that ends the loop is spent, and
            // gtk_main would not return.
            if (!app.IsDone())
                gtk_main();
            LogInfo("Completed CEF Message Loop.\n");
        }
        // Reached after a failed Init too, and while the application still exists.
        app.UnregisterMailbox();
        LogInfo("CEF Shutdown...\n");
    }
    if (nExitCode)
        return nExitCode;
    LogInfo("CleanupInternalInterfaces...\n");
    ClearInterfaceContext();
    LogInfo("VR_Shutdown...\n");
    VR_ShutdownInternal();
    LogInfo("Clean Exit\n");
    return 0;
}

} // namespace

int WebShellMain(int argc, char** argv) {
    std::string sRuntimeFolder;
    PathRegistry_GetPaths(&sRuntimeFolder, nullptr, nullptr);
    // Held as a local until the browser process has finished. A second instance leaves with 0
    // before it connects to the runtime.
    const CSingleInstanceLock instanceLock(k_pchWebHelperInstanceName); // One per system.
    if (!instanceLock.IsOnlyInstance())
        return 0;
    return RunBrowserProcess(argc, argv, sRuntimeFolder);
}
