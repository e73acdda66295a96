#pragma once

#include "outside/openxr.h"

#include <bitset>
#include <span>

/// The extensions that may be enabled, in the order in which they are listed to applications: the
/// name without "XR_", the version, and when it is listed.
#define QXR_EXTENSIONS(X)                                                                          \
    X(KHR_vulkan_enable, 9, Always)                                                                \
    X(KHR_vulkan_enable2, 3, Always)                                                               \
    X(KHR_D3D11_enable, 10, Always)                                                                \
    X(KHR_D3D12_enable, 10, Always)                                                                \
    X(KHR_opengl_enable, 11, Always)                                                               \
    X(KHR_convert_timespec_time, 1, Always)                                                        \
    X(EXT_win32_appcontainer_compatible, 1, Always)                                                \
    X(KHR_binding_modification, 1, Always)                                                         \
    X(KHR_composition_layer_depth, 6, Always)                                                      \
    X(KHR_locate_spaces, 1, Always)                                                                \
    X(KHR_visibility_mask, 2, Always)                                                              \
    X(EXT_active_action_set_priority, 1, Always)                                                   \
    X(EXT_dpad_binding, 1, Always)                                                                 \
    X(EXT_eye_gaze_interaction, 2, Always)                                                         \
    X(EXT_frame_composition_report, 4, Always)                                                     \
    X(EXT_hand_interaction, 2, Always)                                                             \
    X(EXT_hand_tracking, 4, Always)                                                                \
    X(EXT_hand_tracking_data_source, 1, Always)                                                    \
    X(EXT_hand_joints_motion_range, 1, Always)                                                     \
    X(EXT_hp_mixed_reality_controller, 1, Always)                                                  \
    X(EXT_local_floor, 1, Always)                                                                  \
    X(EXT_palm_pose, 3, Always)                                                                    \
    X(EXT_uuid, 1, Always)                                                                         \
    X(EXT_user_presence, 1, Always)                                                                \
    X(EXT_render_model, 1, Always)                                                                 \
    X(EXT_interaction_render_model, 1, Always)                                                     \
    X(EXT_interaction_profile_battery_state_display, 1, WithExt2)                                  \
    X(EXT_conformance_automation, 3, WithConformanceDriver)                                        \
    X(FB_display_refresh_rate, 1, Always)                                                          \
    X(HTC_vive_cosmos_controller_interaction, 1, Always)                                           \
    X(HTC_vive_focus3_controller_interaction, 2, Always)                                           \
    X(HTC_vive_wrist_tracker_interaction, 1, Always)                                               \
    X(MND_headless, 3, Always)                                                                     \
    X(KESTRUM_analog_threshold, 2, Always)                                                         \
    X(META_performance_metrics, 2, Always)                                                         \
    X(KESTRUM_timing_utils, 1, Always)                                                             \
    X(META_recommended_layer_resolution, 1, Always)                                                \
    X(HTCX_vive_tracker_interaction, 3, Always)                                                    \
    X(KHR_generic_controller, 1, Always)                                                           \
    X(KESTRUM_veyra_controller_interaction, 1, Always)                                             \
    X(FB_swapchain_update_state, 0, Never)                                                         \
    X(FB_foveation, 0, Never)                                                                      \
    X(FB_foveation_configuration, 0, Never)                                                        \
    X(FB_foveation_vulkan, 0, Never)                                                               \
    X(META_foveation_eye_tracked, 0, Never)                                                        \
    X(META_vulkan_swapchain_create_info, 0, Never)

enum class EExtension : uint32_t {
    None, ///< What every instance has.
#define QXR_ENUMERATOR(name, ...) name,
    QXR_EXTENSIONS(QXR_ENUMERATOR)
#undef QXR_ENUMERATOR
        Count
};

/// The extensions of one instance.
class CQxrExtensionSet {
public:
    /// Fails for an unknown name, and for an extension without one that it needs.
    XrResult EnableAll(std::span<const char* const> names);

    bool IsEnabled(EExtension eExtension) const {
        return eExtension == EExtension::None || m_enabled[size_t(eExtension)];
    }

private:
    void EnableExtension(EExtension eExtension) { m_enabled.set(size_t(eExtension)); }

    std::bitset<size_t(EExtension::Count)> m_enabled;
};
