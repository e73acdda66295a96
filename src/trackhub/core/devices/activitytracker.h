#pragma once

#include "tandril/internal/trackingrecords.h"

#include <optional>

/// Tells how recently the user has handled one device. Times are seconds on any one clock.
///
/// A device with a proximity sensor is in use while it is worn. Any other is in use while it moves
/// or its buttons change, and for ten seconds more.
class CActivityTracker {
public:
    explicit CActivityTracker(double flNow) : m_flLastUse(flNow) {}

    void OnSample(const vr::PoseSample_t& sample, double flNow);
    void OnInput(double flNow) { m_flLastUse = flNow; }
    void SetWorn(bool bWorn) { m_bWorn = bWorn; }

    /// Keeps it in use for that long; a time that is not positive ends its use at once.
    void Extend(double flSeconds, double flNow);

    /// Never DeviceActivityLevel_Standby, which is the caller's answer to an idle time-out.
    /// An idle time-out that is not positive never passes.
    vr::EDeviceActivityLevel Update(bool bConnected, double flNow, double flIdleTimeout);

private:
    double m_flLastUse;
    double m_flExtendedUntil = 0;
    std::optional<bool> m_bWorn;
    std::optional<vr::PoseSample_t> m_restingSample; ///< Where it last came to lie.
};
