#pragma once

#include "tandril/applications.h"
#include "tandril/settings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

/// Ends a streamed run of the system once the headset has been away for
/// "wirelessShutdownTimeout" seconds, unless a scene application of the user's own still runs.
/// Checked at most once a second from the provider's RunFrame.
class TRLConnectionQuitRule {
public:
    /// The scene applications that never hold the quit back.
    static constexpr const char* k_rgpchQuitAppPrefixes[] = {
        "tandril.tool.lumetra_environments",
        "tandril.tool.lumetra_media_player",
        "kestrum.quarn.desktopgame.",
    };

    struct Context_t {
        bool bConnectionActive = false;
        bool bStreamingLaunch = false; ///< the store client started the system for streaming
        vr::IVRSettings* pSettings = nullptr;
        vr::IVRApplications* pApplications = nullptr;
    };
    struct Actions_t {
        /// The connection state changed: the headset device hears of it.
        std::function<void(bool bActive)> onStateChange;
        /// Raises host event 704.
        std::function<void()> requestQuit;
    };

    /// dNow: seconds since start.
    void Update(double dNow, const Context_t& context, const Actions_t& actions);

private:
    /// The scene application's key when one runs that holds the quit back.
    std::optional<std::string> BlockingSceneApplication(vr::IVRApplications& applications) const;

    double m_dLastCheck = 0;
    double m_dLastActive = 0;
    bool m_bLastState = false;
    bool m_bWaitingLogged = false;
};
