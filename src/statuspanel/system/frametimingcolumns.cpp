#include "statuspanel/system/frametimingcolumns.h"

#include <cstddef>
#include <cstring>

namespace {

#define VR_FRAME_TIMING_FIELD(field) static_cast<int32_t>(offsetof(vr::FrameTiming_t, field))

constexpr std::array k_columns = {
    FrameTimingColumn_t{"Present Time", 86, 86, 86, VR_FRAME_TIMING_FIELD(flPresentCallCpuMs)},
    FrameTimingColumn_t{"Submit Time", 128, 128, 128, VR_FRAME_TIMING_FIELD(flSubmitFrameMs)},
    FrameTimingColumn_t{"WaitForPresent Spin", 173, 178, 189,
                        VR_FRAME_TIMING_FIELD(flWaitForPresentCpuMs)},
    FrameTimingColumn_t{"Application Interval", 213, 136, 193,
                        VR_FRAME_TIMING_FIELD(flClientFrameIntervalMs)},
    FrameTimingColumn_t{"Application GPU (pre)", 100, 133, 220,
                        VR_FRAME_TIMING_FIELD(flPreSubmitGpuMs)},
    FrameTimingColumn_t{"Application GPU (post)", 100, 133, 220,
                        VR_FRAME_TIMING_FIELD(flPostSubmitGpuMs)},
    FrameTimingColumn_t{"Total GPU", 110, 220, 220, VR_FRAME_TIMING_FIELD(flTotalRenderGpuMs)},
    FrameTimingColumn_t{"Compositor GPU", 176, 213, 102,
                        VR_FRAME_TIMING_FIELD(flCompositorRenderGpuMs)},
    FrameTimingColumn_t{"Compositor Render Time", 128, 190, 233,
                        VR_FRAME_TIMING_FIELD(flCompositorRenderCpuMs)},
    FrameTimingColumn_t{"Compositor Render Start", 144, 118, 220,
                        VR_FRAME_TIMING_FIELD(flCompositorRenderStartMs)},
    FrameTimingColumn_t{"Compositor Update End", 222, 115, 83,
                        VR_FRAME_TIMING_FIELD(flCompositorUpdateEndMs)},
    FrameTimingColumn_t{"New Frame Ready", 241, 209, 84, VR_FRAME_TIMING_FIELD(flNewFrameReadyMs)},
    FrameTimingColumn_t{"New Poses Ready", 30, 30, 30, VR_FRAME_TIMING_FIELD(flNewPosesReadyMs)},
    FrameTimingColumn_t{"WaitGetPoses Called", 196, 29, 33,
                        VR_FRAME_TIMING_FIELD(flWaitGetPosesCalledMs)},
};

#undef VR_FRAME_TIMING_FIELD

// The offsets are those of the record that the compositor's interface hands out.
static_assert(k_columns.size() == 14);
static_assert(k_columns[0].nFieldOffset == 60 && k_columns[8].nFieldOffset == 48);
static_assert(k_columns[9].nFieldOffset == 92 && k_columns[13].nFieldOffset == 72);

} // namespace

std::span<const FrameTimingColumn_t> GetFrameTimingColumns() {
    return k_columns;
}

float ReadFrameTimingColumn(const vr::FrameTiming_t& frame, const FrameTimingColumn_t& column) {
    float flValue = 0;
    if (column.nFieldOffset >= 0 &&
        static_cast<size_t>(column.nFieldOffset) + sizeof(flValue) <= sizeof(frame))
        std::memcpy(&flValue, reinterpret_cast<const char*>(&frame) + column.nFieldOffset,
                    sizeof(flValue));
    return flValue;
}
