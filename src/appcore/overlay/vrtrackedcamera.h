/*
 * Declares the object through which an application reads the headset's camera, and which serves
 * tools through a second, internal interface. It gets its connections at construction and the
 * system interface in Init, and gives up what it holds in Shutdown. A client acquires a stream
 * handle for a device, passes it to the calls that copy a frame or hand out a D3D11 view or GL
 * texture, and releases it at the end. Sizes, lens data and control of the raw stream go by device
 * index instead.
 */
#pragma once

#include "tandril/internal/trackedcamerainternal.h"
#include "vrcommon/buffers/trackedcameraexternalservicestate.h"
#include "vrcommon/buffers/trackedcamerasharedstate.h"

#include <array>
#include <optional>

class CAppCore;
class CIPCPipe;
class CSceneMixerSharedTextures;

namespace vr {

class IAppCoreInternal;
class IVRSystem;

/// The headset's camera for applications: frames that the compositor has decoded and undistorted
/// into shared textures, and for the compositor and tools the server's raw frame buffers.
/// Requests go to the server, streaming-service requests to the compositor.
class CVRTrackedCamera final : public IVRTrackedCamera, public IVRTrackedCameraInternal {
public:
    // Being references, all four must be bound when the struct is made, and the objects must
    // outlive the camera object, which keeps a copy of the struct but owns none of them. They also
    // make the class unassignable.
    struct Connections_t {
        IAppCoreInternal& root;
        CAppCore& server;
        CIPCPipe& compositor;
        CSceneMixerSharedTextures& textures;
    };

    // Stores the connections and sends no request, so the object can be made before the system
    // interface exists. Until Init, m_pSystem is null.
    explicit CVRTrackedCamera(const Connections_t& connections) : m_connections(connections) {}

    /// Once the system interface is up. False without one.
    bool Init(IVRSystem* pSystem);
    /// Lets go of the frame buffers, the service's block and the GL names, as the connection ends.
    void Shutdown();

    const char* GetErrorName(EVRTrackedCameraError eError) override;
    EVRTrackedCameraError HasCamera(TrackedDeviceIndex_t unDevice, bool* pbHasCamera) override;
    EVRTrackedCameraError GetFrameSize(TrackedDeviceIndex_t unDevice, ECameraFrameType eFrameType,
                                       uint32_t* punWidth, uint32_t* punHeight,
                                       uint32_t* punBufferSize) override;
    EVRTrackedCameraError GetFocalLengthAndCenter(TrackedDeviceIndex_t unDevice, uint32_t unCamera,
                                                  ECameraFrameType eFrameType,
                                                  HmdVector2_t* pvFocalLength,
                                                  HmdVector2_t* pvCenter) override;
    EVRTrackedCameraError GetProjection(TrackedDeviceIndex_t unDevice, uint32_t unCamera,
                                        ECameraFrameType eFrameType, float flNear, float flFar,
                                        HmdMatrix44_t* pProjection) override;
    // Gives the handle that the frame reads want as ulStream. Each acquired handle is to be given
    // back through ReleaseVideoStreamingService.
    EVRTrackedCameraError AcquireVideoStreamingService(TrackedDeviceIndex_t unDevice,
                                                       TrackedCameraHandle_t* pulStream) override;
    EVRTrackedCameraError ReleaseVideoStreamingService(TrackedCameraHandle_t ulStream) override;
    // Buffer and header belong to the caller, who states the size of both. GetFrameSize tells how
    // large the buffer must be for a frame type; the header's size is that of the struct the
    // caller was built with.
    EVRTrackedCameraError CopyVideoStreamFrame(TrackedCameraHandle_t ulStream,
                                               ECameraFrameType eFrameType, void* pBuffer,
                                               uint32_t unBufferSize, CameraFrameHeader_t* pHeader,
                                               uint32_t unHeaderSize) override;
    EVRTrackedCameraError GetVideoStreamTextureBounds(TrackedDeviceIndex_t unDevice,
                                                      ECameraFrameType eFrameType,
                                                      VRTextureBounds_t* pBounds,
                                                      uint32_t* punWidth,
                                                      uint32_t* punHeight) override;
    // Device and view travel as void pointers, which keeps D3D11's types out of this header. The
    // compiler therefore cannot check them, and a caller must pass the right kinds of object.
    EVRTrackedCameraError OpenVideoStreamTextureD3D11(TrackedCameraHandle_t ulStream,
                                                      ECameraFrameType eFrameType, void* pDevice,
                                                      void** ppShaderResourceView,
                                                      CameraFrameHeader_t* pHeader,
                                                      uint32_t unHeaderSize) override;
    // Hands out the texture locked for the caller's GL use, so a successful call must be followed
    // by UnlockVideoStreamTextureGL with the same handle and texture id.
    EVRTrackedCameraError GetVideoStreamTextureGL(TrackedCameraHandle_t ulStream,
                                                  ECameraFrameType eFrameType,
                                                  uint32_t* punTextureId,
                                                  CameraFrameHeader_t* pHeader,
                                                  uint32_t unHeaderSize) override;
    EVRTrackedCameraError UnlockVideoStreamTextureGL(TrackedCameraHandle_t ulStream,
                                                     uint32_t unTextureId) override;
    // Records the origin and sends no request. The member is a plain enum without a lock, so
    // threads that set and read it at the same time must be ordered by the caller.
    void SetTrackingSpace(ETrackingUniverseOrigin eOrigin) override { m_eTrackingSpace = eOrigin; }
    ETrackingUniverseOrigin GetTrackingSpace() override { return m_eTrackingSpace; }

    EVRTrackedCameraError GetVideoStreamFormat(TrackedDeviceIndex_t unDevice,
                                               uint32_t* punFormat) override;
    EVRTrackedCameraError GetFormatDimensions(TrackedDeviceIndex_t unDevice, uint32_t unFormat,
                                              uint32_t* punWidth, uint32_t* punHeight) override;
    EVRTrackedCameraError GetFrameBounds(TrackedDeviceIndex_t unDevice, ECameraFrameType eFrameType,
                                         uint32_t* punX, uint32_t* punY, uint32_t* punWidth,
                                         uint32_t* punHeight, uint32_t* punBufferSize) override;
    EVRTrackedCameraError SetVideoStreamFormat(TrackedDeviceIndex_t unDevice,
                                               uint32_t unFormat) override;
    EVRTrackedCameraError SetCameraCompatibilityMode(TrackedDeviceIndex_t unDevice,
                                                     uint32_t unMode) override;
    EVRTrackedCameraError SetAutoExposure(TrackedDeviceIndex_t unDevice, bool bEnable) override;
    // The four arrays run in parallel: point i is (pflInputU[i], pflInputV[i]) and its result has
    // the same index in the outputs, so each array must hold at least unCount floats.
    EVRTrackedCameraError GetDistortion(TrackedDeviceIndex_t unDevice, uint32_t unCamera,
                                        const float* pflInputU, const float* pflInputV,
                                        float* pflOutputU, float* pflOutputV,
                                        uint32_t unCount) override;
    EVRTrackedCameraError Enable(TrackedDeviceIndex_t unDevice, bool bEnable) override;
    EVRTrackedCameraError IsVideoStreamActive(TrackedDeviceIndex_t unDevice, bool* pbActive,
                                              bool* pbPaused, float* pflElapsedSeconds) override;
    EVRTrackedCameraError StartVideoStream(TrackedDeviceIndex_t unDevice) override;
    EVRTrackedCameraError StopVideoStream(TrackedDeviceIndex_t unDevice) override;
    EVRTrackedCameraError PauseVideoStream(TrackedDeviceIndex_t unDevice) override;
    EVRTrackedCameraError ResumeVideoStream(TrackedDeviceIndex_t unDevice) override;
    // Gives a pointer to a record instead of filling one of the caller's. The caller must not free
    // or alter it, and hands the same pointer to ReleaseVideoStreamFrame when done.
    EVRTrackedCameraError GetVideoStreamFrame(TrackedDeviceIndex_t unDevice,
                                              const CameraFrameRecord_t** ppFrame) override;
    EVRTrackedCameraError ReleaseVideoStreamFrame(TrackedDeviceIndex_t unDevice,
                                                  const CameraFrameRecord_t* pFrame) override;
    // Differs from GetVideoStreamTextureGL in giving the internal record instead of the public
    // header. It takes no size, so both sides must agree on the layout of CameraFrameRecord_t.
    EVRTrackedCameraError GetVideoStreamTextureGLRecord(TrackedCameraHandle_t ulStream,
                                                        ECameraFrameType eFrameType,
                                                        uint32_t* punTextureId,
                                                        CameraFrameRecord_t* pRecord) override;
    EVRTrackedCameraError GetDistortionModel(TrackedDeviceIndex_t unDevice, uint32_t unCamera,
                                             int32_t* pnModel, double* pflCoefficients) override;

    ~CVRTrackedCamera() override;

private:
    struct FrameBounds_t {
        uint32_t unX = 0, unY = 0, unWidth = 0, unHeight = 0;
        // Four bytes a pixel with no row padding: 640 by 480 gives 1,228,800. The product is
        // formed in 32 bits, so it holds for fewer than 2^30 pixels. Bounds that were never filled
        // give 0.
        uint32_t BufferSize() const { return unWidth * unHeight * 4; }
    };

    /// A completed frame of the compositor's, as it was when it was read.
    struct LatestFrame_t {
        // None of these fields has a default, so the struct means something only once
        // ReadLatestFrame has filled it.
        uint32_t unSlot;
        uint64_t ulTexture;
        CameraFrameRecord_t record;
    };

    /// One GL name for a shared texture of one frame slot.
    struct GLInteropEntry_t {
        // GL never generates the name 0, so 0 can stand for an entry that has no texture yet.
        uint32_t unTextureId = 0;
        void* pInterop = nullptr;
        bool bLocked = false;
    };

    /// InvalidHandle for a stream that the service does not know; SharedMemoryFailure while
    /// another process keeps the service's lock.
    EVRTrackedCameraError CheckRegisteredHandle(TrackedCameraHandle_t ulStream) const;
    EVRTrackedCameraError CheckFrameRead(TrackedCameraHandle_t ulStream,
                                         ECameraFrameType eFrameType, const void* pHeader,
                                         uint32_t unHeaderSize) const;
    EVRTrackedCameraError ReadLatestFrame(ECameraFrameType eFrameType, LatestFrame_t& frame) const;
    /// The size that a header tells for a texture of that frame type.
    const FrameBounds_t& GetTextureFrameSize(ECameraFrameType eFrameType) const;
    void FillHeader(const LatestFrame_t& frame, ECameraFrameType eFrameType,
                    const FrameBounds_t& size, CameraFrameHeader_t* pHeader);
    EVRTrackedCameraError LockTextureForGL(ECameraFrameType eFrameType, const LatestFrame_t& frame,
                                           uint32_t* punTextureId);
    void DropGLInteropEntries();
    void ReadCameraToHeadTransform();
    void AddCameraPose(CameraFrameRecord_t& record) const;

    Connections_t m_connections;
    IVRSystem* m_pSystem = nullptr;
    CTrackedCameraSharedState m_frameBuffering;
    CTrackedCameraExternalServiceState m_externalService;
    HmdMatrix34_t m_cameraToHead;
    // Indexed by ECameraFrameType. All entries start as zeros, so a size read before they are
    // filled is 0 by 0.
    std::array<FrameBounds_t, CameraFrameType_Count> m_frameBounds{};
    // Distorted and undistorted textures have separate tables, each with one entry per frame slot,
    // so that a name or lock for one kind does not disturb the other kind in the same slot.
    std::array<GLInteropEntry_t, TrackedCameraExternalServiceBlock_t::k_unSlotCount>
        m_distortedGL{};
    std::array<GLInteropEntry_t, TrackedCameraExternalServiceBlock_t::k_unSlotCount>
        m_undistortedGL{};
    ETrackingUniverseOrigin m_eTrackingSpace = TrackingUniverseStanding;
};

} // namespace vr
