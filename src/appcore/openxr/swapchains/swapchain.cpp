#include "appcore/openxr/swapchains/swapchain.h"

#include "appcore/openxr/bindings/binding.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/session/session.h"

#include <algorithm>

namespace {

constexpr size_t k_unMaxSwapchains = 16;

void LogSwapchain(const XrSwapchainCreateInfo& info) {
    LogInfo("CreateSwapchain\n");
    LogInfo("    format: %d, sampleCount: %d\n", int(info.format), info.sampleCount);
    LogInfo("    size: %d %d\n", info.width, info.height);
    LogInfo("    faceCount: %d, arraySize: %d, mipCount: %d\n", info.faceCount, info.arraySize,
            info.mipCount);
}

} // namespace

CQxrSwapchainBase::CQxrSwapchainBase(CQxrSession& session, const XrSwapchainCreateInfo& info)
    : m_session(session), m_info(info) {
    m_info.next = nullptr;
}

XrResult CQxrSwapchainBase::AcquireImage(uint32_t& unIndex) {
    const std::lock_guard lock(m_lock);
    if (AreAllImagesAcquired() || (IsStatic() && m_ulAcquired > 0))
        return XR_ERROR_CALL_ORDER_INVALID;
    QXR_TRY(OnAcquire(m_ulAcquired % GetImageCount()));
    unIndex = m_ulAcquired++ % GetImageCount();
    return XR_SUCCESS;
}

XrResult CQxrSwapchainBase::WaitImage(XrDuration nTimeout) {
    const std::chrono::milliseconds timeout(
        std::clamp<XrDuration>(nTimeout / 1'000'000, 0, UINT32_MAX));
    const std::unique_lock lock(m_lock, timeout);
    if (!lock)
        return XR_TIMEOUT_EXPIRED;
    if (m_ulWaited == m_ulAcquired || m_ulWaited != m_ulReleased)
        return XR_ERROR_CALL_ORDER_INVALID;
    if (const XrResult eResult = OnWait(m_ulWaited % GetImageCount(), timeout);
        eResult != XR_SUCCESS)
        return eResult;
    ++m_ulWaited;
    return XR_SUCCESS;
}

XrResult CQxrSwapchainBase::ReleaseImage() {
    const std::lock_guard bindingLock(m_session.GetBinding().GetLock());
    const std::lock_guard lock(m_lock);
    if (m_ulReleased == m_ulWaited)
        return XR_ERROR_CALL_ORDER_INVALID;
    QXR_TRY(OnRelease(m_ulReleased % GetImageCount()));
    ++m_ulReleased;
    return XR_SUCCESS;
}

std::optional<uint32_t> CQxrSwapchainBase::GetLastReleasedIndex() const {
    const uint64_t ulReleased = m_ulReleased;
    return ulReleased ? std::optional(uint32_t((ulReleased - 1) % GetImageCount())) : std::nullopt;
}

XrResult qxr_xrEnumerateSwapchainFormats(XrSession hSession, uint32_t unCapacity,
                                         uint32_t* punCount, int64_t* pnFormats) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    return Enumerate(session.GetBinding().GetSwapchainFormats(), unCapacity, punCount, pnFormats);
}

XrResult qxr_xrCreateSwapchain(XrSession hSession, const XrSwapchainCreateInfo* pInfo,
                               XrSwapchain* phSwapchain) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(IsValidStructure(pInfo) && phSwapchain);
    if (session.CountChildren<CQxrSwapchainBase>() >= k_unMaxSwapchains)
        return XR_ERROR_LIMIT_REACHED;
    if (FindInChain<XrSwapchainCreateInfoFoveationFB>(pInfo->next))
        return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE,
                         "Failed to create swapchain image: Foveation not supported");
    if (std::ranges::count(session.GetBinding().GetSwapchainFormats(), pInfo->format) == 0)
        return QXR_ERROR(XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED,
                         "Failed to create swapchain image: Unsupported format: %d\n",
                         int(pInfo->format));

    std::unique_ptr<CQxrSwapchainBase> pSwapchain =
        session.GetBinding().CreateSwapchain(session, *pInfo);
    if (!pSwapchain)
        return XR_ERROR_OUT_OF_MEMORY;
    QXR_TRY(pSwapchain->Init(*pInfo));
    LogSwapchain(*pInfo);
    *phSwapchain = session.RegisterChild(std::move(pSwapchain)).GetHandle();
    return XR_SUCCESS;
}

XrResult qxr_xrDestroySwapchain(XrSwapchain hSwapchain) {
    QXR_REQUIRE(CQxrSwapchainBase, swapchain, hSwapchain);
    swapchain.GetSession().GetBinding().WaitForGpuIdle();
    swapchain.Destroy();
    return XR_SUCCESS;
}

XrResult qxr_xrEnumerateSwapchainImages(XrSwapchain hSwapchain, uint32_t unCapacity,
                                        uint32_t* punCount, XrSwapchainImageBaseHeader* pImages) {
    QXR_REQUIRE(CQxrSwapchainBase, swapchain, hSwapchain);
    return swapchain.EnumerateImages(unCapacity, punCount, pImages);
}

XrResult qxr_xrAcquireSwapchainImage(XrSwapchain hSwapchain,
                                     const XrSwapchainImageAcquireInfo* pInfo, uint32_t* punIndex) {
    QXR_REQUIRE(CQxrSwapchainBase, swapchain, hSwapchain);
    QXR_VALIDATE(IsValidOrNull(pInfo) && punIndex);
    return swapchain.AcquireImage(*punIndex);
}

XrResult qxr_xrWaitSwapchainImage(XrSwapchain hSwapchain, const XrSwapchainImageWaitInfo* pInfo) {
    QXR_REQUIRE(CQxrSwapchainBase, swapchain, hSwapchain);
    QXR_VALIDATE(IsValidStructure(pInfo));
    return swapchain.WaitImage(pInfo->timeout);
}

XrResult qxr_xrReleaseSwapchainImage(XrSwapchain hSwapchain,
                                     const XrSwapchainImageReleaseInfo* pInfo) {
    QXR_REQUIRE(CQxrSwapchainBase, swapchain, hSwapchain);
    QXR_VALIDATE(IsValidOrNull(pInfo));
    return swapchain.ReleaseImage();
}
