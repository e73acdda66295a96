#include "scenemixer/process/debugcommands.h"

#include "scenemixer/context/renderdoc.h"
#include "scenemixer/frameloop/hmddistort.h"
#include "scenemixer/mirror/hmdwindow.h"
#include "scenemixer/output/graphicsdevice.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/json.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"

#include <algorithm>

using vr_internal::VRSettings;

namespace {

template <class Value>
using Variants_t = std::initializer_list<std::pair<const char*, Value>>;

constexpr uint32_t k_unMotionVectorFixupsMode = 5;
constexpr uint32_t k_unOpticalFlowQualityCount = 3;
constexpr uint32_t k_unMaxThrottleFrames = 3;
constexpr int32_t k_nMirrorViewCount = 4;
constexpr int32_t k_nMaxBackBufferCount = 8;
constexpr uint32_t k_unSimulatedHdcpError = 4;
constexpr std::string_view k_svHeadsetDebugKeys = " 0123456789abcdfghnrsvxz";

/// Returns the new value.
bool Toggle(std::atomic<bool>& bSwitch) {
    return bSwitch = !bSwitch;
}

} // namespace

CDebugCommands::CDebugCommands(CMixerContext& context, vr::CHmdDistort& distort,
                               const std::vector<std::string>& systemLayerCommands)
    : m_context(context), m_distort(distort) {
    AddFrameCycleCommands();
    AddMotionVectorCommands();
    AddCaptureCommands();
    AddLatencyCommands();
    AddHeadsetCommands();
    AddMirrorCommands();
    AddPanelCommands();

    m_list.RegisterDebugCommand("disable_theater_mode", [this](const Json::Value& message) {
        m_context.mailbox.SendJsonMessage(k_pchDashboardMailbox, message);
    });
    for (const std::string& sName : systemLayerCommands)
        m_context.mailbox.RegisterForward(sName, k_pchSystemLayerMailbox);
}

void CDebugCommands::Add(const char* pchName, std::function<void()> action) {
    m_list.RegisterDebugCommand(pchName,
                                [action = std::move(action)](const Json::Value&) { action(); });
}

void CDebugCommands::AddFrameCycleCommands() {
    Add("async_mode_toggle", [this] { Toggle(m_controls.bAsyncDisabled); });
    Add("async_mode_running_start_toggle", [this] {
        LogInfo("AllowAsyncRunningStart: %s\n",
                Toggle(m_controls.bAsyncRunningStartDisabled) ? "No" : "Yes");
    });
    Add("rolling_reprojection_toggle", [this] {
        LogInfo("Rolling Reprojection: %s\n",
                Toggle(m_controls.bRollingReprojectionDisabled) ? "Disabled" : "Enabled");
    });
    Add("debug_counter_increment", [this] { ++m_controls.unDebugCounter; });
    Add("latency_testing_toggle",
        [this] { TogglePoseWaitTimeout(CompositorSharedState_t::k_nSingleFrameStepping); });
    Add("frame_wait_throttle_toggle", [this] { TogglePoseWaitTimeout(0); });
    Add("single_frame_stepping_request", [this] { m_controls.singleFrameStep.Raise(); });

    const auto Throttle = [this](uint32_t unFrames) {
        m_controls.unForcedThrottleFrames = unFrames;
        LogInfo("Force application throttling: %d\n", unFrames);
    };
    Add("application_throttling_toggle",
        [this, Throttle] { Throttle(m_controls.unForcedThrottleFrames == 0 ? 2 : 0); });
    Add("application_throttling_frame_count_cycle", [this, Throttle] {
        Throttle(m_controls.unForcedThrottleFrames % k_unMaxThrottleFrames + 1);
    });
}

void CDebugCommands::TogglePoseWaitTimeout(int32_t nOtherTimeoutMs) const {
    const auto pState = m_context.compositorState.Lock();
    pState->nPoseWaitTimeoutMs = pState->nPoseWaitTimeoutMs == nOtherTimeoutMs
                                     ? CompositorSharedState_t::k_nDefaultPoseWaitTimeoutMs
                                     : nOtherTimeoutMs;
    m_controls.bSingleFrameStepping =
        pState->nPoseWaitTimeoutMs == CompositorSharedState_t::k_nSingleFrameStepping;
}

void CDebugCommands::AddMotionVectorCommands() {
    std::atomic<uint32_t>& unMode = m_controls.unMotionVectorDebugMode;
    Add("motion_vector_debug_mode_toggle", [&] { unMode = unMode == 0 ? 1 : 0; });
    Add("motion_vector_debug_mode_cycle", [&] { unMode = StepMotionVectorDebugMode(unMode, 1); });
    Add("motion_vector_debug_mode_cycle_backwards",
        [&] { unMode = StepMotionVectorDebugMode(unMode, -1); });
    Add("motion_vector_fixups_toggle",
        [&] { unMode = unMode == k_unMotionVectorFixupsMode ? 1 : k_unMotionVectorFixupsMode; });
    Add("motion_vector_nvopticalflow_toggle", [this] {
        LogInfo("NvOpticalFlow %s\n",
                Toggle(m_controls.bOpticalFlowDisabled) ? "disabled" : "enabled");
    });
    Add("motion_vector_nvopticalflow_quality_cycle", [this] {
        const uint32_t unQuality =
            (m_controls.unOpticalFlowQuality + 1) % k_unOpticalFlowQualityCount;
        m_controls.unOpticalFlowQuality = unQuality;
        LogInfo("NvOpticalFlow Quality: %d\n", unQuality);
    });
}

void CDebugCommands::AddCaptureCommands() {
    Add("screenshot_request", [this] {
        m_controls.dumpImages.Raise();
        OpenScreenshotsFolder();
    });
    Add("screenshot_all_request", [this] {
        m_controls.dumpAllImages.Raise();
        OpenScreenshotsFolder();
    });
    Add("gpu_profiler_capture", [this] { m_distort.GetWindow()->CaptureGpuTrace(); });
    Add("trigger_renderdoc_capture", TriggerRenderDocCapture);
    Add("shaders_force_reload", [this] { m_controls.reloadShaders.Raise(); });
    Add("backbuffer_debug_text_toggle",
        [this] { LogInfo("DrawDebugTextToBackbuffer: %d\n", Toggle(m_context.bDrawDebugText)); });
}

std::atomic<float>& CDebugCommands::GetPhotonOffset() const {
    return m_distort.GetGraphicsDevice()->GetTiming().flDisplayRedirectLatency;
}

void CDebugCommands::AddLatencyCommands() {
    for (const auto& [pchName, flStep] :
         Variants_t<float>{{"vsync_to_photons_increment", 0.001f},
                           {"vsync_to_photons_big_increment", 0.01f},
                           {"vsync_to_photons_decrement", -0.001f},
                           {"vsync_to_photons_big_decrement", -0.01f}}) {
        Add(pchName, [this, flStep = flStep] {
            LogInfo("VSyncToPhotonsOffsetMs=%0.1f\n", 1000 * (GetPhotonOffset() += flStep));
        });
    }

    // These take a value, and so are not listed.
    CVRMailbox& mailbox = m_context.mailbox;
    mailbox.RegisterHandler("set_vsync_to_photons_offset", [this](const Json::Value& message) {
        GetPhotonOffset() = JsonGetFloat(message, "value");
    });
    mailbox.RegisterHandler("set_present_offset_ms", [this](const Json::Value& message) {
        const auto flSeconds = float(StringToDouble(JsonGetString(message, "value")) / 1000);
        if (std::isfinite(flSeconds))
            m_controls.flPresentOffsetSeconds = flSeconds;
        LogInfo("Present offset = %f", m_controls.flPresentOffsetSeconds.load());
    });
    mailbox.RegisterHandler("set_backbuffer_count", [this](const Json::Value& message) {
        const int32_t nCount = StringToInt32(JsonGetString(message, "value"));
        if (nCount < 1 || nCount > k_nMaxBackBufferCount)
            return LogInfo("Invalid backbuffer count specified: %d", nCount);
        m_controls.nPendingBackBufferCount = nCount;
        LogInfo("Backbuffer count = %d", nCount);
    });
}

void CDebugCommands::AddHeadsetCommands() {
    for (const auto& [pchName, flStep] :
         Variants_t<float>{{"ipd_offset_increment", 0.002f}, {"ipd_offset_decrement", -0.002f}}) {
        Add(pchName, [flStep = flStep] {
            VRSettings()->SetFloat("lumetra", "ipdOffset",
                                   VRSettings()->GetFloat("lumetra", "ipdOffset") + flStep);
        });
    }
    Add("simulate_3dof_toggle", [this] {
        m_bSimulating3Dof = !m_bSimulating3Dof;
        m_distort.SendHmdDebugRequest(m_bSimulating3Dof ? "simulate3dof:on" : "simulate3dof:off");
    });
    m_list.RegisterDebugCommand("send_hmd_debug_request", [this](const Json::Value& message) {
        const std::string sKey = JsonGetString(message, "char").substr(0, 1);
        if (sKey.find_first_of(k_svHeadsetDebugKeys) == 0)
            m_distort.SendHmdDebugRequest(sKey);
    });
    Add("hmd_debug_up", [this] { m_distort.SendHmdDebugRequest("up"); });
    Add("hmd_debug_down", [this] { m_distort.SendHmdDebugRequest("down"); });
    Add("simulate_hdcp_error", [] {
        PostGlobalEvent(vr::VREvent_Compositor_HDCPError, {.unHdcpError = k_unSimulatedHdcpError});
    });
}

void CDebugCommands::AddMirrorCommands() {
    Add("legacy_mirror_view_toggle", [this] { m_distort.GetWindow()->ToggleMirror(); });
    Add("legacy_mirror_view_cycle", [this] {
        const int32_t nView =
            (std::clamp(m_controls.nMirrorView.load(), 0, k_nMirrorViewCount - 1) + 1) %
            k_nMirrorViewCount;
        m_controls.nMirrorView = nView;
        m_controls.mirrorChanged.Raise();
        VRSettings()->SetInt32("lumetra", "mirrorView", nView);
    });
}

void CDebugCommands::AddPanelCommands() {
    Add("read_fsr_settings", [this] { m_controls.readFsrSettings.Raise(); });
    for (const auto& [pchName, flStep] : Variants_t<float>{{"user_brightness_increment", 0.05f},
                                                           {"user_brightness_decrement", -0.05f}}) {
        Add(pchName, [this, flStep = flStep] {
            m_controls.flUserBrightness =
                std::clamp(m_controls.flUserBrightness + flStep, 0.0f, 1.0f);
        });
    }
    Add("black_clamp_toggle", [this] { Toggle(m_controls.bBlackClamp); });
    for (const auto& [pchName, unChannels] :
         Variants_t<uint32_t>{{"channel_mode_red", ColorChannel_Red},
                              {"channel_mode_yellow", ColorChannel_Red | ColorChannel_Green},
                              {"channel_mode_green", ColorChannel_Green},
                              {"channel_mode_cyan", ColorChannel_Green | ColorChannel_Blue},
                              {"channel_mode_blue", ColorChannel_Blue},
                              {"channel_mode_magenta", ColorChannel_Red | ColorChannel_Blue},
                              {"channel_mode_white", ColorChannel_All},
                              {"channel_mode_black", 0}}) {
        Add(pchName, [this, unChannels = unChannels] { m_controls.unColorChannels = unChannels; });
    }
    Add("ghost_correction_toggle",
        [this] { LogInfo("GC: %d\n", Toggle(m_controls.bGhostCorrection)); });
    for (const auto& [pchName, flFactor] : Variants_t<float>{
             {"ghost_correction_increment", 1.1f}, {"ghost_correction_decrement", 1 / 1.1f}}) {
        Add(pchName, [this, flFactor = flFactor] {
            const float flAmount = m_controls.flGhostCorrectionAmount * flFactor;
            m_controls.flGhostCorrectionAmount = flAmount;
            LogInfo("GC amount %0.2f\n", flAmount);
        });
    }
    Add("mura_correction_toggle",
        [this] { LogInfo("MC: %d\n", Toggle(m_controls.bMuraCorrection)); });
}
