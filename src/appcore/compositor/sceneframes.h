#pragma once

#include "appcore/compositor/compositorconnection.h"
#include "appcore/compositor/eyesubmission.h"
#include "appcore/compositor/scenemixerclientbase.h"
#include "appcore/system/systempeers.h"
#include "tandril/internal/appcoreinternal.h"

/// The scene application's side of each frame: it waits for poses, submits both eyes, and hands
/// them off. All of that goes through the compositor's block and events, never through a pipe.
///
/// It is for the application's render thread, and takes no lock of its own.
class CSceneFrames final : public ISceneFramePeer {
public:
    using Poses = CSceneMixerClientBase::Poses;

    CSceneFrames(CSceneMixerClientBase& client, CCompositorConnection& connection,
                 const CSharedBlock<CompositorSharedState_t>& state,
                 const SceneMixerServices_t& services);

    /// Starts afresh after a connect. The timing mode and a suspension stay.
    void Reset();
    /// Forgets those too, when the library is shut down.
    void ResetModes() { m_modes = {}; }
    /// Of the types whose frames the compositor shows as the scene.
    bool IsSceneApplication() const;

    // sceneframes.cpp: pacing.
    vr::ESceneMixerError WaitGetPoses(Poses render, Poses game);
    void PostPresentHandoff();
    void SelectTimingMode(vr::ESceneMixerTimingMode eMode) { m_modes.eTiming = eMode; }
    vr::ESceneMixerError SubmitExplicitTimingData();
    void SetRenderingSuspended(bool bSuspend);
    void OnDistortPresentHook(uint32_t unCode);

    // sceneframes_submit.cpp.
    vr::ESceneMixerError Submit(const EyeSubmission_t& submission);
    /// Both eyes as one texture of a set that the compositor reads in place.
    vr::ESceneMixerError SubmitTextureSetInfo(uint32_t unIndex, const TextureSetLayer_t& layer,
                                              uint32_t unCount,
                                              const vr::SharedTextureHandle_t* pulTextures);
    bool IsHalfSubmitted() const {
        return m_frame.eyes[0].bSubmitted != m_frame.eyes[1].bSubmitted;
    }
    bool GetSceneTextureSize(vr::EVREye eEye, uint32_t* punWidth, uint32_t* punHeight) override;

    // sceneframes_timing.cpp.
    uint32_t GetCurrentFrameIndex() override { return m_frame.unFrameId; }
    /// Asking for the game poses' vsync makes the next render poses be for that very one.
    void TakePoseVsyncIds(uint32_t* punRenderVsyncId, uint32_t* punGameVsyncId);
    /// How many vsyncs the game poses lie beyond the render poses, less one.
    uint32_t GetGamePoseLead() const { return m_frame.unGamePoseLead; }
    vr::ESceneMixerError PredictPosesForVsync(uint32_t unVsyncId, vr::TrackedDevicePose_t* pPoses,
                                              uint32_t unCount);
    /// When that vsync's picture is seen, in ticks, as of the last WaitGetPoses.
    int64_t GetVsyncTime(uint32_t unVsyncId) const;
    float GetTimeLeftInFrame() const;
    /// Milliseconds before and after the last submit, of the last frame that was measured.
    vr::ESceneMixerError GetLastGpuFrameTiming(std::span<float, 2> gpuMs) const;
    vr::ScanoutTiming_t NextScanout() const;

private:
    static constexpr int32_t k_nNoFrameSlot = -1;
    static constexpr uint32_t k_unPauseMs =
        100; ///< Keeps a caller without the focus from spinning.

    /// Set by an application that ends each frame with its second submit, and hands nothing off.
    enum class EDistortPresent { Off, BeginsAtHook, BeginsAtSubmit };

    struct Modes_t {
        vr::ESceneMixerTimingMode eTiming = vr::SceneMixerTimingMode_Implicit;
        EDistortPresent eDistortPresent = EDistortPresent::Off;
        bool bRenderingSuspended = false;
    };

    struct VsyncClock_t {
        static VsyncClock_t Of(const CompositorSharedState_t& state);
        double GetDisplayTime(uint32_t unOfVsyncId) const;

        uint32_t unVsyncId = 0;
        double flVsyncTime = 0;
        float flInterval = 0;
        float flVsyncToPhotons = 0;
    };

    struct Eye_t {
        bool bSubmitted = false;
        uint32_t unCompositorSlot = 0; ///< Where an output that reads the textures wants the next.
        vr::TrackedDevicePose_t renderPose{k_identityMatrix34};
        vr::HmdMatrix34_t xfEyeToHead = k_identityMatrix34;
        vr::HmdVector4_t vExtra{};
        bool bExtraFlag = false;

        // The texture that was accepted last.
        SharedHandleRecord textures{};
        vr::EColorSpace eColorSpace = vr::ColorSpace_Auto;
        vr::VRTextureBounds_t bounds = vr::k_fullTextureBounds;
        vr::HmdMatrix44_t matProjection{};
        vr::EVRSubmitFlags eFlags = vr::Submit_Default;
        double flDisplayTime = 0;

        vr::SharedTextureHandle_t ulMeasuredTexture = 0;
        uint32_t unMeasuredWidth = 0;
        uint32_t unMeasuredHeight = 0;
    };

    /// Times are seconds since the timer's start.
    struct Frame_t {
        PerEye_t<Eye_t> eyes;
        uint64_t ulUserData = 0;
        bool bDescribed = false; ///< Some frame has been, since the connect.
        bool bHandoffPending = false;
        /// The frame that began last was completed, so that its copy of the compositor's frame
        /// information is the one that the next frame reads.
        bool bCompleted = false;

        /// Which of three textures the frame fills. The synchronous cycle has no frame slots, and
        /// goes by the texture slot where it counts them, else by each eye's own.
        int32_t nFrameSlot = 0;
        uint32_t unCompletedSlot = 0; ///< Of the last frame that was completed.
        uint32_t unTextureSlot = 0;
        bool bTextureSlotCounting = false;

        bool bDrawsOnOwnQueue = false; ///< As the application's last submit showed.
        bool bGpuBeginAtCopy = false;  ///< The frame's GPU time begins with its first copy.

        uint32_t unFrameId = 0;
        uint32_t unLastWrittenFrameId = 0;
        uint64_t ulPresentFenceValue = 0;

        VsyncClock_t clock;
        uint32_t unTargetVsyncId = 0;
        uint32_t unPredictedVsyncId = 0; ///< Of the render poses.
        uint32_t unGamePoseLead = 0;
        std::optional<uint32_t> unSimulationVsyncId; ///< The application has simulated for it.

        double flFrameTime = 0;
        double flPoseTime = 0;
        float flPoseTimeOffset = 0; ///< From the pose time to the predicted display time.
        double flWaitStartTime = 0;
        double flLastWaitGetPosesTime = 0;
        float flCpuFrameMs = 0;
        float flSubmitCpuMs = 0;
        std::array<float, 2> gpuFrameMs{};
    };

    bool HasFocus() { return m_connection.IsOpen() && m_client.CaptureSceneFocus(); }
    bool HandsOff() const { return m_modes.eDistortPresent == EDistortPresent::Off; }
    const FrameEvents_t& Events() const { return m_connection.GetEvents(); }

    void AwaitCompositorsBlock();
    void WaitWithoutFocus(Poses render, Poses game);
    void WaitForNewPoses();
    void AdvanceSlots(const CompositorSharedState_t& state);
    void TakeFrameId(CompositorSharedState_t& state);
    void TakePoses(Poses render, Poses game);
    void AcquireAfterLateHandoff();
    /// Whether the compositor has taken the frame; false once it has given up on it or is gone.
    bool WaitForHandoff();
    void BeginTextureWork();
    void BeginGpuTiming();
    void MarkGpuBeginAtCopy(const vr::Texture_t* pTexture);
    void EndGpuTiming();

    vr::ESceneMixerError AdmitEye(const EyeSubmission_t& submission);
    uint32_t GetTextureSlot(vr::EVREye eEye) const;
    vr::ESceneMixerError ShareTexture(const EyeSubmission_t& submission, SharedHandleRecord& record,
                                      vr::VRTextureBounds_t& bounds);
    bool AreBothEyesSubmitted() const;
    void CompleteFrame();
    SceneTextureFrame_t GetSceneTextureFrame() const;
    void WriteFrameDescription(double flCompletionTime, bool bMayUseTextureSet);
    void WriteEyes(EyeSubmissions_t& target) const;
    SubmissionSlot_t MakeSubmissionSlot(double flCompletionTime) const;
    void AcceptTextureSetEyes(const TextureSetLayer_t& layer, vr::SharedTextureHandle_t ulTexture,
                              const CompositorSharedState_t& state);

    void MatchSimulation(Poses render);
    std::optional<double> PredictPoses(uint32_t unVsyncId, Poses poses, bool bWorldScale) const;

    CSceneMixerClientBase& m_client;
    CSceneMixerSharedTextures& m_textures;
    CCompositorConnection& m_connection;
    const CSharedBlock<CompositorSharedState_t>& m_state;
    const SceneMixerServices_t m_services;

    Modes_t m_modes;
    Frame_t m_frame;
};
