#pragma once

#include "support/childprocess.h"
#include "support/ciprograms.h"
#include "support/gpu/virtualdesktop.h"

#include <optional>
#include <string>

namespace support {

/// What a user's desktop runs on a virtual desktop: a window manager (openbox), a compositing
/// manager (xcompmgr) and a tray host (trayer). Each has started once the constructor returns:
/// the window manager has managed a probe window, so every window mapped from then on is
/// managed too, and the others own their selections.
class CDesktopSession {
public:
    enum class EPrograms { All, WindowManagerOnly };

    /// Throws when one of them does not start, or is not installed.
    explicit CDesktopSession(CVirtualDesktop& desktop, EPrograms ePrograms = EPrograms::All);
    ~CDesktopSession();

    /// Why they cannot run on this machine, which lacks one; tests that need them skip (SKIP_FOR).
    static std::optional<std::string> FindMissingProgram(EPrograms ePrograms = EPrograms::All);

    /// Ends the tray host, as when it crashes; returns once its selection has no owner.
    void KillTrayHost();

private:
    struct Connection_t;

    std::unique_ptr<Connection_t> m_pConnection;
    std::optional<CChildProcess> m_windowManager;
    std::optional<CChildProcess> m_compositor;
    std::optional<CChildProcess> m_trayHost;
};

} // namespace support
