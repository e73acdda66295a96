/*
 * Presents the headset to the system as a tracked device with display geometry, properties, inputs
 * and a pose, while its frames go through m_directMode. InitHeadsetDisplay reads the identity and
 * the eyes and comes before Activate, which writes the properties and creates the inputs from
 * them. From then on RunFrame drives the guardian and the tap detection, and the hook after each
 * frame wait reads tracking and sends status, eye changes and the pose to the host. The eye
 * descriptions and the recommended size are shared between calls under m_eyesMutex.
 */
#include "drivers/halden/oculushmdlatest.h"

#include "drivers/halden/deviceicons.h"
#include "drivers/halden/fovstencilmeshes.h"
#include "drivers/halden/headsetpose.h"
#include "drivers/halden/hmdidentity.h"
#include "drivers/halden/ovrruntime.h"

#include "vrcommon/driverlog/driverlogrelay.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

#include "os/names.h"

#include "tandril/propertyaccessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <strings.h>

namespace {

// The driver version property is cut to this many characters.
constexpr uint32_t k_unMaxVersionLength = 31;
// Three steps of a 255-step range, about 0.0118.
constexpr float k_flBlackClamp = 3.0f / 255.0f;
constexpr int32_t k_nEdidVendorId = 0xD23E;
constexpr float k_flIpdRangeMin = 0.058f; ///< Metres.
constexpr float k_flIpdRangeMax = 0.072f;
constexpr int32_t k_nExpectedControllerCount = 2;
constexpr uint64_t k_ulSupportedButtons = 0xFC;
// Written as the actual tracking system's name only if the replacement runtime's library was
// found.
constexpr char k_pchReplacementTrackingSystem[] = "oculus_virtualdesktop";

/// The headset's own inputs: whether it is on a head, and a tap on its shell.
constexpr char k_pchProximityPath[] = "/proximity";
constexpr char k_pchTapPath[] = "/input/tap/click";

// A null context gives a null interface, which is why m_pHost and m_pInput are tested before use.
template <class Interface>
Interface* HostInterface(vr::IVRDriverContext* pContext, const char* pchVersion) {
    return pContext ? vr::GetDriverInterface<Interface>(*pContext, pchVersion) : nullptr;
}

// The null test has to come first, because strcasecmp needs two valid strings. Letter case does
// not matter.
bool IsSameName(const char* pchA, const char* pchB) {
    return pchA && strcasecmp(pchA, pchB) == 0;
}

} // namespace

// Members are initialised in the order of their declaration, so m_pHost must stay declared ahead
// of m_directMode, which receives it here. The hooks capture this, so the object has to stay at
// one address for as long as m_directMode can call them.
COculusHmdLatest::COculusHmdLatest(COculusState& state, vr::IVRDriverContext* pContext)
    : m_state(state), m_pContext(pContext),
      m_pHost(HostInterface<vr::ITrackHubDriverHost>(pContext, vr::ITrackHubDriverHost_Version)),
      m_pProperties(HostInterface<vr::IVRProperties>(pContext, vr::IVRProperties_Version)),
      m_pInput(HostInterface<vr::IVRDriverInput>(pContext, vr::IVRDriverInput_Version)),
      m_directMode(state, m_pHost,
                   {.beforeWait =
                        [this](const vr::DriverDirectThrottling_t* pThrottling) {
                            ThrottleReplacementRuntime(pThrottling);
                        },
                    .afterWait = [this] { UpdateAfterPresent(); }}) {}

// Runs Shutdown even if the owner has done so already; the sampler's part is then skipped, because
// its pointer is null.
COculusHmdLatest::~COculusHmdLatest() {
    Shutdown();
}

// A headset without a type or a serial number is refused before direct mode makes its devices and
// threads. The eyes are read before returning, so the display calls have values to answer with
// even before Activate.
bool COculusHmdLatest::InitHeadsetDisplay() {
    if (!m_state.IsSessionReady()) {
        DriverLog("Initialization failed due to an invalid Oculus state.\n");
        return false;
    }
    const OvrHmdDesc_t desc = m_state.GetHmdDesc();
    m_nHmdType = desc.nType;
    m_displaySize = desc.resolution;
    // The length is bounded by the array, so a serial number that fills it without a terminator is
    // still read no further than its end.
    m_sSerialNumber.assign(desc.achSerialNumber,
                           strnlen(desc.achSerialNumber, sizeof(desc.achSerialNumber)));
    if (m_nHmdType == OvrHmd_None || m_sSerialNumber.empty())
        return false;
    if (!m_directMode.Init()) {
        DriverLog("Failed to initalize OVR direct mode support.\n");
        return false;
    }
    RefreshEyes();

    if ((m_replacementRuntime =
             os::CLibrary::FindLoaded(os::MapPlatformName(k_pchReplacementRuntime)))) {
        // The replacement runtime is optional, and a failed bind does not fail the initialisation.
        // The null pointer is what the app throttling property and ThrottleReplacementRuntime
        // test.
        if (!m_replacementRuntime->Bind("UpdateThrottling", m_pfnUpdateThrottling))
            m_pfnUpdateThrottling = nullptr;
    }
    return true;
}

// The container is looked up first, because both setup steps write to it. m_bActivated is set
// last, because RunFrame uses m_guardian without testing it, and SetupProperties is what creates
// it.
vr::EVRInitError COculusHmdLatest::Activate(vr::TrackedDeviceIndex_t unDevice) {
    m_unDevice = unDevice;
    m_ulContainer = vr::CPropertyAccessor(m_pProperties).TrackedDeviceToPropertyContainer(unDevice);
    SetupProperties();
    SetupInputComponents();
    m_bActivated = true;
    return vr::VRInitError_None;
}

// Clearing the flag ends the work of RunFrame and UpdateFromTrackingState. The sampler and direct
// mode are left running; Shutdown stops them.
void COculusHmdLatest::Deactivate() {
    m_bActivated = false;
    m_unDevice = vr::k_unTrackedDeviceIndexInvalid;
}

// The casts matter: the caller gets a void pointer and treats it as the interface it named, so the
// address must already be that of the matching base. Direct mode is answered by a separate member
// object, not by this one.
void* COculusHmdLatest::GetComponent(const char* pchVersion) {
    if (IsSameName(pchVersion, vr::IVRDisplayComponent_Version))
        return static_cast<vr::IVRDisplayComponent*>(this);
    if (IsSameName(pchVersion, vr::IVRDriverDirectModeComponent_Version))
        return static_cast<vr::IVRDriverDirectModeComponent*>(&m_directMode);
    return nullptr;
}

// Answers with an empty string; a null or zero-sized buffer is left alone.
void COculusHmdLatest::DebugRequest(const char*, char* pchResponse, uint32_t unResponseSize) {
    if (pchResponse && unResponseSize > 0)
        pchResponse[0] = 0;
}

// The same clock reading serves the query and the conversion, so the pose is described at the
// moment it was asked for. If the lambda does not run, a zeroed tracking state at time 0 is
// converted.
vr::DriverPose_t COculusHmdLatest::GetPose() {
    OvrTrackingState_t tracking{};
    double dNow = 0;
    m_state.UseSession([&](const LibOvrApi_t& api, OvrSession_t session) {
        dNow = api.ovr_GetTimeInSeconds();
        // False keeps this query from setting the runtime's latency marker; the once-a-frame query
        // in UpdateAfterPresent passes true.
        tracking = api.ovr_GetTrackingState(session, dNow, false);
    });
    return ConvertHeadsetPose(tracking, dNow);
}

// Does more than write properties: it also gives direct mode its timing, creates the guardian, and
// starts the sampler. It relies on m_ulContainer from Activate and on the type and serial number
// from InitHeadsetDisplay.
void COculusHmdLatest::SetupProperties() {
    const vr::CPropertyAccessor properties(m_pProperties);
    const vr::PropertyContainerHandle_t ulHeadset = m_ulContainer;
    const OvrHmdDesc_t desc = m_state.GetHmdDesc();

    properties.SetStringProperty(ulHeadset, vr::Prop_ModelNumber_String, GetHmdModelName(m_state));
    properties.SetStringProperty(ulHeadset, vr::Prop_ManufacturerName_String, "Oculus");
    properties.SetStringProperty(ulHeadset, vr::Prop_ResourceRoot_String, "halden");
    const LibOvrApi_t* pApi = OvrApi();
    const char* pchVersion = pApi ? pApi->ovr_GetVersionString() : nullptr;
    // Two cases are kept apart: without the library the property says so in words, while a library
    // that returns a null version gives an empty string.
    properties.SetStringProperty(
        ulHeadset, vr::Prop_DriverVersion_String,
        pApi ? std::string(pchVersion ? pchVersion : "").substr(0, k_unMaxVersionLength)
             : std::string("(Unable to load LibOVR)"));
    // The type is written as a number and again as text, both through the same widening, so the
    // two agree.
    properties.SetUint64Property(ulHeadset, vr::Prop_HardwareRevision_Uint64,
                                 uint64_t(int64_t(m_nHmdType)));
    properties.SetStringProperty(ulHeadset, vr::Prop_HardwareRevision_String,
                                 Uint64ToString(uint64_t(int64_t(m_nHmdType))));
    SetIconProperties(m_pProperties, ulHeadset, m_nHmdType, "headset");
    properties.SetBoolProperty(ulHeadset, vr::Prop_IsOnDesktop_Bool, false);

    // One frame period feeds both the traits and direct mode's timing, so the two cannot disagree
    // about the refresh rate.
    const float flFramePeriod = GetFramePeriod(desc.flDisplayRefreshRate);
    const HeadsetTraits_t traits = GetHeadsetTraits(m_nHmdType, flFramePeriod);
    properties.SetBoolProperty(ulHeadset, vr::Prop_WillDriftInYaw_Bool, traits.bWillDriftInYaw);
    properties.SetBoolProperty(ulHeadset, vr::Prop_ContainsProximitySensor_Bool,
                               traits.bHasProximitySensor);

    // Finding the library is enough to turn supersample filtering off and to change the tracking
    // system's name. App throttling depends on the bound function instead, so a library without it
    // reports no support.
    const bool bReplacement = m_replacementRuntime.has_value();
    properties.SetBoolProperty(ulHeadset, vr::Prop_Hmd_SupportsAppThrottling_Bool,
                               m_pfnUpdateThrottling != nullptr);
    properties.SetBoolProperty(ulHeadset, vr::Prop_DriverDisplaysIPDChanges_Bool, true);
    properties.SetBoolProperty(ulHeadset, vr::Prop_Hmd_AllowsSupersampleFiltering_Bool,
                               !bReplacement);
    if (bReplacement) {
        properties.SetStringProperty(ulHeadset, vr::Prop_ActualTrackingSystemName_String,
                                     k_pchReplacementTrackingSystem);
    }
    properties.SetFloatProperty(ulHeadset, vr::Prop_DisplayGCBlackClamp_Float, k_flBlackClamp);
    // Stores an error in place of a number, so that a reader learns there is no distance yet and
    // does not take a default for a measurement.
    properties.SetError(ulHeadset, vr::Prop_UserIpdMeters_Float, vr::TrackedProp_NotYetAvailable);
    properties.SetStringProperty(ulHeadset, vr::Prop_ExpectedControllerType_String, "oculus_touch");
    // A negative value means that the traits have no figure, and the property stays unwritten; 0
    // is a valid figure and is written.
    if (traits.flSecondsFromVsyncToPhotons >= 0) {
        properties.SetFloatProperty(ulHeadset, vr::Prop_SecondsFromVsyncToPhotons_Float,
                                    traits.flSecondsFromVsyncToPhotons);
    }
    if (traits.pchInputProfilePath) {
        properties.SetStringProperty(ulHeadset, vr::Prop_InputProfilePath_String,
                                     traits.pchInputProfilePath);
    }
    // A serial number of ABC123 gives halden/ABC123.
    properties.SetStringProperty(ulHeadset, vr::Prop_RegisteredDeviceType_String,
                                 "halden/" + m_sSerialNumber);
    properties.SetFloatProperty(ulHeadset, vr::Prop_DisplayFrequency_Float,
                                desc.flDisplayRefreshRate);
    properties.SetInt32Property(ulHeadset, vr::Prop_EdidVendorID_Int32, k_nEdidVendorId);
    properties.SetUint64Property(ulHeadset, vr::Prop_GraphicsAdapterLuid_Uint64,
                                 m_state.GetAdapterLuid());
    properties.SetBoolProperty(ulHeadset, vr::Prop_ForceSystemLayerUseAppPoses_Bool, true);
    // Direct mode gets its own vsync-to-photons figure from the traits, separate from the one in
    // the property above.
    m_directMode.SetFrameTiming(flFramePeriod, traits.flDirectModeVsyncToPhotons);
    WriteTypeProperties(traits);
    properties.SetBoolProperty(ulHeadset, vr::Prop_DriverDirectModeSendsVsyncEvents_Bool, true);

    // emplace destroys a guardian left from an earlier activation before it builds the new one.
    m_guardian.emplace(m_state, m_pProperties, ulHeadset, ReadDriverConfigFolder());
    m_guardian->Activate(GetSecondsSinceStart());
    WriteAudioDevices();
    StartSampling();
    // The eyes' lock is taken inside the session use. Elsewhere in this class the lock is not held
    // when UseSession is called; keep to that order, so that the two are not nested the other way
    // round.
    m_state.UseSession([&](const LibOvrApi_t& api, OvrSession_t session) {
        const std::scoped_lock lock(m_eyesMutex);
        WriteFovStencilMeshes(api, session, m_eyes, properties, ulHeadset);
    });
}

void COculusHmdLatest::WriteTypeProperties(const HeadsetTraits_t& traits) {
    const vr::CPropertyAccessor properties(m_pProperties);
    properties.SetInt32Property(m_ulContainer, vr::Prop_ExpectedTrackingReferenceCount_Int32,
                                traits.nExpectedTrackingReferenceCount);
    properties.SetInt32Property(m_ulContainer, vr::Prop_HmdTrackingStyle_Int32,
                                traits.nTrackingStyle);
    properties.SetFloatProperty(m_ulContainer, vr::Prop_DashboardScale_Float,
                                traits.flDashboardScale);
    properties.SetFloatProperty(m_ulContainer, vr::Prop_IpdUIRangeMinMeters_Float, k_flIpdRangeMin);
    properties.SetFloatProperty(m_ulContainer, vr::Prop_IpdUIRangeMaxMeters_Float, k_flIpdRangeMax);
    properties.SetInt32Property(m_ulContainer, vr::Prop_ExpectedControllerCount_Int32,
                                k_nExpectedControllerCount);
    struct DeviceOffIcon_t {
        vr::ETrackedDeviceProperty eProperty;
        const char* pchKind;
    };
    // Each row pairs the property to write with the kind of device. The DeviceOff property passed
    // to BuildIconPath is the same for all rows, so another device needs only another row.
    static constexpr DeviceOffIcon_t k_deviceOffIcons[] = {
        {vr::Prop_NamedIconPathTrackingReferenceDeviceOff_String, "camera"},
        {vr::Prop_NamedIconPathControllerLeftDeviceOff_String, "left_controller"},
        {vr::Prop_NamedIconPathControllerRightDeviceOff_String, "right_controller"},
    };
    for (const DeviceOffIcon_t& icon : k_deviceOffIcons) {
        properties.SetStringProperty(m_ulContainer, icon.eProperty,
                                     BuildIconPath(m_nHmdType, icon.pchKind,
                                                   vr::Prop_NamedIconPathDeviceOff_String,
                                                   nullptr));
    }
    properties.SetUint64Property(m_ulContainer, vr::Prop_SupportedButtons_Uint64,
                                 k_ulSupportedButtons);
}

// The driver's handle comes from the context, so without one the folder is empty.
std::string COculusHmdLatest::ReadDriverConfigFolder() const {
    if (!m_pContext)
        return {};
    return vr::CPropertyAccessor(m_pProperties)
        .GetString(m_pContext->GetDriverHandle(), vr::Prop_UserConfigPath_String);
}

// Playback and recording differ only in the table's row, which holds the runtime function as a
// pointer to a member of the API table. A failed read is logged and leaves that property
// unwritten, and the loop goes on to the other device. Without the API both rows log their
// failure.
void COculusHmdLatest::WriteAudioDevices() {
    struct AudioDevice_t {
        OvrResult_t (*LibOvrApi_t::*pfnRead)(wchar_t*);
        vr::ETrackedDeviceProperty eProperty;
        const char* pchFound;
        const char* pchFailed;
    };
    static constexpr AudioDevice_t k_devices[] = {
        {&LibOvrApi_t::ovr_GetAudioDeviceOutGuidStr, vr::Prop_Audio_DefaultPlaybackDeviceId_String,
         "Default audio playback device: %s\n", "Failed to get default audio playback device\n"},
        {&LibOvrApi_t::ovr_GetAudioDeviceInGuidStr, vr::Prop_Audio_DefaultRecordingDeviceId_String,
         "Default audio recording device: %s\n", "Failed to get default audio recording device\n"},
    };
    const LibOvrApi_t* pApi = OvrApi();
    const vr::CPropertyAccessor properties(m_pProperties);
    for (const AudioDevice_t& device : k_devices) {
        wchar_t rwchId[k_unOvrAudioIdLength] = {};
        if (!pApi || OvrFailed((pApi->*device.pfnRead)(rwchId))) {
            DriverLog(device.pchFailed);
            continue;
        }
        // Ends the string within the buffer even if the runtime filled every element, because the
        // conversion that follows is given no length.
        rwchId[k_unOvrAudioIdLength - 1] = 0;
        const std::string sId = WideToUTF8(rwchId);
        DriverLogf(device.pchFound, sId.c_str());
        properties.SetStringProperty(m_ulContainer, device.eProperty, sId);
    }
}

void COculusHmdLatest::StartSampling() {
    m_pSampler = std::make_unique<CHeadSampler>(m_state);
    // A failed start is only logged, and activation goes on.
    if (!m_pSampler->Start())
        DriverLog("Failed to start update thread\n");
}

// Without the input interface none of the three helpers at the end is made, which is why their
// users test them first. The tap detector takes m_ulTap by now filled in, so it must come after
// the component is created.
void COculusHmdLatest::SetupInputComponents() {
    if (!m_pInput)
        return;
    m_pInput->CreateBooleanComponent(m_ulContainer, k_pchProximityPath, &m_ulProximity);
    m_pInput->CreateBooleanComponent(m_ulContainer, k_pchTapPath, &m_ulTap);
    m_recenter.emplace(m_state);
    m_eyeDistance.emplace(m_pProperties, m_ulContainer);
    m_tapDetector.emplace(m_pInput, m_ulTap);
}

void COculusHmdLatest::RunFrame() {
    if (!m_bActivated || !m_state.IsSessionReady())
        return;
    m_guardian->RunFrame(GetSecondsSinceStart());
    // Either can be missing: the detector when there is no input interface, the sampler once
    // Shutdown has run while m_bActivated is still set.
    if (m_tapDetector && m_pSampler)
        m_tapDetector->DetectTap(m_pSampler->TakeSamples());
}

// Resetting the pointer makes a second call skip the sampler. Only another Activate makes a new
// one.
void COculusHmdLatest::Shutdown() {
    if (m_pSampler) {
        m_pSampler->Stop();
        m_pSampler.reset();
    }
    m_directMode.Shutdown();
}

void COculusHmdLatest::ThrottleReplacementRuntime(const vr::DriverDirectThrottling_t* pThrottling) {
    if (m_pfnUpdateThrottling)
        m_pfnUpdateThrottling(pThrottling);
}

// Runs as the hook after the frame wait, so the tracking belongs to the frame that has just begun.
// The session may have gone during the wait, so readiness is tested here. If the read does not
// happen, the zeroed state is dropped and not sent as a pose.
void COculusHmdLatest::UpdateAfterPresent() {
    if (!m_state.IsSessionReady())
        return;
    OvrTrackingState_t tracking{};
    const bool bRead = m_state.UseSession([&](const LibOvrApi_t& api, OvrSession_t session) {
        tracking = api.ovr_GetTrackingState(session, api.ovr_GetTimeInSeconds(), true);
    });
    if (bRead)
        UpdateFromTrackingState(tracking);
}

void COculusHmdLatest::UpdateFromTrackingState(const OvrTrackingState_t& tracking) {
    // The status is refreshed before readiness is tested, so the test sees the state as the
    // refresh left it. The refresh happens even while the device is not activated.
    const OvrSessionStatus_t status = m_state.UpdateSessionStatus().status;
    if (!m_state.IsSessionReady() || !m_bActivated)
        return;
    WriteSessionFlags(status);
    // Sent only when the value changes, so this comparison must come before m_bHmdMounted is
    // overwritten. Readings of false, true, true, starting from false, send one update.
    if (status.bHmdMounted != m_bHmdMounted && m_pInput)
        m_pInput->UpdateBooleanComponent(m_ulProximity, status.bHmdMounted, 0);
    m_bHmdMounted = status.bHmdMounted;
    m_bHmdPresent = status.bHmdPresent;
    if (status.bShouldRecenter && m_recenter)
        m_recenter->OnRecenterRequested();

    // RefreshEyes locks m_eyesMutex itself, so it has to stay outside the locked block below.
    // Reading the eyes again on each pass lets m_eyeDistance see a changed lens distance.
    RefreshEyes();
    {
        const std::scoped_lock lock(m_eyesMutex);
        if (m_eyeDistance)
            m_eyeDistance->Update(m_eyes, GetSecondsSinceStart());
    }

    // Deactivate can reset the member, so a copy is taken: the index that is tested is then the
    // index that is sent.
    const vr::TrackedDeviceIndex_t unDevice = m_unDevice;
    if (m_pHost && unDevice != vr::k_unTrackedDeviceIndexInvalid && status.bHmdPresent &&
        status.bIsVisible) {
        // The clock is read again, so the conversion gets the time of sending, which is later than
        // the time of the tracking query.
        double dNow = 0;
        m_state.UseSession(
            [&](const LibOvrApi_t& api, OvrSession_t) { dNow = api.ovr_GetTimeInSeconds(); });
        m_pHost->TrackedDevicePoseUpdated(unDevice, ConvertHeadsetPose(tracking, dNow),
                                          sizeof(vr::DriverPose_t));
    }
}

// The display counts as suppressed only while the headset is worn and the session is not visible;
// a headset that is off the head gives false either way. The other three flags move together and
// are set whenever the session lacks input focus.
void COculusHmdLatest::WriteSessionFlags(const OvrSessionStatus_t& status) {
    const vr::CPropertyAccessor properties(m_pProperties);
    properties.SetBoolProperty(m_ulContainer, vr::Prop_DisplaySuppressed_Bool,
                               status.bHmdMounted && !status.bIsVisible);
    for (const vr::ETrackedDeviceProperty eProperty :
         {vr::Prop_DriverIsDrawingControllers_Bool, vr::Prop_DriverRequestsApplicationPause_Bool,
          vr::Prop_DriverRequestsReducedRendering_Bool})
        properties.SetBoolProperty(m_ulContainer, eProperty, !status.bHasInputFocus);
}

// The runtime is asked into a local array and the lock is held just for the copy, so display calls
// do not wait for the runtime. A failed read keeps the previous eyes.
void COculusHmdLatest::RefreshEyes() {
    const OvrHmdDesc_t desc = m_state.GetHmdDesc();
    OvrEyeRenderDesc_t eyes[OvrEye_Count] = {};
    const bool bRead = m_state.UseSession([&](const LibOvrApi_t& api, OvrSession_t session) {
        for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye)
            eyes[nEye] = api.ovr_GetRenderDesc2(session, nEye, desc.defaultEyeFov[nEye]);
    });
    if (!bRead)
        return;
    const std::scoped_lock lock(m_eyesMutex);
    std::copy(std::begin(eyes), std::end(eyes), m_eyes);
}

// Sizes are held at 0 or above before the conversion, since -1 as a uint32_t would become
// 4294967295.
void COculusHmdLatest::GetWindowBounds(int32_t* pnX, int32_t* pnY, uint32_t* punWidth,
                                       uint32_t* punHeight) {
    *pnX = -1;
    *pnY = -1;
    *punWidth = uint32_t(std::max(m_displaySize.nWidth, 0));
    *punHeight = uint32_t(std::max(m_displaySize.nHeight, 0));
}

// One size serves both eyes, so the larger width and the larger height are taken separately: 1344
// by 1600 and 1328 by 1616 give 1344 by 1616. A successful read replaces m_recommendedSize;
// without a session the last stored size is returned.
void COculusHmdLatest::GetRecommendedRenderTargetSize(uint32_t* punWidth, uint32_t* punHeight) {
    OvrSizei_t size{};
    bool bRead = false;
    if (m_state.IsSessionReady()) {
        OvrFovPort_t fov[OvrEye_Count];
        {
            // The fields of view are copied out so that the lock is released before the runtime is
            // called.
            const std::scoped_lock lock(m_eyesMutex);
            fov[OvrEye_Left] = m_eyes[OvrEye_Left].fov;
            fov[OvrEye_Right] = m_eyes[OvrEye_Right].fov;
        }
        bRead = m_state.UseSession([&](const LibOvrApi_t& api, OvrSession_t session) {
            for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye) {
                const OvrSizei_t eye = api.ovr_GetFovTextureSize(session, nEye, fov[nEye], 1.0f);
                size.nWidth = std::max(size.nWidth, eye.nWidth);
                size.nHeight = std::max(size.nHeight, eye.nHeight);
            }
        });
    }
    const std::scoped_lock lock(m_eyesMutex);
    if (bRead)
        m_recommendedSize = size;
    *punWidth = uint32_t(std::max(m_recommendedSize.nWidth, 0));
    *punHeight = uint32_t(std::max(m_recommendedSize.nHeight, 0));
}

void COculusHmdLatest::GetEyeOutputViewport(vr::EVREye eEye, uint32_t* punX, uint32_t* punY,
                                            uint32_t* punWidth, uint32_t* punHeight) {
    const std::scoped_lock lock(m_eyesMutex);
    // The comparison is the index: 1 for the right eye, 0 for any other value.
    const OvrRecti_t& viewport = m_eyes[eEye == vr::Eye_Right].distortedViewport;
    *punX = uint32_t(std::max(viewport.nX, 0));
    *punY = uint32_t(std::max(viewport.nY, 0));
    *punWidth = uint32_t(std::max(viewport.nWidth, 0));
    *punHeight = uint32_t(std::max(viewport.nHeight, 0));
}

void COculusHmdLatest::GetProjectionRaw(vr::EVREye eEye, float* pflLeft, float* pflRight,
                                        float* pflTop, float* pflBottom) {
    // The system's top is the negated tangent of the angle down, its bottom that of the angle up.
    const std::scoped_lock lock(m_eyesMutex);
    // With tangents of 1.0 left, 0.9 right, 1.1 up and 1.2 down, the results are left -1.0, right
    // 0.9, top -1.2 and bottom 1.1.
    const OvrFovPort_t& fov = m_eyes[eEye == vr::Eye_Right].fov;
    *pflLeft = -fov.flLeftTan;
    *pflRight = fov.flRightTan;
    *pflTop = -fov.flDownTan;
    *pflBottom = fov.flUpTan;
}

// Red, green and blue get the same coordinates, so an input of 0.25 and 0.5 comes back unchanged
// three times, for either eye.
vr::DistortionCoordinates_t COculusHmdLatest::ComputeDistortion(vr::EVREye, float flU, float flV) {
    // The runtime's compositor corrects the lenses; the system hands it undistorted images.
    return {{flU, flV}, {flU, flV}, {flU, flV}};
}
