#pragma once

#include "scenemixer/motion/liquidvrmotion.h"
#include "scenemixer/motion/motionestimationapi.h"
#include "scenemixer/motion/motioninput.h"
#include "scenemixer/motion/motionvectordebugbatch.h"
#include "scenemixer/motion/motionvectorring.h"
#include "scenemixer/motion/nvencode.h"
#include "vrcommon/math/matrix44.h"
#include "vrcommon/vrrenderer/ownedresource.h"

#include <memory>

class CD3D11VRRenderer;

/// The motion between the compositor's last frames, as one engine estimates it, per eye and per
/// frame of the ring. Render thread only.
class CMotionVectors {
public:
    static constexpr uint32_t k_unEyes = 2;

    CMotionVectors() = default;
    ~CMotionVectors();

    void SetEngine(EMotionEstimationAPI eEngine) { m_eEngine = eEngine; }
    EMotionEstimationAPI GetEngine() const { return m_eEngine; }
    void SetOpticalFlowQuality(uint32_t unQuality) { m_unOpticalFlowQuality = unQuality; }

    /// Sets the engine up and makes the textures. False, with what was made left for
    /// ReleaseResources, when any of it fails.
    bool Create(CD3D11VRRenderer& renderer);
    void ReleaseResources();
    bool IsCreated() const { return m_bCreated; }

    /// Each eye's textures by entry of the texture index block.
    using EyeTextureTables_t = std::array<std::array<IVRRenderer::Texture*, 3>, k_unEyes>;

    /// After a present: keeps the frame, and starts estimating the eyes' input textures against
    /// their reference textures unless the frame is not new, or its slot or the one before holds
    /// a picture of another frame than the one presented there. A changed projection rebuilds
    /// the eye's masks.
    void OnPresent(const SceneTextureIndexConstantBuffer_t& presented,
                   const EyeTextureTables_t& textures = {});
    /// Draws the eye's newest frame into the ring, and it and the frame before it, moved to its
    /// pose, into the eye's input and reference textures. False when the frame has no texture, or
    /// one of a format that motion cannot be estimated from.
    bool PrepareInput(uint32_t unEye, const CMotionInput::Frame_t& frame);
    /// In place of PrepareInput, for a frame that is not new: the eye's newest frame was drawn
    /// already, into this slot or into the one before it. In the one before, this slot still holds
    /// an older frame; in this one, it holds that frame's picture. Should the present bring a new
    /// one after all, neither it nor the next frame, whose reference it gives, is estimated.
    void KeepInput(uint32_t unEye);
    /// Waits, until the deadline at most (seconds since start), for the newest frame's vectors
    /// and fills its motion-vector textures, also in later frames while they are not in and no
    /// newer frame was presented. True when both eyes' vectors are in.
    bool UpdateMotionVectors(double flDeadline);
    std::optional<MotionVectorSelection_t>
    SelectMotionVectors(uint32_t unInputVsync, uint32_t unTargetVsync, bool bAllowEqual) const;

    /// 0: what the newest frame is drawn into, 1: the frame before it, moved to its pose.
    IVRRenderer::Texture* GetEstimationTexture(uint32_t unEye, uint32_t unWhich) const;
    IVRRenderer::Texture* GetMotionVectorTexture(uint32_t unSlot, uint32_t unEye) const;
    CMotionInput::EyeResources_t GetEyeResources(uint32_t unEye) {
        return m_input.GetEyeResources(unEye);
    }
    const CMotionInput& GetInput() const { return m_input; }
    uint32_t GetGridWidth() const { return m_unGridWidth; }
    uint32_t GetGridHeight() const { return m_unGridHeight; }
    uint32_t GetInputWidth() const { return m_unInputWidth; }
    uint32_t GetInputHeight() const { return m_unInputHeight; }

    /// The debug view's geometry, and what it shows of an eye: the vectors that came in last,
    /// none while they are not in.
    CMotionVectorDebugBatch& GetDebugDrawBatch() { return m_debugBatch; }
    std::optional<MotionVectorDebugInput_t> GetDebugInput(uint32_t unEye) const;

    /// 1280 × 1440 → 640 × 720 → 512 × 576. False at the smallest size. The textures are made at
    /// that size, or at the panel's eye where that is smaller: a frame is never magnified for the
    /// engines.
    bool ReduceResolution();
    /// Seconds per estimation: the measured one of the engine that has its own thread.
    float GetEstimationTime() const;
    /// The engine's cost of a match that differs by one grey level at each pixel; 0 for an engine
    /// that gives no cost.
    float GetCostPerGreyLevel() const;

private:
    struct EyeResources_t {
        COwnedTexture input;
        COwnedTexture reference;
        NvEncodeRegistration_t inputRegistration;
        NvEncodeRegistration_t referenceRegistration;
        void* pOpticalFlowInput = nullptr;
        void* pOpticalFlowReference = nullptr;
        COwnedTexture opticalFlowOutput;
        COwnedTexture opticalFlowCost;
        void* pOpticalFlowOutput = nullptr;
        void* pOpticalFlowCost = nullptr;
        std::unique_ptr<NvEncodeMotionVectorBuffer_t> pEncoderBuffer;
        LiquidVR::MotionSurface_t inputSurface;
        LiquidVR::MotionSurface_t referenceSurface;
        vr::HmdMatrix44_t matBaseProjection = k_identityMatrix44; ///< Row by row, 0.1 to 1000 m.
        vr::HmdMatrix44_t matLastProjection = k_identityMatrix44;
    };

    gpu::IDevice& Device() const;
    bool InitNvOpticalFlow();
    bool InitNvEncode();
    bool InitLiquidVR();
    /// The eyes' input and reference textures, cleared; the failure is logged as given.
    bool CreateEstimationTextures(ETextureFormat eFormat, const char* pchFailure);
    /// False when the engine refused the eye's pair.
    bool StartEstimation(uint32_t unEye);
    /// Rebuilds the eye's masks when the presented projection is not the last one seen.
    void FollowProjection(uint32_t unEye, const vr::HmdMatrix44_t& matProjectionT);
    /// Whether the application's texture has a format that the preparation can sample.
    static bool CanEstimateFrom(IVRRenderer::Texture* pTexture);
    /// Reads the vectors of the slot's eyes that are not in yet, waiting until the deadline
    /// (seconds since start) at most. True when both eyes' are in.
    bool TakeVectors(uint32_t unSlot, double flDeadline);
    bool ReadVectors(uint32_t unSlot, uint32_t unEye, uint32_t unWaitMs);

    CD3D11VRRenderer* m_pRenderer = nullptr;
    EMotionEstimationAPI m_eEngine = MotionEstimationAPI_Unset;
    uint32_t m_unOpticalFlowQuality = 1;
    size_t m_unInputStep = 0; ///< Of the sizes that ReduceResolution steps through.
    uint32_t m_unInputWidth = 1280;
    uint32_t m_unInputHeight = 1440;
    uint32_t m_unGridWidth = 0;
    uint32_t m_unGridHeight = 0;
    bool m_bCreated = false;
    bool m_bNV12Input = false;
    std::array<EyeResources_t, k_unEyes> m_eyes;
    std::array<std::array<COwnedTexture, k_unEyes>, CMotionVectorRing::k_unSlots> m_motionVectors;
    CMotionVectorRing m_ring;
    /// The newest frame's slot while its vectors are not all in.
    std::optional<uint32_t> m_unfinishedSlot;
    std::array<bool, CMotionVectorRing::k_unSlots> m_estimating{}; ///< An estimation was started.
    /// Of each eye's picture in a slot, since the ring moved onto it.
    enum class EInput : uint8_t {
        Unknown,
        Drawn,
        Outdated, ///< Of an older frame than the one presented into the slot.
    };
    struct Input_t {
        EInput eState = EInput::Unknown;
        /// The application's texture that the picture was drawn from, while it is Drawn.
        IVRRenderer::Texture* pDrawnFrom = nullptr;
    };
    std::array<std::array<Input_t, k_unEyes>, CMotionVectorRing::k_unSlots> m_inputs{};
    CMotionInput m_input;
    CMotionVectorDebugBatch m_debugBatch;
    gpu::CRef<gpu::IDevice> m_pLiquidVRDevice; ///< The engine's own, on the headset's GPU.
};
