/*
 * Serves camera frames to a process over two separate paths. Stream handles come from the
 * compositor, and their frames are shared textures listed in a shared memory block, which can be
 * copied to memory or opened for D3D11 or OpenGL. The other path is keyed by device: Enable sets
 * up frame buffers shared with the server, GetVideoStreamFrame takes a filled one from a ring and
 * ReleaseVideoStreamFrame gives it back. Settings and lens data are plain requests to the server.
 * AcquireVideoStreamingService must come before the handle calls, and Enable before the buffer
 * calls.
 */
#include "appcore/overlay/vrtrackedcamera.h"

#include "appcore/compositor/textures/scenemixersharedtextures.h"
#include "appcore/connection/appcore.h"
#include "generated_proto/vr_camera_messages.pb.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/system.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/ipc/requests.h"
#include "vrcore/log.h"
#include "vrcore/process.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include <algorithm>
#include <span>

namespace vr {
namespace {

// Applies to each message on its own, so a call that sends several, such as GetDistortion, can
// take a multiple of it.
constexpr uint32_t k_unRequestTimeoutMs = 1000;
// The most points put into one GetDistortion message; longer lists are split.
constexpr uint32_t k_unDistortionChunk = 5000;
// The one header size that CheckFrameRead accepts, so a caller built with another layout of the
// struct is refused before anything is written to it.
constexpr uint32_t k_unHeaderSize = sizeof(CameraFrameHeader_t);

// Must hold before a type is used as an index into m_frameBounds, which has its entries filled for
// 0 up to CameraFrameType_Count - 1.
bool IsFrameType(ECameraFrameType eFrameType) {
    return eFrameType < CameraFrameType_Count;
}

/// 104 without a reply, 100 for a refusal.
template <class Response>
EVRTrackedCameraError GetError(const std::optional<Response>& response) {
    if (!response)
        return VRTrackedCameraError_IPCFailure;
    return response->success() ? VRTrackedCameraError_None : VRTrackedCameraError_OperationFailed;
}

// Output pointers are optional throughout this class, so null is skipped. Methods call this first,
// so that an early return leaves zeros behind and not the caller's old values.
template <class T>
void Clear(T* pValue) {
    if (pValue)
        *pValue = {};
}

/// Sends a request about a device to the server; `fill` adds the arguments and `read` takes the
/// values of a successful reply.
template <VRMsgType eType, class Fill = void (*)(RequestOf<eType>&),
          class Read = void (*)(const ResponseOf<eType>&)>
EVRTrackedCameraError Ask(
    CAppCore& server, TrackedDeviceIndex_t unDevice, Fill&& fill = [](RequestOf<eType>&) {},
    Read&& read = [](const ResponseOf<eType>&) {}) {
    // Checked before anything is sent, so for another device neither fill nor read runs.
    if (unDevice != k_unTrackedDeviceIndex_Hmd)
        return VRTrackedCameraError_NotSupportedForThisDevice;
    RequestOf<eType> request;
    request.set_device_index(unDevice);
    fill(request);
    const auto response = server.SendMessageAndWait<eType>(request, k_unRequestTimeoutMs);
    // The read callback runs before this function returns, so callers may capture their arguments
    // by reference. After a refusal or a timeout it is not called, and outputs keep what they held
    // before.
    if (response && response->success())
        read(*response);
    return GetError(response);
}

} // namespace

CVRTrackedCamera::~CVRTrackedCamera() = default;

// The pointer is stored even when it is null, and methods that use it test it. The camera
// transform starts as identity, which places the camera at the head until Enable reads the real
// one.
bool CVRTrackedCamera::Init(IVRSystem* pSystem) {
    m_pSystem = pSystem;
    m_cameraToHead = k_identityMatrix34;
    return pSystem != nullptr;
}

// GL textures are unlocked and released while the texture manager is still at hand, then both
// shared memory channels are closed. The cached frame sizes go back to zero and are filled again
// by the next AcquireVideoStreamingService.
void CVRTrackedCamera::Shutdown() {
    DropGLInteropEntries();
    m_frameBuffering.Close();
    m_externalService.Shutdown();
    m_frameBounds = {};
}

const char* CVRTrackedCamera::GetErrorName(EVRTrackedCameraError eError) {
    return EVRTrackedCameraErrorToString(eError);
}

EVRTrackedCameraError CVRTrackedCamera::HasCamera(TrackedDeviceIndex_t unDevice,
                                                  bool* pbHasCamera) {
    Clear(pbHasCamera);
    if (unDevice != k_unTrackedDeviceIndex_Hmd)
        return VRTrackedCameraError_NotSupportedForThisDevice;
    // Answered from the device property, with no camera request. Without a system interface the
    // answer stays false and the result is still None, so the flag and not the error tells whether
    // there is a camera.
    if (pbHasCamera && m_pSystem)
        *pbHasCamera = m_pSystem->GetBoolTrackedDeviceProperty(unDevice, Prop_HasCamera_Bool);
    return VRTrackedCameraError_None;
}

EVRTrackedCameraError CVRTrackedCamera::GetFrameSize(TrackedDeviceIndex_t unDevice,
                                                     ECameraFrameType eFrameType,
                                                     uint32_t* punWidth, uint32_t* punHeight,
                                                     uint32_t* punBufferSize) {
    // The size is the bounds without their position, so this shares the request and the clearing
    // of outputs with GetFrameBounds.
    return GetFrameBounds(unDevice, eFrameType, nullptr, nullptr, punWidth, punHeight,
                          punBufferSize);
}

EVRTrackedCameraError CVRTrackedCamera::GetFocalLengthAndCenter(TrackedDeviceIndex_t unDevice,
                                                                uint32_t unCamera,
                                                                ECameraFrameType eFrameType,
                                                                HmdVector2_t* pvFocalLength,
                                                                HmdVector2_t* pvCenter) {
    // The device is part of the test so that another device falls through to Ask and gets
    // NotSupportedForThisDevice, whatever the frame type. For the headset, a distorted frame is
    // refused here without a request.
    if (eFrameType == CameraFrameType_Distorted && unDevice == k_unTrackedDeviceIndex_Hmd)
        return VRTrackedCameraError_InvalidArgument;
    return Ask<VRMsg_TrackedCamera_GetIntrinsics>(
        m_connections.server, unDevice,
        [&](auto& request) {
            request.set_frame_type(eFrameType);
            request.set_camera_index(unCamera);
        },
        [&](const auto& response) {
            if (pvFocalLength)
                *pvFocalLength = {{response.focal_length_x(), response.focal_length_y()}};
            if (pvCenter)
                *pvCenter = {{response.center_x(), response.center_y()}};
        });
}

EVRTrackedCameraError CVRTrackedCamera::GetProjection(TrackedDeviceIndex_t unDevice,
                                                      uint32_t unCamera,
                                                      ECameraFrameType eFrameType, float flNear,
                                                      float flFar, HmdMatrix44_t* pProjection) {
    // Same order of errors as in GetFocalLengthAndCenter: a wrong device is reported ahead of a
    // wrong frame type.
    if (eFrameType == CameraFrameType_Distorted && unDevice == k_unTrackedDeviceIndex_Hmd)
        return VRTrackedCameraError_InvalidArgument;
    return Ask<VRMsg_TrackedCamera_GetProjection>(
        m_connections.server, unDevice,
        [&](auto& request) {
            request.set_camera_index(unCamera);
            request.set_frame_type(eFrameType);
            request.set_z_near(flNear);
            request.set_z_far(flFar);
        },
        [&](const auto& response) {
            // The values fill the matrix row after row, so value 0 goes to m[0][0] and value 5 to
            // m[1][1]. The count must be exactly 16, as a longer list would run past the end of
            // the matrix.
            if (pProjection && response.matrix_size() == 16)
                std::ranges::copy(response.matrix(), &pProjection->m[0][0]);
        });
}

// Gets a handle from the compositor, opens the shared block that the frames are announced in and
// caches the size of each frame type. The caller's handle is written last, so it stays cleared on
// every error.
EVRTrackedCameraError
CVRTrackedCamera::AcquireVideoStreamingService(TrackedDeviceIndex_t unDevice,
                                               TrackedCameraHandle_t* pulStream) {
    Clear(pulStream);
    if (unDevice != k_unTrackedDeviceIndex_Hmd)
        return VRTrackedCameraError_NotSupportedForThisDevice;
    CVRMsg_TrackedCamera_AcquireVideoStreamingService request;
    request.set_device_index(unDevice);
    const auto response = SendRequest<VRMsg_TrackedCamera_AcquireVideoStreamingService>(
        m_connections.compositor, request, k_unRequestTimeoutMs);
    if (!response)
        return VRTrackedCameraError_IPCFailure;
    // This reply is judged by its handle and not by a success flag, which is why GetError is not
    // used here.
    if (response->handle() == k_ulInvalidTrackedCameraHandle)
        return VRTrackedCameraError_OperationFailed;
    // The block is opened once and serves later streams too; it stays open when a single stream is
    // released. This process's id tells its client side apart.
    if (!m_externalService.IsOpen() &&
        !m_externalService.Init(ECameraStreamRole::Client,
                                static_cast<int32_t>(ProcessGetCurrentId())))
        return VRTrackedCameraError_SharedMemoryFailure;
    // Cached so that reading a frame needs no request to the server for its size. GetFrameBounds
    // clears its outputs first, so a request that fails leaves zeros here and not the sizes of an
    // earlier stream.
    for (uint32_t unType = 0; unType < CameraFrameType_Count; ++unType) {
        FrameBounds_t& bounds = m_frameBounds[unType];
        GetFrameBounds(unDevice, ECameraFrameType(unType), &bounds.unX, &bounds.unY,
                       &bounds.unWidth, &bounds.unHeight, nullptr);
    }
    if (pulStream)
        *pulStream = response->handle();
    return VRTrackedCameraError_None;
}

EVRTrackedCameraError
CVRTrackedCamera::ReleaseVideoStreamingService(TrackedCameraHandle_t ulStream) {
    if (const EVRTrackedCameraError eError = CheckRegisteredHandle(ulStream))
        return eError;
    CVRMsg_TrackedCamera_ReleaseVideoStreamingService request;
    request.set_handle(ulStream);
    const auto response = SendRequest<VRMsg_TrackedCamera_ReleaseVideoStreamingService>(
        m_connections.compositor, request, k_unRequestTimeoutMs);
    // A refusal or a missing reply leaves the GL textures as they are, so they can still be used
    // and unlocked with the handle. They are dropped once the compositor has agreed.
    if (const EVRTrackedCameraError eError = GetError(response))
        return eError;
    DropGLInteropEntries();
    return VRTrackedCameraError_None;
}

// A handle counts as valid while it is listed in the shared block. The lock is held for the search
// alone, and ReadLatestFrame takes it anew. The invalid value is turned away before the search, so
// a list entry that happens to hold it cannot match.
EVRTrackedCameraError
CVRTrackedCamera::CheckRegisteredHandle(TrackedCameraHandle_t ulStream) const {
    if (ulStream == k_ulInvalidTrackedCameraHandle || !m_externalService.IsOpen())
        return VRTrackedCameraError_InvalidHandle;
    const auto lock = m_externalService.Lock();
    if (!lock)
        return VRTrackedCameraError_SharedMemoryFailure;
    const auto& userIds = m_externalService.GetBlock()->rulUserIds;
    return std::ranges::find(userIds, ulStream) != userIds.end()
               ? VRTrackedCameraError_None
               : VRTrackedCameraError_InvalidHandle;
}

// The common gate of the calls that read a frame by handle. Errors come in a fixed order: handle,
// header size, frame type. Once it returns None, the type may index m_frameBounds.
EVRTrackedCameraError CVRTrackedCamera::CheckFrameRead(TrackedCameraHandle_t ulStream,
                                                       ECameraFrameType eFrameType,
                                                       const void* pHeader,
                                                       uint32_t unHeaderSize) const {
    if (const EVRTrackedCameraError eError = CheckRegisteredHandle(ulStream))
        return eError;
    // The size matters just when there is a header to fill; GetVideoStreamTextureGLRecord passes
    // null and 0 for that reason.
    if (pHeader && unHeaderSize != k_unHeaderSize)
        return VRTrackedCameraError_InvalidFrameHeaderVersion;
    if (!IsFrameType(eFrameType))
        return VRTrackedCameraError_InvalidSharedTextureHandle;
    return VRTrackedCameraError_None;
}

// Picks the newest finished frame and copies what is needed to use it. The slot, the texture
// handle and the record are all read under one lock, so they belong to the same frame. The lock is
// gone on return, before the caller touches the texture itself.
EVRTrackedCameraError CVRTrackedCamera::ReadLatestFrame(ECameraFrameType eFrameType,
                                                        LatestFrame_t& frame) const {
    const auto lock = m_externalService.Lock();
    if (!lock)
        return VRTrackedCameraError_SharedMemoryFailure;
    const TrackedCameraExternalServiceBlock_t& block = *m_externalService.GetBlock();
    if (block.unCompletedFrameCount == 0)
        return VRTrackedCameraError_NoFrameAvailable;
    // The count of completed frames also names the slot of the last one, in a ring: with 4 slots,
    // a count of 9 would give slot 1 and a count of 12 slot 0.
    frame.unSlot = block.unCompletedFrameCount % block.k_unSlotCount;
    // Both undistorted types share one texture; the cropped one is a region of it, which the
    // callers work out.
    frame.ulTexture = eFrameType == CameraFrameType_Distorted
                          ? block.rulDecodedTextures[frame.unSlot]
                          : block.rulUndistortedTextures[frame.unSlot];
    // A handle of 0 means that the slot has no texture of this kind, even though a frame was
    // completed.
    if (!IsFrameType(eFrameType) || frame.ulTexture == 0)
        return VRTrackedCameraError_InvalidSharedTextureHandle;
    // Copied out under the lock, so the caller's record does not change when the slot is written
    // again.
    frame.record = ReadShared(block.frames[frame.unSlot]);
    return VRTrackedCameraError_None;
}

// Callers have passed CheckFrameRead, so the type is a valid index. The reference points into the
// cache, which the next AcquireVideoStreamingService overwrites.
const CVRTrackedCamera::FrameBounds_t&
CVRTrackedCamera::GetTextureFrameSize(ECameraFrameType eFrameType) const {
    // A texture of the distorted frame is told in the size of the undistorted one.
    return m_frameBounds[eFrameType == CameraFrameType_Distorted ? CameraFrameType_UndistortedFull
                                                                 : eFrameType];
}

// The size comes from the caller because it differs by use: CopyVideoStreamFrame gives the bounds
// of the type itself, and the texture calls give those from GetTextureFrameSize.
void CVRTrackedCamera::FillHeader(const LatestFrame_t& frame, ECameraFrameType eFrameType,
                                  const FrameBounds_t& size, CameraFrameHeader_t* pHeader) {
    if (!pHeader)
        return;
    *pHeader = {
        .eFrameType = eFrameType,
        .unWidth = size.unWidth,
        .unHeight = size.unHeight,
        .unBytesPerPixel = 4,
        .unFrameSequence = frame.record.unFrameSequence,
        .pose = {},
        .ulServerTimeTicks = frame.record.ulServerTimeTicks,
    };
    // Must follow the assignment above, which resets the whole header with its pose. The record's
    // pose is converted into the tracking space set for this object, so header poses are in that
    // space.
    m_connections.root.TransformPoseToOrigin(&pHeader->pose, frame.record.pose, m_eTrackingSpace);
}

EVRTrackedCameraError CVRTrackedCamera::CopyVideoStreamFrame(TrackedCameraHandle_t ulStream,
                                                             ECameraFrameType eFrameType,
                                                             void* pBuffer, uint32_t unBufferSize,
                                                             CameraFrameHeader_t* pHeader,
                                                             uint32_t unHeaderSize) {
    if (const EVRTrackedCameraError eError =
            CheckFrameRead(ulStream, eFrameType, pHeader, unHeaderSize))
        return eError;
    const FrameBounds_t& bounds = m_frameBounds[eFrameType];
    // A buffer of no size would be written with a whole frame.
    if (pBuffer && unBufferSize < bounds.BufferSize())
        return VRTrackedCameraError_InvalidFrameBufferSize;
    // With neither output asked for, the call serves as a check of the handle and arguments, and
    // it succeeds even before a first frame exists.
    if (!pBuffer && !pHeader)
        return VRTrackedCameraError_None;

    LatestFrame_t frame;
    if (const EVRTrackedCameraError eError = ReadLatestFrame(eFrameType, frame))
        return eError;
    // Filled ahead of the pixels, so the header is already written if the copy below then fails.
    FillHeader(frame, eFrameType, bounds, pHeader);
    if (!pBuffer)
        return VRTrackedCameraError_None;
    const std::span<uint8_t> destination(static_cast<uint8_t*>(pBuffer), unBufferSize);
    // The cropped frame lies inside the full undistorted texture, so its rows are cut out of it.
    // Bounds at x 100, y 50 of 400 by 300 mean 300 rows of 400 pixels from that corner. The other
    // types are a whole texture and are read in one go.
    const bool bCopied =
        eFrameType == CameraFrameType_UndistortedCropped
            ? m_connections.textures.ReadSharedTextureRows(frame.ulTexture, bounds.unX, bounds.unY,
                                                           bounds.unWidth, bounds.unHeight,
                                                           destination)
            : m_connections.textures.ReadSharedTexturePixels(frame.ulTexture, destination);
    return bCopied ? VRTrackedCameraError_None : VRTrackedCameraError_SharedTextureFailure;
}

// Tells which part of the shared texture a frame type covers, in texture coordinates from 0 to 1,
// and how large that texture is. The sizes are asked from the server and not taken from
// m_frameBounds, so this works without an acquired stream.
EVRTrackedCameraError CVRTrackedCamera::GetVideoStreamTextureBounds(TrackedDeviceIndex_t unDevice,
                                                                    ECameraFrameType eFrameType,
                                                                    VRTextureBounds_t* pBounds,
                                                                    uint32_t* punWidth,
                                                                    uint32_t* punHeight) {
    Clear(pBounds);
    Clear(punWidth);
    Clear(punHeight);
    if (unDevice != k_unTrackedDeviceIndex_Hmd)
        return VRTrackedCameraError_NotSupportedForThisDevice;
    if (!IsFrameType(eFrameType))
        return VRTrackedCameraError_None;

    FrameBounds_t bounds;
    if (const EVRTrackedCameraError eError =
            GetFrameBounds(unDevice, eFrameType, &bounds.unX, &bounds.unY, &bounds.unWidth,
                           &bounds.unHeight, nullptr))
        return eError;
    VRTextureBounds_t uv{0, 0, 1, 1};
    // The crop is given as a part of the full frame whose texture it shares. With a full frame of
    // 1000 by 800 and a crop at 100, 200 of 500 by 400, the bounds become 0.1, 0.25, 0.6 and 0.75,
    // and the reported size is 1000 by 800 and not that of the crop.
    if (eFrameType == CameraFrameType_UndistortedCropped) {
        FrameBounds_t full;
        if (const EVRTrackedCameraError eError =
                GetFrameBounds(unDevice, CameraFrameType_UndistortedFull, nullptr, nullptr,
                               &full.unWidth, &full.unHeight, nullptr))
            return eError;
        // A full size of zero would divide by zero; the bounds then stay at 0 to 1 and the crop's
        // own size is reported.
        if (full.unWidth && full.unHeight) {
            const float flWidth = float(full.unWidth), flHeight = float(full.unHeight);
            uv = {bounds.unX / flWidth, bounds.unY / flHeight,
                  (bounds.unX + bounds.unWidth) / flWidth,
                  (bounds.unY + bounds.unHeight) / flHeight};
            bounds.unWidth = full.unWidth;
            bounds.unHeight = full.unHeight;
        }
    }
    if (pBounds)
        *pBounds = uv;
    if (punWidth)
        *punWidth = bounds.unWidth;
    if (punHeight)
        *punHeight = bounds.unHeight;
    return VRTrackedCameraError_None;
}

EVRTrackedCameraError CVRTrackedCamera::OpenVideoStreamTextureD3D11(
    TrackedCameraHandle_t ulStream, ECameraFrameType eFrameType, void* pDevice,
    void** ppShaderResourceView, CameraFrameHeader_t* pHeader, uint32_t unHeaderSize) {
    if (const EVRTrackedCameraError eError =
            CheckFrameRead(ulStream, eFrameType, pHeader, unHeaderSize))
        return eError;
    // As with CopyVideoStreamFrame, a call that wants no output ends after the checks, without
    // looking for a frame.
    if (!ppShaderResourceView && !pHeader)
        return VRTrackedCameraError_None;
    LatestFrame_t frame;
    if (const EVRTrackedCameraError eError = ReadLatestFrame(eFrameType, frame))
        return eError;
    // The header is complete before the view is created, so a caller may ask for the header alone,
    // and a failed view still leaves it filled.
    FillHeader(frame, eFrameType, GetTextureFrameSize(eFrameType), pHeader);
    if (!ppShaderResourceView)
        return VRTrackedCameraError_None;
    return m_connections.textures.GetSharedTextureView(frame.ulTexture, pDevice,
                                                       ppShaderResourceView)
               ? VRTrackedCameraError_None
               : VRTrackedCameraError_SharedTextureFailure;
}

// Opens the slot's texture for OpenGL the first time it comes up and then keeps it, so later
// frames in the same slot reuse the name. The entries last until DropGLInteropEntries.
EVRTrackedCameraError CVRTrackedCamera::LockTextureForGL(ECameraFrameType eFrameType,
                                                         const LatestFrame_t& frame,
                                                         uint32_t* punTextureId) {
    // One slot number stands for two different textures, a distorted and an undistorted one, so
    // each kind has its own set of entries. Full and cropped frames share the second set.
    auto& entries = eFrameType == CameraFrameType_Distorted ? m_distortedGL : m_undistortedGL;
    GLInteropEntry_t& entry = entries[frame.unSlot];
    if (!entry.pInterop && !m_connections.textures.OpenSharedTextureGL(
                               frame.ulTexture, &entry.unTextureId, &entry.pInterop))
        return VRTrackedCameraError_FailedToGetGLTextureId;
    // Locks do not add up: two calls that land on the same slot lock it once, and one
    // UnlockVideoStreamTextureGL frees it again.
    if (!entry.bLocked) {
        m_connections.textures.LockGLSharedTexture(entry.pInterop);
        entry.bLocked = true;
    }
    if (punTextureId)
        *punTextureId = entry.unTextureId;
    return VRTrackedCameraError_None;
}

// Returns the newest frame as a locked OpenGL texture, which the caller hands back with
// UnlockVideoStreamTextureGL. The texture id is cleared up front, so it is 0 on every error.
EVRTrackedCameraError CVRTrackedCamera::GetVideoStreamTextureGL(TrackedCameraHandle_t ulStream,
                                                                ECameraFrameType eFrameType,
                                                                uint32_t* punTextureId,
                                                                CameraFrameHeader_t* pHeader,
                                                                uint32_t unHeaderSize) {
    Clear(punTextureId);
    if (const EVRTrackedCameraError eError =
            CheckFrameRead(ulStream, eFrameType, pHeader, unHeaderSize))
        return eError;
    LatestFrame_t frame;
    if (const EVRTrackedCameraError eError = ReadLatestFrame(eFrameType, frame))
        return eError;
    FillHeader(frame, eFrameType, GetTextureFrameSize(eFrameType), pHeader);
    EtwWriteStringF("[GetVideoStreamTextureGL] Read (%d)", int(frame.record.unFrameSequence));
    return LockTextureForGL(eFrameType, frame, punTextureId);
}

EVRTrackedCameraError
CVRTrackedCamera::GetVideoStreamTextureGLRecord(TrackedCameraHandle_t ulStream,
                                                ECameraFrameType eFrameType, uint32_t* punTextureId,
                                                CameraFrameRecord_t* pRecord) {
    Clear(punTextureId);
    if (const EVRTrackedCameraError eError = CheckFrameRead(ulStream, eFrameType, nullptr, 0))
        return eError;
    LatestFrame_t frame;
    if (const EVRTrackedCameraError eError = ReadLatestFrame(eFrameType, frame))
        return eError;
    // The record is passed on as it was read, so its pose is not converted to the tracking space
    // as FillHeader does for a header.
    if (pRecord)
        *pRecord = frame.record;
    return LockTextureForGL(eFrameType, frame, punTextureId);
}

EVRTrackedCameraError CVRTrackedCamera::UnlockVideoStreamTextureGL(TrackedCameraHandle_t ulStream,
                                                                   uint32_t unTextureId) {
    // 0 is what the two calls above leave in the id when they fail, so it is refused before the
    // search.
    if (unTextureId == 0)
        return VRTrackedCameraError_InvalidGLTextureId;
    if (const EVRTrackedCameraError eError = CheckRegisteredHandle(ulStream))
        return eError;
    // The id alone does not say which kind of frame it came from, so both sets are searched.
    for (auto* pEntries : {&m_distortedGL, &m_undistortedGL}) {
        const auto found =
            std::ranges::find(*pEntries, unTextureId, &GLInteropEntry_t::unTextureId);
        if (found == pEntries->end())
            continue;
        // Unlocking a texture that is open but not locked succeeds without a second unlock. The
        // entry keeps its name and interop pointer, ready for the next frame in this slot.
        if (found->bLocked) {
            m_connections.textures.UnlockGLSharedTexture(found->pInterop);
            found->bLocked = false;
        }
        return VRTrackedCameraError_None;
    }
    return VRTrackedCameraError_InvalidGLTextureId;
}

// Called on release of a stream and again on shutdown. Entries without an interop pointer were not
// opened and are skipped, so the second call finds nothing to do.
void CVRTrackedCamera::DropGLInteropEntries() {
    for (auto* pEntries : {&m_distortedGL, &m_undistortedGL}) {
        for (GLInteropEntry_t& entry : *pEntries) {
            if (!entry.pInterop)
                continue;
            // The lock has to be given up before the texture is released, since the release ends
            // the use of the interop pointer.
            if (entry.bLocked)
                m_connections.textures.UnlockGLSharedTexture(entry.pInterop);
            m_connections.textures.ReleaseSharedTextureGL(entry.unTextureId, entry.pInterop,
                                                          nullptr);
            // Resetting the entry makes LockTextureForGL open the texture anew and keeps it from
            // being released twice.
            entry = {};
        }
    }
}

EVRTrackedCameraError CVRTrackedCamera::GetVideoStreamFormat(TrackedDeviceIndex_t unDevice,
                                                             uint32_t* punFormat) {
    // Ask does not touch outputs on failure, so the clearing here is what makes a failed call give
    // 0.
    Clear(punFormat);
    return Ask<VRMsg_TrackedCamera_GetVideoStreamFormat>(
        m_connections.server, unDevice, [](auto&) {},
        [&](const auto& response) {
            if (punFormat)
                *punFormat = response.video_stream_format();
        });
}

EVRTrackedCameraError CVRTrackedCamera::GetFormatDimensions(TrackedDeviceIndex_t unDevice,
                                                            uint32_t unFormat, uint32_t* punWidth,
                                                            uint32_t* punHeight) {
    Clear(punWidth);
    Clear(punHeight);
    return Ask<VRMsg_TrackedCamera_GetFormatDimensions>(
        m_connections.server, unDevice,
        [&](auto& request) { request.set_video_stream_format(unFormat); },
        [&](const auto& response) {
            if (punWidth)
                *punWidth = response.width();
            if (punHeight)
                *punHeight = response.height();
        });
}

// The single place that asks the server for frame bounds; GetFrameSize,
// GetVideoStreamTextureBounds and AcquireVideoStreamingService all come through here. Each output
// may be null.
EVRTrackedCameraError CVRTrackedCamera::GetFrameBounds(TrackedDeviceIndex_t unDevice,
                                                       ECameraFrameType eFrameType, uint32_t* punX,
                                                       uint32_t* punY, uint32_t* punWidth,
                                                       uint32_t* punHeight,
                                                       uint32_t* punBufferSize) {
    // Done before the device check in Ask, so an unsupported device leaves zeros as well.
    for (uint32_t* pValue : {punX, punY, punWidth, punHeight, punBufferSize})
        Clear(pValue);
    return Ask<VRMsg_TrackedCamera_GetFrameBounds>(
        m_connections.server, unDevice, [&](auto& request) { request.set_frame_type(eFrameType); },
        [&](const auto& response) {
            // The server sends a corner and a size. The buffer size is not part of the reply but
            // is worked out from these bounds, so it agrees with the check in
            // CopyVideoStreamFrame.
            const FrameBounds_t bounds{response.left(), response.top(), response.width(),
                                       response.height()};
            const std::pair<uint32_t*, uint32_t> outputs[] = {{punX, bounds.unX},
                                                              {punY, bounds.unY},
                                                              {punWidth, bounds.unWidth},
                                                              {punHeight, bounds.unHeight},
                                                              {punBufferSize, bounds.BufferSize()}};
            for (const auto& [pValue, unValue] : outputs)
                if (pValue)
                    *pValue = unValue;
        });
}

EVRTrackedCameraError CVRTrackedCamera::SetVideoStreamFormat(TrackedDeviceIndex_t unDevice,
                                                             uint32_t unFormat) {
    return Ask<VRMsg_TrackedCamera_SetVideoStreamFormat>(
        m_connections.server, unDevice,
        [&](auto& request) { request.set_video_stream_format(unFormat); });
}

EVRTrackedCameraError CVRTrackedCamera::SetCameraCompatibilityMode(TrackedDeviceIndex_t unDevice,
                                                                   uint32_t unMode) {
    // The message carries the mode as a signed number, so a value above INT32_MAX goes out as a
    // negative one.
    return Ask<VRMsg_TrackedCamera_SetCompatibilityMode>(
        m_connections.server, unDevice,
        [&](auto& request) { request.set_mode(static_cast<int32_t>(unMode)); });
}

EVRTrackedCameraError CVRTrackedCamera::SetAutoExposure(TrackedDeviceIndex_t unDevice,
                                                        bool bEnable) {
    return Ask<VRMsg_TrackedCamera_SetAutoExposure>(
        m_connections.server, unDevice, [&](auto& request) { request.set_enable(bEnable); });
}

// This and the next three calls send nothing but the device index, using the empty default
// callbacks of Ask. The result is the server's verdict; the frame buffers set up by Enable are not
// touched.
EVRTrackedCameraError CVRTrackedCamera::StartVideoStream(TrackedDeviceIndex_t unDevice) {
    return Ask<VRMsg_TrackedCamera_StartVideoStream>(m_connections.server, unDevice);
}

EVRTrackedCameraError CVRTrackedCamera::StopVideoStream(TrackedDeviceIndex_t unDevice) {
    return Ask<VRMsg_TrackedCamera_StopVideoStream>(m_connections.server, unDevice);
}

EVRTrackedCameraError CVRTrackedCamera::PauseVideoStream(TrackedDeviceIndex_t unDevice) {
    return Ask<VRMsg_TrackedCamera_PauseVideoStream>(m_connections.server, unDevice);
}

EVRTrackedCameraError CVRTrackedCamera::ResumeVideoStream(TrackedDeviceIndex_t unDevice) {
    return Ask<VRMsg_TrackedCamera_ResumeVideoStream>(m_connections.server, unDevice);
}

EVRTrackedCameraError CVRTrackedCamera::IsVideoStreamActive(TrackedDeviceIndex_t unDevice,
                                                            bool* pbActive, bool* pbPaused,
                                                            float* pflElapsedSeconds) {
    Clear(pbActive);
    Clear(pbPaused);
    Clear(pflElapsedSeconds);
    if (unDevice != k_unTrackedDeviceIndex_Hmd)
        return VRTrackedCameraError_NotSupportedForThisDevice;
    // Sent without Ask because any reply counts as an answer here: a stream that is not active is
    // a result and not a failure. Just a missing reply is an error.
    CVRMsg_TrackedCamera_IsVideoStreamActive request;
    request.set_device_index(unDevice);
    const auto response =
        m_connections.server.SendMessageAndWait<VRMsg_TrackedCamera_IsVideoStreamActive>(
            request, k_unRequestTimeoutMs);
    if (!response)
        return VRTrackedCameraError_IPCFailure;
    if (pbActive)
        *pbActive = response->active();
    if (pbPaused)
        *pbPaused = response->paused();
    if (pflElapsedSeconds)
        *pflElapsedSeconds = response->elapsed_time();
    return VRTrackedCameraError_None;
}

// Maps a list of points through the server's lens distortion. The four arrays must each hold
// unCount values. Points are sent in chunks, one message after another, and the first chunk that
// fails ends the call.
EVRTrackedCameraError CVRTrackedCamera::GetDistortion(TrackedDeviceIndex_t unDevice,
                                                      uint32_t unCamera, const float* pflInputU,
                                                      const float* pflInputV, float* pflOutputU,
                                                      float* pflOutputV, uint32_t unCount) {
    if (!pflInputU || !pflInputV || !pflOutputU || !pflOutputV || unCount < 1)
        return VRTrackedCameraError_InvalidArgument;
    if (unDevice != k_unTrackedDeviceIndex_Hmd)
        return VRTrackedCameraError_NotSupportedForThisDevice;
    // The outputs start as copies of the inputs, so a point that gets no answer keeps its own
    // coordinates. After an error midway, earlier chunks hold their results and the rest hold the
    // inputs.
    std::copy_n(pflInputU, unCount, pflOutputU);
    std::copy_n(pflInputV, unCount, pflOutputV);
    for (uint32_t unStart = 0; unStart < unCount; unStart += k_unDistortionChunk) {
        // The last chunk takes what is left: 12000 points go out as 5000, 5000 and 2000, starting
        // at 0, 5000 and 10000.
        const uint32_t unChunk = std::min(k_unDistortionChunk, unCount - unStart);
        CVRMsg_TrackedCamera_GetDistortion request;
        request.set_device_index(unDevice);
        request.set_camera_index(unCamera);
        for (uint32_t n = unStart; n < unStart + unChunk; ++n) {
            auto* pCoord = request.add_coords();
            pCoord->set_u(pflInputU[n]);
            pCoord->set_v(pflInputV[n]);
        }
        const auto response =
            m_connections.server.SendMessageAndWait<VRMsg_TrackedCamera_GetDistortion>(
                request, k_unRequestTimeoutMs);
        if (const EVRTrackedCameraError eError = GetError(response))
            return eError;
        // Answers are matched to points by position. A reply longer than the chunk must not write
        // past it, and a shorter one leaves the tail as it was: 1990 answers for a chunk of 2000
        // keep the inputs of its last 10 points.
        const uint32_t unAnswered = std::min(unChunk, uint32_t(response->coords_size()));
        for (uint32_t n = 0; n < unAnswered; ++n) {
            pflOutputU[unStart + n] = response->coords(n).u();
            pflOutputV[unStart + n] = response->coords(n).v();
        }
    }
    return VRTrackedCameraError_None;
}

// Uses the same intrinsics message as GetFocalLengthAndCenter, but asks for the distorted frame,
// which that method refuses for the headset.
EVRTrackedCameraError CVRTrackedCamera::GetDistortionModel(TrackedDeviceIndex_t unDevice,
                                                           uint32_t unCamera, int32_t* pnModel,
                                                           double* pflCoefficients) {
    return Ask<VRMsg_TrackedCamera_GetIntrinsics>(
        m_connections.server, unDevice,
        [&](auto& request) {
            request.set_frame_type(CameraFrameType_Distorted);
            request.set_camera_index(unCamera);
        },
        [&](const auto& response) {
            if (pnModel)
                *pnModel = static_cast<int32_t>(response.distortion_function());
            if (!pflCoefficients)
                return;
            // The caller's array must have room for k_unCameraDistortionCoefficientCount values,
            // as all of them are written. Coefficients that the server does not send become 0, and
            // any beyond that count are dropped.
            std::fill_n(pflCoefficients, k_unCameraDistortionCoefficientCount, 0.0);
            const size_t unGiven = std::min<size_t>(response.coefficients_size(),
                                                    k_unCameraDistortionCoefficientCount);
            std::copy_n(response.coefficients().begin(), unGiven, pflCoefficients);
        });
}

// Needs m_pSystem, which Enable tests first. If the property cannot be read, identity is used and
// the camera pose is then the same as the head pose.
void CVRTrackedCamera::ReadCameraToHeadTransform() {
    ETrackedPropertyError eError = TrackedProp_Success;
    const HmdMatrix34_t transform = m_pSystem->GetMatrix34TrackedDeviceProperty(
        k_unTrackedDeviceIndex_Hmd, Prop_CameraToHeadTransform_Matrix34, &eError);
    m_cameraToHead = eError == TrackedProp_Success ? transform : k_identityMatrix34;
}

// Switches the camera on the server and keeps the local frame buffers in step with it: they are
// mapped after a successful enable and closed after a disable.
EVRTrackedCameraError CVRTrackedCamera::Enable(TrackedDeviceIndex_t unDevice, bool bEnable) {
    if (unDevice != k_unTrackedDeviceIndex_Hmd)
        return VRTrackedCameraError_NotSupportedForThisDevice;
    // Buffers that are already mapped mean the camera was enabled before, so a repeated call
    // returns without a request. After a disable they are closed, and the next enable goes to the
    // server again.
    if (bEnable && m_frameBuffering.GetHeader() && m_frameBuffering.GetFrameBufferCount() > 0)
        return VRTrackedCameraError_None;
    CVRMsg_TrackedCamera_Enable request;
    request.set_device_index(unDevice);
    request.set_enable(bEnable);
    const auto response = m_connections.server.SendMessageAndWait<VRMsg_TrackedCamera_Enable>(
        request, k_unRequestTimeoutMs);
    if (!response)
        return VRTrackedCameraError_IPCFailure;
    // Any reply to a disable closes the buffers, even a refusal, and so does a refused enable. The
    // error still reports what the server said.
    if (!response->success() || !bEnable) {
        m_frameBuffering.Close();
        return response->success() ? VRTrackedCameraError_None
                                   : VRTrackedCameraError_OperationFailed;
    }

    if (m_pSystem)
        ReadCameraToHeadTransform();
    // Header and buffers are tested separately, so a call after a partly failed setup does just
    // the missing part. This channel is named by the device index, unlike the compositor's block,
    // which is opened with the process id.
    if (!m_frameBuffering.GetHeader() &&
        !m_frameBuffering.Init(ECameraStreamRole::Client, static_cast<int32_t>(unDevice)))
        return VRTrackedCameraError_SharedMemoryFailure;
    // The reply's numbers are compared with INT32_MAX before the casts, because a larger one would
    // turn negative as an int32_t.
    if (m_frameBuffering.GetFrameBufferCount() == 0 &&
        (response->frame_buffer_count() > INT32_MAX || response->frame_buffer_size() > INT32_MAX ||
         !m_frameBuffering.CreateFrameBuffers(ECameraStreamRole::Client,
                                              int32_t(response->frame_buffer_count()),
                                              int32_t(response->frame_buffer_size())))) {
        LogWithLevel(LogLevel_Error, "Failed to init camera frame buffering for device index %u\n",
                     unDevice);
        return VRTrackedCameraError_FrameBufferingFailure;
    }
    return VRTrackedCameraError_None;
}

// Works out where the camera was when the frame was taken, from the head pose at that time. A
// record without a time stamp keeps the pose it came with.
void CVRTrackedCamera::AddCameraPose(CameraFrameRecord_t& record) const {
    if (record.ulServerTimeTicks == 0)
        return;
    // Negative for a frame from the past: one taken at 12.00 s and handled at 12.05 s gives -0.05,
    // which asks for the head pose of 0.05 s ago.
    const double flAge =
        TicksToSecondsSinceStart(int64_t(record.ulServerTimeTicks)) - GetSecondsSinceStart();
    if (flAge == 0)
        return;
    TrackedDevicePose_t head{};
    m_connections.root.GetDevicePose(TrackingUniverseRaw, float(flAge), k_unTrackedDeviceIndex_Hmd,
                                     &head);
    record.pose = head;
    // The invalid head pose has already been copied, so its flags reach the caller; the result is
    // set to Uninitialized as well, and no camera transform is applied.
    if (!head.bPoseIsValid) {
        record.pose.eTrackingResult = TrackingResult_Uninitialized;
        return;
    }
    // The order matters: a point in camera space goes to head space first and from there to the
    // raw tracking universe.
    record.pose.xfDeviceToAbsoluteTracking = head.xfDeviceToAbsoluteTracking * m_cameraToHead;
}

// Takes the oldest step of the buffer path that a client repeats: pop a filled buffer, complete
// its record and lend it to the caller. The caller must give it back through
// ReleaseVideoStreamFrame, or the pool of buffers runs down.
EVRTrackedCameraError CVRTrackedCamera::GetVideoStreamFrame(TrackedDeviceIndex_t unDevice,
                                                            const CameraFrameRecord_t** ppFrame) {
    Clear(ppFrame);
    if (unDevice != k_unTrackedDeviceIndex_Hmd)
        return VRTrackedCameraError_NotSupportedForThisDevice;
    // There is no header until Enable has succeeded, so this catches a read without an enabled
    // camera.
    if (!m_frameBuffering.GetHeader())
        return VRTrackedCameraError_StreamSetupFailure;

    auto lock = m_frameBuffering.Lock();
    if (!lock)
        return VRTrackedCameraError_SharedMemoryFailure;
    TrackedCameraStreamHeader_t& header = *m_frameBuffering.GetHeader();
    int32_t nBuffer = -1;
    // From here on the buffer is in neither ring and belongs to this process until it is pushed to
    // returnedFrames.
    if (!TrackedCameraFrameRing_Pop(header.readyFrames, &nBuffer))
        return VRTrackedCameraError_NoFrameAvailable;
    auto* pRecord = static_cast<CameraFrameRecord_t*>(m_frameBuffering.GetFrameBuffer(nBuffer));
    if (!pRecord) {
        // The number names no buffer of ours; it goes back so that the ring does not shrink.
        TrackedCameraFrameRing_Push(header.returnedFrames, nBuffer);
        return VRTrackedCameraError_NoFrameAvailable;
    }
    // Let go before the pose lookup, so that the other side is not held up by it, and because the
    // lock is taken once more below.
    lock.unlock();

    // The caller reads the record in place, in a buffer that is this process's until it releases
    // it, so the pose's flags are made sound there.
    pRecord->pose = ReadShared(pRecord->pose);
    AddCameraPose(*pRecord);
    // The image data follows directly after the record in the same buffer. The pointer is set here
    // because an address holds just for the process that mapped the memory.
    pRecord->pData = pRecord + 1;
    // The frame is this process's already: a client that keeps the lock costs only this note of it.
    if (const auto again = m_frameBuffering.Lock())
        header.lastReadFrame = *pRecord;
    EtwWriteStringF("[GetVideoStreamFrame] Read (%d)", int(pRecord->unFrameSequence));
    if (ppFrame)
        *ppFrame = pRecord;
    return VRTrackedCameraError_None;
}

// Gives a buffer back by the index in its record, not by its address. The index goes into the
// returned ring.
EVRTrackedCameraError CVRTrackedCamera::ReleaseVideoStreamFrame(TrackedDeviceIndex_t unDevice,
                                                                const CameraFrameRecord_t* pFrame) {
    if (unDevice != k_unTrackedDeviceIndex_Hmd)
        return VRTrackedCameraError_NotSupportedForThisDevice;
    if (!m_frameBuffering.GetHeader())
        return VRTrackedCameraError_StreamSetupFailure;
    // The index is checked before the lock is taken: it must fit an int32_t and name a buffer that
    // is mapped here, so no foreign number gets into the ring.
    if (!pFrame || pFrame->unBufferIndex > INT32_MAX ||
        !m_frameBuffering.GetFrameBuffer(int32_t(pFrame->unBufferIndex)))
        return VRTrackedCameraError_OperationFailed;
    const auto lock = m_frameBuffering.Lock();
    if (!lock)
        return VRTrackedCameraError_SharedMemoryFailure;
    // The push can be turned down, which is reported as OperationFailed.
    return TrackedCameraFrameRing_Push(m_frameBuffering.GetHeader()->returnedFrames,
                                       int32_t(pFrame->unBufferIndex))
               ? VRTrackedCameraError_None
               : VRTrackedCameraError_OperationFailed;
}

} // namespace vr
