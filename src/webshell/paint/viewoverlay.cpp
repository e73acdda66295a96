#include "webshell/paint/viewoverlay.h"

#include "vrcore/assert.h"
#include "vrcore/json.h"
#include "vrcore/log.h"

#include "tandril/internal/overlayinternal.h"
#include "tandril/tandril_api.h"

#include <array>

namespace {

using namespace vr;

/// Where "transform_parent" paths keep the device that they name.
constexpr PropertyContainerHandle_t k_ulPathRoot = 0x600000000;
constexpr uint64_t k_ulFirstDeviceValue = 0x100000000;
constexpr uint64_t k_ulLastDeviceValue = 0x1FFFFFFFF;

constexpr uint32_t k_unViewOverlayFlags[] = {
    VROverlayFlags_NoDashboardTab, VROverlayFlags_SendVRSmoothScrollEvents,
    VROverlayFlags_IsPremultiplied, VROverlayFlags_EnableClickStabilization};

bool ReadPixelSize(std::string_view svName, const Json::Value& configuration,
                   ViewOverlay_t& overlay) {
    const std::string sName(svName);
    if (!JsonHasMember(configuration, "pixel_size")) {
        LogInfo("WebShellApp: Invalidate overlay configuration for %s\n", sName.c_str());
        return false;
    }
    const Json::Value& size = JsonMember(configuration, "pixel_size");
    if (!size.isArray() || size.size() != 2 || !JsonElement(size, 0).isIntegral() ||
        !JsonElement(size, 1).isIntegral() || JsonElement(size, 0).asInt64() <= 0 ||
        JsonElement(size, 1).asInt64() <= 0 || JsonElement(size, 0).asInt64() > 16384 ||
        JsonElement(size, 1).asInt64() > 16384) {
        LogInfo("WebShellApp: Invalidate pixel size in overlay configuration for %s\n",
                sName.c_str());
        return false;
    }
    overlay.nBrowserWidth = JsonElement(size, 0).asInt();
    overlay.nBrowserHeight = JsonElement(size, 1).asInt();
    return true;
}

bool FindOrCreate(IVROverlay& overlays, const std::string& sName, bool bDashboard,
                  ViewOverlay_t& overlay) {
    if (overlays.FindOverlay(overlay.sKey.c_str(), &overlay.ulOverlay) != VROverlayError_None) {
        const EVROverlayError eError =
            bDashboard
                ? overlays.CreateDashboardOverlay(overlay.sKey.c_str(), sName.c_str(),
                                                  &overlay.ulOverlay, &overlay.ulThumbnail)
                : overlays.CreateOverlay(overlay.sKey.c_str(), sName.c_str(), &overlay.ulOverlay);
        overlays.SetOverlayInputMethod(overlay.ulOverlay, VROverlayInputMethod_Mouse);
        if (eError != VROverlayError_None) {
            LogInfo("WebShellApp: Failed to create overlay %s, error %d\n", sName.c_str(),
                    static_cast<int>(eError));
            return false;
        }
        return true;
    }

    LogInfo("Hooking back up to existing overlay %s\n", overlay.sKey.c_str());
    if (bDashboard) {
        const std::string sThumbnail = overlay.sKey + ".thumb";
        if (overlays.FindOverlay(sThumbnail.c_str(), &overlay.ulThumbnail) != VROverlayError_None) {
            LogInfo("Could not find thumbnail overlay to go with dashboard overlay %s\n",
                    overlay.sKey.c_str());
            return false;
        }
        return true;
    }
    // The toast overlay is the compositor's: its renderer takes it over.
    EVRInitError eInitError = VRInitError_None;
    if (auto* pInternal = static_cast<IVROverlayInternal*>(
            VR_GetGenericInterface(IVROverlayInternal_Version, &eInitError))) {
        VROverlayHandle_t ulSpecial = k_ulOverlayHandleInvalid;
        if (pInternal->GetToastOverlay(&ulSpecial) == VROverlayError_None &&
            ulSpecial == overlay.ulOverlay)
            pInternal->TakeToastOverlayRendering();
    }
    return true;
}

/// The device that a path such as "/user/head" names, or the invalid index.
std::optional<TrackedDeviceIndex_t> ResolveTransformParent(const std::string& sPath) {
    IVRPaths* pPaths = VRPaths();
    PathHandle_t ulPath = 0;
    if (!pPaths || pPaths->StringToHandle(&ulPath, sPath.c_str()) != TrackedProp_Success)
        return std::nullopt;
    uint64_t ulValue = 0;
    PathBatchRead_t read{.ulPath = ulPath, .pBuffer = &ulValue, .unBufferSize = sizeof(ulValue)};
    if (pPaths->ReadPathBatch(k_ulPathRoot, &read, 1) != TrackedProp_Success ||
        read.eError != TrackedProp_Success || read.unTag != k_unUint64PropertyTag)
        return std::nullopt;
    if (ulValue >= k_ulFirstDeviceValue && ulValue <= k_ulLastDeviceValue &&
        (ulValue & 0xFFFFFFFF) < k_unMaxTrackedDeviceCount)
        return static_cast<TrackedDeviceIndex_t>(ulValue & 0xFFFFFFFF);
    return k_unTrackedDeviceIndexInvalid;
}

void PlaceRelativeToParent(IVROverlay& overlays, const std::string& sName,
                           const Json::Value& configuration, VROverlayHandle_t ulOverlay) {
    HmdMatrix34_t transform{};
    for (int i = 0; i < 3; ++i)
        transform.m[i][i] = 1.0f;
    if (JsonHasMember(configuration, "translation")) {
        const Json::Value& translation = JsonMember(configuration, "translation");
        std::array<float, 3> values{};
        if (translation.isArray() && translation.size() == 3 && JsonToFloats(translation, values)) {
            for (int i = 0; i < 3; ++i)
                transform.m[i][3] = values[i];
        } else {
            LogInfo("WebShellApp: Invalid translation vector for overlay %s", sName.c_str());
        }
    }
    if (const auto unDevice =
            ResolveTransformParent(JsonGetString(configuration, "transform_parent")))
        overlays.SetOverlayTransformTrackedDeviceRelative(ulOverlay, *unDevice, &transform);
}

} // namespace

std::optional<ViewOverlay_t> CreateViewOverlay(std::string_view svViewName,
                                               const Json::Value& configuration) {
    VR_ASSERT_MSG(!svViewName.empty(), "pName && *pName != '\\0'");
    const std::string sName(svViewName);
    IVROverlay* pOverlays = VROverlay();
    if (!pOverlays) {
        LogInfo("WebShellApp: Refusing to create overlay because vr::VROverlay isn't available. "
                "Maybe there's no HMD?\n");
        return std::nullopt;
    }
    ViewOverlay_t overlay;
    if (!ReadPixelSize(svViewName, configuration, overlay))
        return std::nullopt;
    overlay.sKey = JsonHasMember(configuration, "overlay_key")
                       ? JsonGetString(configuration, "overlay_key")
                       : "system.webshell." + sName;
    const bool bDashboard = JsonGetString(configuration, "type", "window") == "dashboard";
    if (!FindOrCreate(*pOverlays, sName, bDashboard, overlay))
        return std::nullopt;

    if (JsonHasMember(configuration, "transform_parent"))
        PlaceRelativeToParent(*pOverlays, sName, configuration, overlay.ulOverlay);
    const HmdVector2_t mouseScale{
        {static_cast<float>(overlay.nBrowserWidth), static_cast<float>(overlay.nBrowserHeight)}};
    pOverlays->SetOverlayMouseScale(overlay.ulOverlay, &mouseScale);
    for (const uint32_t unFlag : k_unViewOverlayFlags)
        pOverlays->SetOverlayFlag(overlay.ulOverlay, unFlag, true);
    if (sName.starts_with("sceneApp")) {
        if (IVRControlPanel* pControlPanel = VRControlPanel())
            pControlPanel->MarkOverlayFlag(overlay.ulOverlay);
    }
    return overlay;
}

void DestroyViewOverlay(ViewOverlay_t& overlay) {
    if (IVROverlay* pOverlays = VROverlay();
        pOverlays && overlay.ulOverlay != k_ulOverlayHandleInvalid)
        pOverlays->DestroyOverlay(overlay.ulOverlay);
    overlay.ulOverlay = overlay.ulThumbnail = k_ulOverlayHandleInvalid;
}
