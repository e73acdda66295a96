#pragma once

#include "scenemixer/frameloop/timing/predictthrottlecontroller.h"

#include <mutex>
#include <string>

/// The values are the flags by which a present tells a driver.
enum class EMotionSmoothingMode : uint32_t { Off = 0, On = 0x100, Forced = 0x200 };

/// The settings that every frame needs, with the scene application's own worked in.
struct FrameSettings_t {
    bool bPauseInStandby = false;
    bool bAllowDisplayLockedMode = false;
    bool bSharpening = false;
    bool bDisableAsync = false;
    EMotionSmoothingMode eMotionSmoothing = EMotionSmoothingMode::Off;
    PacingOverrides_t pacing;
};

/// Empty while there is no scene application, or it has no key.
std::string GetSceneApplicationKey();

/// Reads those settings on the main thread, so that no frame ever waits for the server.
class CFrameSettings {
public:
    /// Reads nothing unless a setting or the scene application has changed.
    void Refresh();

    /// For any thread.
    FrameSettings_t Get() const;

private:
    struct Source_t {
        uint32_t unSceneProcessId;
        std::string sSceneKey;
        std::array<uint32_t, 3> changeCounts;
    };

    std::optional<Source_t> m_source;

    mutable std::mutex m_mutex;
    FrameSettings_t m_settings;
};
