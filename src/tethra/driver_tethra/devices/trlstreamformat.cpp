// The width of the per-eye tile that the encode surface carries, from the foveation mode, the
// stream format settings and the encoder's limit; the headset learns it as value 11.

#include "tethra/driver_tethra/devices/trlhmddriver.h"

#include "tethra/driver_tethra/devices/trlheadsetvalues.h"
#include "tethra/driver_tethra/session/trldriverlog.h"

#include "tandril/propertyaccessor.h"

#include <cmath>

namespace {

constexpr char k_pchSection[] = "driver_tethra";

/// The tile widths that foveated and plain streams may have.
struct WidthLimits_t {
    int32_t nMin;
    int32_t nMax;
};
// Both ends are multiples of 64, as are the plain ones, so clamping a rounded width to them keeps
// it a multiple of 64.
constexpr WidthLimits_t k_foveatedLimits{512, 1344};
/// The foveated ones times the square root of two, rounded up to a multiple of 64.
constexpr WidthLimits_t k_plainLimits{768, 1920};
// Applied to the foveated limits, 512 gives 724 and then 768, and 1344 gives 1900 and then 1920.
constexpr double k_flPlainScale = 1.4142135;

// Adding 63 carries a value past the next multiple unless it is one already, and the mask clears
// the low six bits: 724 becomes 787 and then 768, while 768 stays.
int32_t RoundUpTo64(int32_t nValue) {
    return (nValue + 63) & ~63;
}

int32_t Clamp(int32_t nValue, const WidthLimits_t& limits) {
    return nValue < limits.nMin ? limits.nMin : (nValue > limits.nMax ? limits.nMax : nValue);
}

// Scales, drops the fraction, rounds up and clamps last: 1024 gives 1448, then 1472. Limits from a
// model's settings section need not be multiples of 64, and then a clamped result need not be one
// either.
int32_t PlainWidth(int32_t nBase, const WidthLimits_t& limits) {
    return Clamp(RoundUpTo64(static_cast<int32_t>(nBase * k_flPlainScale)), limits);
}

/// A setting that reads without error and is not 0.
std::optional<int32_t> ReadWidth(vr::IVRSettings& settings, const char* pchSection,
                                 const char* pchKey) {
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    const int32_t nValue = settings.GetInt32(pchSection, pchKey, &eError);
    // Zero counts as unset, so the caller's fallback applies; a negative value is passed on.
    if (eError != vr::VRSettingsError_None || nValue == 0)
        return std::nullopt;
    return nValue;
}

} // namespace

// Applies the current settings to the stream. The width is chosen, capped and stored before it is
// announced, because AnnounceEncodeWidth sends the stored member.
void TRLHMDDriver::UpdateStreamFormat() {
    vr::IVRSettings& settings = m_session.Settings();
    const bool bFoveated = IsFoveationEnabled();
    SetPathValue("/driver_tethra/foveation_enabled", bFoveated);

    int32_t nWidth = ChooseStreamFormatWidth(bFoveated);
    const char* const pchKey = bFoveated ? "streamFormatWidth" : "nonFoveatedStreamFormatWidth";
    WithHeadsetEncoder([&](ITRLHeadsetEncoder& encoder) {
        // A limit of 0 means no cap. With a limit of 1280, a chosen 1472 becomes 1280.
        if (const auto nMax = static_cast<int32_t>(encoder.MaxEncodeWidth());
            nMax > 0 && nMax < nWidth) {
            nWidth = nMax;
            // The capped width is stored even if it was chosen automatically, and it then serves
            // as the explicit width once automatic sizing is turned off.
            settings.SetInt32(k_pchSection, pchKey, nWidth);
        }
    });
    if (nWidth != m_nTargetEncodeWidth) {
        TRLLogMessage(false, "Setting m_nTargetEncodeWidth: %d\n", nWidth);
        m_nTargetEncodeWidth = nWidth;
    }
    // Sent on every update, even when the width has not changed.
    AnnounceEncodeWidth();

    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    const int32_t nQueueLatency =
        settings.GetInt32(k_pchSection, "maxVideoQueueLatencyUs", &eError);
    // After a failed read nothing is set, so an earlier value is not overwritten with a fallback.
    if (eError == vr::VRSettingsError_None)
        m_session.Values().SetVariableEx(VTE_MAX_VIDEO_QUEUE_LATENCY_US, &nQueueLatency,
                                         sizeof(nQueueLatency), true);
    // Cleared so that an error from the read above cannot suppress this one.
    eError = vr::VRSettingsError_None;
    const float flRecovery = settings.GetFloat(k_pchSection, "backoffRecoveryCoefficient", &eError);
    if (eError == vr::VRSettingsError_None)
        WithHeadsetEncoder(
            [&](ITRLHeadsetEncoder& encoder) { encoder.SetThrottleRecoveryRate(flRecovery); });
    m_eyeOutput.SetShareEyeTrackingData(settings.GetBool(k_pchSection, "shareEyeTrackingData"));
    if (m_bActivated)
        m_eyeOutput.Initialize(false);
    UpdateVolumeSync();
}

void TRLHMDDriver::LogWidthOnChange(EWidthLine eLine, const char* pchFormat, int32_t nWidth) {
    // The exchange stores the new width and returns the old one in a single step, so repeated
    // calls with the same width log it once per kind of line.
    if (m_loggedWidths[eLine].exchange(nWidth) != nWidth)
        TRLLogMessage(false, pchFormat, nWidth);
}

// Automatic sizing comes first, then an explicit width, then one derived from other values. Only
// derived plain widths are clamped to the limits; explicit and foveated ones are returned as they
// are.
int32_t TRLHMDDriver::ChooseStreamFormatWidth(bool bFoveated) {
    vr::IVRSettings& settings = m_session.Settings();
    WidthLimits_t limits = bFoveated ? k_foveatedLimits : k_plainLimits;
    // Only a headset of unknown type can take limits from a section named after its model, and
    // only if that section is enabled.
    if (m_eHmdType == ClientHmdType_Unknown) {
        const std::string sSection = "tethra_" + ModelNumber();
        if (settings.GetBool(sSection.c_str(), "enable")) {
            const char* const pchMin =
                bFoveated ? "minStreamFormatWidth" : "minNonFoveatedStreamFormatWidth";
            const char* const pchMax =
                bFoveated ? "maxStreamFormatWidth" : "maxNonFoveatedStreamFormatWidth";
            // Each limit is replaced on its own; a missing or zero entry keeps the built-in one.
            limits.nMin = ReadWidth(settings, sSection.c_str(), pchMin).value_or(limits.nMin);
            limits.nMax = ReadWidth(settings, sSection.c_str(), pchMax).value_or(limits.nMax);
        }
    }
    const vr::CPathAccessor paths(&m_session.Paths());
    // Published ahead of the returns below, so the paths are set whichever way the width is
    // chosen.
    paths.Set(vr::k_ulRootPathContainer, "/driver_tethra/min_stream_format_width", limits.nMin);
    paths.Set(vr::k_ulRootPathContainer, "/driver_tethra/max_stream_format_width", limits.nMax);

    const int32_t nSize = m_nDefaultAutoWidth;
    LogWidthOnChange(WidthLine_Default, "Default automatic encoded video size: %i", nSize);
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    const bool bAutomatic = settings.GetBool(k_pchSection, "automaticStreamFormatWidth", &eError);
    // A switch that cannot be read counts as automatic.
    if (bAutomatic || eError != vr::VRSettingsError_None) {
        if (bFoveated)
            return nSize;
        const int32_t nWidth = PlainWidth(nSize, limits);
        LogWidthOnChange(WidthLine_AutomaticPlain,
                         "Setting auto encoded video size for non-foveation to: %i", nWidth);
        return nWidth;
    }
    const char* const pchKey = bFoveated ? "streamFormatWidth" : "nonFoveatedStreamFormatWidth";
    if (const std::optional<int32_t> nExplicit = ReadWidth(settings, k_pchSection, pchKey))
        return *nExplicit;
    if (bFoveated)
        return nSize;
    // Without a plain width of its own, the stream derives one from the foveated setting, or from
    // the default if that is unset: 1216 gives 1719, then 1728.
    const int32_t nWidth =
        PlainWidth(ReadWidth(settings, k_pchSection, "streamFormatWidth").value_or(nSize), limits);
    LogWidthOnChange(WidthLine_DefaultPlain,
                     "Setting non-foveated default stream format width to %i", nWidth);
    // The next call finds this as an explicit width, so later changes to streamFormatWidth no
    // longer affect it unless this key is set to 0.
    settings.SetInt32(k_pchSection, "nonFoveatedStreamFormatWidth", nWidth);
    return nWidth;
}

void TRLHMDDriver::AnnounceEncodeWidth() {
    // The copy gives SetVariable exactly four bytes to read, whatever the member's own type.
    const int32_t nTarget = m_nTargetEncodeWidth;
    m_session.Values().SetVariable(VTE_USE_ENCODE_TARGET_WIDTH, &nTarget, sizeof(nTarget));
}
