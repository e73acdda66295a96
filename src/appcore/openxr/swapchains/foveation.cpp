#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/session/session.h"
#include "appcore/openxr/swapchains/swapchain.h"

namespace {

/// No swapchain is foveated, so all that a profile has to be is valid.
class CQxrFoveationProfile final
    : public CQxrDispatchableHandle<CQxrFoveationProfile, XrFoveationProfileFB> {
public:
    static constexpr const char* k_pchClassName = "CQxrFoveationProfile";
};

} // namespace

XrResult CQxrSwapchainBase::UpdateSwapchainFB(const XrSwapchainStateBaseHeaderFB& state) {
    if (state.type != XR_TYPE_SWAPCHAIN_STATE_FOVEATION_FB)
        return XR_SUCCESS;
    const auto& foveation = reinterpret_cast<const XrSwapchainStateFoveationFB&>(state);
    m_ulFoveationFlags = foveation.flags;
    QXR_REQUIRE(CQxrFoveationProfile, profile, foveation.profile);
    return XR_SUCCESS;
}

XrResult CQxrSwapchainBase::GetSwapchainStateFB(XrSwapchainStateBaseHeaderFB& state) const {
    if (state.type == XR_TYPE_SWAPCHAIN_STATE_FOVEATION_FB) {
        auto& foveation = reinterpret_cast<XrSwapchainStateFoveationFB&>(state);
        foveation.flags = m_ulFoveationFlags;
        foveation.profile = XR_NULL_HANDLE;
    }
    return XR_SUCCESS;
}

XrResult qxr_xrUpdateSwapchainFB(XrSwapchain hSwapchain,
                                 const XrSwapchainStateBaseHeaderFB* pState) {
    QXR_REQUIRE(CQxrSwapchainBase, swapchain, hSwapchain);
    QXR_VALIDATE(pState);
    return swapchain.HasFoveationState() ? swapchain.UpdateSwapchainFB(*pState)
                                         : XR_ERROR_RUNTIME_FAILURE;
}

XrResult qxr_xrGetSwapchainStateFB(XrSwapchain hSwapchain, XrSwapchainStateBaseHeaderFB* pState) {
    QXR_REQUIRE(CQxrSwapchainBase, swapchain, hSwapchain);
    QXR_VALIDATE(pState);
    return swapchain.HasFoveationState() ? swapchain.GetSwapchainStateFB(*pState)
                                         : XR_ERROR_RUNTIME_FAILURE;
}

XrResult qxr_xrCreateFoveationProfileFB(XrSession hSession,
                                        const XrFoveationProfileCreateInfoFB* pInfo,
                                        XrFoveationProfileFB* phProfile) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(IsValidStructure(pInfo) && phProfile);
    *phProfile = session.RegisterChild(std::make_unique<CQxrFoveationProfile>()).GetHandle();
    return XR_SUCCESS;
}

XrResult qxr_xrDestroyFoveationProfileFB(XrFoveationProfileFB hProfile) {
    QXR_REQUIRE(CQxrFoveationProfile, profile, hProfile);
    profile.Destroy();
    return XR_SUCCESS;
}
