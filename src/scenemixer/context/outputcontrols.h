#pragma once

#include <atomic>
#include <cstdint>

/// Something that any thread asks for and the render thread does, once, at its next chance.
class CRequestFlag {
public:
    void Raise() { m_bRaised = true; }
    bool Take() { return m_bRaised.load(std::memory_order_relaxed) && m_bRaised.exchange(false); }

private:
    std::atomic<bool> m_bRaised = false;
};

enum EColorChannel : uint32_t {
    ColorChannel_Red = 1 << 0,
    ColorChannel_Green = 1 << 1,
    ColorChannel_Blue = 1 << 2,
    ColorChannel_All = ColorChannel_Red | ColorChannel_Green | ColorChannel_Blue,
};

inline constexpr uint32_t k_unMotionVectorModeCount = 5;

/// The motion vectors' debug mode one step on (nStep 1) or back (nStep -1) through the modes 1 to
/// the count, round; from off, the step goes into the first or the last.
constexpr uint32_t StepMotionVectorDebugMode(uint32_t unMode, int32_t nStep) {
    const auto nCount = static_cast<int32_t>(k_unMotionVectorModeCount);
    const int32_t nFrom = unMode == 0 ? (nStep > 0 ? 0 : 1) : static_cast<int32_t>(unMode);
    return static_cast<uint32_t>(((nFrom - 1 + nStep) % nCount + nCount) % nCount + 1);
}

/// The switches of the headset's output. Debug commands, clients and the mirror window set them;
/// the render thread reads them in each frame.
struct OutputControls_t {
    CRequestFlag dumpImages;
    CRequestFlag dumpAllImages;
    CRequestFlag reloadShaders;
    CRequestFlag readFsrSettings;
    CRequestFlag mirrorChanged;
    CRequestFlag singleFrameStep;
    /// Kept here and not read back from the block that tells clients, which any of them may write.
    std::atomic<bool> bSingleFrameStepping = false;

    std::atomic<bool> bAsyncDisabled = false;
    std::atomic<bool> bAsyncRunningStartDisabled = false;
    std::atomic<bool> bRollingReprojectionDisabled = false;
    std::atomic<uint32_t> unForcedThrottleFrames = 0; ///< Vsyncs to a frame, 1 to 3; 0 for off.
    std::atomic<uint32_t> unDebugCounter = 0;
    std::atomic<float> flPresentOffsetSeconds = 0;
    std::atomic<int32_t> nPendingBackBufferCount = 0; ///< 0 while no change is asked for.

    std::atomic<uint32_t> unMotionVectorDebugMode = 0; ///< 1 to 5; 0 for off.
    std::atomic<bool> bOpticalFlowDisabled = true;
    std::atomic<uint32_t> unOpticalFlowQuality = 1; ///< 0 to 2.

    std::atomic<bool> bMuraCorrection = true;
    std::atomic<bool> bGhostCorrection = true;
    std::atomic<float> flGhostCorrectionAmount = 1;
    std::atomic<bool> bBlackClamp = true;
    std::atomic<float> flUserBrightness = 1;                  ///< 0 to 1.
    std::atomic<uint32_t> unColorChannels = ColorChannel_All; ///< Those that are shown.

    std::atomic<int32_t> nMirrorView = 1; ///< As the setting lumetra/mirrorView.
    /// As the system layer's mailbox asks; the lines are drawn for 1 and 2.
    std::atomic<int32_t> nAngularDebugMode = 0;
    std::atomic<int32_t> nEyeTrackingDebugMode = 0; ///< 1 at each eye, 2 at the gaze point.
};
