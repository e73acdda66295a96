/*
 * Runs the compositor's two desktop windows: the frameless one for the headset and the mirror. The
 * constructor creates both, Init starts the trace if the settings ask for it, registers the
 * mailbox and settles direct mode, and PumpMessages then does the recurring work. Each pass drains
 * the windows' events, applies a changed wish about display sleep, runs the timers and takes up a
 * choice left by the menu's thread. Keys and menu items can change the mirror mode or developer
 * mode, call through m_requests or m_context, or send a JSON message to the compositor's mailbox.
 */
#include "scenemixer/mirror/hmdwindowdesktop.h"

#include "scenemixer/mirror/mirrorgeometry.h"
#include "scenemixer/mirror/mirrormenu.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/systeminfo.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"

using vr_internal::VRSettings;
using EEvent = os::WindowEvent_t::EType;

namespace {

constexpr char k_szSection[] = "lumetra";
constexpr char k_szMirrorTitle[] = "Legacy Mirror";
/// What the desktop tells the person about the screen saver being held off.
constexpr char k_szKeepAwakeReason[] = "lumetra compositor";
constexpr double k_flSaveGeometryDelay = 0.1;
constexpr double k_flPollInterval = 0.5;
// With the wait below, 100 tries of 100 ms allow about 10 seconds for an answer.
constexpr int k_nVendorIdAttempts = 100;
constexpr uint32_t k_unVendorIdRetryMs = 100;
// Taken when the setting is zero or negative.
constexpr int32_t k_nDefaultRawCaptureFrames = 90;

} // namespace

std::unique_ptr<vr::IHmdWindow> CreateHmdWindow(CMixerContext& context,
                                                HmdWindowRequests_t requests,
                                                const os::WindowBounds_t& headsetBounds) {
    return std::make_unique<vr::CHmdWindowDesktop>(context, std::move(requests), headsetBounds);
}

namespace vr {

CHmdWindowDesktop::CHmdWindowDesktop(CMixerContext& context, HmdWindowRequests_t requests,
                                     const os::WindowBounds_t& headsetBounds)
    : m_context(context), m_requests(std::move(requests)),
      m_pHeadsetWindow(os::CWindow::Create({.sTitle = "Headset Window",
                                            .bounds = headsetBounds,
                                            .bFramed = false,
                                            .bHideCursor = true})),
      m_bWorkstationLocked(::IsWorkstationLocked()) {
    // The mirror then stays null as well, and the methods below allow for that.
    if (!m_pHeadsetWindow)
        return;
    // Agrees with m_bDisplaySleepAllowed, which starts as true; PumpMessages calls this again only
    // when the wish differs from that field.
    m_pHeadsetWindow->KeepDisplayAwake(false);

    std::array<char, 256> rchGeometry{};
    VRSettings()->GetString(k_szSection, "mirrorViewGeometry", rchGeometry.data(),
                            rchGeometry.size());
    m_pMirrorWindow = os::CWindow::Create(
        {k_szMirrorTitle, ChooseMirrorBounds(rchGeometry.data(), os::ListDesktopDisplays())});
}

// Destroying a joinable std::thread ends the process, so it must be joined or detached here.
// Detaching works because the thread's lambda holds its own share of Menu_t and no pointer to this
// object.
CHmdWindowDesktop::~CHmdWindowDesktop() {
    if (!m_menuThread.joinable())
        return;
    // A menu that nobody answers must not hold the compositor's end.
    if (m_pMenu->bOpen)
        m_menuThread.detach();
    else
        m_menuThread.join();
}

bool CHmdWindowDesktop::Init() {
    // A requested trace that cannot start fails Init, while a mailbox that cannot register is only
    // logged.
    if (VRSettings()->GetBool("perfcheck", "GPUProfiling") && !m_trace.Start()) {
        LogWithLevel(LogLevel_Error, "Failed to enable gpu profiling\n");
        return false;
    }
    if (m_mailbox.Register("hmdwindowbase_input") != VRMailboxError_None)
        LogWithLevel(LogLevel_Error, "Failed to init mailbox.\n");
    m_bDirectMode = DetectDirectMode();
    return true;
}

// Asks for the headset's vendor id until it is there, then lets m_requests judge it. Only the two
// errors that mean "not yet" are retried; another error ends the loop at once and gives false, as
// running out of tries does.
bool CHmdWindowDesktop::DetectDirectMode() const {
    for (int nAttempt = 0; nAttempt < k_nVendorIdAttempts; ++nAttempt) {
        ETrackedPropertyError eError{};
        const int32_t nVendorId = vr_internal::VRSystem()->GetInt32TrackedDeviceProperty(
            k_unTrackedDeviceIndex_Hmd, Prop_EdidVendorID_Int32, &eError);
        if (eError == TrackedProp_NotYetAvailable || eError == TrackedProp_CouldNotContactServer) {
            if (nAttempt == 0)
                LogInfo("Reading EDID vendor id from firmware...\n");
            ThreadWatchdogSleep(k_unVendorIdRetryMs);
            continue;
        }
        if (nAttempt > 0)
            LogInfo("Done reading EDID vendor Id.\n");
        if (eError == TrackedProp_Success)
            return m_requests.isDirectModeDisplay(nVendorId);
        break;
    }
    LogInfo("Reading EDID vendor Id timed out.\n");
    return false;
}

bool CHmdWindowDesktop::ShowHeadsetWindow() {
    if (!m_pHeadsetWindow)
        return false;
    // Only records the wish; the display is held awake from the next PumpMessages on.
    SetAllowDisplaySleep(false);
    m_pHeadsetWindow->SetVisible(true);
    m_requests.enterFullscreen();
    return true;
}

std::optional<MirrorWindow_t> CHmdWindowDesktop::GetMirrorWindowHandle() const {
    // A visible mirror implies that its window exists, since SetMirrorVisible returns early
    // without one.
    if (!m_bMirrorVisible)
        return std::nullopt;
    return MirrorWindow_t{m_pMirrorWindow->GetNative(), m_unMirrorWidth, m_unMirrorHeight};
}

// Shared by show, hide and toggle. A call that changes nothing returns before it writes the
// setting or raises mirrorChanged.
void CHmdWindowDesktop::SetMirrorVisible(bool bVisible) {
    if (!m_pMirrorWindow || bVisible == m_bMirrorVisible)
        return;
    m_pMirrorWindow->SetVisible(bVisible);
    // The saved bounds are those of the window when not maximized, so that state has its own
    // setting and is applied on top of them.
    if (bVisible && VRSettings()->GetBool(k_szSection, "mirrorViewGeometryMaximized"))
        m_pMirrorWindow->Maximize();
    // Stored before the visible flag, so a thread that sees the flag in GetMirrorWindowHandle also
    // finds a size.
    NoteMirrorBounds();
    m_bMirrorVisible = bVisible;
    VRSettings()->SetBool(k_szSection, "showLegacyMirrorView", bVisible);
    m_context.controls.mirrorChanged.Raise();
}

void CHmdWindowDesktop::SetMirrorPosition(int32_t nX, int32_t nY) {
    if (m_pMirrorWindow) {
        const os::WindowBounds_t bounds = m_pMirrorWindow->GetBounds();
        m_pMirrorWindow->SetBounds({nX, nY, bounds.nWidth, bounds.nHeight});
    }
}

void CHmdWindowDesktop::SetMirrorSize(int32_t nWidth, int32_t nHeight) {
    if (m_pMirrorWindow) {
        const os::WindowBounds_t bounds = m_pMirrorWindow->GetBounds();
        m_pMirrorWindow->SetBounds({bounds.nX, bounds.nY, nWidth, nHeight});
    }
}

void CHmdWindowDesktop::NoteMirrorBounds() {
    const os::WindowBounds_t bounds = m_pMirrorWindow->GetBounds();
    m_unMirrorWidth = bounds.nWidth;
    m_unMirrorHeight = bounds.nHeight;
}

// Bounds are written only for a window in its normal state. If it is maximized after lying at "100
// 50 720 400", that text stays and only the flag changes, so there is a normal size to return to.
void CHmdWindowDesktop::SaveMirrorGeometry() {
    if (!m_bMirrorVisible)
        return;
    const bool bMaximized = m_pMirrorWindow->IsMaximized();
    VRSettings()->SetBool(k_szSection, "mirrorViewGeometryMaximized", bMaximized);
    if (!bMaximized && !m_pMirrorWindow->IsMinimized())
        VRSettings()->SetString(k_szSection, "mirrorViewGeometry",
                                FormatMirrorGeometry(m_pMirrorWindow->GetBounds()).c_str());
}

void CHmdWindowDesktop::SetMirrorMode(EMirrorMode eMode) {
    const auto nMode = static_cast<int32_t>(eMode);
    // The exchange stores the new mode and yields the old one in a single step; choosing the
    // current mode again neither raises the event nor writes the setting.
    if (m_context.controls.nMirrorView.exchange(nMode) == nMode)
        return;
    m_context.controls.mirrorChanged.Raise();
    VRSettings()->SetInt32(k_szSection, "mirrorView", nMode);
}

void CHmdWindowDesktop::PumpMessages() {
    const CThreadWatchdogSuspension suspension;
    // Each queue is emptied before the next step; a missing window counts as an empty queue.
    while (const auto event = m_pHeadsetWindow ? m_pHeadsetWindow->PollEvent() : std::nullopt)
        OnHeadsetEvent(*event);
    while (const auto event = m_pMirrorWindow ? m_pMirrorWindow->PollEvent() : std::nullopt)
        OnMirrorEvent(*event);

    // Read once, so the comparison and the call below agree even if another thread changes the
    // wish in between.
    const bool bSleep = m_bDisplaySleepWanted;
    if (std::exchange(m_bDisplaySleepAllowed, bSleep) != bSleep && m_pHeadsetWindow)
        m_pHeadsetWindow->KeepDisplayAwake(!bSleep, k_szKeepAwakeReason);
    RunTimers();
    // Taking and clearing the choice in one step runs a command once. Zero is free to mean no
    // choice because the menu's commands start at 1124.
    if (const int32_t nCommand = m_pMenu->nChosen.exchange(0))
        OnMenuCommand(nCommand);
}

void CHmdWindowDesktop::RunTimers() {
    const double flNow = GetSecondsSinceStart();
    if (m_flSaveGeometryTime && flNow >= *m_flSaveGeometryTime) {
        m_flSaveGeometryTime.reset();
        SaveMirrorGeometry();
    }
    if (flNow >= m_flNextPollTime) {
        m_flNextPollTime = flNow + k_flPollInterval;
        m_bWorkstationLocked = ::IsWorkstationLocked();
        m_trace.LimitSize();
    }
}

void CHmdWindowDesktop::OnHeadsetEvent(const os::WindowEvent_t& event) {
    if (event.eType == EEvent::CloseRequested)
        m_context.RequestQuit();
    else if (event.eType == EEvent::Resized)
        m_requests.resizeHeadsetSwapChain();
    else if (event.eType == EEvent::LeftButtonDown)
        m_requests.enterFullscreen();
    else
        OnKeyboardEvent(event);
}

void CHmdWindowDesktop::OnMirrorEvent(const os::WindowEvent_t& event) {
    if (event.eType == EEvent::Resized) {
        // The new size is noted first, so that it can already be read through
        // GetMirrorWindowHandle when the swap chain is resized.
        NoteMirrorBounds();
        m_requests.resizeMirrorSwapChain();
    }
    // Each move or resize pushes the save back: events at 5.00 s and 5.06 s lead to one save, at
    // the first pass from 5.16 s on.
    if (event.eType == EEvent::Resized || event.eType == EEvent::Moved)
        m_flSaveGeometryTime = GetSecondsSinceStart() + k_flSaveGeometryDelay;
    else if (event.eType == EEvent::CloseRequested)
        HideMirror();
    else if (event.eType == EEvent::RightButtonDown)
        OpenMenu();
    else
        OnKeyboardEvent(event);
}

void CHmdWindowDesktop::OnKeyboardEvent(const os::WindowEvent_t& event) {
    // Developer mode can change below through Alt+D or the typed unlock sequence; comparing before
    // and after updates the title for both.
    const bool bWasDeveloperMode = m_keys.IsDeveloperMode();
    const bool bMotionVectorDebugging = m_context.controls.unMotionVectorDebugMode != 0;
    // KeyDown brings key codes, Text brings characters, so s and S can mean different commands.
    // Ctrl+R is the exception and is passed on as the character r.
    if (event.eType == EEvent::KeyDown) {
        // Kept for the Text event that may follow, so that Alt+C does not also run the command of
        // the letter c.
        m_bAltHeld = event.bAlt;
        if (event.bAlt)
            OnAltKey(event.nKey);
        else if (event.bControl && event.nKey == 'r')
            Send(m_keys.OnCharacter('r', bMotionVectorDebugging));
        else
            Send(m_keys.OnKeyDown(event.nKey, m_trace.IsRunning()));
    } else if (event.eType == EEvent::Text && !m_bAltHeld) {
        Send(m_keys.OnCharacter(static_cast<char>(event.nKey), bMotionVectorDebugging));
    }

    if (m_keys.IsDeveloperMode() != bWasDeveloperMode)
        ShowDeveloperMode();
}

void CHmdWindowDesktop::ShowDeveloperMode() {
    if (m_pMirrorWindow)
        m_pMirrorWindow->SetTitle(k_szMirrorTitle +
                                  std::string(m_keys.IsDeveloperMode() ? " [Internal]" : ""));
}

void CHmdWindowDesktop::OpenMenu() {
    // The exchange lets only a call that finds the menu closed go on, so there is one menu at a
    // time.
    if (m_pMenu->bOpen.exchange(true))
        return;
    // The earlier thread cleared bOpen as its last step, so this wait is short. It is needed
    // because assigning to a joinable std::thread ends the process.
    if (m_menuThread.joinable())
        m_menuThread.join();
    const int32_t nMirrorView = VRSettings()->GetInt32(k_szSection, "mirrorView");
    // The items are built on this thread and the lambda captures copies, not this, so the menu's
    // thread touches neither m_keys nor the windows.
    m_menuThread =
        std::thread([pMenu = m_pMenu, items = ListMirrorMenu(nMirrorView, m_keys.IsDeveloperMode()),
                     nReturnChoice = CommandOfMirrorView(nMirrorView)] {
            std::string sProblem;
            if (const auto nChosen = os::AskForChoice("Main", "", items, nReturnChoice, &sProblem))
                pMenu->nChosen = *nChosen;
            else if (!sProblem.empty())
                LogInfo("The mirror's menu could not be shown: %s\n", sProblem.c_str());
            pMenu->bOpen = false;
        });
}

void CHmdWindowDesktop::OnMenuCommand(int32_t nCommand) {
    if (const auto eMode = MirrorModeOfCommand(nCommand))
        SetMirrorMode(*eMode);
    else if (nCommand == MirrorMenu_Screenshot)
        Send(KeyCommand_t{"screenshot_request"});
    else if (nCommand == MirrorMenu_ScreenshotAll)
        Send(KeyCommand_t{"screenshot_all_request"});
    else if (nCommand == MirrorMenu_DeveloperMode)
        ToggleDeveloperMode();
    else if (nCommand == MirrorMenu_ExitCompositor)
        m_context.RequestQuit();
}

// Updates the title itself, since a menu command does not pass through OnKeyboardEvent, which does
// so for keys.
void CHmdWindowDesktop::ToggleDeveloperMode() {
    m_keys.ToggleDeveloperMode();
    ShowDeveloperMode();
}

void CHmdWindowDesktop::OnAltKey(int32_t nKey) {
    if (nKey >= '1' && nKey <= '4') {
        // Relies on the values of EMirrorMode: Alt+1 gives value 0 and Alt+4 value 3.
        SetMirrorMode(static_cast<EMirrorMode>(nKey - '1'));
    } else if (nKey == 'c') {
        const int32_t nFrames = VRSettings()->GetInt32(k_szSection, "rawCaptureNumberOfFrames");
        m_requests.startRawCapture(nFrames > 0 ? nFrames : k_nDefaultRawCaptureFrames);
    } else if (nKey == 'd') {
        m_keys.ToggleDeveloperMode();
    } else if (nKey == 'q') {
        m_context.RequestQuit();
    }
}

void CHmdWindowDesktop::Send(const std::optional<KeyCommand_t>& command) const {
    if (!command)
        return;
    Json::Value message;
    message["type"] = std::string(command->svType);
    // A 5 typed in developer mode gives the type "send_hmd_debug_request" and the char "5";
    // commands without an argument have no char field.
    if (command->chArgument)
        message["char"] = std::string(1, command->chArgument);
    m_mailbox.SendJsonMessage(k_pchCompositorMailbox, message);
}

} // namespace vr
