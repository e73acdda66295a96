#pragma once

// A streaming system whose server shows the session's debug window on a desktop of its own with a
// window manager, as a person's desktop would show it.

#include "support/ciprograms.h"
#include "support/gpu/desktopsession.h"
#include "support/gpu/virtualdesktop.h"

#include <gtest/gtest.h>

#include <optional>

namespace support {

template <typename System>
class WithDebugWindow : public System {
protected:
    static constexpr char k_pchDebugWindowTitle[] = "Lumetra Remote Detailed Debug";

    WithDebugWindow() { this->SetSetting("driver_tethra", "showAdvancedGraphs", true); }

    void SetUp() override {
        SKIP_FOR(
            CDesktopSession::FindMissingProgram(CDesktopSession::EPrograms::WindowManagerOnly));
        // The server, which shows the window, starts on this desktop.
        m_desktop.emplace(static_cast<CPrivateFolders&>(*this), 1024u, 768u);
        m_windowManager.emplace(*m_desktop, CDesktopSession::EPrograms::WindowManagerOnly);
    }

    void TearDown() override {
        // The driver ends its window with the session, while the desktop is still there.
        if (m_desktop && !this->ServerProcess().HasExited()) {
            EXPECT_TRUE(this->StopServer());
        }
    }

    CVirtualDesktop& Desktop() { return *m_desktop; }

private:
    std::optional<CVirtualDesktop> m_desktop;
    std::optional<CDesktopSession> m_windowManager;
};

} // namespace support
