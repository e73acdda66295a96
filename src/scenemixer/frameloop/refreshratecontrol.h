#pragma once

#include "scenemixer/context/mixercontext.h"
#include "tandril/initerror.h"

class CGraphicsDevice;

/// Takes the display to the refresh rate that the user prefers for the scene application, behind a
/// few black frames.
class CRefreshRateControl {
public:
    /// What the device is to be started with.
    static float ReadInitialRate();

    /// With bDriverPresents the frames reach the display through a driver, and need no cover.
    CRefreshRateControl(CMixerContext& context, CGraphicsDevice& device, float flRate,
                        bool bDriverPresents)
        : m_context(context), m_device(device), m_bDriverPresents(bDriverPresents),
          m_flTargetRate(flRate), m_flCurrentRate(flRate) {}

    /// On the main thread, when the scene application has changed.
    void CheckPreferredRate();

    /// On the render thread.
    void OnPresented();

private:
    void UpdateRefreshRate();
    void RestoreRefreshRate(vr::EVRInitError eFailure);
    void PublishDisplayFrequency() const;

    CMixerContext& m_context;
    CGraphicsDevice& m_device;
    const bool m_bDriverPresents;

    std::atomic<float> m_flTargetRate;
    std::atomic<uint32_t> m_unPresentsUntilChange = 0;

    // The render thread's.
    float m_flCurrentRate;
    uint32_t m_unPresentsUntilFadeBack = 0;
};
