#pragma once

#include "scenemixer/context/mixercontext.h"
#include "scenemixer/mirror/hmdwindow.h"
#include "scenemixer/mirror/keycommands.h"
#include "scenemixer/mirror/tracesession.h"

namespace vr {

/// The windows on the desktop. They have no menu; its commands are keys pressed with Alt.
class CHmdWindowDesktop final : public IHmdWindow {
public:
    CHmdWindowDesktop(CMixerContext& context, HmdWindowRequests_t requests,
                      const os::WindowBounds_t& headsetBounds);

    bool Init() override;
    void PumpMessages() override;

    os::CWindow* GetHeadsetWindowHandle() override { return m_pHeadsetWindow.get(); }
    bool ShowHeadsetWindow() override;
    bool IsDirectMode() const override { return m_bDirectMode; }
    bool IsWorkstationLocked() const override { return m_bWorkstationLocked; }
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
    void Send(const std::optional<KeyCommand_t>& command) const;
    void RunTimers();

    CMixerContext& m_context;
    const HmdWindowRequests_t m_requests;
    CVRMailbox m_mailbox;
    CKeyCommands m_keys;
    CTraceSession m_trace;
    bool m_bAltHeld = false; ///< At the last key, whose character follows it.

    std::unique_ptr<os::CWindow> m_pHeadsetWindow;
    std::unique_ptr<os::CWindow> m_pMirrorWindow;
    std::atomic<bool> m_bMirrorVisible = false;
    std::atomic<uint32_t> m_unMirrorWidth = 0;
    std::atomic<uint32_t> m_unMirrorHeight = 0;
    std::optional<double> m_flSaveGeometryTime;

    std::atomic<bool> m_bDirectMode = true;
    std::atomic<bool> m_bWorkstationLocked;
    std::atomic<bool> m_bDisplaySleepWanted = true;
    bool m_bDisplaySleepAllowed = true;
    double m_flNextPollTime = 0;
};

} // namespace vr
