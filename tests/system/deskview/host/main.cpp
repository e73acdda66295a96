// deskviewhost LIBRARY: connects as a system overlay application, loads the capture library of
// that name from its own folder and drives it as the dashboard process does: raw pointer motion
// that the library did not inject, and RandR's monitor changes. Each of the library's log lines is
// printed as "log: <line>". It ends, shutting the library down, when its input closes.

#include "os/library.h"
#include "tandril/tandril_api.h"
#include "vrcommon/deskview/ideskview.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

namespace {

std::mutex g_outputMutex;

void Print(const std::string& sLine) {
    std::scoped_lock lock(g_outputMutex);
    std::fputs(sLine.c_str(), stdout);
    std::fflush(stdout);
}

struct Watch_t {
    Display* pDisplay = nullptr;
    int nXInputOpcode = 0;
    int nRandrEventBase = 0;
    bool bLost = false;
};

// As the dashboard does: a broken connection ends no process, its own connection is given up.
void WatchDesktop(Watch_t& watch) {
    XSetIOErrorHandler([](Display*) { return 0; });
    watch.pDisplay = XOpenDisplay(nullptr);
    XSetIOErrorExitHandler(
        watch.pDisplay, [](Display*, void* pWatch) { static_cast<Watch_t*>(pWatch)->bLost = true; },
        &watch);
    int nEvent = 0;
    int nError = 0;
    XQueryExtension(watch.pDisplay, "XInputExtension", &watch.nXInputOpcode, &nEvent, &nError);
    int nMajor = 2;
    int nMinor = 2;
    XIQueryVersion(watch.pDisplay, &nMajor, &nMinor);
    unsigned char rMask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(rMask, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, sizeof(rMask), rMask};
    XISelectEvents(watch.pDisplay, DefaultRootWindow(watch.pDisplay), &mask, 1);
    XRRQueryExtension(watch.pDisplay, &watch.nRandrEventBase, &nError);
    XRRSelectInput(watch.pDisplay, DefaultRootWindow(watch.pDisplay),
                   RRScreenChangeNotifyMask | RROutputChangeNotifyMask);
    // A monitor set or deleted by hand sends no RandR event, only the root's configure notice.
    XSelectInput(watch.pDisplay, DefaultRootWindow(watch.pDisplay), StructureNotifyMask);
    XSync(watch.pDisplay, False);
}

// The library moves the pointer without raw motion, so every raw motion is someone else's.
void HandleEvent(const Watch_t& watch, IDeskView& deskView, XEvent& event) {
    if (event.type == GenericEvent && event.xcookie.extension == watch.nXInputOpcode &&
        XGetEventData(watch.pDisplay, &event.xcookie)) {
        const auto* pRaw = static_cast<const XIRawEvent*>(event.xcookie.data);
        if (pRaw->evtype == XI_RawMotion && !deskView.IsInjectedInput(0)) {
            Print("raw motion\n");
            deskView.OnRawMouseMove(0, 0);
        }
        XFreeEventData(watch.pDisplay, &event.xcookie);
    } else if (event.type == watch.nRandrEventBase + RRScreenChangeNotify ||
               event.type == watch.nRandrEventBase + RRNotify || event.type == ConfigureNotify) {
        XRRUpdateConfiguration(&event);
        Print("device change\n");
        deskView.OnDeviceChange();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    vr::EVRInitError eError = vr::VRInitError_None;
    vr::VR_InitInternal2(&eError, vr::VRApplication_Overlay, R"({"is_system_process": true})");
    if (eError) {
        Print(std::string("no connection: ") + vr::VR_GetVRInitErrorAsSymbol(eError) + "\n");
        return 1;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[0]).parent_path();
    std::string sError;
    std::optional<os::CLibrary> library =
        os::CLibrary::Load((folder / (std::string(argv[1]) + ".so")).string(), &sError);
    GetDeskViewImplFn_t pGetDeskView = nullptr;
    if (!library || !library->Bind(k_pchGetDeskViewImplName, pGetDeskView)) {
        Print("no library: " + sError + "\n");
        return 1;
    }
    IDeskView& deskView = *pGetDeskView();
    if (!deskView.Init(
            [](ELogLevel, const char* pchLine, void*) { Print(std::string("log: ") + pchLine); })) {
        Print("init failed\n");
        return 1;
    }
    Watch_t watch;
    WatchDesktop(watch);
    deskView.EnableRawMouseChecks();
    Print("ready\n");

    pollfd descriptors[2] = {{STDIN_FILENO, POLLIN, 0},
                             {ConnectionNumber(watch.pDisplay), POLLIN, 0}};
    for (bool bRunning = true; bRunning;) {
        while (!watch.bLost && XPending(watch.pDisplay)) {
            XEvent event;
            XNextEvent(watch.pDisplay, &event);
            HandleEvent(watch, deskView, event);
        }
        if (watch.bLost)
            descriptors[1].fd = -1;
        poll(descriptors, 2, -1);
        if (descriptors[0].revents) {
            char chIgnored = 0;
            bRunning = read(STDIN_FILENO, &chIgnored, 1) > 0;
        }
    }
    deskView.Shutdown();
    XCloseDisplay(watch.pDisplay);
    vr::VR_ShutdownInternal();
    Print("stopped\n");
    return 0;
}
