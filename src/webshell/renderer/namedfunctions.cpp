#include "tandril/applications.h"
#include "tandril/containerhandles.h"
#include "tandril/controlpanel.h"
#include "tandril/overlay.h"
#include "tandril/propertyaccessor.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/images/png.h"
#include "vrcommon/resources/localizationindex.h"
#include "webshell/renderer/bridgevalues.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/methodtable.h"
#include "webshell/renderer/propertycontainer.h"
#include "webshell/renderer/webshellrendererhandler.h"

#include <array>
#include <cstdint>
#include <unordered_map>

using namespace vr;

// The bridge functions that are classes of their own: they check their own arguments.

namespace {

constexpr uint32_t k_unMaxTrackedDevices = 64;

class CNamedFunction : public IJavascriptFunction {
public:
    CNamedFunction(std::string sName, bool bRequiresHMD)
        : m_sName(std::move(sName)), m_bRequiresHMD(bRequiresHMD) {}
    const std::string& GetName() const override { return m_sName; }
    bool RequiresHMD() const override { return m_bRequiresHMD; }

private:
    std::string m_sName;
    bool m_bRequiresHMD;
};

/// A named function whose whole body is one callable.
class CJSFunctionSimple final : public CNamedFunction {
public:
    CJSFunctionSimple(std::string sName, bool bRequiresHMD, CJSFunctionGeneric::Body_t body)
        : CNamedFunction(std::move(sName), bRequiresHMD), m_body(std::move(body)) {}
    void Invoke(CWebShellRendererHandler& handler, JavascriptCall_t& call) override {
        m_body(handler, call);
    }

private:
    CJSFunctionGeneric::Body_t m_body;
};

uint32_t SceneFocusProcessId() {
    ISceneMixer* pCompositor = SceneMixer();
    return pCompositor ? pCompositor->GetSceneFocusProcessId() : 0;
}

/// The application's name, or null when a step fails.
JSValueRef ApplicationName(JSContextRef ctx, EVRApplicationError eKeyError, const char* pchKey) {
    IVRApplications* pApplications = vr_internal::VRApplications();
    if (eKeyError != VRApplicationError_None || !pApplications)
        return JSValueMakeNull(ctx);
    std::array<char, 1024> name{};
    EVRApplicationError eError = VRApplicationError_None;
    pApplications->GetApplicationStringProperty(pchKey, VRApplicationProperty_Name_String,
                                                name.data(), name.size(), &eError);
    return eError == VRApplicationError_None ? js::MakeString(ctx, name.data())
                                             : JSValueMakeNull(ctx);
}

void GetCurrentSceneFocusAppName(CWebShellRendererHandler&, JavascriptCall_t& call) {
    IVRApplications* pApplications = vr_internal::VRApplications();
    const uint32_t unPid = SceneFocusProcessId();
    call.result = JSValueMakeNull(call.ctx);
    if (!pApplications || !unPid)
        return;
    std::array<char, 128> key{};
    const EVRApplicationError eError =
        pApplications->GetApplicationKeyForProcess(unPid, key.data(), key.size());
    call.result = ApplicationName(call.ctx, eError, key.data());
}

void GetStartingAppName(CWebShellRendererHandler&, JavascriptCall_t& call) {
    IVRApplications* pApplications = vr_internal::VRApplications();
    call.result = JSValueMakeNull(call.ctx);
    if (!pApplications)
        return;
    std::array<char, 128> key{};
    const EVRApplicationError eError =
        pApplications->GetStartingApplicationKey(key.data(), key.size());
    call.result = ApplicationName(call.ctx, eError, key.data());
}

void GetPose(CWebShellRendererHandler&, JavascriptCall_t& call) {
    const bool bContainerFits =
        call.arguments.size() == 2 &&
        (JSValueIsString(call.ctx, call.arguments[0]) || js::IsInt32(call.ctx, call.arguments[0]) ||
         js::IsUint32(call.ctx, call.arguments[0]));
    if (!bContainerFits || !js::IsInt32(call.ctx, call.arguments[1])) {
        call.sException = "requires 2 arguments: container (string or uint), universe origin (int)";
        return;
    }
    TrackedDeviceIndex_t unDevice = k_unTrackedDeviceIndexInvalid;
    if (JSValueIsString(call.ctx, call.arguments[0])) {
        std::string sError;
        const PropertyContainerHandle_t ulContainer =
            ResolvePropertyContainer(call.ctx, call.arguments[0], &sError);
        if (!ulContainer) {
            call.sException = sError;
            return;
        }
        // Only a tracked device's container names a device.
        if (GetContainerKind(ulContainer) == ContainerKind_TrackedDevice)
            unDevice = GetContainerNumber(ulContainer);
    } else if (js::IsUint32(call.ctx, call.arguments[0])) {
        unDevice = static_cast<TrackedDeviceIndex_t>(js::ToNumber(call.ctx, call.arguments[0]));
    } else {
        call.sException = "container must be a string or an unsigned int";
        return;
    }
    if (unDevice >= k_unMaxTrackedDevices) {
        call.sException = "device index exceeds max tracked device count";
        return;
    }
    IVRSystem* pSystem = vr_internal::VRSystem();
    if (!pSystem)
        return;
    float flSinceVsync = 0;
    pSystem->GetTimeSinceLastVsync(&flSinceVsync, nullptr);
    const CPropertyAccessor properties(vr_internal::VRProperties());
    const PropertyContainerHandle_t ulHeadset = properties.TrackedDeviceToPropertyContainer(0);
    const float flFrequency = properties.GetFloatProperty(ulHeadset, Prop_DisplayFrequency_Float);
    const float flToPhotons =
        properties.GetFloatProperty(ulHeadset, Prop_SecondsFromVsyncToPhotons_Float);
    const float flPrediction =
        (flFrequency > 0 ? 1.0f / flFrequency : 0.0f) - flSinceVsync + flToPhotons;
    std::array<TrackedDevicePose_t, k_unMaxTrackedDevices> poses{};
    pSystem->GetDeviceToAbsoluteTrackingPose(
        static_cast<ETrackingUniverseOrigin>(js::ToNumber(call.ctx, call.arguments[1])),
        flPrediction, poses.data(), poses.size());
    call.result = V8ValueFromTrackedDevicePose(call.ctx, poses[unDevice]);
}

void ShowKeyboard(CWebShellRendererHandler& handler, JavascriptCall_t& call) {
    const auto& arguments = call.arguments;
    if (arguments.size() != 4 || !JSValueIsString(call.ctx, arguments[0]) ||
        !JSValueIsString(call.ctx, arguments[1]) || !js::IsInt32(call.ctx, arguments[2]) ||
        !js::IsFunction(call.ctx, arguments[3])) {
        call.sException = "requires 4 params (string,string,int, callback)";
        return;
    }
    const uint64_t ulRequest = handler.NextKeyboardRequest();
    if (IVROverlay* pOverlay = vr_internal::VROverlay())
        pOverlay->ShowKeyboardForOverlay(
            handler.GetOverlayHandle(), KeyboardInputMode_Normal, KeyboardLineMode_Single, 2,
            js::ToString(call.ctx, arguments[0]).c_str(),
            static_cast<uint32_t>(js::ToNumber(call.ctx, arguments[2])),
            js::ToString(call.ctx, arguments[1]).c_str(), ulRequest);
    const int32_t nId = handler.RegisterCallback(ECallbackType_KeyboardRequest, call.ctx,
                                                 call.thisObject, arguments[3], ulRequest);
    call.result = MakeCallbackRegistrationObject(call.ctx, ECallbackType_KeyboardRequest, nId);
}

/// An overlay's current pixels as a PNG data URL, kept until the overlay's thumbnail changes.
class CJSFunctionGetOverlayImage final : public CNamedFunction {
public:
    CJSFunctionGetOverlayImage() : CNamedFunction("MenuShellManager.GetOverlayImage", true) {
        m_images.max_load_factor(1.0f);
    }
    bool WantsEvents() const override { return true; }

    void OnEvent(const VREvent_t& event) override {
        if (event.eType != VREvent_DashboardThumbChanged)
            return;
        std::array<char, k_unMaxOverlayKeyLength> key{};
        EVROverlayError eError = VROverlayError_None;
        if (IVROverlay* pOverlay = vr_internal::VROverlay())
            pOverlay->GetOverlayKey(event.data.overlay.ulOverlayHandle, key.data(), key.size(),
                                    &eError);
        if (eError == VROverlayError_None)
            m_images.erase(key.data());
    }

    void Invoke(CWebShellRendererHandler&, JavascriptCall_t& call) override {
        if (call.arguments.size() != 1 || !JSValueIsString(call.ctx, call.arguments[0])) {
            call.sException = "requires 1 arguments: string";
            return;
        }
        const std::string sKey = js::ToString(call.ctx, call.arguments[0]);
        if (const auto it = m_images.find(sKey); it != m_images.end()) {
            call.result = js::MakeString(call.ctx, it->second);
            return;
        }
        IVROverlay* pOverlay = vr_internal::VROverlay();
        VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
        if (!pOverlay || pOverlay->FindOverlay(sKey.c_str(), &ulOverlay) != VROverlayError_None) {
            call.sException = "overlay not found";
            return;
        }
        uint32_t unWidth = 0, unHeight = 0;
        if (pOverlay->GetOverlayImageData(ulOverlay, nullptr, 0, &unWidth, &unHeight) !=
            VROverlayError_ArrayTooSmall) {
            call.sException = "failed to get overlay size";
            return;
        }
        const uint64_t ulSize = uint64_t(unWidth) * unHeight * 4;
        if (ulSize > UINT32_MAX) {
            call.sException = "failed to get overlay size";
            return;
        }
        std::vector<uint8_t> pixels(ulSize);
        if (pOverlay->GetOverlayImageData(ulOverlay, pixels.data(), uint32_t(pixels.size()),
                                          &unWidth, &unHeight) != VROverlayError_None) {
            call.sException = "failed to get overlay pixel data";
            return;
        }
        std::vector<uint8_t> png;
        if (!EncodePngRgba(png, int(unWidth), int(unHeight), pixels.data())) {
            call.sException = "failed to encode as png";
            return;
        }
        const std::string& sImage =
            m_images.insert_or_assign(sKey, ImageDataUrlFromPng(png)).first->second;
        call.result = js::MakeString(call.ctx, sImage);
    }

private:
    std::unordered_map<std::string, std::string> m_images;
};

void UpdateSceneGraph(CWebShellRendererHandler& handler, JavascriptCall_t& call) {
    if (call.arguments.size() != 2) {
        call.sException = "Must provide two arguments";
        return;
    }
    if (!JSValueIsString(call.ctx, call.arguments[0])) {
        call.sException = "First argument must be a string";
        return;
    }
    if (!JSValueIsArray(call.ctx, call.arguments[1])) {
        call.sException = "requires 2 arguments: string, array";
        return;
    }
    JSObjectRef retired = js::AsObject(call.ctx, call.arguments[1]);
    const auto unLength =
        static_cast<uint32_t>(js::ToNumber(call.ctx, js::GetProperty(call.ctx, retired, "length")));
    std::vector<uint32_t> retiredIds;
    for (uint32_t unIndex = 0; unIndex < unLength; ++unIndex) {
        const JSValueRef id = JSObjectGetPropertyAtIndex(call.ctx, retired, unIndex, nullptr);
        if (id && js::IsUint32(call.ctx, id))
            retiredIds.push_back(static_cast<uint32_t>(js::ToNumber(call.ctx, id)));
    }
    handler.UpdateSceneGraph(call.ctx, js::ToString(call.ctx, call.arguments[0]), retiredIds);
}

} // namespace

std::vector<std::unique_ptr<IJavascriptFunction>> MakeNamedFunctions() {
    std::vector<std::unique_ptr<IJavascriptFunction>> functions;
    const auto add = [&functions](const char* pchName, bool bRequiresHMD,
                                  CJSFunctionGeneric::Body_t body) {
        functions.push_back(
            std::make_unique<CJSFunctionSimple>(pchName, bRequiresHMD, std::move(body)));
    };
    add("IsAvailable", false, [](CWebShellRendererHandler&, JavascriptCall_t& call) {
        call.result = JSValueMakeBoolean(call.ctx, true);
    });
    add("GetPose", true, &GetPose);
    add("QuitSceneApp", true, [](CWebShellRendererHandler&, JavascriptCall_t&) {
        IVRControlPanel* pControlPanel = vr_internal::VRControlPanel();
        if (const uint32_t unPid = SceneFocusProcessId(); pControlPanel && unPid)
            pControlPanel->QuitProcess(unPid);
    });
    add("TurnOffVRController", true, [](CWebShellRendererHandler&, JavascriptCall_t&) {
        IVRControlPanel* pControlPanel = vr_internal::VRControlPanel();
        IVROverlay* pOverlay = vr_internal::VROverlay();
        if (pControlPanel && pOverlay)
            pControlPanel->PowerOffTrackedDevice(pOverlay->GetPrimaryDashboardDevice());
    });
    add("GetCurrentSceneFocusAppName", true, &GetCurrentSceneFocusAppName);
    add("GetStartingAppName", true, &GetStartingAppName);
    add("SceneAppRunning", true, [](CWebShellRendererHandler&, JavascriptCall_t& call) {
        call.result = JSValueMakeBoolean(call.ctx, SceneFocusProcessId() != 0);
    });
    add("VROverlay.GetPrimaryDashboardDevice", true,
        [](CWebShellRendererHandler&, JavascriptCall_t& call) {
            IVROverlay* pOverlay = vr_internal::VROverlay();
            call.result =
                JSValueMakeNumber(call.ctx, pOverlay ? pOverlay->GetPrimaryDashboardDevice()
                                                     : k_unTrackedDeviceIndexInvalid);
        });
    add("SceneMixer.GetTrackingSpace", true, [](CWebShellRendererHandler&, JavascriptCall_t& call) {
        ISceneMixer* pCompositor = SceneMixer();
        call.result = JSValueMakeNumber(call.ctx, pCompositor ? pCompositor->GetPoseSpace()
                                                              : TrackingUniverseStanding);
    });
    add("GetQuarnLanguage", false, [](CWebShellRendererHandler&, JavascriptCall_t& call) {
        call.result = js::MakeString(call.ctx, GetQuarnUILanguage());
    });
    add("VROverlay.ShowKeyboard", true, &ShowKeyboard);
    add("UpdateSceneGraph", true, &UpdateSceneGraph);
    functions.push_back(std::make_unique<CJSFunctionGetOverlayImage>());
    return functions;
}
