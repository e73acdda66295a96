#include "tethra/driver_tethra/video/videoenc.h"

#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/session/trldriverlog.h"

#include "tandril/containerhandles.h"
#include "tandril/propertyaccessor.h"

namespace {

constexpr char k_pchSection[] = "driver_tethra";
constexpr int32_t k_nResetWindowUs = 3000000;
constexpr int32_t k_nSevereReset = 3;

struct LayoutLimit_t {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nSlices;
};

LayoutLimit_t LayoutLimit(int32_t nMode) {
    switch (nMode) {
    case TRLLayout_FourTilesInAColumn:
        return {3200, 12800, 4};
    case TRLLayout_FourTilesInAGrid:
        return {6400, 6400, 2};
    case TRLLayout_TwoEyes:
        return {3200, 6400, 2};
    default:
        return {3200, 12800, 1};
    }
}

/// Scales the encoded picture and its eye by the same factor, so that the encoded side that is too
/// long becomes the limit; the other side keeps its proportion.
void FitToLimit(int32_t nLimit, int32_t& nEncodedSide, int32_t& nEncodedOther, int32_t& nSide,
                int32_t& nOther) {
    nEncodedOther = nLimit * nEncodedOther / nEncodedSide;
    nOther = nLimit * nOther / nEncodedSide;
    nSide = nLimit * nSide / nEncodedSide;
    nEncodedSide = nLimit;
}

} // namespace

bool videoenc::Initialize(int32_t nDeviceType, gpu::IDevice* pDevice, gpu::IContext* pContext) {
    LoadBandwidthSettings();
    m_flEstimatedBandwidth = m_flTestedBandwidth;
    return InitVendorSpecific(nDeviceType, pDevice, pContext);
}

bool videoenc::IsFoveationEnabled() {
    const int32_t nMode = m_headset.Settings().GetInt32(k_pchSection, "foveationMode");
    return nMode == 0 || nMode == 2;
}

void videoenc::LoadBandwidthSettings() {
    vr::IVRSettings& settings = m_headset.Settings();
    const float flTested = m_headset.TestedBandwidth();
    m_flTestedBandwidth = flTested > 0 ? flTested : k_flDefaultBandwidthMbit;
    if (m_bAutomaticBandwidth) {
        // Kept for the next session, which starts its estimate there.
        const float flEstimate = m_flEstimatedBandwidth;
        vr::CPathAccessor(m_headset.Paths())
            .Set(vr::k_ulRootPathContainer, "/driver_tethra/network_tested_bandwidth", flEstimate);
    }
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    m_bAutomaticBandwidth = settings.GetBool(k_pchSection, "automaticBandwidth", &eError);
    m_nPreferredLayoutMode = IsFoveationEnabled() ? GetFoveatedLayout() : TRLLayout_TwoEyes;
    if (!m_bAutomaticBandwidth && eError == vr::VRSettingsError_None) {
        vr::EVRSettingsError eTargetError = vr::VRSettingsError_None;
        const float flTarget = settings.GetFloat(k_pchSection, "targetBandwidth", &eTargetError);
        if (eTargetError == vr::VRSettingsError_None)
            m_flTargetBandwidth = m_flEstimatedBandwidth = flTarget;
    }
    vr::EVRSettingsError eSharpeningError = vr::VRSettingsError_None;
    const float flSharpening =
        settings.GetFloat(k_pchSection, "qualitySharpeningThresholdMbit", &eSharpeningError);
    m_flSharpeningThresholdMbit = eSharpeningError == vr::VRSettingsError_None ? flSharpening : 100;
}

void videoenc::SetTestedBandwidth(float flBandwidth) {
    m_flTestedBandwidth = flBandwidth > 0 ? flBandwidth : k_flDefaultBandwidthMbit;
}

int32_t videoenc::GetSliceCount() const {
    return LayoutLimit(m_nLayoutMode).nSlices;
}

void videoenc::ApplyLayoutLimits() {
    const LayoutLimit_t limit = LayoutLimit(m_nLayoutMode);
    m_nMaxWidth = limit.nWidth;
    m_nMaxHeight = limit.nHeight;
}

void videoenc::SetEncodeSize(int32_t& nWidth, int32_t& nHeight) {
    int32_t nEncodedWidth = m_nLayoutMode == TRLLayout_FourTilesInAGrid ? 2 * nWidth : nWidth;
    int32_t nEncodedHeight =
        m_nLayoutMode == TRLLayout_FourTilesInAGrid || m_nLayoutMode == TRLLayout_TwoEyes
            ? 2 * nHeight
            : 4 * nHeight;
    if (nEncodedWidth > m_nMaxWidth) {
        TRLLogMessage(false,
                      "Warning: Trying to set a width (%d) that is higher than the max (%d). "
                      "Setting to max instead.\n",
                      nWidth, m_nMaxWidth);
        FitToLimit(m_nMaxWidth, nEncodedWidth, nEncodedHeight, nWidth, nHeight);
    }
    if (nEncodedHeight > m_nMaxHeight) {
        TRLLogMessage(false,
                      "Warning: Trying to set a height (%d) that is higher than the max (%d). "
                      "Setting to max instead.\n",
                      nHeight, m_nMaxHeight);
        FitToLimit(m_nMaxHeight, nEncodedHeight, nEncodedWidth, nHeight, nWidth);
    }
    Resize(nEncodedWidth, nEncodedHeight);
}

void videoenc::ResetVideoStream(int nLevel) {
    if (m_nPendingReset >= nLevel) {
        if (TRLMicrosecondsBetween(m_unLastResetRequest, TRLGetMicroseconds32()) <
            k_nResetWindowUs) {
            TRLLogMessage(false, "Warning: Skipping ResetVideoStream because we have one pending.");
            return;
        }
        TRLLogMessage(false, "Warning: Attempted reset outside of time window and streaming is "
                             "still paused. Attemping a severe reset.\n");
        nLevel = k_nSevereReset;
    }
    RaiseResetLevel(nLevel);
}

void videoenc::RaiseResetLevel(int32_t nLevel) {
    int32_t nPending = m_nPendingReset;
    while (nPending < nLevel) {
        if (m_nPendingReset.compare_exchange_weak(nPending, nLevel)) {
            m_unLastResetRequest = TRLGetMicroseconds32();
            return;
        }
    }
}
