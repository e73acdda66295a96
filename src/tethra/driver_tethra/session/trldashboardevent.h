#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/// Value ids of the dashboard link and the shader overrides.
enum ETRLDashboardValueId : uint32_t {
    VTE_SHADER_PARAMS = 23,
    VTE_SHADER_SOURCE = 30,
    VTE_ROOM_SETUP = 42,
    VTE_USER_INTERACTION_CLICK = 44,
    VTE_ENABLE_HAND_TRACKING = 46,
    VTE_DRIVER_SYSTEM_FLAGS = 47,
    VTE_DASHBOARD_TABS = 50,
};

enum ETRLDashboardEventType : uint8_t {
    TRLDashboardEvent_Toggle = 1,
    TRLDashboardEvent_Open = 2,
    TRLDashboardEvent_Close = 3,
    TRLDashboardEvent_Pause = 4,    ///< The headset's own menu paused the PC's content.
    TRLDashboardEvent_Continue = 5, ///< And let it go on.
};

/// The value of VTE_DASHBOARD_EVENT, both ways.
struct TRLDashboardEventRecord_t {
    uint8_t unEventType;       ///< ETRLDashboardEventType
    uint8_t unDevice;          ///< ETRLDevicePath
    uint8_t bTransformPresent; ///< 0 or 1
    uint8_t unZero;
    std::array<float, 12> transform; ///< 3 rows of 4.
};
static_assert(sizeof(TRLDashboardEventRecord_t) == 52);
static_assert(offsetof(TRLDashboardEventRecord_t, transform) == 4);
