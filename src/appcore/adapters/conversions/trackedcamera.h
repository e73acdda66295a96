/*
 * Declares the tracked camera calls of versions 2 to 4. A stream is acquired first, its handle is
 * then passed to the frame calls, and it is released at the end. Handles of version 2 are cut to
 * their lower half and belong with the version 2 calls, which restore them; the version 3 calls
 * expect whole handles.
 */
#pragma once

#include "tandril/trackedcamera.h"

// Up to version 3 a frame's header may be any leading part of a CameraFrameHeader_t.
namespace vr::adapters {

EVRTrackedCameraError GetFocalLengthAndCenter_004(TrackedDeviceIndex_t unDevice,
                                                  ECameraFrameType eFrameType,
                                                  HmdVector2_t* pvFocalLength,
                                                  HmdVector2_t* pvCenter);
EVRTrackedCameraError GetProjection_004(TrackedDeviceIndex_t unDevice, ECameraFrameType eFrameType,
                                        float flNear, float flFar, HmdMatrix44_t* pProjection);
// The stream gets a handle whose upper half is zero. The whole one is remembered for the latest
// acquisition only.
EVRTrackedCameraError AcquireVideoStreamingService_002(TrackedDeviceIndex_t unDevice,
                                                       TrackedCameraHandle_t* pulStream);
EVRTrackedCameraError ReleaseVideoStreamingService_002(TrackedCameraHandle_t ulStream);
// Takes a handle from AcquireVideoStreamingService_002 and otherwise behaves as version 3 does.
EVRTrackedCameraError CopyVideoStreamFrame_002(TrackedCameraHandle_t ulStream,
                                               ECameraFrameType eFrameType, void* pBuffer,
                                               uint32_t unBufferSize, void* pHeader,
                                               uint32_t unHeaderSize);
// pHeader may be null if no header is wanted. Otherwise it must have room for unHeaderSize bytes,
// or for a whole header if that is less.
EVRTrackedCameraError CopyVideoStreamFrame_003(TrackedCameraHandle_t ulStream,
                                               ECameraFrameType eFrameType, void* pBuffer,
                                               uint32_t unBufferSize, void* pHeader,
                                               uint32_t unHeaderSize);
// Treats pHeader and unHeaderSize as CopyVideoStreamFrame_003 does.
EVRTrackedCameraError OpenVideoStreamTextureD3D11_003(TrackedCameraHandle_t ulStream,
                                                      ECameraFrameType eFrameType, void* pDevice,
                                                      void** ppShaderResourceView, void* pHeader,
                                                      uint32_t unHeaderSize);
EVRTrackedCameraError GetVideoStreamTextureGL_003(TrackedCameraHandle_t ulStream,
                                                  ECameraFrameType eFrameType,
                                                  uint32_t* punTextureId, void* pHeader,
                                                  uint32_t unHeaderSize);

} // namespace vr::adapters
