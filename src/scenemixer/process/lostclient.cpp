/*
 * Undoes what a departing client left behind, in two steps. LeaveSharedState works on the locked
 * compositor block: it drops the process's reprojection overrides, hands on the scene focus and
 * returns the focus and statistics as they stood before. ClearUpAfterClient then works from that
 * copy: it releases screenshot hooks, GPU objects and the camera stream, posts events, and for a
 * client that held the focus fades to the grid and logs its totals.
 */
#include "scenemixer/process/lostclient.h"

#include "scenemixer/context/mixercontext.h"
#include "scenemixer/frameloop/hmddistort.h"
#include "scenemixer/frameloop/renderthread.h"
#include "scenemixer/output/graphicsdevice.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/strings.h"

using namespace vr;

namespace {

constexpr float k_flGridFadeSeconds = 0.5f;

// Pairs an owner field in the shared block with the text logged when it is cleared.
// LeaveSharedState loops over the table, so an override added here is released with its owner.
constexpr std::pair<uint32_t CompositorSharedState_t::*, const char*> k_reprojectionOverrides[] = {
    {&CompositorSharedState_t::unForceInterleavedOnProcessId, "forced interleaved reprojection on"},
    {&CompositorSharedState_t::unForceInterleavedOffProcessId,
     "forced interleaved reprojection off"},
    {&CompositorSharedState_t::unForceAlwaysOnReprojectionProcessId,
     "forced always-on reprojection"},
    {&CompositorSharedState_t::unDisableReprojectionProcessId, "disable all reprojection"},
};

void LogFrameCounts(const std::string& sLabel, const FrameCounts_t& counts) {
    LogInfo("%s%6d presents. %4d dropped. %4d reprojected\n", sLabel.c_str(), counts.unPresents,
            counts.unDropped, counts.unReprojected);
}

void LogStatistics(const CumulativeStats_t& stats) {
    constexpr char k_pchRule[] =
        "######################################################################";
    // At least 1, so the divisions below hold for a client that never submitted a frame. With 900
    // submits and 10 seconds of summed target frame time the target rate is 900 / 10 = 90; with
    // 1800 ms of summed CPU time the average is 2.000 ms.
    const double flFrames = std::max(stats.unNumFrameSubmits, 1u);
    const double flTargetRate =
        stats.flSumTargetFrameSeconds > 0 ? flFrames / stats.flSumTargetFrameSeconds : 0;

    LogInfo("%s\n", k_pchRule);
    LogInfo("Cumulative stats for pid: %d\n", stats.unPid);
    LogFrameCounts("Total..................", stats.total);
    LogFrameCounts("Startup................", stats.onStartup);
    LogFrameCounts(FormatString("Loading...%3d total....", stats.unNumLoading), stats.whileLoading);
    LogFrameCounts(FormatString("Timed out.%3d total....", stats.unNumTimedOut),
                   stats.whileTimedOut);
    LogInfo("Compositor Time........CPU: %.3fms / GPU: %.3fms\n",
            stats.flSumCompositorCpuMs / flFrames, stats.flSumCompositorGpuMs / flFrames);
    LogInfo("Game Info..............FPS Average Target %.f  ApplicationTime CPU: %.3fms / GPU: "
            "%.3fms\n",
            flTargetRate, stats.flSumApplicationCpuMs / flFrames,
            stats.flSumApplicationGpuMs / flFrames);
    LogInfo("%s\n", k_pchRule);
}

} // namespace

SceneBeforeLoss_t LeaveSharedState(CompositorSharedState_t& state, uint32_t unProcessId,
                                   uint32_t unFallbackFocus) {
    for (const auto& [pOwner, pchName] : k_reprojectionOverrides) {
        if (state.*pOwner == unProcessId) {
            LogInfo("Clearing %s (pid=%d)\n", pchName, unProcessId);
            state.*pOwner = 0;
        }
    }

    // Copied before the block changes, since the focus is overwritten and the statistics may be
    // reset below. If 500 leaves while holding the focus, the copy says 500 and the block then
    // says the fallback; if 700 holds it, the scene fields stay as they are.
    const SceneBeforeLoss_t before{state.unSceneFocusProcessId, state.stats};
    if (before.unFocus == unProcessId) {
        state.eTrackingSpace = TrackingUniverseStanding;
        state.unStateFlags &= ~CompositorState_SceneLoading;
        state.ulTextureIndexBuffer = 0;
        state.unSceneFocusProcessId = unFallbackFocus;
        state.unSceneFocusAppId = 0;
        // With nobody to follow, the departed scene's statistics stay in the block.
        if (unFallbackFocus != 0)
            state.ResetSceneStatistics();
    }
    return before;
}

void ClearUpAfterClient(const MixerParts_t& parts, const CSceneMixerClientContext& client,
                        const SceneBeforeLoss_t& before, uint32_t unFallbackFocus) {
    const uint32_t unProcessId = client.unProcessId;
    parts.context.screenshots.OnProcessDisconnected(unProcessId);
    // Objects that another process still references survive this.
    parts.resources.ProcessDied(unProcessId);
    if (parts.context.pCameraStream)
        parts.context.pCameraStream->ReleaseCameraStream(client.ulCameraStreamUser);

    if (client.eApplicationType == VRApplication_Scene) {
        PostGlobalEvent(VREvent_SceneAppPipeDisconnected,
                        {.process = {unProcessId, before.unFocus, false, true}});
    }
    if (unFallbackFocus != before.unFocus)
        PostGlobalEvent(VREvent_SceneApplicationStateChanged);
    if (before.unFocus != unProcessId)
        return;

    // In this order, since the render thread then fades a successor's scene in again.
    parts.context.FadeGrid(k_flGridFadeSeconds, true);
    parts.renderThread.MarkSceneUnresponsive();
    LogStatistics(before.stats);
    if (CGraphicsDevice* pDevice = parts.distort.GetGraphicsDevice())
        pDevice->RequestLinkInfoDump();
    // Read and zeroed in one step, so the next scene's count starts from 0.
    LogInfo("Total dropped frames: %d\n", parts.context.unDroppedFrames.exchange(0));
    if (unFallbackFocus != 0) {
        LogInfo("Somehow we changed scene focus to %u when %u disconnected.\n", unFallbackFocus,
                unProcessId);
    }
}
