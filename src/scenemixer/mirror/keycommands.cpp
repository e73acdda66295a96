/*
 * Translates key codes and typed characters into named commands for the compositor. OnKeyDown
 * handles keys without a character, OnCharacter looks characters up in tables, and both give null
 * when nothing is bound. Developer mode decides which tables apply and is switched by typing the
 * unlock sequence or through ToggleDeveloperMode.
 */
#include "scenemixer/mirror/keycommands.h"

#include <span>

namespace {

constexpr std::string_view k_svUnlockSequence = "~~~222";
constexpr std::string_view k_svHeadsetDigits = "0123456789";
constexpr std::string_view k_svHeadsetLetters = " abcdfghnrsvxz";
constexpr char k_chLettersToHeadset = 'x';

constexpr std::pair<EKeyCode, std::string_view> k_developerKeys[] = {
    {Key_F1, "tracking_debug_mode_cycle"},  {Key_F2, "ghost_correction_toggle"},
    {Key_F3, "mura_correction_toggle"},     {Key_F5, "ghost_correction_increment"},
    {Key_F6, "ghost_correction_decrement"}, {Key_F8, "backbuffer_debug_text_toggle"},
    {Key_F9, "ghost_correction_increment"}, {Key_F10, "ghost_correction_decrement"},
};

// Each single character in svCharacters triggers the command, so "Oo" binds both cases of the
// letter.
struct Binding_t {
    std::string_view svCharacters;
    std::string_view svCommand;
};

constexpr Binding_t k_developerBindings[] = {
    {"Oo", "collision_bounds_play_space_toggle"},
    {"Ii", "collision_bounds_center_marker_toggle"},
    {"+=", "ipd_offset_increment"},
    {"-", "ipd_offset_decrement"},
    {"u", "async_mode_running_start_toggle"},
    {"Cc", "camera_room_view_toggle"},
    {"'", "user_brightness_increment"},
    {";", "user_brightness_decrement"},
    {"Kk", "black_clamp_toggle"},
    {"y", "pixel_line_double_sim_toggle"},
    {"m", "channel_mode_red"},
    {",", "channel_mode_green"},
    {".", "channel_mode_blue"},
    {"/", "channel_mode_white"},
    {"[", "vsync_to_photons_decrement"},
    {"]", "vsync_to_photons_increment"},
    {"{", "vsync_to_photons_big_decrement"},
    {"}", "vsync_to_photons_big_increment"},
    {"t", "simulate_3dof_toggle"},
};

/// Outside developer mode only.
constexpr Binding_t k_userBindings[] = {
    {">", "latency_testing_toggle"},
    {".", "single_frame_stepping_request"},
    {"m", "legacy_mirror_view_toggle"},
    {"M", "legacy_mirror_view_cycle"},
};

// Searched before the general table, so during motion vector debugging a space sends
// motion_vector_fixups_toggle instead of debug_counter_increment.
constexpr Binding_t k_motionVectorBindings[] = {
    {" ", "motion_vector_fixups_toggle"},
    {"h", "motion_vector_debug_mode_cycle_backwards"},
    {"j", "motion_vector_debug_mode_cycle"},
};

constexpr Binding_t k_generalBindings[] = {
    {"A", "async_mode_toggle"},
    {"J", "motion_vector_debug_mode_toggle"},
    {" ", "debug_counter_increment"},
    {"s", "screenshot_request"},
    {"S", "screenshot_all_request"},
    {"Zz", "seated_position_reset"},
    {"Hh", "collision_bounds_style_cycle"},
    {"Pp", "collision_bounds_ground_perimeter_toggle"},
    {"Gg", "grid_mode_cycle"},
    {"R", "application_throttling_toggle"},
    {"r", "application_throttling_frame_count_cycle"},
    {"DE", "application_render_model_visibility_toggle"},
    {"F", "flip_universe_transform_toggle"},
    {"\\", "shaders_force_reload"},
};

bool Contains(std::string_view svCharacters, char ch) {
    return svCharacters.find(ch) != svCharacters.npos;
}

// The command's view points at a string literal of the table, so it stays valid after the call.
std::optional<KeyCommand_t> Find(std::span<const Binding_t> bindings, char ch) {
    for (const Binding_t& binding : bindings) {
        if (Contains(binding.svCharacters, ch))
            return KeyCommand_t{binding.svCommand};
    }
    return std::nullopt;
}

} // namespace

std::optional<KeyCommand_t> CKeyCommands::OnKeyDown(int32_t nKey, bool bGpuProfiling) {
    if (nKey == Key_PageUp || nKey == Key_PageDown)
        return KeyCommand_t{nKey == Key_PageUp ? "hmd_debug_up" : "hmd_debug_down"};
    // F7 needs a running trace but not developer mode, so it stands ahead of the check below.
    if (nKey == Key_F7 && bGpuProfiling)
        return KeyCommand_t{"gpu_profiler_capture"};
    if (!m_bDeveloperMode)
        return std::nullopt;

    // Ends the routing of letters to the headset that x starts in OnCharacter.
    if (nKey == Key_Escape)
        m_bLettersGoToHeadset = false;
    for (const auto& [eKey, svCommand] : k_developerKeys) {
        if (eKey == nKey)
            return KeyCommand_t{svCommand};
    }
    return std::nullopt;
}

std::optional<KeyCommand_t> CKeyCommands::OnCharacter(char ch, bool bMotionVectorDebugging) {
    // A character that continues the unlock sequence is swallowed, even if it is bound to a
    // command.
    if (AdvanceUnlockSequence(ch))
        return std::nullopt;
    if (m_bDeveloperMode) {
        if (Contains(k_svHeadsetDigits, ch) ||
            (m_bLettersGoToHeadset && Contains(k_svHeadsetLetters, ch)))
            return KeyCommand_t{"send_hmd_debug_request", ch};
        // Set after the check above, so the first x is not sent itself. From then on c goes to the
        // headset instead of toggling the camera view, while C still toggles it.
        m_bLettersGoToHeadset |= ch == k_chLettersToHeadset;
    }

    // The two tables exclude each other: m sends channel_mode_red in developer mode and
    // legacy_mirror_view_toggle outside it.
    auto command = m_bDeveloperMode ? Find(k_developerBindings, ch) : Find(k_userBindings, ch);
    if (!command && bMotionVectorDebugging)
        command = Find(k_motionVectorBindings, ch);
    return command ? command : Find(k_generalBindings, ch);
}

// Returns whether ch was the next character of the sequence. After "~~" an x sets the progress
// back to 0 and returns false, so the x is then handled as usual.
bool CKeyCommands::AdvanceUnlockSequence(char ch) {
    if (ch != k_svUnlockSequence[m_unUnlockProgress]) {
        m_unUnlockProgress = 0;
        return false;
    }
    // Typing the sequence again leaves developer mode. Setting the progress to 0 also keeps the
    // index above within the sequence.
    if (++m_unUnlockProgress == k_svUnlockSequence.size()) {
        m_unUnlockProgress = 0;
        ToggleDeveloperMode();
    }
    return true;
}
