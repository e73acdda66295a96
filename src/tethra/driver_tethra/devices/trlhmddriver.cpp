#include "tethra/driver_tethra/devices/trlhmddriver.h"

#include "tethra/driver_tethra/devices/trlbasecontrollerdriver.h"
#include "tethra/driver_tethra/devices/trlheadsetvalues.h"
#include "tethra/driver_tethra/devices/trlhmdmodel.h"

#include "tethra/driver_tethra/devices/trlsettingread.h"
#include "tethra/driver_tethra/devices/trlvaluereads.h"
#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/link/trldeviceproperties.h"
#include "tethra/driver_tethra/link/trlrecord.h"

#include "vrcore/log.h"

#include "os/clock.h"
#include "tandril/containerhandles.h"
#include "tandril/eventtypes.h"
#include "tandril/propertyaccessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

constexpr char k_pchSection[] = "driver_tethra";
constexpr auto k_eDashboardStateProperty = static_cast<vr::ETrackedDeviceProperty>(11003);
constexpr auto k_eDashboardInputProperty = static_cast<vr::ETrackedDeviceProperty>(11004);
constexpr uint32_t k_unStaticRequestIntervalUs = 350'000;
constexpr uint32_t k_unControllerGraceUs = 2'000'000;
constexpr uint32_t k_unDefaultLatencyDecayUs = 1000;
constexpr uint32_t k_unShaderRecordSize = 104;
constexpr uint32_t k_unShaderRecordVersion = 3;

} // namespace

TRLHMDDriver::TRLHMDDriver(ITRLDeviceSession& session)
    : m_session(session), m_chaperone(session.Properties()),
      m_eyeOutput(session.Settings(), session.Input()) {
    vr::IVRSettings& settings = m_session.Settings();
    m_flDisplayFrequency = settings.GetFloat(k_pchSection, "displayFrequency");
    m_nOverrideWidth = settings.GetInt32(k_pchSection, "overrideRenderWidth");
    m_nOverrideHeight = settings.GetInt32(k_pchSection, "overrideRenderHeight");
    RegisterListeners();
    int32_t nWidth = settings.GetInt32(k_pchSection, "renderWidth");
    int32_t nHeight = settings.GetInt32(k_pchSection, "renderHeight");
    if (nWidth < 1 || nHeight < 1)
        nWidth = nHeight = k_unDefaultRenderSize;
    SetRenderTargetSize(nWidth, nHeight);
    const uint64_t ulNonce = TRLMakeSessionNonce();
    m_session.Values().SetVariable(VTE_SERVER_SESSION_ID, &ulNonce, sizeof(ulNonce));
}

TRLHMDDriver::~TRLHMDDriver() = default;

void TRLHMDDriver::Listen(ValueTransportID unId,
                          void (TRLHMDDriver::*pHandler)(ValueTransportID, bool)) {
    m_session.Values().AddVariableListener(
        unId,
        [this, pHandler](ValueTransportID unValue, bool bReceived) {
            (this->*pHandler)(unValue, bReceived);
        },
        this);
}

void TRLHMDDriver::RegisterListeners() {
    Listen(VTE_PROJECTION_PARAMS, &TRLHMDDriver::OnProjection);
    Listen(VTE_CHAPERONE, &TRLHMDDriver::OnChaperone);
    Listen(VTE_EYE_TO_HEAD, &TRLHMDDriver::OnEyeToHead);
    Listen(VTE_RENDER_TARGET_SIZE, &TRLHMDDriver::OnRenderSize);
    Listen(VTE_USE_ENCODE_TARGET_WIDTH, &TRLHMDDriver::OnEncodeWidth);
    Listen(VTE_REQ_FRAMETIME_US, &TRLHMDDriver::OnFrameTime);
    Listen(VTE_STATIC_PROPS_HMD, &TRLHMDDriver::OnStaticProps);
    Listen(VTE_POWER_HMD, &TRLHMDDriver::OnPower);
    Listen(VTE_DEFAULTS, &TRLHMDDriver::OnDefaults);
    Listen(VTE_NETWORK_TEST, &TRLHMDDriver::OnNetworkTestResult);
    Listen(VTE_AVAILABLE_DISPLAY_FREQUENCIES, &TRLHMDDriver::OnAvailableFrametimes);
    Listen(VTE_STRING_VERSION_NUMBER, &TRLHMDDriver::OnClientVersion);
    Listen(VTE_AUDIO_LEVELS, &TRLHMDDriver::OnAudioLevels);
    Listen(VTE_REMOTE_CLIENT_ID, &TRLHMDDriver::OnClientId);
    Listen(VTE_EYE_GAZE, &TRLHMDDriver::OnEyeGaze);
}

// ---- Activation -------------------------------------------------------------------------------

vr::EVRInitError TRLHMDDriver::Activate(vr::TrackedDeviceIndex_t unObjectId) {
    if (unObjectId != 0) {
        LogInfo("Error activating HMD, unexpected device index: %d\n", unObjectId);
        return vr::VRInitError_Driver_Unknown;
    }
    m_unObjectId = unObjectId;
    vr::IVRProperties& rawProperties = m_session.Properties();
    m_ulContainer = rawProperties.DeviceIndexToPropertyContainer(unObjectId);
    const vr::CPropertyAccessor properties(&rawProperties);
    float flFrequency = 0, flIPD = 0;
    std::string sVersion;
    {
        const std::scoped_lock lock(m_displayMutex);
        LogInfo("driver_tethra: Serial Number: %s\n", m_sSerialNumber.c_str());
        LogInfo("driver_tethra: Render Target: %d %d\n", m_unRenderWidth, m_unRenderHeight);
        LogInfo("driver_tethra: Display Frequency: %f\n", m_flDisplayFrequency);
        LogInfo("driver_tethra: IPD: %f\n", m_flIPD);
        flFrequency = m_flDisplayFrequency;
        flIPD = m_flIPD;
    }
    m_session.QueueAudioStart();
    ReadText(m_session.Values(), VTE_STRING_VERSION_NUMBER, sVersion);
    properties.SetStringProperty(m_ulContainer, vr::Prop_DriverVersion_String, "KV," + sVersion);
    WriteTypeDefaults();

    std::vector<std::byte> description(TRLStaticProps::k_unWireSize);
    const int32_t nRead = m_session.Values().GetVariable(VTE_STATIC_PROPS_HMD, description.data(),
                                                         description.size());
    const std::optional<TRLStaticProps> props = nRead >= static_cast<int32_t>(description.size())
                                                    ? TRLReadStaticProps(description)
                                                    : std::nullopt;
    if (!props) {
        LogInfo("Error activating controller, VTE_StaticProps_t not available\n");
        return vr::VRInitError_Driver_Unknown;
    }
    TRLApplyDeviceDescription(rawProperties, m_ulContainer, *props);
    if (const auto power = ReadFixed<TRLPowerRecord_t>(m_session.Values(), VTE_POWER_HMD))
        TRLApplyDeviceStatus(rawProperties, m_ulContainer, *power);
    if (const auto client =
            ReadFixed<TRLClientIdRecord_t>(m_session.Values(), VTE_REMOTE_CLIENT_ID))
        TRLApplyClientId(rawProperties, m_ulContainer, *client);

    const bool bDashboardClient = m_eHmdType == ClientHmdType_DashboardClient;
    if (vr::CPathAccessor(&m_session.Paths())
            .Set(vr::k_ulRootPathContainer, "/client_will_handle_dashboard_state",
                 bDashboardClient) != vr::TrackedProp_Success)
        LogInfo("Error setting client handles dashboard state\n");

    properties.SetBoolProperty(m_ulContainer, k_eDashboardStateProperty, bDashboardClient);
    properties.SetBoolProperty(m_ulContainer, k_eDashboardInputProperty, bDashboardClient);
    properties.SetBoolProperty(m_ulContainer, vr::Prop_ReportsUserInteractionClicks_Bool,
                               bDashboardClient);
    properties.SetBoolProperty(m_ulContainer, vr::Prop_Hmd_SupportsQuarnInput_Bool,
                               bDashboardClient);
    properties.SetFloatProperty(m_ulContainer, vr::Prop_UserIpdMeters_Float, flIPD);
    properties.SetFloatProperty(m_ulContainer, vr::Prop_DisplayFrequency_Float, flFrequency);
    properties.SetBoolProperty(m_ulContainer, vr::Prop_DriverDirectModeSendsVsyncEvents_Bool, true);
    if (flFrequency > 0)
        properties.SetFloatProperty(m_ulContainer, vr::Prop_SecondsFromVsyncToPhotons_Float,
                                    1 / flFrequency);
    properties.SetBoolProperty(m_ulContainer, vr::Prop_DriverDisplaysIPDChanges_Bool, true);
    properties.SetBoolProperty(m_ulContainer, vr::Prop_ForceSystemLayerUseAppPoses_Bool, true);
    properties.SetBoolProperty(m_ulContainer, vr::Prop_ContainsProximitySensor_Bool, true);
    properties.SetBoolProperty(m_ulContainer, vr::Prop_IsOnDesktop_Bool, false);
    if (bDashboardClient)
        properties.SetInt32Property(m_ulContainer, vr::Prop_DashboardLinkSupport_Int32, 1);

    vr::IVRDriverInput& input = m_session.Input();
    input.CreateBooleanComponent(m_ulContainer, "/input/system/click", &m_ulSystemClick);
    input.CreateBooleanComponent(m_ulContainer, "/proximity", &m_ulProximity);

    properties.SetBoolProperty(m_ulContainer, vr::Prop_Hmd_SupportsAppThrottling_Bool, true);
    properties.SetBoolProperty(m_ulContainer, vr::Prop_Hmd_AllowsSupersampleFiltering_Bool, true);
    UpdateMaxRenderTargetProps();

    if (TRLHasEyeTracking(m_eHmdType)) {
        LogInfo("Client HMD type (%d) supports eye tracking, creating input component\n",
                static_cast<int>(m_eHmdType.load()));
        CreateEyeTrackingComponent();
    }

    m_bActivated = true;
    m_bChaperoneReceived = m_chaperone.SetChaperone(m_ulContainer) || m_bChaperoneReceived;
    m_eyeOutput.SetShareEyeTrackingData(
        m_session.Settings().GetBool(k_pchSection, "shareEyeTrackingData"));
    m_eyeOutput.Initialize(true);

    {
        const std::scoped_lock lock(m_displayMutex);
        if (m_refreshRates.empty()) {
            LogInfo("TRLHMDDriver::Activate: HMD did not support multiple framerates\n");
        } else {
            LogInfo("TRLHMDDriver::Activate: HMD supports multiple framerates\n");
            properties.SetArray<float>(m_ulContainer,
                                       vr::Prop_DisplayAvailableFrameRates_Float_Array,
                                       std::span<const float>(m_refreshRates));
            if (m_refreshRates.size() >= 2) {
                properties.SetBoolProperty(m_ulContainer,
                                           vr::Prop_DisplaySupportsMultipleFramerates_Bool, true);
                properties.SetBoolProperty(
                    m_ulContainer, vr::Prop_DisplaySupportsRuntimeFramerateChange_Bool, true);
            }
        }
    }
    UpdateVolumeSync();
    SendDisplayFlags();
    m_session.RefreshSettings();
    UpdateDebugRegionColors();
    return vr::VRInitError_None;
}

void TRLHMDDriver::CreateEyeTrackingComponent() {
    vr::CPropertyAccessor(&m_session.Properties())
        .SetBoolProperty(m_ulContainer, vr::Prop_SupportsEyeTracking_Bool, true);
    if (!m_ulEyeTracking)
        m_session.Input().CreateEyeTrackingComponent(m_ulContainer, "/eyetracking",
                                                     &m_ulEyeTracking);
    m_eyeOutput.SetEyeTrackingComponent(m_ulEyeTracking);
    m_bHasEyeTrackingInput = true;
}

void TRLHMDDriver::WriteTypeDefaults() {
    const EClientHmdType eType = m_eHmdType;
    if (eType == ClientHmdType_Unknown) {
        WriteUnknownHeadsetDefaults();
        return;
    }
    const TRLHmdDefaults_t* pDefaults = TRLHmdDefaultsFor(eType);
    if (!pDefaults)
        return;
    if (pDefaults->pchLog)
        LogInfo(pDefaults->pchLog, static_cast<int>(eType));
    const vr::CPropertyAccessor properties(&m_session.Properties());
    properties.SetStringProperty(m_ulContainer, vr::Prop_ModelNumber_String,
                                 pDefaults->pchModelNumber);
    properties.SetStringProperty(m_ulContainer, vr::Prop_TrackingSystemName_String,
                                 pDefaults->pchTrackingSystem);
    properties.SetStringProperty(m_ulContainer, vr::Prop_ResourceRoot_String, "tethra");
    properties.SetStringProperty(m_ulContainer, vr::Prop_InputProfilePath_String,
                                 "{halden}/input/rift_profile.json");
    properties.SetStringProperty(m_ulContainer, vr::Prop_ControllerType_String,
                                 pDefaults->pchControllerType);
    for (size_t unIcon = 0; unIcon < pDefaults->icons.size(); ++unIcon)
        properties.SetStringProperty(m_ulContainer,
                                     static_cast<vr::ETrackedDeviceProperty>(
                                         vr::Prop_NamedIconPathDeviceOff_String + unIcon),
                                     pDefaults->icons[unIcon]);
}

void TRLHMDDriver::WriteUnknownHeadsetDefaults() {
    vr::IVRSettings& settings = m_session.Settings();
    const std::string sSection = "tethra_" + ModelNumber();
    if (!settings.GetBool(sSection.c_str(), "enable"))
        return;
    LogInfo("Found properties for unknown hmd. Attempting to load.\n");
    const vr::CPropertyAccessor properties(&m_session.Properties());
    static constexpr TRLSettingProperty_t k_overrides[] = {
        {"modelNumber", vr::Prop_ModelNumber_String},
        {"trackingSystemName", vr::Prop_TrackingSystemName_String},
        {"inputProfilePath", vr::Prop_InputProfilePath_String},
        {"controllerType", vr::Prop_ControllerType_String},
        {"resourceRoot", vr::Prop_ResourceRoot_String},
    };
    for (const TRLSettingProperty_t& entry : k_overrides)
        properties.SetStringProperty(m_ulContainer, entry.eProperty,
                                     TRLReadSettingString(settings, sSection, entry.pchKey));
    if (settings.GetBool(sSection.c_str(), "supportsEyeTracking")) {
        CreateEyeTrackingComponent();
        SetPathValue("/driver_tethra/got_eye_and_expression", true);
        const std::scoped_lock lock(m_displayMutex);
        m_defaultGaze = {0, -0.5f, -5};
    }
}

// ---- Static properties ------------------------------------------------------------------------

void TRLHMDDriver::OnStaticProps(ValueTransportID unId, bool bReceived) {
    if (!bReceived)
        return;
    // One spare byte, so that a longer value shows as such.
    std::vector<std::byte> value(TRLStaticProps::k_unWireSize + 1);
    if (m_session.Values().GetVariable(unId, value.data(), value.size()) <
        static_cast<int32_t>(TRLStaticProps::k_unWireSize))
        return;
    const std::optional<TRLStaticProps> description =
        TRLReadStaticProps(std::span(value).first(TRLStaticProps::k_unWireSize));
    if (!description)
        return;
    TRLApplyDeviceDescription(m_session.Properties(), m_ulContainer, *description);
    ReceivedHMDStaticProps(*description);
}

void TRLHMDDriver::ReceivedHMDStaticProps(const TRLStaticProps& description) {
    std::string sModel, sSerial;
    {
        const std::scoped_lock lock(m_displayMutex);
        if (!m_bActivated)
            m_sSerialNumber = description.serialNumber.data();
        m_sModelNumber = description.modelNumber.data();
        sModel = m_sModelNumber;
        sSerial = m_sSerialNumber;
    }
    const EClientHmdType eType = TRLGetHmdModel(sModel);
    m_eHmdType = eType;
    LogInfo("ReceivedHMDStaticProps. Model Number: %s, Serial Number: %s (%d)\n", sModel.c_str(),
            sSerial.c_str(), static_cast<int>(eType));

    const TRLHmdProfile_t& profile = *TRLHmdProfileFor(eType);
    if (eType == ClientHmdType_Unknown)
        LogInfo("Using defaults as unknown headset: %d\n", static_cast<int>(eType));
    else if (eType == ClientHmdType_DashboardClient)
        LogInfo("Autodetected %s\n", sModel.c_str());
    else
        LogInfo("%s\n", profile.pchLog);
    m_nTargetEncodeWidth = profile.nEncodeWidth;
    m_nProfileEncodeWidth = profile.nEncodeWidth;
    {
        const std::scoped_lock lock(m_displayMutex);
        if (profile.unRenderWidth && (m_nOverrideWidth < 1 || m_nOverrideHeight < 1)) {
            if (m_nOverrideWidth < 1)
                m_nOverrideWidth = static_cast<int32_t>(profile.unRenderWidth);
            if (m_nOverrideHeight < 1)
                m_nOverrideHeight = static_cast<int32_t>(profile.unRenderHeight);
        }
        if (profile.bSetsGaze)
            m_defaultGaze = profile.defaultGaze;
    }
    if (profile.unRenderWidth)
        SetRenderTargetSize(static_cast<int32_t>(profile.unRenderWidth),
                            static_cast<int32_t>(profile.unRenderHeight));
    if (profile.bShaderRecord) {
        std::array<std::byte, k_unShaderRecordSize> shader{};
        std::memcpy(shader.data(), &k_unShaderRecordVersion, sizeof(k_unShaderRecordVersion));
        m_session.Values().SetVariable(VTE_SHADER_PARAMS, shader.data(), shader.size());
    }
    if (profile.bEyePathValue)
        SetPathValue("/driver_tethra/got_eye_and_expression", true);
    m_audioLevels.SetVolumeSteps(profile.nVolumeSteps);
    m_bNoForcedStreamReset = profile.bNoForcedStreamReset;
    if (eType != ClientHmdType_Unknown)
        m_bNoProfile = false;
    else
        ApplyUnknownHeadsetSettings();

    Apply10BitRule();
    ApplyEncodeWidthLimits();
    const int32_t nWidth = m_nTargetEncodeWidth;
    m_session.Values().SetVariable(VTE_USE_ENCODE_TARGET_WIDTH, &nWidth, sizeof(nWidth));
    UpdateStreamFormat();
    LogInfo("Setting VTE_USE_ENCODE_TARGET_WIDTH = %d\n", nWidth);
    m_session.SetLatencyDecay(k_unDefaultLatencyDecayUs);
    m_session.Values().SetVariable(VTE_LATENCY_DECAY_US, &k_unDefaultLatencyDecayUs,
                                   sizeof(k_unDefaultLatencyDecayUs));
    m_bStaticReceived = true;
}

void TRLHMDDriver::ApplyUnknownHeadsetSettings() {
    vr::IVRSettings& settings = m_session.Settings();
    const std::string sSection = "tethra_" + ModelNumber();
    if (!settings.GetBool(sSection.c_str(), "enable"))
        return;
    LogInfo("Found settings for unknown hmd. Attempting to load.\n");
    int32_t nWidth = settings.GetInt32(sSection.c_str(), "recommendedRenderWidth");
    int32_t nHeight = settings.GetInt32(sSection.c_str(), "recommendedRenderHeight");
    if (nWidth < 1)
        nWidth = 2064;
    if (nHeight < 1)
        nHeight = 2208;
    {
        const std::scoped_lock lock(m_displayMutex);
        m_sSerialNumber = TRLReadSettingString(settings, sSection, "serialNumber");
        m_nOverrideWidth = nWidth;
        m_nOverrideHeight = nHeight;
    }
    SetRenderTargetSize(nWidth, nHeight);
}

void TRLHMDDriver::Apply10BitRule() {
    const EClientHmdType eType = m_eHmdType;
    bool bSupported = eType != ClientHmdType_Unknown && eType != ClientHmdType_DashboardClient;
    if (eType == ClientHmdType_DashboardClient)
        bSupported = m_session.ProtocolVersion() > 8;
    if (eType == ClientHmdType_Unknown)
        bSupported = GetHmdSettingBool("supports10bit");
    m_b10BitSupported = bSupported;
    vr::IVRSettings& settings = m_session.Settings();
    if (bSupported) {
        vr::EVRSettingsError eError = vr::VRSettingsError_None;
        const bool b10Bit = settings.GetBool(k_pchSection, "10bit", &eError);
        m_b10Bit = eError == vr::VRSettingsError_None ? b10Bit : eType != ClientHmdType_Unknown;
    } else {
        LogInfo("Warning: HMD does not support 10bit.\n");
        m_b10Bit = false;
    }
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    const bool bForce = settings.GetBool(k_pchSection, "force10bit", &eError);
    if (eError == vr::VRSettingsError_None) {
        LogInfo("Warning: Driver forcing 10bit mode via 'force10bit' setting.\n");
        m_b10Bit = bForce;
    }
}

void TRLHMDDriver::ApplyEncodeWidthLimits() {
    // From the model's width, not the target: once the stream format has widened the target for
    // an unfoveated stream, limits taken from it would widen it again at each activation.
    int32_t nWidth = m_nProfileEncodeWidth;
    WithHeadsetEncoder([&](ITRLHeadsetEncoder& encoder) {
        m_bEncoderSupports10Bit = encoder.Supports10Bit();
        const ITRLHeadsetEncoder::EVendor eVendor = encoder.GetVendor();
        if (!m_bEncoderSupports10Bit && nWidth > 832 &&
            (eVendor == ITRLHeadsetEncoder::Vendor_FirstMaker ||
             eVendor == ITRLHeadsetEncoder::Vendor_SecondMaker))
            nWidth = 832;
        if (eVendor == ITRLHeadsetEncoder::Vendor_SecondMaker && nWidth > 1280)
            m_nDefaultAutoWidth = 1280;
        if (const uint32_t unMax = encoder.MaxEncodeWidth(); unMax && nWidth > int32_t(unMax))
            nWidth = static_cast<int32_t>(unMax);
    });
    m_nDefaultAutoWidth = nWidth;
    if (int32_t nClamped = nWidth; ClampEncodeWidthForGpu(nClamped))
        m_nDefaultAutoWidth = nClamped;
    m_nTargetEncodeWidth = nWidth;
    AnnounceEncodeWidth();
}

// ---- Readiness and requests -------------------------------------------------------------------

bool TRLHMDDriver::ShouldActivate() const {
    if (m_bActivated || m_session.IsHMDAdded())
        return false;
    const uint32_t unNow = m_session.NowMicroseconds();
    if (!m_unFirstShouldActivate) {
        m_unFirstShouldActivate = unNow;
        m_unLastStaticRequest = unNow;
    } else if (static_cast<uint32_t>(TRLMicrosecondsBetween(m_unLastStaticRequest, unNow)) >=
               k_unStaticRequestIntervalUs) {
        m_unLastStaticRequest = unNow;
        LogInfo("[TRLHMD] Re-requesting static props: projectionParams: %i chaperone: %i power: "
                "%i statichmd: %i defaults: %i framerateUs: %i\n",
                m_bProjectionReceived.load(), m_bChaperoneReceived.load(), m_bPowerReceived.load(),
                m_bStaticReceived.load(), m_bDefaultsReceived.load(), m_bFrameRateReceived.load());
        RequestStaticProps();
    }
    bool bRates = false;
    {
        const std::scoped_lock lock(m_displayMutex);
        bRates = !m_refreshRates.empty();
    }
    const bool bComplete = m_bProjectionReceived && m_bChaperoneReceived && m_bPowerReceived &&
                           m_bStaticReceived && m_bDefaultsReceived && m_bFrameRateReceived &&
                           (m_session.ProtocolVersion() < 2 || bRates);
    if (!bComplete)
        return false;
    if (!m_unCompleteSince)
        m_unCompleteSince = unNow;
    const auto Ready = [&](int nHand) {
        const TRLBaseControllerDriver* pDevice =
            m_session.ControllerDevice(nHand, TRLControllerKind_Controller);
        return pDevice && pDevice->IsReady();
    };
    return (Ready(0) && Ready(1)) ||
           static_cast<uint32_t>(TRLMicrosecondsBetween(*m_unCompleteSince, unNow)) >=
               k_unControllerGraceUs;
}

void TRLHMDDriver::RequestStaticProps() const {
    const uint32_t unZero = 0;
    m_session.Values().SetVariableEx(VTE_REQUEST_STATIC_PROPS, &unZero, sizeof(unZero), true);
}

void TRLHMDDriver::SendDisplayFlags() {
    const uint32_t unFlags = m_session.DisplayFlags();
    m_session.Values().SetVariable(VTE_DISPLAY_FLAGS, &unFlags, sizeof(unFlags));
}

void TRLHMDDriver::ProcessEvent(const vr::VREvent_t& event) {
    switch (event.eType) {
    case vr::VREvent_SceneApplicationStateChanged:
        if (m_unObjectId != vr::k_unTrackedDeviceIndexInvalid)
            SendDisplayFlags();
        break;
    case vr::VREvent_AnyDriverSettingsChanged:
        UpdateDebugRegionColors();
        break;
    default:
        if (std::optional<AudioLevelRecord> record = m_audioLevels.OnHostEvent(event))
            m_session.Values().SetVariable(VTE_AUDIO_LEVELS, &*record, sizeof(*record));
        break;
    }
}

void TRLHMDDriver::OnPropertyChanged(vr::PropertyContainerHandle_t ulContainer,
                                     vr::ETrackedDeviceProperty eProperty) {
    if (ulContainer == m_ulContainer && eProperty == vr::Prop_DisplayFrequency_Float)
        SendUpdatedFramerateRequest();
}

void TRLHMDDriver::UpdateSystemButton(const TRLTrackingRecord_t& record) {
    const uint16_t usButtons = record.usHeadsetButtons;
    const bool bPressed = (usButtons & 1) || ((usButtons & 8) && (usButtons & 6));
    if (m_ulSystemClick)
        m_session.Input().UpdateBooleanComponent(m_ulSystemClick, bPressed, 0);
    if (bPressed != m_bSystemButton) {
        m_session.AddPresses(TRLPressCounter_Headset, 1);
        m_bSystemButton = bPressed;
    }
}

void TRLHMDDriver::UpdateProximity(bool bNear) {
    if (m_ulProximity)
        m_session.Input().UpdateBooleanComponent(m_ulProximity, bNear, 0);
}

void TRLHMDDriver::OnEyeTrackingRecord(const TRLEyeExpressionRecord_t& record) {
    m_eyeOutput.OnEyeTrackingRecord(record);
}

bool TRLHMDDriver::SetAudioPlaybackDeviceId(const char* pchId) {
    if (!pchId || m_ulContainer == vr::k_ulInvalidPropertyContainer)
        return false;
    return vr::CPropertyAccessor(&m_session.Properties())
               .SetStringProperty(m_ulContainer, vr::Prop_Audio_DefaultPlaybackDeviceId_String,
                                  pchId) == vr::TrackedProp_Success;
}

bool TRLHMDDriver::SetAudioRecordingDeviceId(const char* pchId) {
    if (!pchId || m_ulContainer == vr::k_ulInvalidPropertyContainer)
        return false;
    return vr::CPropertyAccessor(&m_session.Properties())
               .SetStringProperty(m_ulContainer, vr::Prop_Audio_DefaultRecordingDeviceId_String,
                                  pchId) == vr::TrackedProp_Success;
}

bool TRLHMDDriver::IsFoveationEnabled() {
    const int32_t nMode = m_session.Settings().GetInt32(k_pchSection, "foveationMode");
    return nMode == 0 || nMode == 2;
}

bool TRLHMDDriver::GetHmdSettingBool(const char* pchKey, vr::EVRSettingsError* peError) {
    vr::IVRSettings& settings = m_session.Settings();
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    if (m_eHmdType == ClientHmdType_Unknown) {
        const std::string sSection = "tethra_" + ModelNumber();
        const bool bValue = settings.GetBool(sSection.c_str(), pchKey, &eError);
        if (eError == vr::VRSettingsError_None) {
            if (peError)
                *peError = eError;
            return bValue;
        }
    }
    return settings.GetBool(k_pchSection, pchKey, peError);
}

void TRLHMDDriver::UpdateDebugRegionColors() {
    const bool bColoring = m_session.Settings().GetBool(k_pchSection, "debugRegionColoring");
    const std::scoped_lock lock(m_displayMutex);
    m_debugRegionColor = bColoring ? std::array<float, 4>{0.15f, 0.15f, 0.25f, 1.0f}
                                   : std::array<float, 4>{1, 1, 1, 1};
}

void TRLHMDDriver::SetPathValue(const char* pchPath, bool bValue) {
    vr::CPathAccessor(&m_session.Paths()).Set(vr::k_ulRootPathContainer, pchPath, bValue);
}

std::string TRLHMDDriver::ModelNumber() const {
    const std::scoped_lock lock(m_displayMutex);
    return m_sModelNumber;
}

std::string TRLHMDDriver::SerialNumber() const {
    const std::scoped_lock lock(m_displayMutex);
    return m_sSerialNumber;
}

float TRLHMDDriver::DisplayFrequency() const {
    const std::scoped_lock lock(m_displayMutex);
    return m_flDisplayFrequency;
}

float TRLHMDDriver::TestedBandwidth() const {
    const std::scoped_lock lock(m_displayMutex);
    return m_flTestedBandwidth;
}

std::array<float, 3> TRLHMDDriver::DefaultGaze() const {
    const std::scoped_lock lock(m_displayMutex);
    return m_defaultGaze;
}

vr::DriverPose_t TRLHMDDriver::GetPose() {
    return m_session.AssemblePose(0);
}

void* TRLHMDDriver::GetComponent(const char* pchVersion) {
    if (!pchVersion)
        return nullptr;
    if (strcasecmp(pchVersion, vr::IVRDisplayComponent_Version) == 0)
        return static_cast<vr::IVRDisplayComponent*>(this);
    if (strcasecmp(pchVersion, vr::IVRDriverDirectModeComponent_Version) == 0)
        return static_cast<vr::IVRDriverDirectModeComponent*>(this);
    return nullptr;
}

void TRLHMDDriver::DebugRequest(const char* pchRequest, char* pchResponse, uint32_t unSize) {
    if (unSize != 0)
        pchResponse[0] = '\0';
    if (pchRequest)
        m_session.HandleDebugRequest(pchRequest, pchResponse, unSize);
}

void TRLHMDDriver::OnTrackingRecord(const TRLRecord_t& record) {
    if (const std::optional<TRLTrackingRecord_t> tracking = TRLReadTrackingRecord(record.Wire()))
        UpdateSystemButton(*tracking);
}

void TRLHMDDriver::OnDeviceRecord(const TRLRecord_t& record) {
    const auto eye = TRLReadDeviceRecord<TRLEyeExpressionRecord_t>(record.Wire());
    if (!eye) {
        LogInfo("TRLHMDDriver: eye record of %d bytes is too short\n",
                static_cast<int>(record.WireSize()));
        return;
    }
    OnEyeTrackingRecord(*eye);
}

void TRLHMDDriver::ReloadSettings() {
    UpdateDebugRegionColors();
    UpdateStreamFormat();
}

void TRLHMDDriver::ResetSessionState() {
    // The new session sends its static items again; the device waits for all of them.
    m_bProjectionReceived = m_bChaperoneReceived = m_bPowerReceived = false;
    m_bStaticReceived = m_bDefaultsReceived = m_bFrameRateReceived = false;
    m_unCompleteSince.reset();
}
