#pragma once

#include "appcore/openxr/bindings/waitablelock.h"
#include "appcore/openxr/core/handle.h"

#include <atomic>
#include <optional>

class CQxrSession;

/// A ring of images, which the application acquires, waits for and releases strictly in turn. Any
/// thread may do so. A subclass for each graphics API has the images themselves.
class CQxrSwapchainBase : public CQxrDispatchableHandle<CQxrSwapchainBase, XrSwapchain> {
public:
    static constexpr const char* k_pchClassName = "CQxrSwapchainBase";

    CQxrSwapchainBase(CQxrSession& session, const XrSwapchainCreateInfo& info);

    /// Makes the images. The info is the constructor's, with its chain.
    virtual XrResult Init(const XrSwapchainCreateInfo& info) = 0;
    virtual XrResult EnumerateImages(uint32_t unCapacity, uint32_t* punCount,
                                     XrSwapchainImageBaseHeader* pImages) = 0;

    virtual XrResult AcquireImage(uint32_t& unIndex);
    virtual XrResult WaitImage(XrDuration nTimeout);
    virtual XrResult ReleaseImage();

    /// After the back-end's EndFrame of a frame that used it, under the binding's lock.
    virtual XrResult EndFrame() { return XR_SUCCESS; }

    /// Whether it takes the foveation state, which changes nothing in its images.
    virtual bool HasFoveationState() const { return false; }
    XrResult UpdateSwapchainFB(const XrSwapchainStateBaseHeaderFB& state);
    XrResult GetSwapchainStateFB(XrSwapchainStateBaseHeaderFB& state) const;

    CQxrSession& GetSession() const { return m_session; }
    /// Without its chain.
    const XrSwapchainCreateInfo& GetInfo() const { return m_info; }
    uint32_t GetImageCount() const { return IsStatic() ? 1 : 3; }

    /// Nothing before the first release.
    std::optional<uint32_t> GetLastReleasedIndex() const;
    /// The image that was released last is then the application's again.
    bool AreAllImagesAcquired() const { return m_ulAcquired - m_ulReleased == GetImageCount(); }

protected:
    bool IsStatic() const { return m_info.createFlags & XR_SWAPCHAIN_CREATE_STATIC_IMAGE_BIT; }

    /// Under the swapchain's lock, and for a release the binding's too. A failure leaves the image
    /// in the state that it was in.
    virtual XrResult OnAcquire(uint32_t /*unIndex*/) { return XR_SUCCESS; }
    virtual XrResult OnWait(uint32_t /*unIndex*/, std::chrono::milliseconds /*timeout*/) {
        return XR_SUCCESS;
    }
    virtual XrResult OnRelease(uint32_t /*unIndex*/) { return XR_SUCCESS; }

    CWaitableLock m_lock;

private:
    CQxrSession& m_session;
    XrSwapchainCreateInfo m_info;
    std::atomic<XrSwapchainStateFoveationFlagsFB> m_ulFoveationFlags = 0;

    // How often each has happened. The image concerned is the count modulo the image count.
    std::atomic<uint64_t> m_ulAcquired = 0;
    uint64_t m_ulWaited = 0;
    std::atomic<uint64_t> m_ulReleased = 0;
};
