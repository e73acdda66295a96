#pragma once

#include <cstdint>

/// Decides, in the synchronous cycle, whether each application frame is shown at one vsync or at
/// several, reprojected anew for each.
class CInterleavedReprojection {
public:
    uint32_t GetPresentsPerFrame() const { return m_unPresents; }
    bool IsActive() const { return m_unPresents >= 2; }

    /// Why it is active, as vr::EReprojectionFlags.
    uint32_t GetFlags() const { return m_unFlags; }

    /// In place of Update.
    void Force(uint32_t unPresents);

    /// Takes the GPU time of the newest frame, the compositor's share included.
    /// Under bAlwaysReprojecting every frame is reprojected anyway, so interleaving never starts.
    void Update(float flTotalGpuMs, float flFrameIntervalMs, bool bAlwaysReprojecting,
                bool bMayStart);

private:
    uint32_t m_unPresents = 1;
    uint32_t m_unFlags = 0;
    uint32_t m_unTimelyFrames = 0;
    float m_flLastGpuMs = 0;
};
