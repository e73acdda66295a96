#include "tandril/chaperone.h"
#include "tandril/containerhandles.h"
#include "tandril/internal/chaperoneinternal.h"
#include "tandril/internal/overlayinternal.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/internal/systembehaviorflags.h"
#include "tandril/overlay.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/paths/systemvalues.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/methodtable.h"
#include "webshell/renderer/webshellrendererhandler.h"

#include <array>

using namespace vr;

namespace {

constexpr uint32_t k_unMaxListedOverlays = 127;

struct PathPropertyMethod_t {
    const char* pchName;
    PropertyTypeTag unTag;
};

constexpr std::array k_pathPropertyMethods{
    PathPropertyMethod_t{"VRPathProperties.RegisterForStringPathPropertyChangedEvents",
                         k_unStringPropertyTag},
    PathPropertyMethod_t{"VRPathProperties.RegisterForBoolPathPropertyChangedEvents",
                         k_unBoolPropertyTag},
    PathPropertyMethod_t{"VRPathProperties.RegisterForFloatPathPropertyChangedEvents",
                         k_unFloatPropertyTag},
    PathPropertyMethod_t{"VRPathProperties.RegisterForDoublePathPropertyChangedEvents",
                         k_unDoublePropertyTag},
    PathPropertyMethod_t{"VRPathProperties.RegisterForInt32PathPropertyChangedEvents",
                         k_unInt32PropertyTag},
};

CJSFunctionGeneric::Body_t MakePathPropertyBody(PropertyTypeTag unTag) {
    return [unTag](CWebShellRendererHandler& handler, JavascriptCall_t& call) {
        const std::string sPath = js::ToString(call.ctx, call.arguments[0]);
        const PathHandle_t ulPath = CPathAccessor(vr_internal::VRPaths()).ToHandle(sPath);
        if (ulPath == k_ulInvalidPathHandle) {
            call.sException = "could not fetch container path handle";
            return;
        }
        const int32_t nId = handler.RegisterCallback(ECallbackType_PathPropertyChanged, call.ctx,
                                                     call.thisObject, call.arguments[1], ulPath);
        handler.Callbacks().AddPathWatch(ulPath, nId, unTag);
        call.result =
            MakeCallbackRegistrationObject(call.ctx, ECallbackType_PathPropertyChanged, nId);
    };
}

/// The path's value as the watch's type; a failed read gives that type's empty value.
JSValueRef ReadPathValue(JSContextRef ctx, PathHandle_t ulPath, PropertyTypeTag unTag) {
    const CPathAccessor paths(vr_internal::VRPaths());
    ETrackedPropertyError eError = TrackedProp_Success;
    switch (unTag) {
    case k_unFloatPropertyTag:
        return JSValueMakeNumber(ctx, paths.Get<float>(k_ulRootPathContainer, ulPath, &eError));
    case k_unInt32PropertyTag:
        return JSValueMakeNumber(ctx, paths.Get<int32_t>(k_ulRootPathContainer, ulPath, &eError));
    case k_unBoolPropertyTag:
        return JSValueMakeBoolean(ctx, paths.Get<bool>(k_ulRootPathContainer, ulPath, &eError));
    case k_unDoublePropertyTag:
        return JSValueMakeNumber(ctx, paths.Get<double>(k_ulRootPathContainer, ulPath, &eError));
    default:
        return js::MakeString(ctx, paths.GetString(k_ulRootPathContainer, ulPath, &eError));
    }
}

int32_t LinkStreamStatus() {
    const int32_t nEnvironment = GetLinkEnvironment();
    return (IsLinkStreamActive() ? 1 : 0) | (nEnvironment == 2 ? 2 : 0) |
           (nEnvironment == 1 ? 4 : 0) | (GetClientStreamingModeOnDemand() ? 8 : 0);
}

int32_t ChaperoneStatus() {
    IVRChaperone* pChaperone = vr_internal::VRChaperone();
    IVRChaperoneInternal* pInternal = vr_internal::VRChaperoneInternal();
    return (pChaperone && pChaperone->GetBoundsVisible() ? 1 : 0) |
           (pInternal && pInternal->IsOutsidePlayArea() ? 2 : 0);
}

std::string ReadOverlayKey(VROverlayHandle_t ulOverlay) {
    std::array<char, k_unMaxOverlayKeyLength> key{};
    EVROverlayError eError = VROverlayError_None;
    if (IVROverlay* pOverlay = vr_internal::VROverlay())
        pOverlay->GetOverlayKey(ulOverlay, key.data(), key.size(), &eError);
    return eError == VROverlayError_None ? key.data() : "";
}

JSObjectRef KeyboardInfo(JSContextRef ctx) {
    EKeyboardInputMode eInputMode{};
    EKeyboardLineMode eLineMode{};
    uint32_t unFlags = 0;
    bool bVisible = false;
    VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
    if (IVROverlayInternal* pInternal = vr_internal::VROverlayInternal())
        pInternal->GetKeyboardState(&eInputMode, &eLineMode, &unFlags, &bVisible, &ulOverlay);
    JSObjectRef info = JSObjectMake(ctx, nullptr, nullptr);
    js::SetProperty(ctx, info, "inputMode", JSValueMakeNumber(ctx, eInputMode));
    js::SetProperty(ctx, info, "lineMode", JSValueMakeNumber(ctx, eLineMode));
    js::SetProperty(ctx, info, "keyboardFlags", JSValueMakeNumber(ctx, unFlags));
    js::SetProperty(ctx, info, "visible", JSValueMakeBoolean(ctx, bVisible));
    js::SetProperty(ctx, info, "overlayKey",
                    js::MakeString(ctx, ulOverlay ? ReadOverlayKey(ulOverlay) : ""));
    js::SetProperty(ctx, info, "dockedInDashboard", JSValueMakeBoolean(ctx, false));
    return info;
}

struct CameraMember_t {
    const char* pchName;
    ETrackedDeviceProperty eProperty;
    bool bBoolean; ///< Else a signed integer.
};

// A member is there only when the headset has the property, with that type.
constexpr std::array k_cameraMembers{
    CameraMember_t{"bHasCamera", Prop_HasCamera_Bool, true},
    CameraMember_t{"bAllowCameraToggle", Prop_AllowCameraToggle_Bool, true},
    CameraMember_t{"bSupportsRoomViewDepthProjection", Prop_SupportsRoomViewDepthProjection_Bool,
                   true},
    CameraMember_t{"bAllowLightSourceFrequency", Prop_AllowLightSourceFrequency_Bool, true},
    CameraMember_t{"bSupportsCompatibilityModes", Prop_CameraSupportsCompatibilityModes_Bool, true},
    CameraMember_t{"nNumCameras", Prop_NumCameras_Int32, false},
    CameraMember_t{"eCompatibilityMode", Prop_CameraCompatibilityMode_Int32, false},
    CameraMember_t{"eCameraExposure", static_cast<ETrackedDeviceProperty>(1059), false},
};

JSObjectRef HmdCameraState(JSContextRef ctx) {
    JSObjectRef state = JSObjectMake(ctx, nullptr, nullptr);
    const CPropertyAccessor properties(vr_internal::VRProperties());
    const PropertyContainerHandle_t ulHeadset = properties.TrackedDeviceToPropertyContainer(0);
    for (const CameraMember_t& member : k_cameraMembers) {
        ETrackedPropertyError eError = TrackedProp_Success;
        JSValueRef value = nullptr;
        if (member.bBoolean) {
            const bool bValue = properties.GetBoolProperty(ulHeadset, member.eProperty, &eError);
            value = JSValueMakeBoolean(ctx, bValue);
        } else {
            const int32_t nValue =
                properties.GetInt32Property(ulHeadset, member.eProperty, &eError);
            value = JSValueMakeNumber(ctx, nValue);
        }
        if (eError == TrackedProp_Success)
            js::SetProperty(ctx, state, member.pchName, value);
    }
    return state;
}

std::string TrackingRecordingPath() {
    ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal();
    if (!pSystem)
        return {};
    std::string sPath(pSystem->GetTrackingRecordingPath(nullptr, 0), '\0');
    pSystem->GetTrackingRecordingPath(sPath.data(), static_cast<uint32_t>(sPath.size()));
    return sPath.c_str();
}

} // namespace

JSObjectRef AllOverlayInfo(JSContextRef ctx, COverlayInfoCache& cache) {
    std::vector<JSValueRef> elements;
    std::array<OverlayListEntry_t, k_unMaxListedOverlays + 1> entries{};
    IVROverlayInternal* pInternal = vr_internal::VROverlayInternal();
    if (pInternal &&
        pInternal->EnumerateOverlays(entries.data(), entries.size()) == VROverlayError_None) {
        for (uint32_t unIndex = 0; unIndex < k_unMaxListedOverlays && entries[unIndex].ulOverlay;
             ++unIndex) {
            const OverlayListEntry_t& entry = entries[unIndex];
            OverlayInfo_t& info = cache[entry.ulOverlay];
            if (!info.bKnown) {
                info = {ReadOverlayKey(entry.ulOverlay),
                        ReadOverlayKey(entry.ulThumbnail),
                        {},
                        true,
                        true};
            }
            if (info.bNameNeeded) {
                std::array<char, k_unMaxOverlayNameLength> name{};
                EVROverlayError eError = VROverlayError_None;
                vr_internal::VROverlay()->GetOverlayName(entry.ulOverlay, name.data(), name.size(),
                                                         &eError);
                if (eError == VROverlayError_None) {
                    info.sName = name.data();
                    info.bNameNeeded = false;
                }
            }
            JSObjectRef element = JSObjectMake(ctx, nullptr, nullptr);
            js::SetProperty(ctx, element, "sOverlayKey", js::MakeString(ctx, info.sKey));
            js::SetProperty(ctx, element, "sThumbnailOverlayKey",
                            js::MakeString(ctx, info.sThumbnailKey));
            js::SetProperty(ctx, element, "sOverlayName", js::MakeString(ctx, info.sName));
            js::SetProperty(ctx, element, "sHandle",
                            js::MakeString(ctx, std::to_string(entry.ulOverlay)));
            js::SetProperty(ctx, element, "eOverlayType", JSValueMakeNumber(ctx, entry.eKind));
            js::SetProperty(ctx, element, "unFlags", JSValueMakeNumber(ctx, entry.unFlags));
            elements.push_back(element);
        }
    }
    return JSObjectMakeArray(ctx, elements.size(), elements.data(), nullptr);
}

int32_t CurrentLinkStreamStatus() {
    return LinkStreamStatus();
}

int32_t CurrentChaperoneStatus() {
    return ChaperoneStatus();
}

std::optional<std::vector<JSValueRef>>
CWebShellRendererHandler::GetCurrentCallbackValue(ECallbackType eType, JSContextRef ctx) {
    using Arguments_t = std::vector<JSValueRef>;
    switch (eType) {
    case ECallbackType_KeyboardInfoChanged:
        return Arguments_t{KeyboardInfo(ctx)};
    case ECallbackType_RoomViewChanged: {
        IVROverlayInternal* pInternal = vr_internal::VROverlayInternal();
        return Arguments_t{
            JSValueMakeBoolean(ctx, pInternal && pInternal->IsRoomViewForSceneApps())};
    }
    case ECallbackType_LinkStreamStatus:
        return Arguments_t{JSValueMakeNumber(ctx, LinkStreamStatus())};
    case ECallbackType_ChaperoneStatus:
        return Arguments_t{JSValueMakeNumber(ctx, ChaperoneStatus())};
    case ECallbackType_ChaperoneChanged:
        return Arguments_t{};
    case ECallbackType_AllOverlayInfo:
        return Arguments_t{AllOverlayInfo(ctx, m_overlayInfo)};
    case ECallbackType_TrackingRecordingChanged: {
        ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal();
        return Arguments_t{
            JSValueMakeBoolean(ctx, pSystem && pSystem->IsTrackingRecordingActive())};
    }
    case ECallbackType_TrackingRecordingPathChanged:
        return Arguments_t{js::MakeString(ctx, TrackingRecordingPath())};
    case ECallbackType_GamepadFocusChanged: {
        ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal();
        return Arguments_t{JSValueMakeBoolean(
            ctx, pSystem && pSystem->HasSystemBehaviorFlag(SystemBehaviorFlag_GamepadFocus))};
    }
    case ECallbackType_HmdCameraStateChanged:
        return Arguments_t{HmdCameraState(ctx)};
    default:
        return std::nullopt;
    }
}

void CWebShellRendererHandler::FirePathPropertyCallbacks(PathHandle_t ulPath) {
    for (const auto& [nId, unTag] : m_callbacks.GetPathWatches(ulPath)) {
        const CallbackRegistration_t* pRegistration =
            m_callbacks.Find(ECallbackType_PathPropertyChanged, nId);
        if (!pRegistration || pRegistration->unOptionalUserData != ulPath)
            continue;
        CallRegistration(*pRegistration, [ulPath, unTag = unTag](JSContextRef ctx) {
            return std::vector<JSValueRef>{ReadPathValue(ctx, ulPath, unTag)};
        });
    }
}

void AddCallbackBodies(MethodBodies_t& bodies) {
    for (const PathPropertyMethod_t& method : k_pathPropertyMethods)
        bodies.emplace(method.pchName, MakePathPropertyBody(method.unTag));
}
