#include "tandril/internal/overlayinternal.h"
#include "tandril/overlay.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/images/png.h"
#include "webshell/renderer/bridgevalues.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/methodtable.h"
#include "webshell/renderer/webshellrendererhandler.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace vr;

// Overlays cross to pages as their handles in decimal text, since a double cannot hold every
// 64-bit handle.

namespace {

VROverlayHandle_t HandleArgument(JavascriptCall_t& call, size_t unIndex) {
    return std::strtoull(js::ToString(call.ctx, call.arguments[unIndex]).c_str(), nullptr, 10);
}

/// An error of the overlay call becomes the exception text, by its name.
bool Check(JavascriptCall_t& call, EVROverlayError eError) {
    if (eError == VROverlayError_None)
        return true;
    IVROverlay* pOverlay = vr_internal::VROverlay();
    call.sException = pOverlay ? pOverlay->GetOverlayErrorNameFromEnum(eError)
                               : "VROverlayError_" + std::to_string(eError);
    return false;
}

void FindOverlay(CWebShellRendererHandler&, JavascriptCall_t& call) {
    VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
    const std::string sKey = js::ToString(call.ctx, call.arguments[0]);
    call.result =
        vr_internal::VROverlay()->FindOverlay(sKey.c_str(), &ulOverlay) == VROverlayError_None
            ? js::MakeString(call.ctx, std::to_string(ulOverlay))
            : JSValueMakeNull(call.ctx);
}

void GetOverlayName(CWebShellRendererHandler&, JavascriptCall_t& call) {
    std::array<char, k_unMaxOverlayNameLength> name{};
    EVROverlayError eError = VROverlayError_None;
    vr_internal::VROverlay()->GetOverlayName(HandleArgument(call, 0), name.data(), name.size(),
                                             &eError);
    call.result = eError == VROverlayError_None ? js::MakeString(call.ctx, name.data())
                                                : JSValueMakeNull(call.ctx);
}

void SetFlag(CWebShellRendererHandler&, JavascriptCall_t& call) {
    const auto nFlag = static_cast<int32_t>(js::ToNumber(call.ctx, call.arguments[1]));
    Check(call, vr_internal::VROverlay()->SetOverlayFlag(
                    HandleArgument(call, 0), static_cast<uint32_t>(nFlag),
                    JSValueToBoolean(call.ctx, call.arguments[2])));
}

/// Reads one float of an overlay; the call's answer, widened, or its error.
template <class Read>
void ReturnOverlayFloat(JavascriptCall_t& call, Read read) {
    float flValue = 0;
    if (Check(call, read(HandleArgument(call, 0), &flValue)))
        call.result = JSValueMakeNumber(call.ctx, flValue);
}

void GetVisibleTimeInSeconds(CWebShellRendererHandler&, JavascriptCall_t& call) {
    IVROverlayInternal* pInternal = vr_internal::VROverlayInternal();
    if (!pInternal)
        return;
    ReturnOverlayFloat(call, [pInternal](VROverlayHandle_t ulOverlay, float* pflSeconds) {
        return pInternal->GetOverlayVisibleTime(ulOverlay, pflSeconds);
    });
}

void GetWidthInMeters(CWebShellRendererHandler&, JavascriptCall_t& call) {
    ReturnOverlayFloat(call, [](VROverlayHandle_t ulOverlay, float* pflWidth) {
        return vr_internal::VROverlay()->GetOverlayWidthInMeters(ulOverlay, pflWidth);
    });
}

void GetOverlayMouseScale(CWebShellRendererHandler&, JavascriptCall_t& call) {
    HmdVector2_t scale{};
    if (!Check(call,
               vr_internal::VROverlay()->GetOverlayMouseScale(HandleArgument(call, 0), &scale)))
        return;
    JSObjectRef result = JSObjectMake(call.ctx, nullptr, nullptr);
    js::SetProperty(call.ctx, result, "x", JSValueMakeNumber(call.ctx, scale.v[0]));
    js::SetProperty(call.ctx, result, "y", JSValueMakeNumber(call.ctx, scale.v[1]));
    call.result = result;
}

/// The handle of the overlay with the key of the argument, or its lookup's error.
std::optional<VROverlayHandle_t> FindKeyArgument(JavascriptCall_t& call) {
    VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
    const std::string sKey = js::ToString(call.ctx, call.arguments[0]);
    if (!Check(call, vr_internal::VROverlay()->FindOverlay(sKey.c_str(), &ulOverlay)))
        return std::nullopt;
    return ulOverlay;
}

void ShowKeyboardForOverlay(CWebShellRendererHandler&, JavascriptCall_t& call) {
    const auto ulOverlay = FindKeyArgument(call);
    if (!ulOverlay)
        return;
    const auto number = [&call](size_t unIndex) {
        return js::ToNumber(call.ctx, call.arguments[unIndex]);
    };
    Check(call,
          vr_internal::VROverlay()->ShowKeyboardForOverlay(
              *ulOverlay, static_cast<EKeyboardInputMode>(int32_t(number(1))),
              static_cast<EKeyboardLineMode>(int32_t(number(2))), uint32_t(number(3)),
              js::ToString(call.ctx, call.arguments[4]).c_str(), uint32_t(number(5)),
              js::ToString(call.ctx, call.arguments[6]).c_str(), uint64_t(uint32_t(number(7)))));
}

/// The rectangle is required but not read: the keyboard goes beside the overlay.
void SetKeyboardPositionForOverlay(CWebShellRendererHandler&, JavascriptCall_t& call) {
    if (const auto ulOverlay = FindKeyArgument(call))
        vr_internal::VROverlay()->SetKeyboardPositionForOverlay(*ulOverlay, HmdRect2_t{});
}

/// A toast's picture as a PNG data URL; empty for a layout that PNG files do not have.
std::string ToastImage(const NotificationBitmap_t& image) {
    std::vector<uint8_t> png;
    const auto* pPixels = static_cast<const uint8_t*>(image.pPixels);
    const bool bEncoded =
        pPixels && image.nWidth > 0 && image.nHeight > 0 &&
        ((image.nBytesPerPixel == 4 && EncodePngRgba(png, image.nWidth, image.nHeight, pPixels)) ||
         (image.nBytesPerPixel == 3 && EncodePngRgb(png, image.nWidth, image.nHeight, pPixels)));
    return bEncoded ? ImageDataUrlFromPng(png) : "";
}

/// The toast that the toast page draws: {sTitle, sHeader (when the message has two parts),
/// sText, sImageData (when it has a picture)}; null for an unknown toast.
void GetToastInfo(CWebShellRendererHandler&, JavascriptCall_t& call) {
    IVROverlayInternal* pInternal = vr_internal::VROverlayInternal();
    ToastInfo_t info{};
    call.result = JSValueMakeNull(call.ctx);
    const auto unId =
        static_cast<VRNotificationId_t>(int32_t(js::ToNumber(call.ctx, call.arguments[0])));
    if (!pInternal || pInternal->GetToastInfo(unId, &info) != VROverlayError_None)
        return;
    std::string sImage;
    if (info.bHasImage) {
        sImage = ToastImage(info.image);
        pInternal->ReleaseToastInfo(&info);
    }
    const std::string sMessage(info.rchText, strnlen(info.rchText, sizeof(info.rchText)));
    const size_t unLineFeed = sMessage.find('\n');
    JSObjectRef toast = JSObjectMake(call.ctx, nullptr, nullptr);
    js::SetProperty(call.ctx, toast, "sTitle",
                    js::MakeString(call.ctx, std::string(info.rchOwnerName,
                                                         strnlen(info.rchOwnerName,
                                                                 sizeof(info.rchOwnerName)))));
    if (unLineFeed != std::string::npos)
        js::SetProperty(call.ctx, toast, "sHeader",
                        js::MakeString(call.ctx, sMessage.substr(0, unLineFeed)));
    js::SetProperty(call.ctx, toast, "sText",
                    js::MakeString(call.ctx, unLineFeed == std::string::npos
                                                 ? sMessage
                                                 : sMessage.substr(unLineFeed + 1)));
    if (!sImage.empty())
        js::SetProperty(call.ctx, toast, "sImageData", js::MakeString(call.ctx, sImage));
    call.result = toast;
}

} // namespace

void AddOverlayBodies(MethodBodies_t& bodies) {
    bodies.emplace("VROverlayInternal.GetToastInfo", &GetToastInfo);
    bodies.emplace("VROverlayInternal.HasCameraRoomViewCapability", [](CWebShellRendererHandler&,
                                                                       JavascriptCall_t& call) {
        IVROverlayInternal* pInternal = vr_internal::VROverlayInternal();
        call.result =
            JSValueMakeBoolean(call.ctx, pInternal && pInternal->HasCameraRoomViewCapability());
    });
    bodies.emplace("VROverlayInternal.GetPassthroughPortalEnabled", [](CWebShellRendererHandler&,
                                                                       JavascriptCall_t& call) {
        IVROverlayInternal* pInternal = vr_internal::VROverlayInternal();
        call.result =
            JSValueMakeBoolean(call.ctx, pInternal && pInternal->GetPassthroughPortalEnabled());
    });
    bodies.emplace("VROverlayInternal.SetPassthroughPortalEnabled", [](CWebShellRendererHandler&,
                                                                       JavascriptCall_t& call) {
        if (IVROverlayInternal* pInternal = vr_internal::VROverlayInternal())
            pInternal->SetPassthroughPortalEnabled(JSValueToBoolean(call.ctx, call.arguments[0]));
    });
    // Two names of one switch.
    for (const char* pchName : {"VROverlayInternal.SetCameraRoomViewEnabled",
                                "VROverlayInternal.SetCameraRoomViewEnabledForSceneApps"}) {
        bodies.emplace(pchName, [](CWebShellRendererHandler&, JavascriptCall_t& call) {
            if (IVROverlayInternal* pInternal = vr_internal::VROverlayInternal())
                pInternal->SetCameraRoomViewEnabledForSceneApps(
                    JSValueToBoolean(call.ctx, call.arguments[0]));
        });
    }
    bodies.emplace("VROverlay.GetVisibleTimeInSeconds", &GetVisibleTimeInSeconds);
    bodies.emplace("VROverlay.GetWidthInMeters", &GetWidthInMeters);
    bodies.emplace("VROverlay.GetOverlayMouseScale", &GetOverlayMouseScale);
    bodies.emplace("VROverlay.ShowKeyboardForOverlay", &ShowKeyboardForOverlay);
    bodies.emplace("VROverlay.SetKeyboardPositionForOverlay", &SetKeyboardPositionForOverlay);
    bodies.emplace(
        "VROverlay.SetWidthInMeters", [](CWebShellRendererHandler&, JavascriptCall_t& call) {
            Check(call, vr_internal::VROverlay()->SetOverlayWidthInMeters(
                            HandleArgument(call, 0),
                            static_cast<float>(js::ToNumber(call.ctx, call.arguments[1]))));
        });
    bodies.emplace("VROverlay.SetInputMethod", [](CWebShellRendererHandler&,
                                                  JavascriptCall_t& call) {
        Check(call, vr_internal::VROverlay()->SetOverlayInputMethod(
                        HandleArgument(call, 0), static_cast<VROverlayInputMethod>(int32_t(
                                                     js::ToNumber(call.ctx, call.arguments[1])))));
    });
    bodies.emplace("VROverlay.TriggerOverlayHapticEffect",
                   [](CWebShellRendererHandler&, JavascriptCall_t& call) {
                       IVROverlayInternal* pInternal = vr_internal::VROverlayInternal();
                       if (!pInternal)
                           return;
                       Check(call, pInternal->TriggerLaserMouseHapticPreset(
                                       HandleArgument(call, 0),
                                       static_cast<ELaserMouseHapticPreset>(
                                           uint32_t(js::ToNumber(call.ctx, call.arguments[1]))),
                                       0));
                   });
    bodies.emplace("VROverlay.FindOverlay", &FindOverlay);
    bodies.emplace("VROverlay.GetOverlayName", &GetOverlayName);
    bodies.emplace("VROverlay.SetFlag", &SetFlag);
    bodies.emplace("VROverlay.ThisOverlayHandle", [](CWebShellRendererHandler& handler,
                                                     JavascriptCall_t& call) {
        call.result = js::MakeString(call.ctx, std::to_string(handler.GetOverlayHandle()));
    });
    bodies.emplace("VROverlay.ThisOverlayKey",
                   [](CWebShellRendererHandler& handler, JavascriptCall_t& call) {
                       call.result = js::MakeString(call.ctx, handler.GetOverlayKey());
                   });
    bodies.emplace("VROverlay.HideKeyboard", [](CWebShellRendererHandler&, JavascriptCall_t&) {
        vr_internal::VROverlay()->HideKeyboard();
    });
    bodies.emplace("VROverlay.ShowDashboard", [](CWebShellRendererHandler&,
                                                 JavascriptCall_t& call) {
        vr_internal::VROverlay()->ShowDashboard(js::ToString(call.ctx, call.arguments[0]).c_str());
    });
}
