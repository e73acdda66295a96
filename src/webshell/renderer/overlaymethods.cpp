#include "tandril/overlay.h"
#include "vrcommon/context/interfacecontext.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/methodtable.h"
#include "webshell/renderer/webshellrendererhandler.h"

#include <array>
#include <cstdlib>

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

} // namespace

void AddOverlayBodies(MethodBodies_t& bodies) {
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
