/*
 * Runs the thread that takes each frame a client writes to a shared block, presents it through the
 * driver and writes the driver's answers back. Run waits for the new-frame event, and PresentFrame
 * copies the frame out under the block's lock but calls the driver without it. Two events tell the
 * client how far its frame has got: one after Present, the other after PostPresent and the
 * write-back. ReadThrottling turns an application's settings into the values that PostPresent
 * gets.
 */
#include "trackhub/drivers/display/driverdirectsubmitframethread.h"

#include "tandril/applications.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/log.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <span>

using namespace vr;

namespace {

// Also bounds how long an idle loop takes to notice m_bStop.
constexpr uint32_t k_unIdleMs = 100;
/// A driver's PostPresent returns about this long before the vsync.
constexpr float k_flSecondsToVsync = 0.0028f;

// Asked anew for every frame, so a change of scene application or of its settings counts from the
// next one. A non-zero process id implies that pApplications isn't null.
DriverDirectThrottling_t GetSceneThrottling() {
    IVRApplications* pApplications = vr_internal::VRApplications();
    const uint32_t unPid = pApplications ? pApplications->GetCurrentSceneProcessId() : 0;
    char rchKey[k_unMaxApplicationKeyLength] = {};
    if (unPid == 0 || pApplications->GetApplicationKeyForProcess(unPid, rchKey, sizeof(rchKey)) !=
                          VRApplicationError_None)
        return {};
    return ReadThrottling(*vr_internal::VRSettings(), rchKey);
}

} // namespace

// The limit and the fallback of the second value both follow from the first. A throttle of 2
// allows predictions from 0 to 5, and gives 2 if none is set. A stored throttle of 9 is cut to 7.
// Neither result can be negative, so the casts keep their values.
DriverDirectThrottling_t ReadThrottling(IVRSettings& settings, const char* pchAppKey) {
    constexpr int32_t k_nMostFramesToThrottle = 7;
    constexpr int32_t k_nMostFramesBeyondThrottle = 3;

    const auto Read = [&](const char* pchKey, int32_t nLargest, int32_t nUnset) {
        EVRSettingsError eError = VRSettingsError_None;
        const int32_t nValue = settings.GetInt32(pchAppKey, pchKey, &eError);
        return eError == VRSettingsError_UnsetSettingHasNoDefault ? nUnset
                                                                  : std::clamp(nValue, 0, nLargest);
    };
    const int32_t nThrottle = Read("framesToThrottle", k_nMostFramesToThrottle, 0);
    const int32_t nPredict =
        Read("additionalFramesToPredict", nThrottle + k_nMostFramesBeyondThrottle, nThrottle);
    return {static_cast<uint32_t>(nThrottle), static_cast<uint32_t>(nPredict)};
}

CDriverDirectSubmitFrameThread::CDriverDirectSubmitFrameThread(IVRDriverDirectModeComponent& driver,
                                                               const CSwapTextureSets& sets,
                                                               IVsyncSink& vsync,
                                                               bool bDriverSendsVsync)
    : m_driver(driver), m_sets(sets), m_vsync(vsync), m_bDriverSendsVsync(bDriverSendsVsync) {
    SetName("SubmitFrameThread");
    if (!bDriverSendsVsync)
        LogInfo("DriverDirectMode::SubmitFrameThread sending legacy vsync events automatically.\n");
}

void CDriverDirectSubmitFrameThread::Stop() {
    // Must come before the join, or Run would never leave its loop.
    m_bStop = true;
    Join();
}

int CDriverDirectSubmitFrameThread::Run() {
    SetPriority(k_nThreadPriorityTimeCritical);
    while (!m_bStop) {
        const bool bNewFrame = m_channel.pNewFrame->Wait(k_unIdleMs);
        if (bNewFrame)
            PresentFrame();

        // Reached after a timeout too, so a driver that sends no vsyncs still gets an event
        // roughly every 100 ms while no frames come.
        if (!m_bDriverSendsVsync)
            m_vsync.SendVsyncEvent(k_flSecondsToVsync);
        else if (!bNewFrame)
            m_vsync.UpdateVsyncTiming(0, 0);
        SetUnlessOvertaken(*m_channel.pPresented);
    }
    return 0;
}

void CDriverDirectSubmitFrameThread::SetUnlessOvertaken(IPC::IEvent& event) {
    // The client resets both events as it writes a frame, under this lock. A frame written while
    // the driver was still busy with the one before must not read as done by that one's signal,
    // or the client would reuse textures that the driver has yet to show.
    const auto pState = m_channel.block.Lock();
    if (!pState->HasFrame())
        event.Set();
}

void CDriverDirectSubmitFrameThread::PresentFrame() {
    DriverDirectState_t frame = TakeFrame();
    // The first empty layer ends the list: with layers 0 and 1 filled and 2 empty, the span covers
    // two. It refers to `frame` itself, so what is written through it below is still there for the
    // copy at the end.
    const std::span layers(frame.layers.begin(),
                           std::ranges::find_if(frame.layers, &DriverDirectLayer_t::IsEmpty));

    // Taken once, so that the pose times of all layers count from the same moment.
    const double flNow = GetSecondsSinceStart();
    for (DriverDirectLayer_t& layer : layers)
        SubmitLayer(layer, flNow);
    m_driver.Present(frame.ulSyncTexture);
    SetUnlessOvertaken(*m_channel.pAcquired);

    const DriverDirectThrottling_t throttling = GetSceneThrottling();
    m_driver.PostPresent(&throttling);
    // By now SubmitLayer has replaced the client's handles in these layers with the translated
    // ones, which the driver gets here.
    for (DriverDirectLayer_t& layer : layers) {
        m_driver.GetNextSwapTextureSetIndex(
            {layer.eyes[0].ulColorTexture, layer.eyes[1].ulColorTexture}, layer.runNextIndices);
    }
    DriverDirectFrameTiming_t timing{.unSize = sizeof(timing),
                                     .unReprojectionFlags = frame.unFrameFlags};
    m_driver.GetFrameTiming(&timing);

    // Only the indices and the timing are written, because the client may have put its next frame
    // in the block by now and copying all of `frame` would overwrite it. This comes before Run
    // signals that the frame is presented, so a client woken by that finds the answers in place.
    const auto pState = m_channel.block.Lock();
    for (size_t unLayer = 0; unLayer < frame.layers.size(); ++unLayer)
        std::ranges::copy(frame.layers[unLayer].runNextIndices,
                          pState->layers[unLayer].runNextIndices);
    pState->timing = timing;
}

DriverDirectState_t CDriverDirectSubmitFrameThread::TakeFrame() {
    const auto pState = m_channel.block.Lock();
    const DriverDirectState_t frame = *pState;
    // Cleared under the same lock as the copy, so no frame can slip in between and be lost.
    // SetUnlessOvertaken relies on this: a frame it finds later must be a newer one.
    pState->layers = {};
    pState->ulSyncTexture = 0;
    return frame;
}

void CDriverDirectSubmitFrameThread::SubmitLayer(DriverDirectLayer_t& layer, double flNow) {
    for (const EVREye eEye : {Eye_Left, Eye_Right}) {
        DriverDirectEye_t& eye = layer.eyes[eEye];
        eye.ulColorTexture = m_sets.TranslateSharedTextureHandle(eye.ulColorTexture);
        eye.ulDepthTexture = m_sets.TranslateSharedTextureHandle(eye.ulDepthTexture);
        // Turns a point in time into a distance from now: 10.020 at a flNow of 10.000 gives 0.020.
        // Subtracting before the cast keeps the precision that a float would lose as the clock
        // grows.
        eye.flPoseSecondsFromNow = static_cast<float>(layer.rflEyeTimes[eEye] - flNow);
    }
    m_driver.SubmitLayer(layer.eyes);
}
