// The desktop in the headset: what the capture library's window map costs a pass of the desktop
// manager while nothing changes, and, across the real processes, how long a change of a 1080p
// screen takes to reach its overlay and what the dashboard process spends on it, and how long a
// laser click takes to reach the X client under it.

#include "deskview/x11/windowmap.h"
#include "gpu/device.h"
#include "os/clock.h"
#include "support/figure.h"
#include "support/gpu/desktopsession.h"
#include "support/gpu/testwindows.h"
#include "support/gpu/virtualdesktop.h"
#include "support/processes.h"
#include "support/system/laser.h"
#include "support/waitfor.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/overlay.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcommon/vrrenderer/d3d11/texturereadback.h"
#include "vrcore/json.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace support;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t k_unScreenWidth = 1920, k_unScreenHeight = 1080;

/// A window of the bench's own over the whole screen, on a connection of its own: it paints
/// itself in one colour, and hears the mouse buttons pressed on it, as a program on the desktop.
class CScreenWindow {
public:
    CScreenWindow() : m_pX(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_pX))
            throw std::runtime_error("No X display");
        const xcb_screen_t* pScreen = xcb_setup_roots_iterator(xcb_get_setup(m_pX)).data;
        m_window = xcb_generate_id(m_pX);
        // Above every other window, the compositor's mirror of the headset too.
        const std::array<uint32_t, 3> values = {
            0, 1,
            XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(
            m_pX, XCB_COPY_FROM_PARENT, m_window, pScreen->root, 0, 0, k_unScreenWidth,
            k_unScreenHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, pScreen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values.data());
        m_gc = xcb_generate_id(m_pX);
        xcb_create_gc(m_pX, m_gc, m_window, 0, nullptr);
        xcb_map_window(m_pX, m_window);
        xcb_flush(m_pX);
        if (!WaitForEvent(XCB_EXPOSE, os::CDeadline(k_patience)))
            throw std::runtime_error("The bench's window was not shown");
    }
    ~CScreenWindow() { xcb_disconnect(m_pX); }
    CScreenWindow(const CScreenWindow&) = delete;
    CScreenWindow& operator=(const CScreenWindow&) = delete;

    /// Fills it with the colour, 0xRRGGBB, and returns once the server has drawn it.
    void Paint(uint32_t unRgb) {
        xcb_change_gc(m_pX, m_gc, XCB_GC_FOREGROUND, &unRgb);
        const xcb_rectangle_t whole{0, 0, k_unScreenWidth, k_unScreenHeight};
        xcb_poly_fill_rectangle(m_pX, m_window, m_gc, 1, &whole);
        std::free(xcb_get_input_focus_reply(m_pX, xcb_get_input_focus(m_pX), nullptr));
    }

    /// Waits for a pointer event on it (XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE or
    /// XCB_MOTION_NOTIFY); the root position where it came.
    std::optional<std::pair<int, int>> WaitForPointer(uint8_t unType,
                                                      os::CDeadline deadline = k_patience) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> pEvent(
            WaitForEvent(unType, deadline), std::free);
        if (!pEvent)
            return std::nullopt;
        // The three events share their layout.
        const auto* pPointer = reinterpret_cast<const xcb_button_press_event_t*>(pEvent.get());
        return std::pair<int, int>(pPointer->root_x, pPointer->root_y);
    }

private:
    /// The first event of that type, which the caller frees; earlier events of other types are
    /// dropped. Null when the deadline passed first.
    xcb_generic_event_t* WaitForEvent(uint8_t unType, os::CDeadline deadline) {
        pollfd connection{xcb_get_file_descriptor(m_pX), POLLIN, 0};
        for (;;) {
            // Events that the connection has read already wait in its queue, not on the socket.
            while (xcb_generic_event_t* pEvent = xcb_poll_for_event(m_pX)) {
                if ((pEvent->response_type & 0x7F) == unType)
                    return pEvent;
                std::free(pEvent);
            }
            if (deadline.HasPassed() || xcb_connection_has_error(m_pX))
                return nullptr;
            poll(&connection, 1, 10);
        }
    }

    xcb_connection_t* m_pX;
    xcb_window_t m_window = 0;
    xcb_gcontext_t m_gc = 0;
};

/// The screen read as the capture library reads it, through shared memory, by a program of its
/// own: the floor of the capture.
class CBareScreenReader {
public:
    CBareScreenReader() : m_pDisplay(XOpenDisplay(nullptr)) {
        if (!m_pDisplay || !XShmQueryExtension(m_pDisplay))
            throw std::runtime_error("No X display with shared memory");
        m_pImage =
            XShmCreateImage(m_pDisplay, DefaultVisual(m_pDisplay, DefaultScreen(m_pDisplay)), 24,
                            ZPixmap, nullptr, &m_segment, k_unScreenWidth, k_unScreenHeight);
        m_segment.shmid =
            shmget(IPC_PRIVATE, static_cast<size_t>(m_pImage->bytes_per_line) * m_pImage->height,
                   IPC_CREAT | 0600);
        m_segment.shmaddr = m_pImage->data = static_cast<char*>(shmat(m_segment.shmid, nullptr, 0));
        m_segment.readOnly = False;
        XShmAttach(m_pDisplay, &m_segment);
        XSync(m_pDisplay, False);
        // Gone with the last process that holds it.
        shmctl(m_segment.shmid, IPC_RMID, nullptr);
    }
    ~CBareScreenReader() {
        XShmDetach(m_pDisplay, &m_segment);
        XDestroyImage(m_pImage);
        shmdt(m_segment.shmaddr);
        XCloseDisplay(m_pDisplay);
    }
    CBareScreenReader(const CBareScreenReader&) = delete;
    CBareScreenReader& operator=(const CBareScreenReader&) = delete;

    void Read() {
        if (!XShmGetImage(m_pDisplay, DefaultRootWindow(m_pDisplay), m_pImage, 0, 0, AllPlanes))
            throw std::runtime_error("The screen could not be read");
    }
    const void* GetPixels() const { return m_pImage->data; }
    uint32_t GetRowPitch() const { return static_cast<uint32_t>(m_pImage->bytes_per_line); }

private:
    Display* m_pDisplay;
    XShmSegmentInfo m_segment{};
    XImage* m_pImage = nullptr;
};

/// A screen of 1920 x 1080 covered by the bench's window, a system on the simulated headset, and
/// `menushell` with its capture library, whose first monitor is shown in the dashboard as a
/// person's page shows it.
class CDesktopInHeadset {
public:
    explicit CDesktopInHeadset(CPrivateFolders& folders)
        : m_folders(folders), m_desktop(folders, k_unScreenWidth, k_unScreenHeight) {
        if (vr::VR_Init(vr::VRApplication_Overlay) != vr::VRInitError_None || !vr::VROverlay())
            throw std::runtime_error("The system did not start");
        InitInterfaceContext(
            [](const char* pchName) { return vr::VR_GetGenericInterface(pchName, nullptr); }, true);
        if (m_mailbox.Register("bench_dashboard") != vr::VRMailboxError_None)
            throw std::runtime_error("No mailbox");
        if (!WaitFor([] { return GetDevicePose(vr::k_unTrackedDeviceIndex_Hmd).bPoseIsValid; }))
            throw std::runtime_error("The headset has no pose");
        m_menuShell.emplace(StartProgram({RuntimePath("bin/linux64/menushell"),
                                          "-skip_duplication_gpu_check", "-noAutoRestart"}));
        if (!WaitFor([&] { return FindOverlay("system.desktop.1") != 0; }))
            throw std::runtime_error("The dashboard process made no desktop overlay");
        m_ulDesktop = FindOverlay("system.desktop.1");
        // Made once the compositor's mirror of the headset is on the screen, so that it covers it.
        m_window.emplace();
        ShowInDashboard();
    }
    ~CDesktopInHeadset() {
        m_menuShell->Kill();
        m_mailbox.Unregister();
        vr::VR_ShutdownInternal();
    }
    CDesktopInHeadset(const CDesktopInHeadset&) = delete;
    CDesktopInHeadset& operator=(const CDesktopInHeadset&) = delete;

    CScreenWindow& Window() { return *m_window; }
    vr::VROverlayHandle_t Desktop() const { return m_ulDesktop; }
    uint32_t MenuShellId() const { return m_menuShell->Id(); }

    /// As the compositor's laser mouse sends it: in the overlay's mouse units, its pixels, y up.
    void PostMouse(vr::EVREventType eType, int nX, int nY) const {
        vr::VREvent_t event{.eType = eType};
        event.data.mouse = {static_cast<float>(nX), static_cast<float>(k_unScreenHeight - nY),
                            vr::VRMouseButton_Left, 0};
        vr_internal::SceneMixerSystemInternal()->PostOverlayEvent(m_ulDesktop, event);
    }

private:
    static vr::VROverlayHandle_t FindOverlay(const char* pchKey) {
        vr::VROverlayHandle_t ulOverlay = vr::k_ulOverlayHandleInvalid;
        vr::VROverlay()->FindOverlay(pchKey, &ulOverlay);
        return ulOverlay;
    }

    /// A panel of the monitor's overlay, a metre wide, two metres ahead of the head at rest.
    void ShowInDashboard() {
        const vr::HmdMatrix34_t& xfHead =
            GetDevicePose(vr::k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking;
        Json::Value scene;
        scene["type"] = "transform";
        scene["properties"]["sgid"] = 1;
        for (const float flCoordinate : {xfHead.m[0][3], xfHead.m[1][3], xfHead.m[2][3] - 2.0f})
            scene["properties"]["translation"].append(flCoordinate);
        Json::Value& panel = scene["children"][0];
        panel["type"] = "panel";
        panel["properties"]["sgid"] = 2;
        panel["properties"]["key"] = "system.desktop.1";
        panel["properties"]["width"] = 1.0;
        panel["properties"]["interactive"] = true;
        Json::Value message;
        message["type"] = "update_scene_graph";
        message["owning_overlay_key"] = "system.desktop.1";
        message["scene_graph"] = scene;
        if (m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox, message) != vr::VRMailboxError_None)
            throw std::runtime_error("The compositor's mailbox did not take the scene");
        if (!WaitFor([&] { return vr::VROverlay()->IsOverlayVisible(m_ulDesktop); }))
            throw std::runtime_error("The desktop's overlay was never visible");
        // The library moves the pointer to the middle once it hears of it; a click before that
        // would be overtaken.
        if (!m_folders.WaitForLog("menushell.txt",
                                  "Switching to laser mouse when first showing overlay."))
            throw std::runtime_error("The capture library never saw its overlay shown");
    }

    CPrivateFolders& m_folders;
    CVirtualDesktop m_desktop;
    std::optional<CScreenWindow> m_window;
    CVRMailbox m_mailbox;
    std::optional<CChildProcess> m_menuShell;
    vr::VROverlayHandle_t m_ulDesktop = vr::k_ulOverlayHandleInvalid;
};

/// Reads an overlay's texture back as another process sees it, for the colour at its middle.
class COverlayColour {
public:
    explicit COverlayColour(vr::VROverlayHandle_t ulOverlay)
        : m_ulOverlay(ulOverlay), m_pixels(size_t{k_unScreenWidth} * k_unScreenHeight * 4) {}

    /// Whether the middle pixel holds the colour, 0xRRGGBB.
    bool Holds(uint32_t unRgb) {
        uint32_t unWidth = 0, unHeight = 0;
        if (vr::VROverlay()->GetOverlayImageData(m_ulOverlay, m_pixels.data(),
                                                 static_cast<uint32_t>(m_pixels.size()), &unWidth,
                                                 &unHeight) != vr::VROverlayError_None ||
            unWidth != k_unScreenWidth || unHeight != k_unScreenHeight)
            return false;
        const size_t unMiddle =
            (size_t{k_unScreenHeight / 2} * k_unScreenWidth + k_unScreenWidth / 2) * 4;
        // The texels come in the texture's own order, which the capture's upload keeps: blue
        // first.
        return m_pixels[unMiddle] == (unRgb & 0xFF) &&
               m_pixels[unMiddle + 1] == (unRgb >> 8 & 0xFF) &&
               m_pixels[unMiddle + 2] == (unRgb >> 16 & 0xFF);
    }

private:
    vr::VROverlayHandle_t m_ulOverlay;
    std::vector<uint8_t> m_pixels;
};

constexpr std::array<uint32_t, 2> k_colours = {0x2050C0, 0xC05020};
constexpr int k_nCaptureRounds = 15;
constexpr int k_nClickRounds = 41;
// The capture library's input pass comes every 2 ms while its overlay is visible; the rounds of a
// click begin at points of that period that a step of 0.37 ms spreads over it.
constexpr int k_nInputPassMicroseconds = 2000;
constexpr int k_nPhaseStepMicroseconds = 370;

} // namespace

// From the bench's window painting the whole screen in a new colour to the monitor's overlay
// holding it, read back by the bench: the capture library's wait for damage, its shared-memory read
// and upload on the headset's adapter, and the compositor's hand-over. The floor paints the same
// window, reads the screen through shared memory itself, uploads it into a texture and reads that
// back. Beside it: the dashboard process's processor time a frame, all of its threads, and its
// capture thread's alone; and the floor's paint, read and upload without the read back.
BENCH_FIGURE(menushell_capture_1080p, 2) {
    CDesktopInHeadset system(folders);
    COverlayColour overlay(system.Desktop());
    int nRound = 0;
    if (!WaitFor([&] {
            system.Window().Paint(k_colours[0]);
            return overlay.Holds(k_colours[0]);
        }))
        throw std::runtime_error("The screen never reached the overlay");

    double flProcessorSeconds = 0;
    double flViewSeconds = 0;
    const auto capture = [&] {
        const uint32_t unColour = k_colours[++nRound % 2];
        const double flProcessorBefore = bench::GetProcessorSeconds(system.MenuShellId());
        const double flViewBefore =
            bench::GetThreadProcessorSeconds(system.MenuShellId(), "DesktopView_1");
        const int64_t nStart = os::GetTicks();
        system.Window().Paint(unColour);
        if (!WaitFor([&] { return overlay.Holds(unColour); }))
            throw std::runtime_error("A change of the screen never reached the overlay");
        const double flNanoseconds = static_cast<double>(os::GetTicks() - nStart);
        flProcessorSeconds += bench::GetProcessorSeconds(system.MenuShellId()) - flProcessorBefore;
        flViewSeconds +=
            bench::GetThreadProcessorSeconds(system.MenuShellId(), "DesktopView_1") - flViewBefore;
        return flNanoseconds;
    };

    CBareScreenReader screen;
    const gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice();
    const gpu::CRef<gpu::ITexture> pTexture =
        pDevice->CreateTexture({.unWidth = k_unScreenWidth,
                                .unHeight = k_unScreenHeight,
                                .eFormat = gpu::EFormat::B8G8R8A8_UNorm,
                                .unBindFlags = gpu::Bind_ShaderResource});
    std::vector<uint8_t> readBack(size_t{k_unScreenWidth} * k_unScreenHeight * 4);
    int nFloorRound = 0;
    std::vector<double> uploads;
    const auto floor = [&] {
        const int64_t nStart = os::GetTicks();
        system.Window().Paint(k_colours[++nFloorRound % 2]);
        screen.Read();
        pDevice->GetImmediateContext().UpdateTexture(*pTexture, 0, nullptr, screen.GetPixels(),
                                                     screen.GetRowPitch());
        pDevice->GetImmediateContext().Flush();
        uploads.push_back(static_cast<double>(os::GetTicks() - nStart) / 1e6);
        ReadSubresource(*pTexture, 0, readBack);
        return static_cast<double>(os::GetTicks() - nStart);
    };

    bench::Measurement_t measurement = bench::CompareInTurns(capture, floor, k_nCaptureRounds);
    measurement.pchUnit = "ms";
    measurement.flMeasured /= 1e6;
    measurement.flFloor /= 1e6;
    measurement.details.push_back(
        {"menushell_capture_1080p_cpu_ms_per_frame", flProcessorSeconds * 1e3 / k_nCaptureRounds});
    measurement.details.push_back(
        {"menushell_capture_1080p_view_cpu_ms_per_frame", flViewSeconds * 1e3 / k_nCaptureRounds});
    measurement.details.push_back(
        {"menushell_capture_1080p_floor_without_read_back_ms", bench::Percentile(uploads, 0.5)});
    return measurement;
}

// From a laser's press on the monitor's overlay, posted to the compositor as its laser mouse posts
// it with the move that comes before it, to the X client under it hearing ButtonPress: the event
// ring, the capture library's input pass (every 2 ms while its overlay is visible) and XTEST. The
// floor is the same client hearing a press that another client of the bench fakes through XTEST.
// The time until the client heard the move (MotionNotify) goes beside it.
BENCH_FIGURE(menushell_laser_to_x_event, 60) {
    CDesktopInHeadset system(folders);
    CScreenWindow& window = system.Window();
    constexpr std::array<std::pair<int, int>, 2> k_aims = {{{480, 540}, {1440, 540}}};
    int nRound = 0;
    std::vector<double> moves;
    const auto click = [&] {
        const std::pair<int, int> aim = k_aims[++nRound % 2];
        // A round begins just after the pass that let go of the last press; a laser's events come
        // at any point of the input pass's period, so each round begins at another point of it.
        os::SleepFor(std::chrono::microseconds(nRound * k_nPhaseStepMicroseconds %
                                               k_nInputPassMicroseconds));
        const int64_t nStart = os::GetTicks();
        system.PostMouse(vr::VREvent_MouseMove, aim.first, aim.second);
        system.PostMouse(vr::VREvent_MouseButtonDown, aim.first, aim.second);
        // The library's own move to the overlay's middle, when it was shown, may come first.
        std::optional<std::pair<int, int>> moved;
        while ((moved = window.WaitForPointer(XCB_MOTION_NOTIFY)) && moved != aim) {
        }
        const int64_t nMoved = os::GetTicks();
        const std::optional<std::pair<int, int>> pressed = window.WaitForPointer(XCB_BUTTON_PRESS);
        const double flNanoseconds = static_cast<double>(os::GetTicks() - nStart);
        if (!moved || pressed != aim)
            throw std::runtime_error("The laser's press did not come where it aimed");
        moves.push_back(static_cast<double>(nMoved - nStart) / 1e3);
        system.PostMouse(vr::VREvent_MouseButtonUp, aim.first, aim.second);
        if (!window.WaitForPointer(XCB_BUTTON_RELEASE))
            throw std::runtime_error("The laser's release never came");
        return flNanoseconds;
    };

    Display* pInjector = XOpenDisplay(nullptr);
    if (!pInjector)
        throw std::runtime_error("No X display");
    const auto floor = [&] {
        const int64_t nStart = os::GetTicks();
        XTestFakeButtonEvent(pInjector, 1, True, CurrentTime);
        XFlush(pInjector);
        if (!window.WaitForPointer(XCB_BUTTON_PRESS))
            throw std::runtime_error("The faked press never came");
        const double flNanoseconds = static_cast<double>(os::GetTicks() - nStart);
        XTestFakeButtonEvent(pInjector, 1, False, CurrentTime);
        XFlush(pInjector);
        if (!window.WaitForPointer(XCB_BUTTON_RELEASE))
            throw std::runtime_error("The faked release never came");
        return flNanoseconds;
    };
    bench::Measurement_t measurement = bench::CompareInTurns(click, floor, k_nClickRounds);
    XCloseDisplay(pInjector);
    measurement.pchUnit = "us";
    measurement.flMeasured /= 1e3;
    measurement.flFloor /= 1e3;
    measurement.details.push_back(
        {"menushell_laser_move_to_x_event_us", bench::Percentile(moves, 0.5)});
    return measurement;
}

// One pass of the desktop manager's window map while nothing changes, with twenty windows listed
// by the window manager: a look at the reader's connection for events, and the change test that
// decides whether the dashboard gets a new list. The floor is one round trip to the X server, the
// least that a pass which asked the server for its list would cost. Beside it: the time from a
// window's new title until a pass has read the changed map and every window's process, and the
// part of that which the processes took.
BENCH_FIGURE(deskview_window_map_pass, 0.5) {
    constexpr int k_nWindows = 20;
    constexpr int k_nPasses = 1000;
    if (const auto sWhyNot =
            CDesktopSession::FindMissingProgram(CDesktopSession::EPrograms::WindowManagerOnly))
        throw std::runtime_error(*sWhyNot);
    CVirtualDesktop desktop(folders);
    CDesktopSession windowManager(desktop, CDesktopSession::EPrograms::WindowManagerOnly);
    CTestWindows windows;
    std::vector<xcb_window_t> created;
    for (int i = 0; i < k_nWindows; ++i) {
        created.push_back(windows.Create({.sNetTitle = "Window " + std::to_string(i),
                                          .unProcessId = static_cast<uint32_t>(getpid())}));
    }
    const std::unique_ptr<CWindowMapReader> pReader = CWindowMapReader::Open();
    if (!pReader)
        throw std::runtime_error("The window map has no X display");
    WindowMap_t current;
    if (!WaitFor([&] {
            current = pReader->Enumerate();
            return current.size() == k_nWindows;
        }))
        throw std::runtime_error("The window manager never listed the windows");

    xcb_connection_t* pBare = xcb_connect(nullptr, nullptr);
    bench::Measurement_t measurement = bench::CompareTimes(
        [&] {
            for (int i = 0; i < k_nPasses; ++i) {
                const WindowMap_t next = pReader->Enumerate();
                bench::KeepAlive(IsSameWindowMap(current, next));
            }
        },
        [&] {
            for (int i = 0; i < k_nPasses; ++i)
                std::free(xcb_get_input_focus_reply(pBare, xcb_get_input_focus(pBare), nullptr));
        },
        k_nPasses);
    xcb_disconnect(pBare);

    std::vector<double> changes, processes;
    for (int nRound = 0; nRound < 21; ++nRound) {
        const std::string sTitle = "Renamed " + std::to_string(nRound);
        const int64_t nStart = os::GetTicks();
        windows.SetTitle(created[nRound % k_nWindows], sTitle);
        // The manager's own pass, without its sleep between passes.
        const os::CDeadline deadline(k_patience);
        for (;;) {
            WindowMap_t next = pReader->Enumerate();
            if (!IsSameWindowMap(current, next)) {
                current = std::move(next);
                const int64_t nRead = os::GetTicks();
                for (auto& [window, record] : current)
                    pReader->ReadProcessInformation(record);
                processes.push_back(static_cast<double>(os::GetTicks() - nRead) / 1e3);
                break;
            }
            if (deadline.HasPassed())
                throw std::runtime_error("A new title never changed the map");
        }
        changes.push_back(static_cast<double>(os::GetTicks() - nStart) / 1e3);
    }
    measurement.details.push_back(
        {"deskview_window_map_change_us", bench::Percentile(changes, 0.5)});
    measurement.details.push_back(
        {"deskview_window_map_processes_us", bench::Percentile(processes, 0.5)});
    return measurement;
}
