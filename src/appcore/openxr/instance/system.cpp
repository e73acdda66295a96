/*
 * Describes the headset to the application: its system id, properties, view configurations and
 * blend modes, and converts between XrTime and timespec. InitSupportedFeatures fills the
 * instance's view description once, while the instance connects, and the later queries hand out
 * that stored copy. One view configuration and one blend mode are offered, and the same constants
 * serve both for listing them and for checking what an application passes in. The time conversions
 * need an instance but no system.
 */
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/instance/deviceproperties.h"
#include "appcore/openxr/instance/instance.h"
#include "tandril/settings.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <array>

using namespace vr;

namespace {

/// The number that the USB implementers' list keeps for prototypes.
constexpr uint32_t k_unVendorId = 0x6666;
// The one configuration on offer. Adding another means changing the enumeration,
// CheckViewConfigurationType and IsBlendModeSupported together.
constexpr XrViewConfigurationType k_eStereo = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
constexpr XrEnvironmentBlendMode k_eBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
// XrTime counts nanoseconds in a signed 64-bit integer.
constexpr XrTime k_nNanosecondsPerSecond = 1'000'000'000;

// Fills those structures that the application has chained to its properties; one that it did not
// chain is skipped.
void FillExtensionProperties(const CQxrInstance& instance, void* pNext) {
    if (auto* pHands = FindInChain<XrSystemHandTrackingPropertiesEXT>(pNext))
        pHands->supportsHandTracking = true;
    if (auto* pGaze = FindInChain<XrSystemEyeGazeInteractionPropertiesEXT>(pNext))
        pGaze->supportsEyeGazeInteraction =
            instance.IsEnabled(EExtension::EXT_eye_gaze_interaction) &&
            GetHeadsetBool(Prop_SupportsEyeTracking_Bool);
    auto* pFoveation = FindInChain<XrSystemFoveationEyeTrackedPropertiesMETA>(pNext);
    // Without the extension the chained structure is left as the application passed it, rather
    // than set to false.
    if (pFoveation && instance.IsEnabled(EExtension::META_foveation_eye_tracked))
        pFoveation->supportsFoveationEyeTracked = false;
    if (auto* pPresence = FindInChain<XrSystemUserPresencePropertiesEXT>(pNext))
        pPresence->supportsUserPresence = true;
}

} // namespace

// Called from InitSystem, once the server is connected and before an application can ask for the
// views.
void CQxrInstance::InitSupportedFeatures() {
    vr_internal::VRSystem()->GetRecommendedRenderTargetSize(&m_view.recommendedImageRectWidth,
                                                            &m_view.recommendedImageRectHeight);
    // One setting limits both width and height. The fields are unsigned, so a negative value is
    // raised to 0 first; -1 would otherwise turn into 4294967295.
    m_view.maxImageRectWidth = m_view.maxImageRectHeight =
        std::max(vr_internal::VRSettings()->GetInt32("lumetra", "maxRecommendedResolution"), 0);
    m_view.recommendedSwapchainSampleCount = m_view.maxSwapchainSampleCount = 1;
    LogInfo("[Lumetra] XrViewConfigurationView recommendedImageRect: %d %d",
            m_view.recommendedImageRectWidth, m_view.recommendedImageRectHeight);
    LogInfo("[Lumetra] XrViewConfigurationView maxImageRect: %d %d", m_view.maxImageRectWidth,
            m_view.maxImageRectHeight);
}

std::string CQxrInstance::GetSystemName() const {
    return "Lumetra/OpenXR : " + m_sTrackingSystem;
}

// Tells apart a configuration that is known but not offered, such as mono, from a value that is
// not accepted at all. Stereo alone succeeds, and without a system even stereo fails.
XrResult CQxrInstance::CheckViewConfigurationType(XrViewConfigurationType eType) const {
    QXR_VALIDATE(HasSystem());
    if (eType == XR_VIEW_CONFIGURATION_TYPE_PRIMARY_MONO ||
        eType == XR_VIEW_CONFIGURATION_TYPE_MAX_ENUM)
        return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
    return eType == k_eStereo ? XR_SUCCESS : XR_ERROR_VALIDATION_FAILURE;
}

// Does not ask whether there is a system; it compares against the two constants.
bool CQxrInstance::IsBlendModeSupported(XrViewConfigurationType eType,
                                        XrEnvironmentBlendMode eMode) const {
    return eType == k_eStereo && eMode == k_eBlendMode;
}

XrResult qxr_xrGetSystem(XrInstance hInstance, const XrSystemGetInfo* pInfo,
                         XrSystemId* pulSystem) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    QXR_VALIDATE(IsValidStructure(pInfo) && pulSystem);
    // A form factor other than a head-mounted display is unsupported for good, whereas a missing
    // headset is reported below as unavailable.
    if (pInfo->formFactor != XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY)
        return XR_ERROR_FORM_FACTOR_UNSUPPORTED;
    *pulSystem = instance.GetSystemId();
    // The id has been written by now in either case, so without a headset the caller finds
    // XR_NULL_SYSTEM_ID next to the error.
    return instance.HasSystem() ? XR_SUCCESS : XR_ERROR_FORM_FACTOR_UNAVAILABLE;
}

XrResult qxr_xrGetSystemProperties(XrInstance hInstance, XrSystemId ulSystem,
                                   XrSystemProperties* pProperties) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    // Any id other than null is accepted, and the same id is echoed in the properties.
    if (ulSystem == XR_NULL_SYSTEM_ID || !instance.HasSystem())
        return XR_ERROR_SYSTEM_INVALID;
    QXR_VALIDATE(IsValidStructure(pProperties));

    pProperties->systemId = ulSystem;
    pProperties->vendorId = k_unVendorId;
    SafeStrCopy(pProperties->systemName, instance.GetSystemName());
    pProperties->graphicsProperties = {
        .maxSwapchainImageHeight = instance.GetView().maxImageRectHeight,
        .maxSwapchainImageWidth = instance.GetView().maxImageRectWidth,
        .maxLayerCount = CQxrInstance::k_unMaxLayers};
    // Position tracking is derived from yaw drift: a headset that reports it will drift in yaw
    // counts as tracking orientation alone.
    pProperties->trackingProperties = {
        .orientationTracking = true, .positionTracking = !GetHeadsetBool(Prop_WillDriftInYaw_Bool)};
    FillExtensionProperties(instance, pProperties->next);
    return XR_SUCCESS;
}

XrResult qxr_xrEnumerateViewConfigurations(XrInstance hInstance, XrSystemId, uint32_t unCapacity,
                                           uint32_t* punCount, XrViewConfigurationType* peTypes) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    // With a system the list has one entry. Without one the count is set to 0, so that a caller
    // who ignores the error does not read a stale number.
    if (instance.HasSystem())
        return Enumerate(std::array{k_eStereo}, unCapacity, punCount, peTypes);
    if (punCount)
        *punCount = 0;
    return XR_ERROR_SYSTEM_INVALID;
}

XrResult qxr_xrGetViewConfigurationProperties(XrInstance hInstance, XrSystemId,
                                              XrViewConfigurationType eType,
                                              XrViewConfigurationProperties* pProperties) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    QXR_TRY(instance.CheckViewConfigurationType(eType));
    QXR_VALIDATE(IsValidStructure(pProperties));
    pProperties->viewConfigurationType = eType;
    // Tells the application that the field of view may change while a session runs, so it should
    // not keep the first one it gets.
    pProperties->fovMutable = true;
    return XR_SUCCESS;
}

// Returns two views, one for each eye, with identical sizes and sample counts.
XrResult qxr_xrEnumerateViewConfigurationViews(XrInstance hInstance, XrSystemId,
                                               XrViewConfigurationType eType, uint32_t unCapacity,
                                               uint32_t* punCount,
                                               XrViewConfigurationView* pViews) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    QXR_TRY(instance.CheckViewConfigurationType(eType));
    // With a capacity of 0 the caller wants just the count, so pViews may be null then.
    QXR_VALIDATE(unCapacity == 0 || IsValidStructure(pViews));
    return Enumerate(std::array{instance.GetView(), instance.GetView()}, unCapacity, punCount,
                     pViews);
}

XrResult qxr_xrEnumerateEnvironmentBlendModes(XrInstance hInstance, XrSystemId ulSystem,
                                              XrViewConfigurationType eType, uint32_t unCapacity,
                                              uint32_t* punCount, XrEnvironmentBlendMode* peModes) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    // Checked before the system id, so a bad configuration type wins over a null id.
    QXR_TRY(instance.CheckViewConfigurationType(eType));
    if (ulSystem == XR_NULL_SYSTEM_ID)
        return XR_ERROR_SYSTEM_INVALID;
    return Enumerate(std::array{k_eBlendMode}, unCapacity, punCount, peModes);
}

// Splits a time into whole seconds and the rest: 1,500,000,000 becomes 1 second and 500,000,000
// nanoseconds. As zero and negative times are refused, the remainder is not negative.
XrResult qxr_xrConvertTimeToTimespecTimeKHR(XrInstance hInstance, XrTime nTime,
                                            timespec* pTimespec) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    if (!pTimespec)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE,
                         "xrConvertTimeToTimespecTimeKHR: timespecTime is null\n");
    if (nTime <= 0)
        return QXR_REFUSAL(XR_ERROR_TIME_INVALID,
                           "xrConvertTimeToTimespecTimeKHR: Time was invalid.");
    *pTimespec = {.tv_sec = nTime / k_nNanosecondsPerSecond,
                  .tv_nsec = nTime % k_nNanosecondsPerSecond};
    return XR_SUCCESS;
}

// The reverse conversion, which accepts zero although the other direction refuses it. Nanoseconds
// beyond one second are carried over: 1 second and 1,500,000,000 nanoseconds give 2,500,000,000.
XrResult qxr_xrConvertTimespecTimeToTimeKHR(XrInstance hInstance, const timespec* pTimespec,
                                            XrTime* pnTime) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    if (!pTimespec)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE,
                         "xrConvertTimespecTimeToTimeKHR: timespecTime is null\n");
    if (!pnTime)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE,
                         "xrConvertTimespecTimeToTimeKHR: time is null\n");
    if (pTimespec->tv_sec < 0 || pTimespec->tv_nsec < 0)
        return QXR_ERROR(XR_ERROR_TIME_INVALID,
                         "xrConvertTimespecTimeToTimeKHR: time is negative\n");
    // Tests for overflow by division, before the multiplication could overflow. With 9,223,372,036
    // seconds, 854,775,807 nanoseconds still fit and give exactly INT64_MAX; one more lowers the
    // quotient to 9,223,372,035 and the time is refused.
    if (pTimespec->tv_sec > (INT64_MAX - pTimespec->tv_nsec) / k_nNanosecondsPerSecond)
        return XR_ERROR_TIME_INVALID;
    *pnTime = pTimespec->tv_sec * k_nNanosecondsPerSecond + pTimespec->tv_nsec;
    return XR_SUCCESS;
}
