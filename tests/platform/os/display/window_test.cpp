#include "os/display/window.h"

#include "support/gpu/desktopsession.h"
#include "support/gpu/virtualdesktop.h"
#include "support/privatebus.h"
#include "support/privatefolders.h"
#include "support/waitfor.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace support;

class DesktopWindow : public testing::Test, protected CPrivateFolders {
protected:
    void SetUp() override {
        SKIP_FOR(
            CDesktopSession::FindMissingProgram(CDesktopSession::EPrograms::WindowManagerOnly));
        m_windowManager.emplace(m_desktop, CDesktopSession::EPrograms::WindowManagerOnly);
    }

    /// Until the window reports an event of that type, dropping the others.
    [[nodiscard]] static bool WaitForEvent(os::CWindow& window, os::WindowEvent_t::EType eType) {
        return WaitFor([&] {
            while (const std::optional<os::WindowEvent_t> event = window.PollEvent()) {
                if (event->eType == eType)
                    return true;
            }
            return false;
        });
    }

    CVirtualDesktop m_desktop{*this, 320u, 240u};
    std::optional<CDesktopSession> m_windowManager;
};

// Neither showing, hiding nor ending a window that another program destroyed waits for the window
// system, and the video system, which ends with the last window and starts again with the next,
// closes its display with the errors about the window still to come and goes on.
TEST_F(DesktopWindow, DestroyedByAnotherProgramItSaysSoAndTheProcessGoesOn) {
    constexpr uint32_t k_unWidth = 64;
    constexpr uint32_t k_unHeight = 48;
    const std::vector<uint32_t> pixels(k_unWidth * k_unHeight, 0xff2040a0);
    for (int nWindow = 0; nWindow < 2; ++nWindow) {
        std::unique_ptr<os::CWindow> pWindow = os::CWindow::Create(
            {.sTitle = "Short-lived", .bounds = {.nWidth = k_unWidth, .nHeight = k_unHeight}});
        ASSERT_TRUE(pWindow);
        pWindow->SetVisible(true);
        ASSERT_TRUE(WaitFor([&] {
            pWindow->PresentPixels(pixels.data(), k_unWidth, k_unHeight);
            const uintptr_t unShown = m_desktop.FindWindow("Short-lived");
            return unShown && m_desktop.Grab(unShown).IsAll({0x20, 0x40, 0xa0, 255});
        })) << nWindow;

        // Used as a person uses it: the keyboard and the pointer on it.
        const uintptr_t unShown = m_desktop.FindWindow("Short-lived");
        m_desktop.PressKey(unShown, XK_a);
        m_desktop.MovePointerOver(unShown, 10, 10);
        ASSERT_TRUE(WaitForEvent(*pWindow, os::WindowEvent_t::EType::MouseMoved)) << nWindow;

        m_desktop.Destroy(pWindow->GetNative().unWindow);
        ASSERT_TRUE(WaitForEvent(*pWindow, os::WindowEvent_t::EType::Destroyed)) << nWindow;
        EXPECT_FALSE(pWindow->Exists());
        EXPECT_FALSE(pWindow->PresentPixels(pixels.data(), k_unWidth, k_unHeight));
        pWindow->SetVisible(false);
        pWindow.reset();
    }
}

// The desktop's screen saver service on a session bus of the test's own, as a desktop runs it.
class HeldAwakeDesktop : public DesktopWindow {
protected:
    void SetUp() override {
        DesktopWindow::SetUp();
        ASSERT_TRUE(StartPrivateBus(*this, "DBUS_SESSION_BUS_ADDRESS", m_bus));
        m_screenSaver.emplace(StartProgram({BuildPath("testbin/screensaver")}));
        ASSERT_TRUE(m_screenSaver->WaitForLine("ready"));
    }

    std::optional<CChildProcess> m_bus;
    std::optional<CChildProcess> m_screenSaver;
};

// The person sees which program holds the screen saver off and why, and it may start again once
// the window lets it.
TEST_F(HeldAwakeDesktop, TheScreenSaverIsHeldOffWithTheReasonAndReleased) {
    std::unique_ptr<os::CWindow> pWindow =
        os::CWindow::Create({.sTitle = "Awake", .bounds = {.nWidth = 64, .nHeight = 48}});
    ASSERT_TRUE(pWindow);
    pWindow->SetVisible(true);

    pWindow->KeepDisplayAwake(true, "showing the headset");
    EXPECT_EQ(m_screenSaver->ReadLine(), "inhibited by os_display_test: showing the headset");

    pWindow->KeepDisplayAwake(false);
    EXPECT_EQ(m_screenSaver->ReadLine(), "released by os_display_test");
}

} // namespace
