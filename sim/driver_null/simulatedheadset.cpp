#include "driver_null/simulatedheadset.h"

#include "driver_null/playarea.h"
#include "driver_null/simulatedcamera.h"
#include "driver_null/simulatedpanel.h"

#include "basestations/stationconfiguration.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/scalar.h"
#include "vrcommon/math/vector.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

using namespace vr;

namespace {

constexpr float k_flRestIpd = 0.064f;
constexpr char k_szFarspireTrackingSystem[] = "farspire";

/// A headset that comes with second-generation base stations is configured for their features,
/// as one made for them is, whether or not the run says which system tracks it.
bool HoldsSecondGenerationStations(const std::string& sFolder) {
    if (sFolder.empty())
        return false;
    const auto stations = basestations::LoadStationConfiguration(sFolder, nullptr);
    return stations && std::any_of(stations->begin(), stations->end(),
                                   [](const auto& station) { return station.nGeneration == 2; });
}

/// The events that the base-station tracking system raises.
constexpr double k_flFirstFarspireEvent = 10001;
constexpr double k_flLastFarspireEvent = 10017;
constexpr EyeTrackingData_t k_restGaze{
    .bActive = true, .bValid = true, .bTracked = true, .vGazeTarget = {{0, 0, -1}}};

constexpr ComponentSpec_t k_components[] = {
    {"/proximity", EComponentKind::Switch, 1},
    {"/input/system/click", EComponentKind::Switch},
    // A click of the headset itself, for choosing what the head looks at.
    {"/input/select/click", EComponentKind::Switch},
};

constexpr DeviceModel_t k_model{.eClass = TrackedDeviceClass_HMD,
                                .pchSerial = "NULL-HEADSET",
                                .pchModelNumber = "Simulated Headset",
                                .pchRenderModel = "generic_hmd",
                                .pchControllerType = "lumetra_hmd",
                                .vRestPosition = {{0, k_flEyeHeight, 0}},
                                .components = k_components};

} // namespace

CSimulatedHeadset::CSimulatedHeadset(const DriverServices_t& services,
                                     const SimulatorSettings_t& settings, CSimulatedPanel& panel)
    : CSimulatedDevice(services, k_model), m_panel(panel), m_display(settings),
      m_settings(settings), m_gaze(k_restGaze) {
    if (settings.eCameraFormat) {
        m_pCamera = std::make_unique<CSimulatedCamera>(services, *settings.eCameraFormat);
        m_pCamera->AddCommands(m_commands);
    }
    if (settings.bLinkBox) {
        m_pLinkBox = std::make_unique<CSimulatedLinkBox>();
        if (!m_pLinkBox->IsOnTheBus())
            services.pLog->Log("The link box needs a system root (LUMETRA_SYSTEM_ROOT) for its "
                               "USB devices\n");
    }
    panel.AddCommands(m_commands);
    AddCommands();
    ListenForClicks();
}

CSimulatedHeadset::~CSimulatedHeadset() {
    m_mailbox.Unregister();
}

void* CSimulatedHeadset::GetComponent(const char* pchVersion) {
    void* const pComponent = FindOfferedInterface(
        pchVersion,
        {{IVRDisplayComponent_Version, static_cast<IVRDisplayComponent*>(&m_display)},
         {IVRCameraComponent_Version, static_cast<IVRCameraComponent*>(m_pCamera.get())}});
    return pComponent ? pComponent : m_panel.GetComponent(pchVersion);
}

void CSimulatedHeadset::FollowDisplayFrequency() {
    if (!m_panel.IsFedByDriver())
        return;
    const float flRate =
        m_services.properties.Get<float>(m_ulContainer, Prop_DisplayFrequency_Float);
    for (const uint32_t unRate : k_refreshRates) {
        if (std::abs(flRate - unRate) < 0.5f)
            m_panel.SetRate(unRate);
    }
}

void CSimulatedHeadset::OnActivate() {
    SetStatusIcons("headset");
    SetProperty(Prop_UserIpdMeters_Float, k_flRestIpd);
    SetProperty(Prop_UserHeadToEyeDepthMeters_Float, 0.0f);
    SetProperty(Prop_ContainsProximitySensor_Bool, true);
    SetProperty(Prop_SupportsEyeTracking_Bool, true);
    SetProperty(Prop_CurrentUniverseId_Uint64, k_ulSimulatedUniverseId);
    SetProperty(Prop_DriverProvidedChaperoneJson_String, DescribeSimulatedPlayArea());
    SetProperty<int32_t>(Prop_ExpectedControllerCount_Int32, m_settings.bControllers ? 2 : 0);
    SetProperty(Prop_ExpectedControllerType_String, "lumetra_controller");
    SetProperty(Prop_HasCamera_Bool, m_pCamera != nullptr);
    if (m_settings.bFarspireTracking)
        SetProperty(Prop_TrackingSystemName_String, std::string(k_szFarspireTrackingSystem));
    SetProperty(Prop_AdditionalRadioFeatures_Uint64, m_settings.ulRadioFeatures);
    SetProperty(Prop_ConfigurationIncludesFarspire20Features_Bool,
                m_settings.bFarspireTracking ||
                    HoldsSecondGenerationStations(m_settings.sBaseStationFolder));
    WriteDisplayProperties();
    WriteHiddenAreaMeshes();
    if (m_pCamera)
        m_pCamera->WriteProperties(m_ulContainer);
    m_services.pInput->CreateEyeTrackingComponent(m_ulContainer, "/eyetracking", &m_ulEyeTracking);
    SetProperty(Prop_ReportsUserInteractionClicks_Bool, m_bHearsClicks);
}

void CSimulatedHeadset::ListenForClicks() {
    if (m_mailbox.Register("driver_hmd") != VRMailboxError_None) {
        m_services.pLog->Log("Cannot register the headset's mailbox\n");
        return;
    }
    // The point is in the headset's frame, in metres.
    m_mailbox.RegisterHandler("user_interaction_click_info", [this](const Json::Value& message) {
        const std::string sClick = FormatString(
            "event=%d x=%.3f y=%.3f z=%.3f", JsonGetInt32(message, "event"),
            JsonGetFloat(message, "x"), JsonGetFloat(message, "y"), JsonGetFloat(message, "z"));
        const std::scoped_lock lock(m_mutex);
        m_clicks.push_back(sClick);
    });
    m_bHearsClicks = true;
}

void CSimulatedHeadset::OnSample() {
    if (m_ulEyeTracking)
        m_services.pInput->UpdateEyeTrackingComponent(m_ulEyeTracking, &m_gaze, 0);
}

void CSimulatedHeadset::OnReset() {
    m_gaze = k_restGaze;
    SetProperty(Prop_UserIpdMeters_Float, k_flRestIpd);
}

void CSimulatedHeadset::WriteDisplayProperties() {
    const auto flRate = static_cast<float>(m_settings.unRefreshRate);
    SetProperty(Prop_DisplayFrequency_Float, flRate);
    SetProperty(Prop_SecondsFromVsyncToPhotons_Float, 1 / flRate);
    SetProperty(Prop_SecondsFromPhotonsToVblank_Float, 0.0f);
    // Within half a pixel for this mild lens, and a quarter of the usual triangles.
    SetProperty(Prop_DistortionMeshResolution_Int32, int32_t{25});
    SetProperty(Prop_ReportsTimeSinceVSync_Bool, true);
    SetProperty(Prop_DriverDirectModeSendsVsyncEvents_Bool, true);
    SetProperty(Prop_EdidVendorID_Int32, CSimulatedPanel::k_nEdidVendorId);
    SetProperty(Prop_IsOnDesktop_Bool, m_display.IsDisplayOnDesktop());
    SetProperty(Prop_Hmd_SupportsAppThrottling_Bool, true);
    for (const ETrackedDeviceProperty eCenter :
         {Prop_LensCenterLeftU_Float, Prop_LensCenterLeftV_Float, Prop_LensCenterRightU_Float,
          Prop_LensCenterRightV_Float})
        SetProperty(eCenter, 0.5f);
    if (const uint64_t ulAdapter = m_panel.GetAdapterLuid())
        SetProperty(Prop_GraphicsAdapterLuid_Uint64, ulAdapter);

    if (m_display.IsDisplayOnDesktop())
        return;
    const std::vector<float> rates(std::begin(k_refreshRates), std::end(k_refreshRates));
    m_services.properties.SetArray(m_ulContainer, Prop_DisplayAvailableFrameRates_Float_Array,
                                   std::span(rates));
    SetProperty(Prop_DisplaySupportsMultipleFramerates_Bool, true);
    SetProperty(Prop_DisplaySupportsRuntimeFramerateChange_Bool, true);
}

void CSimulatedHeadset::WriteHiddenAreaMeshes() const {
    for (const EHiddenAreaMeshType eType :
         {HiddenAreaMesh_Standard, HiddenAreaMesh_Inverse, HiddenAreaMesh_LineLoop}) {
        const std::vector<HmdVector2_t> mesh = CLens::BuildHiddenAreaMesh(eType);
        for (const EVREye eEye : {Eye_Left, Eye_Right}) {
            const auto eProperty = static_cast<ETrackedDeviceProperty>(
                Prop_DisplayHiddenArea_First + 2 * eType + eEye);
            m_services.properties.SetArray(m_ulContainer, eProperty, std::span(mesh),
                                           k_unHiddenAreaPropertyTag);
        }
    }
}

void CSimulatedHeadset::AddCommands() {
    m_commands.Add("gaze", "X Y Z | off", [this](CArguments& arguments) {
        EyeTrackingData_t gaze{.bActive = true};
        if (!arguments.TakeIf("off")) {
            gaze = k_restGaze;
            gaze.vGazeTarget = Vector_ToFloat(arguments.TakeVector());
        }
        arguments.ExpectEnd();
        const std::scoped_lock lock(m_mutex);
        m_gaze = gaze;
        return "";
    });
    m_commands.Add("clicks", "", [this](CArguments& arguments) {
        arguments.ExpectEnd();
        const std::scoped_lock lock(m_mutex);
        const std::vector<std::string> clicks = std::exchange(m_clicks, {});
        return clicks.empty() ? std::string("none") : JoinStrings(clicks, "\n");
    });
    m_commands.Add("ipd", "METRES", [this](CArguments& arguments) {
        const auto flIpd = static_cast<float>(arguments.TakeNumber(0.04, 0.09));
        arguments.ExpectEnd();
        SetProperty(Prop_UserIpdMeters_Float, flIpd);
        return "";
    });
    // The headset, as if its cable went to the graphics adapter of that LUID, in hexadecimal.
    m_commands.Add("adapter", "LUID", [this](CArguments& arguments) {
        const std::string sLuid = arguments.TakeWord();
        arguments.ExpectEnd();
        uint64_t ulLuid = 0;
        const auto [pchEnd, error] =
            std::from_chars(sLuid.data(), sLuid.data() + sLuid.size(), ulLuid, 16);
        if (error != std::errc() || pchEnd != sLuid.data() + sLuid.size())
            throw CRequestError("'" + sLuid + "' is no LUID");
        SetProperty(Prop_GraphicsAdapterLuid_Uint64, ulLuid);
        return "";
    });
    // Displays turned outwards, each by the angle, whose cameras the system keeps parallel.
    m_commands.Add("cant", "DEGREES", [this](CArguments& arguments) {
        const float flRadians = DegreesToRadians(static_cast<float>(arguments.TakeNumber(-45, 45)));
        arguments.ExpectEnd();
        SetProperty(Prop_Hmd_EnableParallelRenderCameras_Bool, true);
        std::array<HmdMatrix34_t, 2> eyes;
        for (const EVREye eEye : {Eye_Left, Eye_Right}) {
            const float flSide = eEye == Eye_Left ? -1.0f : 1.0f;
            eyes[eEye] = Matrix34_FromYaw(-flSide * flRadians);
            Matrix34_SetTranslation(eyes[eEye], {{flSide * k_flRestIpd / 2, 0, 0}});
        }
        const std::scoped_lock lock(m_mutex);
        if (IsActive())
            m_services.pHost->SetDisplayEyeToHead(GetIndex(), eyes[Eye_Left], eyes[Eye_Right]);
        return "";
    });
    // A tracking recording, with or without the camera, the screen and the sound.
    m_commands.Add(
        "start_tracking_recording", "CAMERA SCREEN AUDIO", [this](CArguments& arguments) {
            std::string sRecording;
            for (const char* pchSource : {"camera", "screen", "audio"})
                sRecording += FormatString("%s %d ", pchSource, arguments.TakeSwitch() ? 1 : 0);
            arguments.ExpectEnd();
            const std::scoped_lock lock(m_mutex);
            m_sRecording = "recording " + sRecording.substr(0, sRecording.size() - 1);
            return "";
        });
    m_commands.Add("stop_tracking_recording", "", [this](CArguments& arguments) {
        arguments.ExpectEnd();
        const std::scoped_lock lock(m_mutex);
        m_sRecording.clear();
        return "";
    });
    m_commands.Add("tracking_recording", "", [this](CArguments& arguments) {
        arguments.ExpectEnd();
        const std::scoped_lock lock(m_mutex);
        return m_sRecording.empty() ? std::string("stopped") : m_sRecording;
    });
    // An event of the base-station tracking system, about the station of that serial number or,
    // with 0, about none.
    m_commands.Add("farspire_event", "TYPE STATION", [this](CArguments& arguments) {
        const auto eType = static_cast<EVREventType>(
            arguments.TakeNumber(k_flFirstFarspireEvent, k_flLastFarspireEvent));
        const auto unStation = static_cast<uint32_t>(arguments.TakeNumber(0, UINT32_MAX));
        arguments.ExpectEnd();
        if (!m_settings.bFarspireTracking)
            throw CRequestError("the headset is not tracked by base stations");
        VREventData_t data{};
        data.rulWords[0] = unStation;
        // The headset is always the first device.
        m_services.pHost->VendorSpecificEvent(k_unTrackedDeviceIndex_Hmd, eType, data, 0);
        return "";
    });
    // The headset's radio serves either the tracking system or Bluetooth LE for the base stations.
    m_commands.Add("set_radio_mode_ble", "", [this](CArguments& arguments) {
        arguments.ExpectEnd();
        m_bRadioInBleMode = true;
        return std::string("1");
    });
    m_commands.Add("set_radio_mode_kestrum", "", [this](CArguments& arguments) {
        arguments.ExpectEnd();
        m_bRadioInBleMode = false;
        return std::string("1");
    });
    m_commands.Add("radio_mode", "", [this](CArguments& arguments) {
        arguments.ExpectEnd();
        return std::string(m_bRadioInBleMode ? "ble" : "kestrum");
    });
    // The cable between the headset and its link box.
    m_commands.Add("tether", "on|off", [this](CArguments& arguments) {
        const bool bPluggedIn = arguments.TakeSwitch();
        arguments.ExpectEnd();
        if (!m_pLinkBox || !m_pLinkBox->IsOnTheBus())
            throw CRequestError("the headset has no link box on the bus");
        const std::scoped_lock lock(m_mutex);
        if (!m_pLinkBox->SetTetherPluggedIn(bPluggedIn))
            throw CRequestError("the simulated USB bus cannot be written");
        return "";
    });
    // As a headset that was set up in another room.
    m_commands.Add("universe", "ID", [this](CArguments& arguments) {
        const auto ulUniverse = static_cast<uint64_t>(arguments.TakeNumber(1, 1e15));
        arguments.ExpectEnd();
        SetProperty(Prop_CurrentUniverseId_Uint64, ulUniverse);
        return "";
    });
}
