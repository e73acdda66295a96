#include "tandril/containerhandles.h"
#include "tandril/propertyaccessor.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/methodtable.h"

using namespace vr;

// Typed values that pages read and write under paths of the root path container.

namespace {

std::string PropertyErrorText(ETrackedPropertyError eError) {
    IVRSystem* pSystem = vr_internal::VRSystem();
    const char* pchName = pSystem ? pSystem->GetPropErrorNameFromEnum(eError) : nullptr;
    return "Tracked property error: " + std::string(pchName ? pchName : "Unknown") + " (" +
           std::to_string(eError) + ")";
}

/// The getter and setter of one type. A failed read gives undefined; a failed write throws.
template <class T>
void AddPathPropertyMethods(MethodBodies_t& bodies, const std::string& sTypeName,
                            JSValueRef (*pfnToScript)(JSContextRef, const T&),
                            T (*pfnFromScript)(JSContextRef, JSValueRef)) {
    bodies.emplace("VRPathProperties.Get" + sTypeName + "PathProperty",
                   [pfnToScript](CWebShellRendererHandler&, JavascriptCall_t& call) {
                       const CPathAccessor paths(vr_internal::VRPaths());
                       const PathHandle_t ulPath =
                           paths.ToHandle(js::ToString(call.ctx, call.arguments[0]));
                       if (ulPath == k_ulInvalidPathHandle)
                           return;
                       ETrackedPropertyError eError = TrackedProp_Success;
                       T value;
                       if constexpr (std::is_same_v<T, std::string>)
                           value = paths.GetString(k_ulRootPathContainer, ulPath, &eError);
                       else
                           value = paths.Get<T>(k_ulRootPathContainer, ulPath, &eError);
                       if (eError == TrackedProp_Success)
                           call.result = pfnToScript(call.ctx, value);
                   });
    bodies.emplace("VRPathProperties.Set" + sTypeName + "PathProperty",
                   [pfnFromScript](CWebShellRendererHandler&, JavascriptCall_t& call) {
                       const CPathAccessor paths(vr_internal::VRPaths());
                       const std::string sPath = js::ToString(call.ctx, call.arguments[0]);
                       const PathHandle_t ulPath = paths.ToHandle(sPath);
                       if (ulPath == k_ulInvalidPathHandle) {
                           call.sException = "Could not get path handle for " + sPath;
                           return;
                       }
                       const T value = pfnFromScript(call.ctx, call.arguments[1]);
                       ETrackedPropertyError eError;
                       if constexpr (std::is_same_v<T, std::string>)
                           eError = paths.SetString(k_ulRootPathContainer, ulPath, value);
                       else
                           eError = paths.Set(k_ulRootPathContainer, ulPath, value);
                       if (eError != TrackedProp_Success)
                           call.sException = PropertyErrorText(eError);
                   });
}

} // namespace

void AddPathPropertyBodies(MethodBodies_t& bodies) {
    AddPathPropertyMethods<std::string>(
        bodies, "String",
        [](JSContextRef ctx, const std::string& s) { return js::MakeString(ctx, s); },
        [](JSContextRef ctx, JSValueRef value) { return js::ToString(ctx, value); });
    AddPathPropertyMethods<bool>(
        bodies, "Bool", [](JSContextRef ctx, const bool& b) { return JSValueMakeBoolean(ctx, b); },
        [](JSContextRef ctx, JSValueRef value) { return JSValueToBoolean(ctx, value); });
    AddPathPropertyMethods<float>(
        bodies, "Float",
        [](JSContextRef ctx, const float& fl) { return JSValueMakeNumber(ctx, fl); },
        [](JSContextRef ctx, JSValueRef value) {
            return static_cast<float>(js::ToNumber(ctx, value));
        });
    AddPathPropertyMethods<double>(
        bodies, "Double",
        [](JSContextRef ctx, const double& fl) { return JSValueMakeNumber(ctx, fl); },
        [](JSContextRef ctx, JSValueRef value) { return js::ToNumber(ctx, value); });
    AddPathPropertyMethods<int32_t>(
        bodies, "Int32",
        [](JSContextRef ctx, const int32_t& n) { return JSValueMakeNumber(ctx, n); },
        [](JSContextRef ctx, JSValueRef value) {
            return static_cast<int32_t>(js::ToNumber(ctx, value));
        });
}
