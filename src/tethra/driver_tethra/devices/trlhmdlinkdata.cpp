// The headset device's handlers of what the headset sends about its display, version, refresh
// rates, play area, network test and audio levels, and the display component that reads them.

#include "tethra/driver_tethra/devices/trlhmddriver.h"

#include "tethra/driver_tethra/devices/trlheadsetvalues.h"
#include "tethra/driver_tethra/devices/trlnetworktest.h"

#include "tethra/driver_tethra/devices/trlvaluereads.h"
#include "tethra/driver_tethra/link/trldeviceproperties.h"

#include "vrcore/log.h"

#include "os/clock.h"
#include "tandril/containerhandles.h"
#include "tandril/eventtypes.h"
#include "tandril/propertyaccessor.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace {

constexpr char k_pchSection[] = "driver_tethra";
constexpr double k_flMaxRenderScale = 1.3228756;
// Room for a 16-byte header and 250 rates of 4 bytes: 16 + 4 * 250 = 1016. It has to move together
// with k_unMaxFrequencies, since the value is read into a buffer of this size.
constexpr size_t k_unMaxFrequencyBytes = 1016;
constexpr uint32_t k_unMaxFrequencies = 250;
constexpr float k_flMinListedRate = 70;
constexpr float k_flFallbackRefreshRate = 90;
constexpr float k_flRateTolerance = 0.1f;
constexpr auto k_eLensDistortionChanged = static_cast<vr::EVREventType>(110);

// Splits at each separator and keeps empty parts. An empty text gives no parts at all, not one
// empty part.
std::vector<std::string> Split(const std::string& sText, char chSeparator) {
    std::vector<std::string> parts;
    std::stringstream stream(sText);
    for (std::string sPart; std::getline(stream, sPart, chSeparator);)
        parts.push_back(sPart);
    // std::getline reports no last part when the text ends in the separator, so it is added here.
    // "a;b;" thus gives three parts, "a", "b" and "", and still counts as a three-part version
    // text.
    if (!sText.empty() && sText.back() == chSeparator)
        parts.emplace_back();
    return parts;
}

} // namespace

// Takes four raw projection values per eye, in the order left, right, top, bottom that
// GetProjectionRaw reads back. A value of any other size is dropped and the previous projection
// stays.
void TRLHMDDriver::OnProjection(ValueTransportID unId, bool bReceived) {
    if (!bReceived)
        return;
    std::array<float, 8> raw{};
    if (m_session.Values().GetVariable(unId, raw.data(), sizeof(raw)) !=
        static_cast<int32_t>(sizeof(raw)))
        return;
    // The statistic is a percentage: 100 leaves the field of view as the headset sent it.
    const double flScale = m_session.GetStatistic("dRelFOV", 100) / 100;
    // Scales each pair about its own middle, so an off-centre view keeps its centre. At 50 percent
    // the pair -1.0 and 0.8 has the middle -0.1 and becomes -0.55 and 0.35: the extent halves from
    // 1.8 to 0.9.
    for (size_t unPair = 0; unPair < raw.size(); unPair += 2) {
        const double flMid = (double(raw[unPair]) + raw[unPair + 1]) / 2;
        raw[unPair] = static_cast<float>((raw[unPair] - flMid) * flScale + flMid);
        raw[unPair + 1] = static_cast<float>((raw[unPair + 1] - flMid) * flScale + flMid);
    }
    bool bChanged = false;
    {
        const std::scoped_lock lock(m_displayMutex);
        // Compares the scaled values, so a different dRelFOV also counts as a change when the
        // headset sends the same projection again.
        bChanged = raw != m_projection;
        m_projection = raw;
    }
    // The host is told after the display mutex is released. The mutex is not recursive, so a host
    // that answered by calling GetProjectionRaw on this thread would block on it.
    if (bChanged) {
        const vr::HmdRect2_t left = {{raw[0], raw[2]}, {raw[1], raw[3]}};
        const vr::HmdRect2_t right = {{raw[4], raw[6]}, {raw[5], raw[7]}};
        m_session.Host().SetDisplayProjectionRaw(0, left, right);
        m_session.Host().VendorSpecificEvent(0, k_eLensDistortionChanged, {}, 0);
    }
    // Set for an unchanged projection too, because the flag records arrival, not change.
    m_bProjectionReceived = true;
}

void TRLHMDDriver::OnChaperone(ValueTransportID unId, bool bReceived) {
    if (!bReceived)
        return;
    std::string sJson;
    if (!ReadText(m_session.Values(), unId, sJson))
        return;
    m_chaperone.Store(std::move(sJson));
    // The text is stored first and then applied to the container. The item counts as arrived only
    // once SetChaperone returns true; after a false the flag keeps its value and a later text can
    // still set it.
    if (m_chaperone.SetChaperone(m_ulContainer))
        m_bChaperoneReceived = true;
}

// Takes two row-major 3x4 matrices, the left eye's in floats 0 to 11 and the right eye's in 12 to
// 23.
void TRLHMDDriver::OnEyeToHead(ValueTransportID unId, bool bReceived) {
    if (!bReceived)
        return;
    std::array<float, 24> matrices{};
    if (m_session.Values().GetVariable(unId, matrices.data(), sizeof(matrices)) !=
        static_cast<int32_t>(sizeof(matrices)))
        return;
    // Float 15 is the fourth column of the right matrix's first row, that is the right eye's
    // sideways offset from the head's centre. Doubling it assumes eyes placed symmetrically: 0.032
    // m gives an IPD of 0.064 m.
    const float flIPD = 2 * matrices[15];
    {
        const std::scoped_lock lock(m_displayMutex);
        m_flIPD = flIPD;
    }
    // Before activation only the IPD is kept; the matrices themselves are not stored, and neither
    // the host nor the property is touched.
    if (!m_bActivated)
        return;
    vr::HmdMatrix34_t left, right;
    std::memcpy(left.m, matrices.data(), sizeof(left.m));
    std::memcpy(right.m, matrices.data() + 12, sizeof(right.m));
    m_session.Host().SetDisplayEyeToHead(0, left, right);
    vr::CPropertyAccessor(&m_session.Properties())
        .SetFloatProperty(m_ulContainer, vr::Prop_UserIpdMeters_Float, flIPD);
}

void TRLHMDDriver::OnRenderSize(ValueTransportID unId, bool bReceived) {
    if (!bReceived)
        return;
    std::array<int32_t, 2> size{};
    if (m_session.Values().GetVariable(unId, size.data(), sizeof(size)) !=
        static_cast<int32_t>(sizeof(size)))
        return;
    SetRenderTargetSize(size[0], size[1]);
}

// Unlike the other handlers here it ignores both arguments, so it also runs when nothing was
// received. The call is virtual, so a subclass's override takes part in choosing the width again.
void TRLHMDDriver::OnEncodeWidth(ValueTransportID, bool) {
    UpdateStreamFormat();
}

// Turns the headset's frame time in microseconds into the display frequency. The static item
// counts as arrived only when the session ends up with a period other than 0.
void TRLHMDDriver::OnFrameTime(ValueTransportID unId, bool bReceived) {
    if (!bReceived)
        return;
    const std::optional<uint32_t> frameTime = ReadFixed<uint32_t>(m_session.Values(), unId);
    if (!frameTime)
        return;
    const std::scoped_lock lock(m_displayMutex);
    LogInfo("VTE_REQ_FRAMETIME_US = %d\n", static_cast<int>(*frameTime));
    if (*frameTime == 0) {
        // No frequency has a period of 0: keep the one there is.
        LogInfo("VTE_REQ_FRAMETIME_US: refusing a frame time of 0\n");
        return;
    }
    m_session.SetFramePeriod(*frameTime);
    // The session refuses a period that it cannot pace by and keeps the last one: the display
    // runs at the period kept, not at the one asked for.
    const uint32_t unPeriod = m_session.FramePeriod();
    if (unPeriod == 0)
        return;
    // Microseconds to Hz: a kept period of 11111 gives about 90.0 Hz.
    m_flDisplayFrequency = 1'000'000.0f / static_cast<float>(unPeriod);
    if (m_bActivated) {
        const vr::CPropertyAccessor properties(&m_session.Properties());
        properties.SetFloatProperty(m_ulContainer, vr::Prop_DisplayFrequency_Float,
                                    m_flDisplayFrequency);
        // The delay from vsync to photons is published as exactly one frame period, so it has to
        // be rewritten whenever the frequency is.
        properties.SetFloatProperty(m_ulContainer, vr::Prop_SecondsFromVsyncToPhotons_Float,
                                    1 / m_flDisplayFrequency);
    }
    m_bFrameRateReceived = true;
}

void TRLHMDDriver::OnPower(ValueTransportID unId, bool bReceived) {
    if (!bReceived)
        return;
    const std::optional<TRLPowerRecord_t> record =
        ReadFixed<TRLPowerRecord_t>(m_session.Values(), unId);
    if (!record)
        return;
    // Marks the item as arrived before the status is applied: a record that could be read is
    // enough.
    m_bPowerReceived = true;
    TRLApplyDeviceStatus(m_session.Properties(), m_ulContainer, *record);
}

// Only the arrival counts here; the value itself is not read.
void TRLHMDDriver::OnDefaults(ValueTransportID, bool bReceived) {
    if (bReceived)
        m_bDefaultsReceived = true;
}

void TRLHMDDriver::OnClientId(ValueTransportID unId, bool bReceived) {
    if (!bReceived)
        return;
    if (const auto record = ReadFixed<TRLClientIdRecord_t>(m_session.Values(), unId))
        TRLApplyClientId(m_session.Properties(), m_ulContainer, *record);
}

void TRLHMDDriver::OnEyeGaze(ValueTransportID unId, bool bReceived) {
    if (!bReceived)
        return;
    if (const auto record = ReadFixed<TRLEyeRecord_t>(m_session.Values(), unId)) {
        // Counts only records that could be read, so EyeSampleCount leaves out failed reads.
        ++m_unEyeSamples;
        // The transforms are stamped with this PC's clock at the moment of handling, not with a
        // time from the headset.
        m_session.SetEyeTransforms(
            TRLEyeTransformsFromRecord(*record, static_cast<uint64_t>(os::GetTicks())));
    }
}

// Keeps the whole version text in m_sClientVersion but publishes only its third part, so "a;b;c"
// is published as "c". A text with any other number of parts is published whole. The published
// string is a local copy, which lets the path be written after the mutex is released.
void TRLHMDDriver::OnClientVersion(ValueTransportID unId, bool bReceived) {
    if (!bReceived)
        return;
    std::string sText;
    if (!ReadText(m_session.Values(), unId, sText))
        return;
    std::string sPublished;
    {
        const std::scoped_lock lock(m_displayMutex);
        m_sClientVersion = sText;
        LogInfo("VTE_STRING_VERSION_NUMBER = %s\n", sText.c_str());
        const std::vector<std::string> parts = Split(sText, ';');
        if (parts.size() == 3) {
            sPublished = parts[2];
        } else {
            LogInfo("VTE_STRING_VERSION_NUMBER was not formatted in 3 parts. Error. %s\n",
                    sText.c_str());
            sPublished = sText;
        }
    }
    vr::CPathAccessor(&m_session.Paths())
        .SetString(vr::k_ulRootPathContainer, "/driver_tethra/client_version", sPublished);
}

// Reads the list of refresh rates: a count at byte 4 and the rates as floats from byte 16. A
// packet that fails the checks leaves the earlier list in place and sends no request.
void TRLHMDDriver::OnAvailableFrametimes(ValueTransportID unId, bool bReceived) {
    if (!bReceived)
        return;
    std::vector<std::byte> value(k_unMaxFrequencyBytes);
    const int32_t nRead = m_session.Values().GetVariable(unId, value.data(), value.size());
    LogInfo("VTE_AVAILABLE_DISPLAY_FREQUENCIES: Available frametimes received\n");
    const std::scoped_lock lock(m_displayMutex);
    uint32_t unCount = 0;
    if (nRead >= 16)
        std::memcpy(&unCount, value.data() + 4, sizeof(unCount));
    // The length test comes first: a short or failed read leaves before nRead is cast to an
    // unsigned type, where a negative number would look huge. The count must also fit the bytes
    // that came, so 3 rates need at least 16 + 12 = 28.
    if (nRead < 16 || unCount > k_unMaxFrequencies ||
        static_cast<size_t>(nRead) < 16 + 4 * size_t(unCount)) {
        LogInfo("VTE_AVAILABLE_DISPLAY_FREQUENCIES: Available frametimes packet mismatch!\n");
        return;
    }
    std::vector<float> rates(unCount);
    if (unCount > 0)
        std::memcpy(rates.data(), value.data() + 16, 4 * size_t(unCount));
    std::vector<float> kept;
    std::copy_if(rates.begin(), rates.end(), std::back_inserter(kept),
                 [](float flRate) { return flRate >= k_flMinListedRate; });
    // Rates under 70 Hz are dropped unless nothing else is left: 60, 72 and 90 become 72 and 90,
    // while a list of only 60 stays as it is.
    m_refreshRates = kept.empty() ? rates : kept;
    LogInfo("VTE_AVAILABLE_DISPLAY_FREQUENCIES: Availble HMD Frequencies:\n");
    for (float flRate : m_refreshRates)
        LogInfo("\t%f Hz\n", flRate);
    // The mutex is already held and not recursive, so this has to be the Locked variant;
    // SendUpdatedFramerateRequest would deadlock here.
    SendUpdatedFramerateRequestLocked();
}

void TRLHMDDriver::SendUpdatedFramerateRequest() {
    const std::scoped_lock lock(m_displayMutex);
    SendUpdatedFramerateRequestLocked();
}

// Picks the rate to ask the headset for. The caller must hold the display mutex, which guards
// m_refreshRates.
void TRLHMDDriver::SendUpdatedFramerateRequestLocked() {
    const float flPreferred = m_session.Settings().GetFloat("lumetra", "preferredRefreshRate");
    // This value stands when no listed rate is close enough to the preferred one, an empty list
    // included.
    float flRate = k_flFallbackRefreshRate;
    const auto found =
        std::find_if(m_refreshRates.begin(), m_refreshRates.end(), [&](float flRate) {
            // The tolerance absorbs fractional rates: a preference of 72 matches a listed 71.95.
            // The first match in list order wins, and the headset's own figure is requested, not
            // the setting's.
            return std::abs(flRate - flPreferred) <= k_flRateTolerance;
        });
    if (found != m_refreshRates.end()) {
        flRate = *found;
        LogInfo("SendUpdatedFramerateRequest: Preferred refresh rate was available. Using %.2f\n",
                flRate);
    } else {
        LogInfo("SendUpdatedFramerateRequest: Failed to find preferred refresh rate of %.2f in "
                "available display frequencies. Using set display frequency\n",
                flPreferred);
    }
    LogInfo("SendUpdatedFramerateRequest: Requesting client use %.2f Hz\n", flRate);
    m_session.Values().SetVariableEx(VTE_REQUESTED_DISPLAY_FREQUENCY, &flRate, sizeof(flRate),
                                     true);
}

// Copies both under one lock, so the text and the bandwidth come from the same test.
std::pair<std::string, float> TRLHMDDriver::NetworkTest() const {
    const std::scoped_lock lock(m_displayMutex);
    return {m_sNetworkTest, m_flTestedBandwidth};
}

// A text that gives no valid selection changes nothing: the last good result stays stored, in the
// encoder and on the path.
void TRLHMDDriver::OnNetworkTestResult(ValueTransportID unId, bool bReceived) {
    if (!bReceived)
        return;
    std::string sText;
    if (!ReadText(m_session.Values(), unId, sText))
        return;
    const TRLNetworkTestResult_t result = TRLSelectNetworkTestBandwidth(sText);
    if (!result.bValid)
        return;
    // Scales the selected figure to Mbit/s: 150000 becomes 150.
    const float flBandwidth = result.flSelected * 0.001f;
    {
        const std::scoped_lock lock(m_displayMutex);
        m_sNetworkTest = sText;
        m_flTestedBandwidth = flBandwidth;
    }
    // Called outside the display mutex, since reaching the encoder can take the present mutex and
    // the two are better not nested. The base class does nothing here, so without a subclass's
    // encoder the result is only stored and published.
    WithHeadsetEncoder(
        [flBandwidth](ITRLHeadsetEncoder& encoder) { encoder.SetTestedBandwidth(flBandwidth); });
    vr::CPathAccessor(&m_session.Paths())
        .Set(vr::k_ulRootPathContainer, "/driver_tethra/network_tested_bandwidth", flBandwidth);
}

void TRLHMDDriver::OnAudioLevels(ValueTransportID unId, bool bReceived) {
    if (!bReceived)
        return;
    const std::optional<AudioLevelRecord> record =
        ReadFixed<AudioLevelRecord>(m_session.Values(), unId);
    if (!record)
        return;
    // Stored before the sync runs, because UpdateVolumeSync takes the levels from m_audioLevels
    // and not from this record.
    m_audioLevels.OnReceived(*record);
    UpdateVolumeSync();
}

// Publishes the headset's volume and mute state for playback and recording, each judged
// separately. Without a property container it returns early; the levels stay in m_audioLevels for
// a later call.
void TRLHMDDriver::UpdateVolumeSync() {
    if (m_ulContainer == vr::k_ulInvalidPropertyContainer)
        return;
    const TRLAudioLevels::Sync_t sync = m_audioLevels.Current();
    const bool bAllowed =
        m_session.Settings().GetBool(k_pchSection, "allowVolumeSync") && sync.bReceived;
    const AudioLevelRecord& record = sync.received;
    // A direction is synced only with valid level and mute fields and at least two steps. The step
    // test also protects the division by steps - 1 below, which one step would turn into a
    // division by 0.
    const bool bPlayback = bAllowed && record.unPlaybackLevelValid && record.unPlaybackMuteValid &&
                           record.unPlaybackSteps > 1;
    const bool bRecording = bAllowed && record.unRecordingLevelValid &&
                            record.unRecordingMuteValid && record.unRecordingSteps > 1;
    m_session.SetAudioVolumeSync(bPlayback);
    const vr::CPropertyAccessor properties(&m_session.Properties());
    const auto Publish = [&](bool bSynced, uint8_t unLevel, uint8_t unSteps, uint8_t unMuted,
                             vr::ETrackedDeviceProperty eVolume, vr::ETrackedDeviceProperty eMuted,
                             vr::ETrackedDeviceProperty eSynced) {
        properties.SetBoolProperty(m_ulContainer, eSynced, bSynced);
        if (!bSynced) {
            // Volume and mute are erased rather than left alone, so that no old level stays
            // visible once syncing has stopped.
            properties.Erase(m_ulContainer, eVolume);
            properties.Erase(m_ulContainer, eMuted);
            return;
        }
        // Levels count from 0, so the highest is steps - 1: level 7 of 15 steps gives 7 / 14 =
        // 0.5.
        properties.SetFloatProperty(m_ulContainer, eVolume, float(unLevel) / (unSteps - 1));
        properties.SetBoolProperty(m_ulContainer, eMuted, unMuted != 0);
    };
    Publish(bPlayback, record.unPlaybackLevel, record.unPlaybackSteps, record.unPlaybackMuted,
            vr::Prop_Audio_PlaybackVolume_Float, vr::Prop_Audio_PlaybackMuted_Bool,
            vr::Prop_Audio_PlaybackVolumeSynced_Bool);
    Publish(bRecording, record.unRecordingLevel, record.unRecordingSteps, record.unRecordingMuted,
            vr::Prop_Audio_RecordingVolume_Float, vr::Prop_Audio_RecordingMuted_Bool,
            vr::Prop_Audio_RecordingVolumeSynced_Bool);
}

// Stores the render size and, once activated, passes a change on to the host. If either side is
// negative both fall back to 2048, and the overrides apply after that: -1 x 1000 with an override
// width of 1800 gives 1800 x 2048.
void TRLHMDDriver::SetRenderTargetSize(int32_t nWidth, int32_t nHeight) {
    bool bChanged = false;
    {
        const std::scoped_lock lock(m_displayMutex);
        if (nWidth < 0 || nHeight < 0)
            nWidth = nHeight = k_unDefaultRenderSize;
        // With this setting on, the stored size stays untouched and the host hears nothing.
        if (m_session.Settings().GetBool(k_pchSection, "spoofAtStart"))
            return;
        if (m_nOverrideWidth > 0)
            nWidth = m_nOverrideWidth;
        if (m_nOverrideHeight > 0)
            nHeight = m_nOverrideHeight;
        const auto unWidth = static_cast<uint32_t>(nWidth);
        const auto unHeight = static_cast<uint32_t>(nHeight);
        bChanged = unWidth != m_unRenderWidth || unHeight != m_unRenderHeight;
        m_unRenderWidth = unWidth;
        m_unRenderHeight = unHeight;
    }
    // The lock's scope has to end before this point, because GetRecommendedRenderTargetSize and
    // UpdateMaxRenderTargetProps both take the same non-recursive mutex.
    if (bChanged && m_bActivated) {
        uint32_t unWidth = 0, unHeight = 0;
        GetRecommendedRenderTargetSize(&unWidth, &unHeight);
        m_session.Host().SetRecommendedRenderTargetSize(0, unWidth, unHeight);
        UpdateMaxRenderTargetProps();
    }
}

// Copies the size under the lock and writes the properties after releasing it. The cast cuts off
// the fraction: 2048 * 1.3228756 is about 2709.2 and is written as 2709.
void TRLHMDDriver::UpdateMaxRenderTargetProps() {
    uint32_t unWidth = 0, unHeight = 0;
    {
        const std::scoped_lock lock(m_displayMutex);
        unWidth = m_unRenderWidth;
        unHeight = m_unRenderHeight;
    }
    const vr::CPropertyAccessor properties(&m_session.Properties());
    properties.SetInt32Property(m_ulContainer, vr::Prop_Hmd_MaxTextureWidth_Int32,
                                static_cast<int32_t>(unWidth * k_flMaxRenderScale));
    properties.SetInt32Property(m_ulContainer, vr::Prop_Hmd_MaxTextureHeight_Int32,
                                static_cast<int32_t>(unHeight * k_flMaxRenderScale));
}

// ---- The display component -------------------------------------------------------------------

void TRLHMDDriver::GetRecommendedRenderTargetSize(uint32_t* punWidth, uint32_t* punHeight) {
    // The limits apply on reading and the stored size keeps its value: a stored 5000 is reported
    // as 4096 and a 0 as 100. The window bounds and viewports go through here and so stay within
    // the same limits.
    const std::scoped_lock lock(m_displayMutex);
    *punWidth = std::clamp(m_unRenderWidth, k_unMinRenderSize, k_unMaxRenderSize);
    *punHeight = std::clamp(m_unRenderHeight, k_unMinRenderSize, k_unMaxRenderSize);
}

// The window holds both eyes side by side: 2048 x 2048 per eye gives 4096 x 2048. The size getter
// locks the display mutex, so the caller must not hold it.
void TRLHMDDriver::GetWindowBounds(int32_t* pnX, int32_t* pnY, uint32_t* punWidth,
                                   uint32_t* punHeight) {
    uint32_t unWidth = 0, unHeight = 0;
    GetRecommendedRenderTargetSize(&unWidth, &unHeight);
    *pnX = *pnY = 0;
    *punWidth = 2 * unWidth;
    *punHeight = unHeight;
}

// The right eye starts where the left one ends, which fills exactly the doubled width that
// GetWindowBounds reports.
void TRLHMDDriver::GetEyeOutputViewport(vr::EVREye eEye, uint32_t* punX, uint32_t* punY,
                                        uint32_t* punWidth, uint32_t* punHeight) {
    uint32_t unWidth = 0, unHeight = 0;
    GetRecommendedRenderTargetSize(&unWidth, &unHeight);
    *punX = eEye == vr::Eye_Left ? 0 : unWidth;
    *punY = 0;
    *punWidth = unWidth;
    *punHeight = unHeight;
}

void TRLHMDDriver::GetProjectionRaw(vr::EVREye eEye, float* pflLeft, float* pflRight, float* pflTop,
                                    float* pflBottom) {
    const std::scoped_lock lock(m_displayMutex);
    // Entries 0 to 3 belong to the left eye and 4 to 7 to the right, as OnProjection stores them.
    // The array starts as zeros, which is what a call before the first projection reads.
    const size_t unFirst = eEye == vr::Eye_Left ? 0 : 4;
    *pflLeft = m_projection[unFirst];
    *pflRight = m_projection[unFirst + 1];
    *pflTop = m_projection[unFirst + 2];
    *pflBottom = m_projection[unFirst + 3];
}

// All three colour channels get the input coordinates back, for either eye.
vr::DistortionCoordinates_t TRLHMDDriver::ComputeDistortion(vr::EVREye, float flU, float flV) {
    // The headset corrects its own lenses: the PC sends the rendered image undistorted.
    return {{flU, flV}, {flU, flV}, {flU, flV}};
}

// The identity, as the counterpart of ComputeDistortion: if one of the two changes, the other has
// to follow. A null result pointer gives false.
bool TRLHMDDriver::ComputeInverseDistortion(vr::EVREye, vr::EVRDistortionChannel, float flU,
                                            float flV, vr::DistortionCoordinate_t* pResult) {
    if (!pResult)
        return false;
    *pResult = {flU, flV};
    return true;
}
