#pragma once

#include <cstdint>

// How a headset's driver hands raw camera frames to the compositor: one block of a queue each.
namespace vr {

enum ECameraStreamFormat : uint32_t {
    CameraStreamFormat_Unknown = 0,
    CameraStreamFormat_NV12 = 2,
    CameraStreamFormat_NV12Pair = 4, ///< Two images of half the height, one after the other.
    CameraStreamFormat_YUYV = 5,
    CameraStreamFormat_RGBA = 6,
    CameraStreamFormat_JPEG = 7,
    CameraStreamFormat_RGBX = 8,
};

/// The bits of `Prop_CameraFrameLayout_Int32`.
enum ECameraFrameLayout : int32_t {
    CameraFrameLayout_Mono = 0x01,
    CameraFrameLayout_Stereo = 0x02,
    CameraFrameLayout_Stacked = 0x10,
    CameraFrameLayout_SideBySide = 0x20,
};

inline constexpr char k_pchRawFrameQueuePath[] = "/farspire/camera/raw_frames";

// Of the queue, each an int32.
inline constexpr char k_pchRawFrameWidthPath[] = "/width";
inline constexpr char k_pchRawFrameHeightPath[] = "/height";
inline constexpr char k_pchRawFrameFormatPath[] = "/format";

// Of a block.
inline constexpr char k_pchRawFrameSequencePath[] = "/frame_sequence";       ///< uint64
inline constexpr char k_pchRawFrameSizePath[] = "/frame_size";               ///< int32, bytes
inline constexpr char k_pchRawFrameTimePath[] = "/frame_time_monotonic";     ///< double, seconds
inline constexpr char k_pchRawFrameServerTicksPath[] = "/server_time_ticks"; ///< uint64
inline constexpr char k_pchRawFrameDeliveryRatePath[] = "/delivery_rate";    ///< double, hertz
inline constexpr char k_pchRawFrameElapsedTimePath[] = "/elapsed_time";      ///< double, seconds

// The meshes of depth-augmented passthrough: one block holds the left and the right eye's vertex
// positions, three floats each, row by row.
inline constexpr char k_pchDepthMeshQueuePath[] = "/farspire/depthAugmentedPassthrough/rawMesh";
// Of the queue: int32 sizes of the grid, the compositor's int32 switch (1 on, 0 off) and a bool.
inline constexpr char k_pchDepthMeshWidthPath[] = "/farspire/depthAugmentedPassthrough/meshWidth";
inline constexpr char k_pchDepthMeshHeightPath[] = "/farspire/depthAugmentedPassthrough/meshHeight";
inline constexpr char k_pchDepthMeshProcessingModePath[] =
    "/farspire/depthAugmentedPassthrough/processingMode";
inline constexpr char k_pchDepthMeshUpToDatePath[] =
    "/farspire/depthAugmentedPassthrough/meshIsUpToDate";
// Of a block: a uint64 id, and the int32 counts of floats of each mesh.
inline constexpr char k_pchDepthMeshIdPath[] = "/farspire/depthAugmentedPassthrough/meshId";
inline constexpr char k_pchDepthMeshLeftCountPath[] =
    "/farspire/depthAugmentedPassthrough/leftMeshElementCount";
inline constexpr char k_pchDepthMeshRightCountPath[] =
    "/farspire/depthAugmentedPassthrough/rightMeshElementCount";

// The oldest firmware that the room view works with.
inline constexpr uint64_t k_ulRoomViewMinFPGAVersion = 260;
inline constexpr uint64_t k_ulRoomViewMinHeadsetFirmware = 1447390112;
inline constexpr uint64_t k_ulRoomViewMinCameraFirmware = 8590196809;

} // namespace vr
