#include "appcore/adapters/conversions/frametiming.h"

#include "appcore/adapters/latest.h"
#include "tandril/scenemixer.h"

#include <algorithm>
#include <cstring>

namespace vr::adapters {

namespace {

uint32_t NarrowReprojectionFlags(uint32_t unFlags) {
    const uint32_t unPredicted =
        (unFlags & ReprojectionFlag_PredictedFramesMask) >> k_unPredictedFramesShift;
    const uint32_t unThrottled =
        (unFlags & ReprojectionFlag_ThrottledFramesMask) >> k_unThrottledFramesShift;
    return (unFlags &
            ~(ReprojectionFlag_PredictedFramesMask | ReprojectionFlag_ThrottledFramesMask)) |
           std::min(unPredicted, 3u) << 4 | std::min(unThrottled, 3u) << 6;
}

/// The records lie as far apart as the first says that it is long, which need not align them.
void NarrowRecords(FrameTiming_t* pTimings, uint32_t unCount) {
    constexpr size_t k_unOffset = offsetof(FrameTiming_t, unReprojectionFlags);
    uint32_t unFlags;
    if (unCount == 0 || pTimings->unSize < k_unOffset + sizeof(unFlags))
        return;
    std::byte* pFlags = reinterpret_cast<std::byte*>(pTimings) + k_unOffset;
    for (uint32_t unIndex = 0; unIndex < unCount; ++unIndex, pFlags += pTimings->unSize) {
        std::memcpy(&unFlags, pFlags, sizeof(unFlags));
        unFlags = NarrowReprojectionFlags(unFlags);
        std::memcpy(pFlags, &unFlags, sizeof(unFlags));
    }
}

/// Copies what the caller's record has room for after its head. False if that is nothing.
template <class Record>
bool CopyAfterHead(Record& to, const Record& from, size_t unHeadSize) {
    if (to.unSize <= unHeadSize)
        return false;
    std::memcpy(reinterpret_cast<std::byte*>(&to) + unHeadSize,
                reinterpret_cast<const std::byte*>(&from) + unHeadSize,
                std::min<size_t>(to.unSize, sizeof(Record)) - unHeadSize);
    return true;
}

template <class Record>
Record MakeSized() {
    Record record{};
    record.unSize = sizeof(record);
    return record;
}

} // namespace

bool CopyFrameTimingRecord_026(FrameTiming_t* pTiming, uint32_t unFramesAgo) {
    const bool bFilled = Latest<ISceneMixer>().CopyFrameTimingRecord(pTiming, unFramesAgo);
    NarrowRecords(pTiming, bFilled);
    return bFilled;
}

bool CopyFrameTimingRecords_026(FrameTiming_t* pTimings, uint32_t unCount) {
    const uint32_t unFilled = Latest<ISceneMixer>().CopyFrameTimingRecords(pTimings, unCount);
    NarrowRecords(pTimings, unFilled);
    return unFilled != 0;
}

bool CopyFrameTimingRecord_016(FrameTiming_016_t* pTiming, uint32_t unFramesAgo) {
    auto later = MakeSized<FrameTiming_t>();
    if (!pTiming || !CopyFrameTimingRecord_026(&later, unFramesAgo))
        return false;
    FrameTiming_016_t timing{};
    timing.unFrameIndex = later.unFrameIndex;
    timing.unNumFramePresents = later.unNumFramePresents;
    timing.unNumDroppedFrames = later.unNumDroppedFrames;
    timing.unReprojectionFlags = later.unReprojectionFlags;
    timing.flSystemTimeInSeconds = later.flSystemTimeInSeconds;
    timing.flPreSubmitGpuMs = later.flPreSubmitGpuMs;
    timing.flPostSubmitGpuMs = later.flPostSubmitGpuMs;
    std::memcpy(&timing.times,
                reinterpret_cast<std::byte*>(&later) + offsetof(FrameTiming_t, flTotalRenderGpuMs),
                sizeof(timing.times));
    timing.headPose = later.headPose;
    return CopyAfterHead(*pTiming, timing, sizeof(timing.unSize));
}

bool CopyFrameTimingRecord_015(FrameTiming_015_t* pTiming, uint32_t unFramesAgo) {
    auto later = MakeSized<FrameTiming_016_t>();
    if (!pTiming || !CopyFrameTimingRecord_016(&later, unFramesAgo))
        return false;
    FrameTiming_015_t timing{};
    timing.unFrameIndex = later.unFrameIndex;
    timing.unNumFramePresents = later.unNumFramePresents;
    timing.unNumDroppedFrames = later.unNumDroppedFrames;
    timing.flSystemTimeInSeconds = later.flSystemTimeInSeconds;
    timing.flSceneRenderGpuMs = later.flPreSubmitGpuMs + later.flPostSubmitGpuMs;
    timing.times = later.times;
    timing.headPose = later.headPose;
    timing.unReprojectionFlags = later.unReprojectionFlags;
    return CopyAfterHead(*pTiming, timing, sizeof(timing.unSize));
}

bool CopyFrameTimingRecord_010(FrameTiming_010_t* pTiming, uint32_t unFramesAgo) {
    auto later = MakeSized<FrameTiming_015_t>();
    if (!pTiming || !CopyFrameTimingRecord_015(&later, unFramesAgo))
        return false;
    const FrameTimes_t& times = later.times;
    FrameTiming_010_t timing{};
    timing.flFrameStartSeconds = later.flSystemTimeInSeconds + times.flNewPosesReadyMs / 1000.0;
    timing.flVsyncMs = timing.flPosesLeadMs = -times.flNewPosesReadyMs;
    timing.unNumDroppedFrames = later.unNumDroppedFrames;
    timing.unFrameIndex = later.unFrameIndex;
    timing.headPose = later.headPose;
    timing.flSceneRenderCpuMs = times.flCompositorUpdateStartMs - times.flNewPosesReadyMs;
    timing.flSceneRenderGpuMs = later.flSceneRenderGpuMs;
    timing.flCompositorRenderCpuMs = times.flCompositorRenderCpuMs;
    timing.flCompositorRenderGpuMs = times.flCompositorRenderGpuMs;
    timing.flPresentCallCpuMs = times.flPresentCallCpuMs;
    timing.flCompositorUpdateEndMs = times.flCompositorUpdateEndMs;
    timing.flCompositorRenderStartMs = times.flCompositorRenderStartMs;
    timing.flCompositorUpdateCpuMs =
        times.flCompositorUpdateEndMs - times.flCompositorUpdateStartMs;
    timing.unNumFramePresents = later.unNumFramePresents;
    timing.flCompositorWaitMs = times.flCompositorRenderStartMs - times.flCompositorUpdateEndMs;
    timing.flClientFrameIntervalMs = times.flClientFrameIntervalMs;
    CopyAfterHead(*pTiming, timing, offsetof(FrameTiming_010_t, flFrameStartSeconds));
    return true;
}

FrameTiming_004_t CopyFrameTimingRecord_004(uint32_t unFramesAgo) {
    auto later = MakeSized<FrameTiming_010_t>();
    CopyFrameTimingRecord_010(&later, unFramesAgo);
    return {later.flFrameStartSeconds, later.flVsyncMs,    {},
            later.unNumDroppedFrames,  later.unFrameIndex, {}};
}

} // namespace vr::adapters
