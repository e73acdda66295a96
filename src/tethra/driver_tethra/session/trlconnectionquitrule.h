#pragma once

#include "tandril/applications.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
        /// "wirelessShutdownTimeout", seconds; 0 never quits.
        int32_t nShutdownTimeout = 0;
        /// The key of the scene application that runs; none without one. Null without the
        /// applications interface, which keeps the rule from quitting.
        std::function<std::optional<std::string>()> readSceneApplicationKey;
    };
    struct Actions_t {
        /// The connection state changed: the headset device hears of it.
        std::function<void(bool bActive)> onStateChange;
        /// Raises host event 704.
        std::function<void()> requestQuit;
    };

    /// dNow: seconds since start.
    void Update(double dNow, const Context_t& context, const Actions_t& actions);

    /// The scene application's key when one runs, read through the applications interface.
    static std::optional<std::string> ReadSceneApplicationKey(vr::IVRApplications& applications);
    /// Whether a scene application of that key holds the quit back.
    static bool HoldsQuitBack(std::string_view svKey);

private:
    double m_dLastCheck = 0;
    double m_dLastActive = 0;
    bool m_bLastState = false;
    bool m_bWaitingLogged = false;
};
