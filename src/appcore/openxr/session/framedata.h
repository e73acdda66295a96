#pragma once

#include "outside/openxr.h"
#include "tandril/geometry.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

/// One frame, from xrWaitFrame to xrEndFrame. The plain fields belong to whichever of those calls
/// has the frame.
class CFrameData {
public:
    using EyeTransforms = std::array<vr::HmdMatrix34_t, 2>;

    void Reset(uint64_t ulIndex) {
        ulFrameIndex = ulIndex;
        unVsyncIndex = unQuadOverlaysUsed = 0;
        nPredictedDisplayTime = 0;
        swapchains.clear();
        SetEyeTransforms(std::nullopt);
    }

    /// Has that swapchain's EndFrame called after the back-end's.
    void AddSwapchain(XrSwapchain hSwapchain) {
        if (std::ranges::count(swapchains, hSwapchain) == 0)
            swapchains.push_back(hSwapchain);
    }

    /// From each eye to the head, as xrLocateViews gave them for this frame's display time.
    std::optional<EyeTransforms> GetEyeTransforms() const {
        const std::lock_guard lock(m_mutex);
        return m_eyeTransforms;
    }

    void SetEyeTransforms(const std::optional<EyeTransforms>& transforms) {
        const std::lock_guard lock(m_mutex);
        m_eyeTransforms = transforms;
    }

    uint64_t ulFrameIndex = 0;
    uint32_t unVsyncIndex = 0;
    uint32_t unQuadOverlaysUsed = 0;
    std::atomic<XrTime> nPredictedDisplayTime = 0;
    std::vector<XrSwapchain> swapchains;

private:
    mutable std::mutex m_mutex;
    std::optional<EyeTransforms> m_eyeTransforms;
};
