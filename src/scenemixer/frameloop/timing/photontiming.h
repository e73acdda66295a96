#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

/// How long before a vsync an application is woken, and a present is to be made.
inline constexpr double k_flRunningStartSeconds = 0.003;

constexpr float SecondsToMs(double flSeconds) {
    return static_cast<float>(flSeconds * 1000);
}

/// When a display lights up, relative to its vsyncs. All in seconds.
struct PhotonTiming_t {
    float flFrameInterval = 0;
    float flVsyncToPhotons = 0;  ///< To the first row's light, with the offset that was set for it.
    float flPhotonsToVblank = 0; ///< From the first row's light to the last one's.

    /// From a vsync to the light of the middle row, which poses are predicted for.
    float GetPhotonDelay() const { return flVsyncToPhotons + flPhotonsToVblank / 2; }

    /// Of a frame that is shown so many vsyncs after that one.
    double GetDisplayTime(double flVsyncTime, uint32_t unVsyncsLater = 0) const {
        return flVsyncTime + static_cast<double>(unVsyncsLater) * flFrameInterval +
               GetPhotonDelay();
    }

    /// That vsync while it lies ahead or is the newest one, else the newest one.
    double CatchUp(double flVsyncTime, double flNow) const {
        if (flFrameInterval <= 0)
            return flVsyncTime;
        const double flMissed = std::floor((flNow - flVsyncTime) / flFrameInterval);
        return flVsyncTime + std::max(flMissed, 0.0) * flFrameInterval;
    }
};
