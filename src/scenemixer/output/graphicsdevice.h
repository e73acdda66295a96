#pragma once

#include "scenemixer/output/gpuspeed.h"
#include "scenemixer/output/graphicsdeviceinitparams.h"
#include "scenemixer/output/outputtiming.h"
#include "scenemixer/output/presenttypes.h"
#include "scenemixer/passes/composition.h"
#include "vrcommon/vrrenderer/ownedresource.h"

class CBackBufferFlush;
class CCameraRoomView;
class CDebugLineGeometry;
class CFramePresenter;
class CMotionSmoothing;
class CPresentFence;
class CRenderContext;
class IHeadsetOutput;

namespace gpu {
class IDevice;
}

/// The compositor's GPU and its way to the headset. It owns the renderer, the output and the
/// composition; docs/outputs.md follows a frame through them.
///
/// Between a successful Init and Shutdown it belongs to the render thread, except where an
/// operation says otherwise. Outside that span only those two may be called. The runtime's
/// interfaces come from the interface context.
class CGraphicsDevice {
public:
    CGraphicsDevice();
    ~CGraphicsDevice();

    /// Once for each object. Logs the first failure and returns its code.
    vr::EVRInitError Init(const GraphicsDeviceInitParams_t& params);
    /// Releases everything; may be repeated.
    void Shutdown();

    /// The passes, the lenses and the mirrors. Begin its frames with BeginFrame below.
    CComposition& GetComposition() { return *m_pComposition; }
    IVRRenderer& GetRenderer();
    /// Any thread.
    gpu::IDevice& GetDevice();

    /// @name A frame, in this order
    ///@{
    /// Takes the keyed mutex of the application's sync texture (0 for none), or goes on without it
    /// after 10 ms.
    void AcquireSync(vr::SharedTextureHandle_t ulSyncTexture);
    /// What is recorded meanwhile runs at the next present, or when this is switched off.
    void SetUseDeferredContext(bool bUse);
    void BeginRendererFrame(int nFrame);
    /// Begins the composition's frame on the current back buffer, with the left eye's parameters.
    void BeginFrame(const DistortParams_t& params);
    void Flush();
    /// Hands the frame's commands to the GPU before its present, so that the GPU can work on it
    /// while the render thread waits for the present before. Optional.
    void SubmitFrame();
    /// Leaves the result alone while a window cannot be presented to.
    void Present(const PresentParams_t& params, PresentResult_t* pResult = nullptr);
    /// The application gets the mutex when the GPU has finished the work so far.
    void ReleaseSync();
    /// Returns the vsyncs since the previous wait; 0 when unknown. Without a present since then it
    /// writes nothing. The GPU times are those of the frame waited for.
    uint32_t WaitForPresent(float* pflSeconds, PresentGpuTimes_t* pTimes);
    /// Takes a driver's choice of a layer's next textures. True, with the indices, where the layer
    /// is the application's.
    bool RouteDriverDirectLayerIndices(uint32_t unLayer, const PerEye_t<uint32_t>& indices,
                                       PerEye_t<uint32_t>& sceneIndices);
    ///@}

    /// @name Timing
    ///@{
    /// Any thread.
    OutputTiming_t& GetTiming() { return m_timing; }
    /// Also makes the output's own vsync known to every process. Either pointer may be null.
    bool GetTimeSinceLastVsync(float* pflSeconds, uint64_t* pulCounter);
    /// The vsync that showed the last frame waited for.
    uint64_t GetLastVsyncCounter();
    /// Any thread. On the render thread the value is set after the GPU work so far, else at once.
    bool SignalPresentFence(vr::SharedTextureHandle_t ulFence, uint64_t ulValue);
    /// The present fence in use, and its values. Any thread, once the device is made.
    CPresentFence& GetPresentFence();
    /// The calling thread's id when it starts to render, and 0 when it ends.
    void SetRenderThreadId(uint32_t unThreadId);
    ///@}

    /// @name The output. All but SetDisplayMode on any thread.
    ///@{
    vr::EVRInitError SetDisplayMode(float flRefreshRate);
    bool SupportsRuntimeFramerateChange() const;
    /// The display's link goes to the log with the next present, where it can tell it.
    void RequestLinkInfoDump();
    bool IsAsyncReprojectionSupported() const;
    bool IsMotionSmoothingAvailable() const;
    /// Whether PresentGpuTimes_t has a total, which interleaved reprojection is decided by.
    bool IsRenderWaitAvailable() const;
    /// Whether the output shows a frame a second time by itself.
    bool RepeatsFramesItself() const;
    /// Whether the headset shows the frames: always, but for a window that is not in full screen.
    bool IsOutputActive() const;
    /// These two act on a headset on the desktop only.
    void SetSwapChainFullscreen(bool bFullscreen);
    void ResizeBackBuffers();
    /// The virtual display is CVirtualDisplayPlugins, and gets textures in place of handles.
    void SetInProcessVirtualDisplay() { m_bInProcessVirtualDisplay = true; }
    bool HasInProcessVirtualDisplay() const { return m_bInProcessVirtualDisplay; }
    ///@}

    /// @name Resources for others, on any thread. Empty on failure; they must go before Shutdown.
    ///@{
    /// Each texture is shareable if its handle is asked for.
    COwnedTexture CreateSharedTexture(uint32_t unWidth, uint32_t unHeight, TextureCreateInfo info,
                                      vr::SharedTextureHandle_t* pulSharedHandle);
    COwnedConstantBuffer CreateSharedConstantBuffer(uint32_t unSize, EBufferUsage eUsage,
                                                    vr::SharedTextureHandle_t* pulSharedHandle);
    COwnedGPUSemaphore CreateSharedGPUSemaphore(bool bCounting,
                                                vr::SharedTextureHandle_t* pulSharedHandle);
    ///@}

    /// @name What other processes give the system layer to draw
    ///@{
    /// Once a frame, before the system layer is drawn: takes the camera's newest frame, and the
    /// newest debug lines in the modes that the system layer's mailbox asked for.
    void UpdateSystemLayerSources(const RenderFrameState& frame, int32_t nAngularDebugMode,
                                  int32_t nEyeTrackingDebugMode);
    /// Null without a camera that works. The stream service is for any thread.
    CCameraRoomView* GetCameraRoomView() const;
    /// The play area's universe. A new one that is not 0 has the camera's room view read the play
    /// area again.
    void SetUniverseId(uint64_t ulUniverseId);
    CDebugLineGeometry* GetDebugLines() const;
    /// Once a frame, after the system layer's parameters and before either eye: fades the
    /// overlays, opens their textures and gives them the mips that the gaze needs.
    void PreRender(const RenderFrameState& frame, const SystemLayerFrameParams& params);
    ///@}

    void ReloadShaders();

    /// Any thread.
    int32_t GetGpuClass() const { return m_gpuSpeed.GetGpuClass(); }

private:
    bool OpenSystemLayerState();
    vr::EVRInitError CreateDeviceAndOutput(const GraphicsDeviceInitParams_t& params);
    void PublishAdapter();
    vr::EVRInitError PublishRefreshRates();
    /// Where the output's GPU can estimate motion. Smoothing stays off when its engine fails.
    void InitMotionSmoothing();
    vr::EVRInitError CreateComposition(const GraphicsDeviceInitParams_t& params);
    void BeginCameraInit();
    void CreateSystemLayerSources();

    const bool m_bGraphicsDebuggerAttached;
    const CSharedBlock<CompositorSharedState_t>* m_pCompositorState = nullptr;
    OutputTiming_t m_timing;
    CGpuSpeed m_gpuSpeed;
    std::atomic<bool> m_bInProcessVirtualDisplay = false;
    std::atomic<uint32_t> m_unRenderThreadId = 0;
    uint64_t m_unShaderGeneration = 0;
    uint64_t m_unCurrentUniverseId = 0; ///< The render thread's.
    /// The second GPU maker's video encoder estimates motion in place of its optical flow.
    bool m_bDisableOpticalFlow = true;

    // Each needs those above it.
    std::unique_ptr<CSharedBlock<SystemLayerSharedState_t>> m_pSystemLayerState;
    std::unique_ptr<CRenderContext> m_pContext;
    std::unique_ptr<CBackBufferFlush> m_pFlush;
    std::unique_ptr<IHeadsetOutput> m_pOutput;
    std::unique_ptr<CMotionSmoothing> m_pMotionSmoothing; ///< Null where there can be none.
    std::unique_ptr<CComposition> m_pComposition;
    std::unique_ptr<CFramePresenter> m_pPresenter;
    std::unique_ptr<CCameraRoomView> m_pCamera;
    std::unique_ptr<CDebugLineGeometry> m_pDebugLines;
};
