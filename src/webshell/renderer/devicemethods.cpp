#include "tandril/containerhandles.h"
#include "tandril/debug.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/internal/rendermodelsinternal.h"
#include "tandril/propertyaccessor.h"
#include "tandril/rendermodels.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "webshell/renderer/bridgevalues.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/methodtable.h"

#include <array>
#include <cstdio>

using namespace vr;

// The devices as pages see them: their classes, paths and roles, the state of their render
// models' parts, and the driver requests that record tracking.

namespace {

/// The path in the argument, or the invalid handle.
PathHandle_t PathArgument(JavascriptCall_t& call, size_t unArgument) {
    return CPathAccessor(vr_internal::VRPaths())
        .ToHandle(js::ToString(call.ctx, call.arguments[unArgument]));
}

/// A device path stored under the path in the container; 0 when it holds none.
PathHandle_t ReadDevicePath(PropertyContainerHandle_t ulContainer, PathHandle_t ulPath) {
    ETrackedPropertyError eError = TrackedProp_Success;
    return CPathAccessor(vr_internal::VRPaths())
        .TryGet<uint64_t>(ulContainer, ulPath, &eError)
        .value_or(0);
}

void IsDevicePathValid(CWebShellRendererHandler&, JavascriptCall_t& call) {
    const PathHandle_t ulPath = PathArgument(call, 0);
    if (ulPath == k_ulInvalidPathHandle) {
        call.sException = "could not fetch device path handle";
        return;
    }
    call.result = JSValueMakeBoolean(call.ctx, ReadDevicePath(k_ulRootPathContainer, ulPath) != 0);
}

/// The path of "/device_path", resolved once for the process.
PathHandle_t DevicePathKey() {
    static PathHandle_t s_ulKey = k_ulInvalidPathHandle;
    if (s_ulKey == k_ulInvalidPathHandle)
        s_ulKey = CPathAccessor(vr_internal::VRPaths()).ToHandle("/device_path");
    return s_ulKey;
}

/// {unIndex, eClass, sDevicePath (when it can be read)} for each present device, in index order.
void GetTrackedDeviceClasses(CWebShellRendererHandler&, JavascriptCall_t& call) {
    JSObjectRef devices = JSObjectMakeArray(call.ctx, 0, nullptr, nullptr);
    call.result = devices;
    IVRSystem* pSystem = vr_internal::VRSystem();
    if (!pSystem)
        return;
    const CPropertyAccessor properties(vr_internal::VRProperties());
    const CPathAccessor paths(vr_internal::VRPaths());
    unsigned unPosition = 0;
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        const ETrackedDeviceClass eClass = pSystem->GetTrackedDeviceClass(unDevice);
        if (eClass == TrackedDeviceClass_Invalid)
            continue;
        JSObjectRef device = JSObjectMake(call.ctx, nullptr, nullptr);
        js::SetProperty(call.ctx, device, "unIndex", JSValueMakeNumber(call.ctx, unDevice));
        js::SetProperty(call.ctx, device, "eClass", JSValueMakeNumber(call.ctx, eClass));
        const PathHandle_t ulDevicePath =
            ReadDevicePath(properties.TrackedDeviceToPropertyContainer(unDevice), DevicePathKey());
        ETrackedPropertyError eError = TrackedProp_CouldNotContactServer;
        const std::string sDevicePath = ulDevicePath ? paths.ToString(ulDevicePath, &eError) : "";
        if (eError == TrackedProp_Success)
            js::SetProperty(call.ctx, device, "sDevicePath", js::MakeString(call.ctx, sDevicePath));
        JSObjectSetPropertyAtIndex(call.ctx, devices, unPosition++, device, nullptr);
    }
}

/// The role of a device, or the device of a role: one of the system's two lookups.
template <class Argument_t, class Answer_t>
CJSFunctionGeneric::Body_t RoleLookup(Answer_t (IVRSystem::*pfnLookup)(Argument_t)) {
    return [pfnLookup](CWebShellRendererHandler&, JavascriptCall_t& call) {
        IVRSystem* pSystem = vr_internal::VRSystem();
        if (!pSystem) {
            call.sException = "VRSystem is not available";
            return;
        }
        const auto unArgument = static_cast<uint32_t>(js::ToNumber(call.ctx, call.arguments[0]));
        const auto unAnswer =
            static_cast<uint32_t>((pSystem->*pfnLookup)(static_cast<Argument_t>(unArgument)));
        call.result = JSValueMakeNumber(call.ctx, unAnswer);
    };
}

/// Parts of a controller's model as the device at the path holds them, in tracking space.
void GetComponentStateForDevicePath(CWebShellRendererHandler&, JavascriptCall_t& call) {
    const PathHandle_t ulDevicePath = PathArgument(call, 2);
    if (ulDevicePath == k_ulInvalidPathHandle) {
        call.sException = "could not fetch container path handle";
        return;
    }
    IVRRenderModels* pRenderModels = VRRenderModels();
    if (!pRenderModels)
        return;
    ComponentState_t state{};
    if (!pRenderModels->GetComponentStateForDevicePath(
            js::ToString(call.ctx, call.arguments[0]).c_str(),
            js::ToString(call.ctx, call.arguments[1]).c_str(), ulDevicePath, nullptr, &state))
        return;
    JSObjectRef result = JSObjectMake(call.ctx, nullptr, nullptr);
    js::SetProperty(call.ctx, result, "xfTrackingToComponentRenderModel",
                    V8ValueFromMatrix34(call.ctx, state.xfComponentModelToDevice));
    js::SetProperty(call.ctx, result, "xfTrackingToComponentLocal",
                    V8ValueFromMatrix34(call.ctx, state.xfComponentLocalToDevice));
    call.result = result;
}

void FindComponentForInputSource(CWebShellRendererHandler&, JavascriptCall_t& call) {
    const PathHandle_t ulSource = PathArgument(call, 1);
    if (ulSource == k_ulInvalidPathHandle) {
        call.sException = "could not fetch input source path handle";
        return;
    }
    IVRRenderModelsInternal* pInternal = vr_internal::VRRenderModelsInternal();
    std::array<char, 128> component{};
    if (pInternal &&
        pInternal->FindComponentForInputSource(js::ToString(call.ctx, call.arguments[0]).c_str(),
                                               ulSource, component.data(), component.size())) {
        component.back() = '\0';
        call.result = js::MakeString(call.ctx, component.data());
    }
}

/// Asks the headset's driver to start recording what the settings allow it to record.
void StartTrackingRecording(CWebShellRendererHandler&, JavascriptCall_t&) {
    IVRSettings* pSettings = vr_internal::VRSettings();
    IVRDebug* pDebug = VRDebug();
    if (!pSettings || !pDebug)
        return;
    const auto allowed = [pSettings](const char* pchKey) {
        return pSettings->GetBool("lumetra", pchKey) ? 1 : 0;
    };
    std::array<char, 255> request{};
    std::snprintf(request.data(), request.size(), "start_tracking_recording %d %d %d",
                  allowed("allowTrackingCameraRecording"), allowed("allowTrackingScreenRecording"),
                  allowed("allowTrackingAudioRecording"));
    pDebug->DriverDebugRequest(k_unTrackedDeviceIndex_Hmd, request.data(), nullptr, 0);
}

void StopTrackingRecording(CWebShellRendererHandler&, JavascriptCall_t&) {
    if (IVRDebug* pDebug = VRDebug())
        pDebug->DriverDebugRequest(k_unTrackedDeviceIndex_Hmd, "stop_tracking_recording", nullptr,
                                   0);
}

/// The compositor's debug view of the camera, on or off.
void SetDebugCameraViewEnabled(CWebShellRendererHandler&, JavascriptCall_t& call) {
    VREvent_t event{};
    event.eType = JSValueToBoolean(call.ctx, call.arguments[0]) ? VREvent_DebugCameraViewEnabled
                                                                : VREvent_DebugCameraViewDisabled;
    if (IAppCoreInternal* pInternal = vr_internal::AppCoreInternal())
        pInternal->PostEvent(event, 0);
}

} // namespace

void AddDeviceBodies(MethodBodies_t& bodies) {
    bodies.emplace("VRSystem.IsDevicePathValid", &IsDevicePathValid);
    bodies.emplace("VRSystem.GetTrackedDeviceClasses", &GetTrackedDeviceClasses);
    bodies.emplace("VRSystem.GetControllerRoleForTrackedDeviceIndex",
                   RoleLookup(&IVRSystem::GetControllerRoleForTrackedDeviceIndex));
    bodies.emplace("VRSystem.GetTrackedDeviceIndexForControllerRole",
                   RoleLookup(&IVRSystem::GetTrackedDeviceIndexForControllerRole));
    bodies.emplace("VRSystem.StartTrackingRecording", &StartTrackingRecording);
    bodies.emplace("VRSystem.StopTrackingRecording", &StopTrackingRecording);
    bodies.emplace("VRSystem.SetDebugCameraViewEnabled", &SetDebugCameraViewEnabled);
    bodies.emplace("VRRenderModels.GetComponentStateForDevicePath",
                   &GetComponentStateForDevicePath);
    bodies.emplace("VRRenderModelsInternal.FindComponentForInputSource",
                   &FindComponentForInputSource);
}
