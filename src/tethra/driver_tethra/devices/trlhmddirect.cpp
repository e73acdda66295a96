// The headset's direct mode before the frame is submitted: the compositor's layers, their
// composition into the encode target and the encode target's size.

#include "tethra/driver_tethra/devices/trlhmddriver.h"

#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/session/trldriverlog.h"
#include "tethra/driver_tethra/video/itrlframeencoder.h"

#include "vrcore/tracing.h"

#include "tandril/propertyaccessor.h"

#include <cmath>
#include <cstring>

namespace {

/// The session's timing ring of this device's frame events; the others hold the tracking
/// records and the encoders' frames.
constexpr int k_nDeviceTimingRing = 3;

/// Statistics events of a frame's way through the direct mode.
enum ETRLDirectModeEvent : uint8_t {
    DirectModeEvent_FrameDone = 16,
    DirectModeEvent_FirstLayer = 17,  ///< 17, 18, 19 for the first three layers...
    DirectModeEvent_FourthLayer = 20, ///< ...and 20 for the fourth.
    DirectModeEvent_PresentStart = 21,
    DirectModeEvent_LayersDrawn = 22,
};

/// A gaze is followed while it is this fresh and looks ahead.
constexpr int32_t k_nGazeFreshMicroseconds = 250'000;
constexpr float k_flGazeAheadZ = -0.01f;

/// Sub-flags: the headset's statistics SubFlags0..2 at bits 1..3, then the window's switches.
constexpr uint16_t k_usSubFlagCentreCross = 0x100;
constexpr uint16_t k_usSubFlagSmoothing = 0x200;
constexpr int k_nRemoteSubFlags = 3;

/// The dashboard-handling headset encodes tiles of at most this, in steps of 128.
constexpr int32_t k_nDashboardMaxWidth = 1024;
constexpr int32_t k_nDashboardWidthStep = 128;
constexpr int32_t k_nTargetCheckIntervalUs = 300'000;
/// The frame layouts with insets need this feature level.
constexpr uint32_t k_unInsetFeatureLevel = 4;

constexpr vr::HmdMatrix44_t k_identityProjection{
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

} // namespace

size_t TRLHMDDriver::HandleHash_t::operator()(vr::SharedTextureHandle_t ulHandle) const {
    uint64_t ulHash = 0xcbf29ce484222325;
    for (int nByte = 0; nByte < 8; ++nByte)
        ulHash = (ulHash ^ ((ulHandle >> (8 * nByte)) & 0xff)) * 0x100000001b3;
    return static_cast<size_t>(ulHash);
}

void TRLHMDDriver::AddSwapTexture(vr::SharedTextureHandle_t ulHandle,
                                  const TRLSwapTextureEntry_t& entry) {
    m_swapTextures[ulHandle] = &entry;
}

void TRLHMDDriver::RemoveSwapTexture(vr::SharedTextureHandle_t ulHandle) {
    m_swapTextures.erase(ulHandle);
}

const TRLSwapTextureEntry_t*
TRLHMDDriver::FindSwapTexture(vr::SharedTextureHandle_t ulHandle) const {
    const auto found = m_swapTextures.find(ulHandle);
    return found == m_swapTextures.end() ? nullptr : found->second;
}

void TRLHMDDriver::RecordFrameEvent(uint8_t unKind, uint8_t unFrame) {
    m_session.RecordStatsEvent(unKind, unFrame);
    m_session.AppendTimeline(k_nDeviceTimingRing, unKind, m_session.NowMicroseconds());
}

void TRLHMDDriver::SubmitLayer(const vr::DriverDirectEye_t (&eyes)[2]) {
    if (m_unLayerCount == 0)
        m_flPredictedDisplaySeconds = m_session.SecondsSinceStart() + eyes[0].flPoseSecondsFromNow;
    if (m_unLayerCount >= k_unTRLMaxFrameLayers)
        return;
    std::memcpy(&m_layers[m_unLayerCount], eyes, sizeof(TRLLayerSubmission_t));
    const uint32_t unEvent = m_unLayerCount + 1 < k_unTRLMaxFrameLayers
                                 ? DirectModeEvent_FirstLayer + m_unLayerCount
                                 : uint32_t{DirectModeEvent_FourthLayer};
    RecordFrameEvent(static_cast<uint8_t>(unEvent), static_cast<uint8_t>(m_unFrameIndex));
    ++m_unLayerCount;
}

void TRLHMDDriver::Present(vr::SharedTextureHandle_t ulSyncTexture) {
    const std::scoped_lock lock(m_presentMutex);
    VR_TRACE_SCOPE("TRLHMDDriver::Present", "%s", "");
    RecordFrameEvent(DirectModeEvent_PresentStart, static_cast<uint8_t>(m_unFrameIndex));
    if (m_pSurface)
        m_pSurface->AcquireSync(ulSyncTexture);
    m_session.SetStatistic("nLayerCount", m_unLayerCount);
    const uint32_t unPrimary = ChoosePrimaryLayer();
    m_session.SetStatistic("nPrimaryLayer", unPrimary);
    MeasureRegions(unPrimary);
    PlaceFoveationWindows(unPrimary);
    UpdateSubFlags();
    // A GPU that cannot keep up would queue ever more frames, and the compositor's textures
    // would come back ever later: while it is behind, a frame is neither drawn nor sent, and
    // the pacing goes on.
    m_bFrameUndrawn = m_pSurface && m_pSurface->IsGpuBehind();
    if (!m_bFrameUndrawn)
        RenderLayers(unPrimary);
}

uint32_t TRLHMDDriver::ChoosePrimaryLayer() {
    if (m_unLayerCount < 2)
        return 0;
    const bool bDashboard = vr::CPathAccessor(&m_session.Paths())
                                .TryGet<bool>(vr::k_ulRootPathContainer, "/dashboard/visible")
                                .value_or(false);
    return bDashboard ? 1 : 0;
}

void TRLHMDDriver::MeasureRegions(uint32_t unPrimary) {
    if (!m_pSurface || m_unLayerCount == 0)
        return;
    for (int nEye = 0; nEye < 2; ++nEye) {
        const vr::DriverDirectEye_t& eye = m_layers[unPrimary].eyes[nEye];
        const TRLSwapTextureEntry_t* pEntry = FindSwapTexture(eye.ulColorTexture);
        if (!pEntry)
            continue;
        uint32_t unWidth = 0;
        uint32_t unHeight = 0;
        m_pSurface->GetTextureSize(*pEntry, unWidth, unHeight);
        m_frame.regions[nEye] = {
            static_cast<int32_t>(
                std::fabs(eye.bounds.uMax - eye.bounds.uMin) * static_cast<float>(unWidth) + 0.5f),
            static_cast<int32_t>(std::fabs(eye.bounds.vMax - eye.bounds.vMin) *
                                     static_cast<float>(unHeight) +
                                 0.5f)};
    }
}

std::array<float, 3> TRLHMDDriver::ChooseGaze() {
    m_frame.bGazeTracked = false;
    if (m_bEyeTrackedFoveation) {
        uint32_t unGazeTime = 0;
        const std::array<float, 3> gaze = m_eyeOutput.Gaze(&unGazeTime);
        if (unGazeTime != 0 &&
            TRLMicrosecondsBetween(unGazeTime, m_session.NowMicroseconds()) <
                k_nGazeFreshMicroseconds &&
            gaze[2] < k_flGazeAheadZ) {
            m_frame.bGazeTracked = true;
            return gaze;
        }
    }
    return DefaultGaze();
}

void TRLHMDDriver::PlaceFoveationWindows(uint32_t unPrimary) {
    const std::array<float, 3> gaze = ChooseGaze();
    const int32_t nHalf = m_nEncodeWidth / 2;
    TRLFoveationSmoothing::Corners_t corners{};
    for (int nEye = 0; nEye < 2; ++nEye) {
        const vr::HmdMatrix44_t& projection =
            m_unLayerCount ? m_layers[unPrimary].eyes[nEye].matProjection : k_identityProjection;
        const std::array<float, 2> point = TRLProjectGaze(projection, gaze);
        m_frame.gazePoints[2 * nEye] = point[0];
        m_frame.gazePoints[2 * nEye + 1] = point[1];
        const TRLWindowCorner_t& region = m_frame.regions[nEye];
        corners[nEye] = {TRLFoveationCorner(region.nX, point[0], nHalf),
                         TRLFoveationCorner(region.nY, point[1], nHalf)};
    }
    const TRLFoveationSmoothing::Corners_t used =
        m_smoothing.Apply(corners, m_frame.bGazeTracked, m_bFoveationSmoothing, nHalf);
    m_frame.corners[0] = used[0];
    m_frame.corners[1] = used[1];
}

void TRLHMDDriver::UpdateSubFlags() {
    uint16_t usFlags = 0;
    char szName[16];
    for (int n = 0; n < k_nRemoteSubFlags; ++n) {
        std::snprintf(szName, sizeof(szName), "SubFlags%d", n);
        usFlags |= static_cast<uint16_t>(static_cast<int32_t>(m_session.GetStatistic(szName, 0))
                                         << (n + 1));
    }
    if (m_bCentreCross)
        usFlags |= k_usSubFlagCentreCross;
    if (m_bFoveationSmoothing)
        usFlags |= k_usSubFlagSmoothing;
    m_frame.usSubFlags = usFlags;
}

void TRLHMDDriver::RenderLayers(uint32_t unPrimary) {
    if (!m_pSurface)
        return;
    const auto entriesOf = [this](uint32_t unLayer) {
        return std::array{FindSwapTexture(m_layers[unLayer].eyes[0].ulColorTexture),
                          FindSwapTexture(m_layers[unLayer].eyes[1].ulColorTexture)};
    };
    const std::array firstLayer =
        m_unLayerCount ? entriesOf(0) : std::array<const TRLSwapTextureEntry_t*, 2>{};
    for (uint32_t unLayer = 0; unLayer < m_unLayerCount; ++unLayer) {
        const std::array eyes = entriesOf(unLayer);
        for (int nEye = 0; nEye < 2; ++nEye) {
            if (!eyes[nEye]) {
                TRLLogMessage(false, "TRLHMDDriverDirectX11::SubmitLayer() can't find texture %p\n",
                              reinterpret_cast<void*>(m_layers[unLayer].eyes[nEye].ulColorTexture));
                return;
            }
        }
        const TRLSwapTextureEntry_t* const textures[4] = {eyes[0], eyes[1], firstLayer[0],
                                                          firstLayer[1]};
        if (unLayer == unPrimary) {
            m_frame.pose = m_layers[unLayer].eyes[0].xfHeadPose;
            m_frame.eyeProjection[0] = m_layers[unLayer].eyes[0].matProjection;
            m_frame.eyeProjection[1] = m_layers[unLayer].eyes[1].matProjection;
        }
        if (!m_pSurface->RenderLayer(unLayer, unLayer == unPrimary, textures))
            return;
    }
    m_pSurface->ClearRenderState();
    RecordFrameEvent(DirectModeEvent_LayersDrawn, static_cast<uint8_t>(m_unFrameIndex));
}

TRLLayerConstants_t TRLHMDDriver::GetLayerShaderParams(uint32_t unEye, uint32_t unLayer,
                                                       bool bPrimary) const {
    const vr::VRTextureBounds_t& bounds =
        m_layers[std::min(unLayer, k_unTRLMaxFrameLayers - 1)].eyes[unEye & 1].bounds;
    std::array<float, 4> debugColor;
    {
        const std::scoped_lock lock(m_displayMutex);
        debugColor = m_debugRegionColor;
    }
    int32_t nFrameWidth = 0;
    int32_t nFrameHeight = 0;
    if (ITRLFrameEncoder* pEncoder = const_cast<TRLHMDDriver*>(this)->FrameEncoder()) {
        nFrameWidth = pEncoder->GetFrameWidth();
        nFrameHeight = pEncoder->GetFrameHeight();
    }
    const TRLWindowCorner_t& corner = m_frame.corners[unEye & 1];
    const TRLWindowCorner_t& region = m_frame.regions[unEye & 1];
    return {
        .textureBounds = {bounds.uMin, bounds.vMin, bounds.uMax, bounds.vMax},
        .debugRegionColor = {debugColor[0], debugColor[1], debugColor[2], debugColor[3]},
        .encoderWidth = static_cast<float>(nFrameWidth),
        .encoderHeight = static_cast<float>(nFrameHeight),
        .subFlags = static_cast<float>(m_frame.usSubFlags),
        .eyeIndex = static_cast<float>(unEye),
        .encodeWidth = static_cast<float>(m_nEncodeWidth),
        .encodeHeight = static_cast<float>(m_nEncodeHeight),
        .foveationWindowX = static_cast<float>(corner.nX),
        .foveationWindowY = static_cast<float>(corner.nY),
        .regionWidth = static_cast<float>(region.nX),
        .regionHeight = static_cast<float>(region.nY),
        .layoutMode = static_cast<float>(m_nAppliedLayoutMode < 0 ? 0 : m_nAppliedLayoutMode),
        .primaryLayer = bPrimary ? 1.0f : 0.0f,
    };
}

int32_t TRLHMDDriver::GetFoveationPoints(void* pBuffer, uint32_t unSize) const {
    if (!pBuffer || unSize < sizeof(m_frame.gazePoints))
        return -1;
    std::memcpy(pBuffer, m_frame.gazePoints.data(), sizeof(m_frame.gazePoints));
    return 1;
}

std::array<float, 4> TRLHMDDriver::LastGazePoints() {
    const std::scoped_lock lock(m_presentMutex);
    return m_frame.gazePoints;
}

void TRLHMDDriver::GetFrameTiming(vr::DriverDirectFrameTiming_t* pTiming) {
    if (!pTiming)
        return;
    const std::scoped_lock lock(m_timingMutex);
    *pTiming = m_timing;
}

void TRLHMDDriver::UpdateEncodeTargetSize() {
    int32_t nTarget = m_nTargetEncodeWidth;
    if (m_eHmdType == ClientHmdType_DashboardClient) {
        nTarget =
            std::min(nTarget, k_nDashboardMaxWidth) / k_nDashboardWidthStep * k_nDashboardWidthStep;
        m_nTargetEncodeWidth = nTarget;
    }
    const uint32_t unNow = m_session.NowMicroseconds();
    if (m_unLastTargetCheck != 0 &&
        TRLMicrosecondsBetween(m_unLastTargetCheck, unNow) <= k_nTargetCheckIntervalUs)
        return;
    m_unLastTargetCheck = unNow;
    ITRLFrameEncoder* const pEncoder = FrameEncoder();
    if (!pEncoder)
        return;
    const int32_t nMode = m_session.ClientFeatureLevel() < k_unInsetFeatureLevel ||
                                  m_eHmdType == ClientHmdType_DashboardClient
                              ? 0
                              : pEncoder->GetPreferredLayoutMode();
    if (nTarget == m_nAppliedWidth && nMode == m_nAppliedLayoutMode)
        return;
    if (nMode != m_nAppliedLayoutMode) {
        m_nAppliedLayoutMode = nMode;
        if (m_pSurface)
            m_pSurface->SetShaderVariant(nMode);
    }
    m_nEncodeWidth = m_nEncodeHeight = m_nAppliedWidth = nTarget;
    pEncoder->SetEncodeSize(m_nEncodeWidth, m_nEncodeHeight);
    if (m_pSurface)
        m_pSurface->CreateEncodeTextures();
}
