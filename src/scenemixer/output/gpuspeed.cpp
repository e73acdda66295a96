/*
 * Turns a timed GPU workload into one megapixels-a-second figure, then weighs that figure against
 * the headset's own pixel rate to get render target scales. Measuring comes first: a new result
 * joins the speeds kept in the settings, and their trimmed mean becomes m_nGpuMegaPixelsPerSecond.
 * The update step reads that member, computes the scales, writes the recommended one to the
 * settings and publishes both rates and the GPU class in the shared block. It can run again
 * without a new measurement, as it does after a change of display mode.
 */
#include "scenemixer/output/gpuspeed.h"

#include "os/process.h"
#include "scenemixer/output/gpumeasurementrenderer.h"
#include "scenemixer/output/gpuspeedhistory.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/log.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t k_nMaxMeasurements = 20;
/// A software GPU runs at the processor's speed, which has no clock to reach as a GPU has. A
/// measurement takes it seconds on all its cores, so it is measured once and then takes what is
/// kept.
constexpr int32_t k_nMaxSoftwareMeasurements = 1;
constexpr int32_t k_nFastGpuRate = 450;
constexpr int32_t k_nFirstHeadsetsRate = 382;
constexpr float k_flMaxRecommendedScale = 1.5f;
constexpr float k_flMaxSystemLayerScale = 2.25f;

/// The best of several, since a GPU needs a while to reach its clock rate.
int32_t MeasureBest(gpu::IDevice& device, int32_t nThreshold, int32_t nMaxMeasurements) {
    // Held until the function returns, since a run of up to 20 measurements can keep this thread
    // busy for seconds.
    const CThreadWatchdogSuspension suspension;
    const double flStartTime = GetSecondsSinceStart();
    CGpuMeasurementRenderer renderer;
    if (!renderer.Initialize(device, vr_internal::VRResources())) {
        LogInfo("MeasureGpuMegaPixelsPerSecond(): Error! Initialize() failed! Skipping GPU "
                "measurement.\n");
        return 0;
    }

    int32_t nBest = 0;
    int32_t nMeasurement = 0;
    for (; nMeasurement < nMaxMeasurements; ++nMeasurement) {
        nBest = std::max(nBest, renderer.Measure());
        // A threshold of 0 means there is nothing to compare with, so the full number of
        // measurements runs. With a threshold of 360, results of 200, 340 and 365 end the loop at
        // the third.
        if (nThreshold != 0 && nBest >= nThreshold)
            break;
    }
    LogInfo(
        "MeasureGpuMegaPixelsPerSecond(%d): Returning %d MP/sec. Total CPU time %.2f seconds.\n",
        nMeasurement, nBest, GetSecondsSinceStart() - flStartTime);
    return nBest;
}

/// The measurement's targets and textures are large and made once: what they leave in the device's
/// staging memory and in the heap goes back to the system now rather than stay for good.
void ReleaseMeasurementMemory(gpu::IDevice& device) {
    gpu::IContext& context = device.GetImmediateContext();
    // MeasureBest() has destroyed its renderer by now, but the GPU may still be busy with its
    // work, so upload memory is given back only after a successful wait. The heap is trimmed
    // either way.
    if (context.WaitForIdle() == gpu::EResult::Ok)
        context.ReleaseUploadMemory();
    os::ReleaseFreedMemory();
}

/// The share of the eyes' images that the lenses hide.
float GetHiddenFraction() {
    float flArea = 0.0f;
    for (const vr::EVREye eEye : {vr::Eye_Left, vr::Eye_Right}) {
        const vr::HiddenAreaMesh_t mesh = vr_internal::VRSystem()->GetHiddenAreaMesh(eEye);
        // Three vertices in a row form a triangle. An eye with null vertices counts as having
        // nothing hidden.
        for (uint32_t unTriangle = 0; mesh.pVertices && unTriangle < mesh.unCount; ++unTriangle) {
            const vr::HmdVector2_t* pCorners = mesh.pVertices + 3 * unTriangle;
            const float *a = pCorners[0].v, *b = pCorners[1].v, *c = pCorners[2].v;
            // Half the cross product of two edges is the triangle's area, and abs() makes the
            // winding irrelevant: corners (0,0), (0.2,0) and (0,0.1) add 0.01.
            flArea += std::abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
        }
    }
    // The sum covers both eyes, so half of it is the mean share for one.
    return flArea / 2;
}

/// The megapixels a second that the headset takes at its driver's size.
float GetHeadsetRate(float flFramePeriod) {
    uint32_t unWidth = 0, unHeight = 0;
    // Without the internal interface the size stays 0 and so does the rate, which makes Compute()
    // return its default scales of 1.
    if (vr::ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal())
        pSystem->GetNativeRenderTargetSize(&unWidth, &unHeight);
    const float flHidden = GetHiddenFraction();
    const float flRefreshRate = flFramePeriod > 0.0f ? 1.0f / flFramePeriod : 90.0f;
    // Two eyes of 2000x2000 with 20% hidden at 90 Hz give 2 * 4,000,000 * 0.8 * 90 * 1e-6 = 576.
    const float flRate = 2.0f * unWidth * unHeight * (1.0f - flHidden) * flRefreshRate * 1e-6f;
    LogInfo("HMD driver recommended: %dx%d %.1fHz HiddenArea(%.2f%%) = %.0f MP/sec\n", unWidth,
            unHeight, flRefreshRate, flHidden * 100.0f, std::trunc(flRate));
    return flRate;
}

} // namespace

RenderTargetScale_t RenderTargetScale_t::Compute(int32_t nGpuRate, float flHeadsetRate) {
    // Written as a negation so that NaN leaves here too. It also keeps the division below away
    // from a divisor of 0.
    if (!(flHeadsetRate >= 1.0f))
        return {};

    // The floor is the smaller of the headset's rate and 382. A GPU rated 200 is lifted to 382 for
    // a headset at 576, which gives 0.66, but only to 250 for a headset at 250, which gives 1.
    const auto nFloor = static_cast<int32_t>(std::min<float>(flHeadsetRate, k_nFirstHeadsetsRate));
    if (nGpuRate < nFloor) {
        if (nFloor == k_nFirstHeadsetsRate) {
            LogInfo("GPU speed being set at first generation HMD resolution 382 MP/sec\n");
        } else {
            LogInfo("GPU speed being set to headset's recommended resolution of %d MP/sec\n",
                    nFloor);
        }
        nGpuRate = nFloor;
    }

    const float flIdeal = nGpuRate / flHeadsetRate;
    LogInfo("Raw ideal render target scale = %.2f\n", flIdeal);
    if (flIdeal > k_flMaxRecommendedScale)
        LogInfo("Clamping render target scale to 1.5x total area.\n");
    // The caps differ, and only the recommended scale is rounded: a GPU at 1000 and a headset at
    // 500 have an ideal of 2, from which 1.5 and 2 come out.
    return {.flRecommended = std::round(std::min(flIdeal, k_flMaxRecommendedScale) * 50) / 50,
            .flMaximum = std::min(flIdeal, k_flMaxSystemLayerScale)};
}

void CGpuSpeed::MeasureGpuMegaPixelsPerSecond(gpu::IDevice& device) {
    LogInfo("****************************************** Begin GPU speed "
            "******************************************\n");
    const GpuIdentity_t gpu = GpuIdentity_t::OfAdapter(device.GetAdapter().sDescription);
    LogInfo("GPU Vendor: \"%s\" GPU Driver: \"%s\"\n", gpu.sVendor.c_str(), gpu.sDriver.c_str());

    CGpuSpeedHistory history(*vr_internal::VRSettings(), gpu);
    if (!device.GetAdapter().bSoftware) {
        // The threshold is read before Add() changes the list, so it rests on earlier runs alone.
        history.Add(MeasureBest(device, history.GetThreshold(), k_nMaxMeasurements));
        ReleaseMeasurementMemory(device);
    } else if (history.IsEmpty()) {
        history.Add(MeasureBest(device, history.GetThreshold(), k_nMaxSoftwareMeasurements));
        ReleaseMeasurementMemory(device);
    } else {
        LogInfo("A software GPU is measured once: its kept speed is taken\n");
    }
    // AverageAndSave() divides by the number of speeds, so an empty history must not reach it. The
    // member then keeps its former value.
    if (history.IsEmpty()) {
        LogInfo("ERROR! No valid GPU speed entries found!\n");
        return;
    }
    m_nGpuMegaPixelsPerSecond = history.AverageAndSave();
    LogInfo("******************************************* End GPU speed "
            "*******************************************\n");
}

void CGpuSpeed::UpdateRecommendedRenderTargetScale(
    float flFramePeriod, const CSharedBlock<CompositorSharedState_t>& state) {
    vr::IVRSettings& settings = *vr_internal::VRSettings();
    const float flHeadsetRate = GetHeadsetRate(flFramePeriod);
    // With ignoreGpuSpeed set the default stays, so a scale of 1 replaces whatever an earlier run
    // left in the settings.
    RenderTargetScale_t scale;
    if (!settings.GetBool(k_pchGpuSpeedSection, "ignoreGpuSpeed")) {
        scale = RenderTargetScale_t::Compute(m_nGpuMegaPixelsPerSecond, flHeadsetRate);
        m_flMaxRenderTargetAreaScale = scale.flMaximum;
    }
    settings.SetFloat(k_pchGpuSpeedSection, "gpuSpeedRenderTargetScale", scale.flRecommended);

    uint32_t unWidth = 0, unHeight = 0;
    vr_internal::VRSystem()->GetRecommendedRenderTargetSize(&unWidth, &unHeight);
    LogInfo("New result of GetRecommendedRenderTargetSize for current app: %dx%d\n", unWidth,
            unHeight);

    // If the block can't be locked, only this publishing is skipped; the settings are already
    // written.
    if (const auto pState = state.Lock()) {
        pState->gpuSpeed = {static_cast<float>(m_nGpuMegaPixelsPerSecond), flHeadsetRate};
        pState->unGpuClass = GetGpuClass();
    }
}

int32_t CGpuSpeed::GetGpuClass() const {
    // A speed of exactly 450 counts as fast, and an unmeasured speed of 0 gives 2.
    return m_nGpuMegaPixelsPerSecond >= k_nFastGpuRate ? 3 : 2;
}
