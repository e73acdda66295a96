/*
 * Serves earlier tracked camera calls through the latest interface. Version 2 streams need their
 * handles widened first, with the help of g_ulLastStream, and their frame copies then go on
 * through version 3. The version 3 frame calls share WithWholeHeader, which fetches a complete
 * header and copies out as much as the caller has room for. The version 4 queries only add a
 * camera index.
 */
#include "appcore/adapters/conversions/trackedcamera.h"

#include "appcore/adapters/latest.h"

#include <algorithm>
#include <cstring>

namespace vr::adapters {

namespace {

// Version 4 has no camera index, so its queries are about this one.
constexpr uint32_t k_unFirstCamera = 0;

/// The last that version 2 acquired, whose callers keep only the lower half.
std::atomic<TrackedCameraHandle_t> g_ulLastStream = 0;

// Restores the upper half that a version 2 caller has lost. If the last stream was 0x500000007 and
// the caller passes 7, the lower halves match and 0x500000007 is returned. If the caller passes 9,
// nothing matches and 9 goes on as it is. The upper half of the argument never counts, so it may
// hold anything.
TrackedCameraHandle_t WidenHandle(TrackedCameraHandle_t ulStream) {
    // One read of the atomic, so that the handle compared is also the one returned even if another
    // thread acquires a stream meanwhile.
    const TrackedCameraHandle_t ulLast = g_ulLastStream;
    return uint32_t(ulStream) == uint32_t(ulLast) ? ulLast : uint32_t(ulStream);
}

// Runs the query with a full, zeroed header, so that the interface sees the current size whatever
// the caller passed. On success the leading bytes are copied out: with an unHeaderSize of 16, the
// first 16 bytes; with more than the header has, just the header, leaving the rest of the caller's
// buffer untouched. On an error the caller's header is not written. A null pHeader only skips the
// copy.
template <class Query>
EVRTrackedCameraError WithWholeHeader(void* pHeader, uint32_t unHeaderSize, Query query) {
    CameraFrameHeader_t header{};
    const EVRTrackedCameraError eError = query(Latest<IVRTrackedCamera>(), header);
    if (!eError && pHeader)
        std::memcpy(pHeader, &header, std::min<size_t>(unHeaderSize, sizeof(header)));
    return eError;
}

} // namespace

EVRTrackedCameraError GetFocalLengthAndCenter_004(TrackedDeviceIndex_t unDevice,
                                                  ECameraFrameType eFrameType,
                                                  HmdVector2_t* pvFocalLength,
                                                  HmdVector2_t* pvCenter) {
    return Latest<IVRTrackedCamera>().GetFocalLengthAndCenter(unDevice, k_unFirstCamera, eFrameType,
                                                              pvFocalLength, pvCenter);
}

EVRTrackedCameraError GetProjection_004(TrackedDeviceIndex_t unDevice, ECameraFrameType eFrameType,
                                        float flNear, float flFar, HmdMatrix44_t* pProjection) {
    return Latest<IVRTrackedCamera>().GetProjection(unDevice, k_unFirstCamera, eFrameType, flNear,
                                                    flFar, pProjection);
}

EVRTrackedCameraError AcquireVideoStreamingService_002(TrackedDeviceIndex_t unDevice,
                                                       TrackedCameraHandle_t* pulStream) {
    // A local takes the whole handle, since the caller is given just the lower half and the upper
    // one would be lost.
    TrackedCameraHandle_t ulStream = 0;
    const EVRTrackedCameraError eError =
        Latest<IVRTrackedCamera>().AcquireVideoStreamingService(unDevice, &ulStream);
    g_ulLastStream = ulStream;
    if (pulStream)
        *pulStream = uint32_t(ulStream);
    return eError;
}

EVRTrackedCameraError ReleaseVideoStreamingService_002(TrackedCameraHandle_t ulStream) {
    return Latest<IVRTrackedCamera>().ReleaseVideoStreamingService(WidenHandle(ulStream));
}

EVRTrackedCameraError CopyVideoStreamFrame_002(TrackedCameraHandle_t ulStream,
                                               ECameraFrameType eFrameType, void* pBuffer,
                                               uint32_t unBufferSize, void* pHeader,
                                               uint32_t unHeaderSize) {
    // Widening happens here once; version 3 takes the handle as it comes.
    return CopyVideoStreamFrame_003(WidenHandle(ulStream), eFrameType, pBuffer, unBufferSize,
                                    pHeader, unHeaderSize);
}

EVRTrackedCameraError CopyVideoStreamFrame_003(TrackedCameraHandle_t ulStream,
                                               ECameraFrameType eFrameType, void* pBuffer,
                                               uint32_t unBufferSize, void* pHeader,
                                               uint32_t unHeaderSize) {
    // The inner header hides nothing from the caller: its size is the full one, while unHeaderSize
    // only limits the copy afterwards.
    return WithWholeHeader(pHeader, unHeaderSize, [&](IVRTrackedCamera& camera, auto& header) {
        return camera.CopyVideoStreamFrame(ulStream, eFrameType, pBuffer, unBufferSize, &header,
                                           sizeof(header));
    });
}

EVRTrackedCameraError OpenVideoStreamTextureD3D11_003(TrackedCameraHandle_t ulStream,
                                                      ECameraFrameType eFrameType, void* pDevice,
                                                      void** ppShaderResourceView, void* pHeader,
                                                      uint32_t unHeaderSize) {
    return WithWholeHeader(pHeader, unHeaderSize, [&](IVRTrackedCamera& camera, auto& header) {
        // The view goes straight to the caller's pointer, and only the header takes the detour.
        return camera.OpenVideoStreamTextureD3D11(ulStream, eFrameType, pDevice,
                                                  ppShaderResourceView, &header, sizeof(header));
    });
}

EVRTrackedCameraError GetVideoStreamTextureGL_003(TrackedCameraHandle_t ulStream,
                                                  ECameraFrameType eFrameType,
                                                  uint32_t* punTextureId, void* pHeader,
                                                  uint32_t unHeaderSize) {
    return WithWholeHeader(pHeader, unHeaderSize, [&](IVRTrackedCamera& camera, auto& header) {
        return camera.GetVideoStreamTextureGL(ulStream, eFrameType, punTextureId, &header,
                                              sizeof(header));
    });
}

} // namespace vr::adapters
