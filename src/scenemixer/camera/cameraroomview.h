#pragma once

#include "scenemixer/camera/cameraframeformat.h"
#include "scenemixer/camera/camerastreamusers.h"
#include "scenemixer/context/mixercontext.h"
#include "scenemixer/passes/roomview.h"
#include "vrcommon/buffers/trackedcameraexternalservicestate.h"
#include "vrcommon/vrrenderer/dynamicvertexbuffer.h"
#include "vrcommon/vrrenderer/ownedresource.h"

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

namespace vr {
class IVRBlockQueue;
class IVRIOBuffer;
class IVRSystem;
class IVRTrackedCamera;
class IVRTrackedCameraInternal;
} // namespace vr

/// The layout of tracked_camera*.glsl's constant buffer.
struct CameraConstants_t {
    std::array<vr::HmdMatrix44_t, 4> cameraTextureMatrices; ///< Column-major, standing space in.
    std::array<float, 8> factors;
    std::array<float, 4> undistortionMapTexel; ///< (W - 1) / W, (H - 1) / H, 0.5 / W, 0.5 / H
    std::array<float, 2> frameTexelSize;
    uint32_t unStreamFormat;
    uint32_t unFrameLayout;
    std::array<float, 4> color; ///< Linear, premultiplied by nothing; alpha apart.
    float flMode;               ///< 0 the picture, 1 its edges, 2 both.
    float flStrength;
    float flFade;
    float flSeconds;
    std::array<float, 2> targetTexelSize;
    std::array<float, 2> textureOffset;
    std::array<float, 2> uRange;
    std::array<float, 2> vRange;
    std::array<uint32_t, 2> frameSize;
    std::array<uint32_t, 2> nativeSize; ///< Texels of the raw frame's texture.
};
static_assert(sizeof(CameraConstants_t) == 400);

/// The headset camera's frames in the compositor: each new raw frame of the driver's block queue
/// is decoded into one of four slots of shareable textures, undistorted for those who want it,
/// and published to the clients that stream it. It also draws the room view. The slots are made
/// with the first frame, since the driver sends none until somebody streams.
///
/// BeginInit, FinishInit, UpdateFrame, PublishCompletedFrames, Render and Shutdown are for the
/// render thread; the stream's users may come and go on any thread.
class CCameraRoomView final : public IRoomViewRenderer, public ICameraStreamService {
public:
    static constexpr uint32_t k_unSlotCount = TrackedCameraExternalServiceBlock_t::k_unSlotCount;

    explicit CCameraRoomView(IVRRenderer& renderer) : m_renderer(renderer) {}
    ~CCameraRoomView();

    /// Reads the camera's description and starts asking the server for its undistortion map on a
    /// thread of its own (a request a row), so that the rest of the compositor's start goes on
    /// beside it; makes no GPU object. False without a camera or when it cannot be used: the
    /// compositor then goes on without, and FinishInit is not called.
    bool BeginInit(bool* pbHasCamera);
    /// Makes the GPU objects but the frames' slots, the undistortion map once its rows have come,
    /// and checks the firmware. False when the camera cannot be used.
    bool FinishInit();
    void Shutdown();

    /// Once a frame: takes the driver's newest frame if there is one. True when it did.
    bool UpdateFrame();
    /// Once a frame: the frames whose GPU work has finished become the latest.
    void PublishCompletedFrames();

    /// True when the stream runs for the user afterwards.
    bool AcquireCameraStream(uint64_t ulUser) override;
    /// True when the user held the stream, and it has let go.
    bool ReleaseCameraStream(uint64_t ulUser) override;

    bool IsCameraReady(bool* pbRoomViewSupported) const override;
    double GetCameraLastFrameTime() const override { return m_unLastFrameTimeMs / 1000.0; }
    vr::SharedTextureHandle_t GetCameraTexture(bool bUndistorted,
                                               vr::VRTextureBounds_t* pBounds) const override;

    bool Render(CEyeCanvas& canvas, const RoomViewParams_t& params) override;
    /// The driver's depth meshes take the dome's place while both hold.
    void SetDepthPassthroughProcessing(bool bRequested, bool bRoomViewActive);

    /// Where the firmware allows the room view and the stream runs. The render thread's.
    void RefreshCollisionBounds() override;

private:
    struct Slot_t {
        COwnedTexture decoded;
        COwnedTexture undistorted;
        vr::SharedTextureHandle_t ulDecoded = 0;
        vr::SharedTextureHandle_t ulUndistorted = 0;
        std::array<vr::HmdMatrix44_t, 4> cameraTextureMatrices{};
        COwnedEventQuery query;
        vr::CameraFrameRecord_t record{};
    };

    struct RawBlock_t {
        vr::PropertyContainerHandle_t ulBlock;
        const uint8_t* pData;
    };

    // Set up
    bool ReadCameraDescription();
    void ReadCameraSettings();
    bool ReadStaticDescription();
    bool CreateStaticResources();
    bool ReadProjections();
    /// Two floats a texel, W x H of a quarter of the undistorted size; on its own thread.
    std::optional<std::vector<float>> ReadUndistortionMap() const;
    bool CreateUndistortionMap();
    bool CreateStates();
    bool CreateTextures();
    /// The render thread's; takes m_mutex.
    bool CreateSlots();
    /// Writes the slots' handles into the clients' block; m_mutex is held.
    bool PublishSlotTextures();
    void CheckFirmware();
    bool CreateDefaultGeometry();

    // Frames
    void ProcessFrame(const RawBlock_t& block, uint64_t ulSequence);
    void FillRecord(vr::CameraFrameRecord_t& record, vr::PropertyContainerHandle_t ulBlock,
                    uint64_t ulSequence, uint32_t unFrameSize);
    vr::HmdMatrix44_t ComputeCameraTextureMatrix(const vr::CameraFrameRecord_t& record,
                                                 uint32_t unCamera) const;
    bool Decode(Slot_t& slot, std::span<const uint8_t> frame);
    bool DecodeJPEG(Slot_t& slot, std::span<const uint8_t> frame);
    void DrawFullViewport(IVRRenderer::Texture* pTarget, const char* pchName,
                          EVertexShader eVertexShader, EPixelShader ePixelShader,
                          std::initializer_list<IVRRenderer::Texture*> textures,
                          std::initializer_list<IVRRenderer::Sampler*> samplers,
                          const Viewport_t& viewport);
    void Undistort(Slot_t& slot);
    void PublishSubmitted(const Slot_t& slot);
    void UploadConstants();

    // IO buffers
    bool OpenIOBuffers();
    void WriteIOBuffers(const Slot_t& slot);
    void CloseIOBuffers();

    // Users
    bool StartStream();
    bool RegisterClient(uint64_t ulUser);
    void UnregisterClient(uint64_t ulUser);
    void ResetRun();

    // Depth-augmented passthrough
    struct DepthMesh_t {
        COwnedVertexBuffer vertices;
        COwnedIndexBuffer indices;
    };
    void ConnectDepthMeshQueue();
    bool CreateDepthMeshGeometry();
    bool UpdateDepthMesh();
    void UploadDepthMesh(DepthMesh_t& mesh, const float* pPositions);
    void WriteDepthProcessingMode(int32_t nMode);

    // Room view
    const Slot_t& GetLatestSubmittedSlot() const {
        return m_slots[(m_unSubmittedFrames - 1) % k_unSlotCount];
    }
    void SetTextureRanges(vr::EVREye eEye, bool bLeftMesh);
    void DrawRoomView(CEyeCanvas& canvas, IVRRenderer::Texture* pImage, bool bLeftMesh);

    IVRRenderer& m_renderer;
    vr::IVRTrackedCamera* m_pCamera = nullptr;
    vr::IVRTrackedCameraInternal* m_pCameraInternal = nullptr;
    vr::IVRSystem* m_pSystem = nullptr;
    vr::IVRBlockQueue* m_pQueues = nullptr;
    vr::PropertyContainerHandle_t m_ulRawFrames = 0;
    uint64_t m_ulBlockDataSize = 0;

    // The camera
    uint32_t m_unCameraCount = 0;
    int32_t m_nFrameLayout = vr::CameraFrameLayout_Mono;
    uint32_t m_unStreamFormat = vr::CameraStreamFormat_NV12;
    uint32_t m_unWidth = 0;
    uint32_t m_unHeight = 0;
    uint32_t m_unUndistortedWidth = 0;
    uint32_t m_unUndistortedHeight = 0;
    std::array<vr::HmdMatrix34_t, 4> m_cameraToHead{};
    std::array<vr::HmdMatrix44_t, 4> m_textureProjections{};
    vr::HmdMatrix34_t m_headsetCameraToHead{};
    std::optional<CameraFrameShape_t> m_shape;

    bool m_bRawMode = false;
    bool m_bMJPEGMode = false;
    bool m_bPreserveYUYV = false;
    bool m_bIOBuffers = false;
    std::atomic<bool> m_bReady = false;
    bool m_bRoomViewSupported = false;

    // GPU objects
    COwnedTexture m_gammaTable;
    COwnedTexture m_undistortionMap;
    std::future<std::optional<std::vector<float>>> m_undistortionMapRows;
    uint32_t m_unMapWidth = 0;
    uint32_t m_unMapHeight = 0;
    COwnedTexture m_native;
    COwnedTexture m_edgeFiltered;
    COwnedConstantBuffer m_constantBuffer;
    CameraConstants_t m_constants{};
    COwnedSampler m_decodeSampler, m_undistortSampler, m_edgeFilterSampler, m_roomViewSampler,
        m_gammaSampler;
    COwnedBlendState m_opaqueBlend, m_depthOnlyBlend, m_roomViewBlend;
    COwnedRasterizerState m_cwRasterizer, m_noCullRasterizer;
    COwnedVertexBuffer m_fullViewportQuad;
    std::array<Slot_t, k_unSlotCount> m_slots;
    std::vector<uint8_t> m_jpegPixels;
    vr::IVRIOBuffer* m_pIOBuffers = nullptr;
    uint64_t m_ulDistortedBuffer = 0;
    uint64_t m_ulUndistortedBuffer = 0;
    std::vector<uint8_t> m_ioBufferBytes;

    /// The live play area's walls, as last read.
    std::vector<vr::HmdQuad_t> m_collisionBounds;

    // The room view's dome
    COwnedVertexBuffer m_domeVertices;
    COwnedIndexBuffer m_domeIndices;
    uint32_t m_unDomeIndexCount = 0;

    vr::PropertyContainerHandle_t m_ulDepthMeshQueue = 0;
    uint32_t m_unMeshWidth = 0;
    uint32_t m_unMeshHeight = 0;
    std::array<DepthMesh_t, 2> m_depthMeshes; ///< Left, right.
    uint32_t m_unMeshIndexCount = 0;
    int32_t m_nRightMeshFloats = 0;
    std::vector<CDynamicVertexBuffer::Vertex_t> m_meshVertices;
    uint64_t m_ulLastMeshId = 0;
    bool m_bDepthPassthroughRequested = false;
    bool m_bDepthPassthroughActive = false;
    bool m_bMeshAvailable = false;

    // Frames; the counts run on across runs of the stream.
    uint32_t m_unSubmittedFrames = 0;
    std::atomic<uint32_t> m_unCompletedFrames = 0; ///< Also read by other threads.
    uint64_t m_ulLastSequence = 0;
    bool m_bDroppingFrames = false; ///< Logged once until a frame is good again.
    double m_flLatestFrameAge = 0;

    // Guards the users, the stream's state, the run's times and the service's block, which
    // clients' connection threads change too.
    mutable std::mutex m_mutex;
    CCameraStreamUsers m_users;
    bool m_bStreamRunning = false;
    double m_flFirstFrameTime = 0;
    double m_flLastFrameTime = 0;
    std::atomic<uint32_t> m_unLastFrameTimeMs = 0;
    CTrackedCameraExternalServiceState m_service;
};
