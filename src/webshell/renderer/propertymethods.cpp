#include "webshell/renderer/propertycontainer.h"

#include "tandril/containerhandles.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/context/interfacecontext.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/methodtable.h"

#include <cstdlib>

using namespace vr;

namespace {

// The container handle that the root path "/" names: paths' own values live there.
constexpr PropertyContainerHandle_t k_ulPathValues = k_ulRootPathContainer;

PropertyContainerHandle_t Fail(std::string* psError, const char* pchText) {
    if (psError)
        *psError = pchText;
    return k_ulInvalidPropertyContainer;
}

} // namespace

PropertyContainerHandle_t ResolvePropertyContainer(JSContextRef ctx, JSValueRef value,
                                                   std::string* psError) {
    if (JSValueIsString(ctx, value)) {
        const std::string sKey = js::ToString(ctx, value);
        if (sKey.empty())
            return Fail(psError, "property container key or path must not be empty");
        if (sKey.front() == '/') {
            const CPathAccessor paths(vr_internal::VRPaths());
            const PathHandle_t ulPath = paths.ToHandle(sKey);
            if (ulPath == k_ulInvalidPathHandle)
                return Fail(psError, "could not fetch container path handle");
            ETrackedPropertyError eError = TrackedProp_Success;
            const auto ulContainer = paths.Get<uint64_t>(k_ulPathValues, ulPath, &eError);
            if (eError != TrackedProp_Success || !ulContainer) {
                if (psError)
                    *psError = "could not fetch container from path " + sKey;
                return k_ulInvalidPropertyContainer;
            }
            return ulContainer;
        }
        const PropertyContainerHandle_t ulContainer = std::strtoull(sKey.c_str(), nullptr, 0);
        if (!ulContainer)
            return Fail(psError, "invalid property container handle");
        return ulContainer;
    }
    if (js::IsUint32(ctx, value)) {
        const auto unDevice = static_cast<TrackedDeviceIndex_t>(js::ToNumber(ctx, value));
        if (unDevice == k_unTrackedDeviceIndexInvalid)
            return Fail(psError, "device index exceeds max tracked device count");
        return CPropertyAccessor(vr_internal::VRProperties())
            .TrackedDeviceToPropertyContainer(unDevice);
    }
    return Fail(psError, "container must be a string or an unsigned int");
}

namespace {

/// The four getters check their own arguments: a missing or wrong one gives undefined.
template <class T, class MakeValue>
CJSFunctionGeneric::Body_t MakeGetter(MakeValue makeValue) {
    return [makeValue](CWebShellRendererHandler&, JavascriptCall_t& call) {
        if (call.arguments.size() < 2)
            return;
        const PropertyContainerHandle_t ulContainer =
            ResolvePropertyContainer(call.ctx, call.arguments[0], nullptr);
        if (!ulContainer || !js::IsInt32(call.ctx, call.arguments[1]))
            return;
        const auto eProperty =
            static_cast<ETrackedDeviceProperty>(js::ToNumber(call.ctx, call.arguments[1]));
        const CPropertyAccessor properties(vr_internal::VRProperties());
        ETrackedPropertyError eError = TrackedProp_Success;
        T value;
        if constexpr (std::is_same_v<T, std::string>)
            value = properties.GetStringProperty(ulContainer, eProperty, &eError);
        else
            value = properties.Get<T>(ulContainer, eProperty, &eError);
        if (eError == TrackedProp_Success)
            call.result = makeValue(call.ctx, value);
    };
}

} // namespace

void AddPropertyBodies(MethodBodies_t& bodies) {
    bodies.emplace("VRProperties.GetBoolProperty", MakeGetter<bool>([](JSContextRef ctx, bool b) {
                       return JSValueMakeBoolean(ctx, b);
                   }));
    bodies.emplace(
        "VRProperties.GetFloatProperty",
        MakeGetter<float>([](JSContextRef ctx, float fl) { return JSValueMakeNumber(ctx, fl); }));
    bodies.emplace(
        "VRProperties.GetInt32Property",
        MakeGetter<int32_t>([](JSContextRef ctx, int32_t n) { return JSValueMakeNumber(ctx, n); }));
    bodies.emplace("VRProperties.GetStringProperty",
                   MakeGetter<std::string>([](JSContextRef ctx, const std::string& s) {
                       return js::MakeString(ctx, s);
                   }));
}
