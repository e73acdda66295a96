/*
 * Holds the headset window, the mirror window and the thread of the mirror's menu behind the
 * IHmdWindow interface. SetAllowDisplaySleep and the menu's thread only leave values in atomics,
 * and PumpMessages acts on them in its next pass. The keyboard state and the timers are plain
 * fields, touched only from within PumpMessages.
 */
#pragma once

#include "scenemixer/context/mixercontext.h"
#include "scenemixer/mirror/hmdwindow.h"
#include "scenemixer/mirror/keycommands.h"
#include "scenemixer/mirror/tracesession.h"

#include <thread>

namespace vr {

/// The windows on the desktop. A right click in the mirror opens its menu; the menu's commands are
/// also keys pressed with Alt.
class CHmdWindowDesktop final : public IHmdWindow {
public:
    CHmdWindowDesktop(CMixerContext& context, HmdWindowRequests_t requests,
                      const os::WindowBounds_t& headsetBounds);
    ~CHmdWindowDesktop() override;

    bool Init() override;
    void PumpMessages() override;

    // Null if the window could not be created; this object keeps the ownership.
    os::CWindow* GetHeadsetWindowHandle() override { return m_pHeadsetWindow.get(); }
    bool ShowHeadsetWindow() override;
    bool IsDirectMode() const override { return m_bDirectMode; }
    bool IsWorkstationLocked() const override { return m_bWorkstationLocked; }
    // Takes effect at the next PumpMessages.
    void SetAllowDisplaySleep(bool bAllow) override { m_bDisplaySleepWanted = bAllow; }

    std::optional<MirrorWindow_t> GetMirrorWindowHandle() const override;
    void ShowMirror() override { SetMirrorVisible(true); }
    void HideMirror() override { SetMirrorVisible(false); }
    void ToggleMirror() override { SetMirrorVisible(!IsMirrorVisible()); }
    bool IsMirrorVisible() const override { return m_bMirrorVisible; }
    void SetMirrorPosition(int32_t nX, int32_t nY) override;
    void SetMirrorSize(int32_t nWidth, int32_t nHeight) override;
    void SaveMirrorGeometry() override;

    bool CaptureGpuTrace() override { return m_trace.Capture(); }

private:
    bool DetectDirectMode() const;
    void SetMirrorVisible(bool bVisible);
    void SetMirrorMode(EMirrorMode eMode);
    void NoteMirrorBounds();

    void OnHeadsetEvent(const os::WindowEvent_t& event);
    void OnMirrorEvent(const os::WindowEvent_t& event);
    void OnKeyboardEvent(const os::WindowEvent_t& event);
    void OnAltKey(int32_t nKey);
    void OpenMenu();
    void OnMenuCommand(int32_t nCommand);
    void ToggleDeveloperMode();
    void ShowDeveloperMode();
    void Send(const std::optional<KeyCommand_t>& command) const;
    void RunTimers();

    CMixerContext& m_context;
    const HmdWindowRequests_t m_requests;
    CVRMailbox m_mailbox;
    CKeyCommands m_keys;
    CTraceSession m_trace;
    bool m_bAltHeld = false; ///< At the last key, whose character follows it.

    /// The menu waits for its answer on a thread of its own, which may outlive the windows.
    struct Menu_t {
        std::atomic<bool> bOpen = false;
        std::atomic<int32_t> nChosen = 0; ///< 0 while nothing is chosen.
    };
    // Shared with the menu's thread, whose lambda holds a second reference.
    const std::shared_ptr<Menu_t> m_pMenu = std::make_shared<Menu_t>();
    std::thread m_menuThread;

    std::unique_ptr<os::CWindow> m_pHeadsetWindow;
    std::unique_ptr<os::CWindow> m_pMirrorWindow;
    std::atomic<bool> m_bMirrorVisible = false;
    // The size as last noted, so that GetMirrorWindowHandle need not ask the window for it.
    std::atomic<uint32_t> m_unMirrorWidth = 0;
    std::atomic<uint32_t> m_unMirrorHeight = 0;
    // Empty while no save is due; each move or resize sets a later time.
    std::optional<double> m_flSaveGeometryTime;

    // Stays true until Init has run DetectDirectMode.
    std::atomic<bool> m_bDirectMode = true;
    std::atomic<bool> m_bWorkstationLocked;
    std::atomic<bool> m_bDisplaySleepWanted = true;
    // The state last acted on, which PumpMessages compares with the wish to find a change.
    bool m_bDisplaySleepAllowed = true;
    // Zero makes the first pass poll at once.
    double m_flNextPollTime = 0;
};

} // namespace vr
