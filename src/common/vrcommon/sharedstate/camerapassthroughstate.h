#pragma once

#include "tandril/internal/camerapassthroughinternal.h"
#include "vrcore/ipc/sharedblock.h"

#include <array>
#include <cstddef>

/// One image of a passthrough stream, as its producer and its consumers see it.
struct PassthroughImageRecord_t {
    vr::EPassthroughImageState eState;
    uint32_t unPadding;
    vr::PassthroughImageData_t data;
    uint64_t ulReserved;
};
static_assert(sizeof(PassthroughImageRecord_t) == 232);

/// The shared part of one passthrough stream. The counts are another process's: check them.
struct PassthroughStreamRegion_t {
    static constexpr uint32_t k_unMaxImages = 16;

    uint32_t unReserved;
    uint32_t unRequest;    ///< Non-zero while a consumer asks the producer for something.
    uint32_t unImageCount; ///< Per eye.
    std::array<std::byte, 44> rgubReserved;
    SharedFlag_t bExclusiveUse; ///< Marking one image as in use frees the others of that eye.
    std::array<std::byte, 7> rgubPadding;
    std::array<std::array<PassthroughImageRecord_t, k_unMaxImages>, 2> eyeImages;
};
static_assert(sizeof(PassthroughStreamRegion_t) == 7488);
static_assert(offsetof(PassthroughStreamRegion_t, bExclusiveUse) == 56);
static_assert(offsetof(PassthroughStreamRegion_t, eyeImages) == 64);

/// A copy of the published settings in the block, which readers may trust whatever other
/// processes left in them.
inline vr::PassthroughSettings_t ReadShared(const vr::PassthroughSettings_t& settings) {
    return CopySharedRecord(settings, &vr::PassthroughSettings_t::bEnabled);
}

/// What the processes that show the camera's view share. The server keeps it and publishes the
/// floor points; the compositor says whether it shows the room.
struct CameraPassthroughState_t {
    static constexpr SharedBlockInfo_t k_info{"VR_CameraPassthroughState",
                                              "VR_CameraPassthroughMutex"};
    static constexpr uint32_t k_unMaxFloorPoints = 256;

    /// Written by the compositor each frame that it draws the system layer.
    SharedFlag_t bRoomViewActive;
    uint8_t ucState;
    vr::PassthroughSettings_t settings;
    uint8_t ucPadding;
    uint32_t unStatus;
    std::array<std::byte, 12> rgubReserved;
    std::array<PassthroughStreamRegion_t, 2> streams;
    std::array<vr::FloorDetectionPoint_t, k_unMaxFloorPoints> floorPoints;
    int64_t nFloorPointsTicks;  ///< When the points were published; 0 before the first.
    uint64_t ulFloorPointCount; ///< The server keeps it at most k_unMaxFloorPoints.
};
static_assert(sizeof(CameraPassthroughState_t) == 23208);
static_assert(offsetof(CameraPassthroughState_t, bRoomViewActive) == 0);
static_assert(offsetof(CameraPassthroughState_t, settings) == 2);
static_assert(offsetof(CameraPassthroughState_t, unStatus) == 8);
static_assert(offsetof(CameraPassthroughState_t, streams) == 24);
static_assert(offsetof(CameraPassthroughState_t, floorPoints) == 15000);
static_assert(offsetof(CameraPassthroughState_t, nFloorPointsTicks) == 23192);
