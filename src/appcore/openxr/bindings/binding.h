#pragma once

#include "appcore/openxr/bindings/waitablelock.h"
#include "appcore/openxr/swapchains/swapchain.h"

#include <span>

/// A session's hold on the application's graphics device. It outlives the session's swapchains and
/// its back-end.
///
/// Locks are taken in this order: the binding's, a swapchain's, the binding's renderer's.
class IXrBinding {
public:
    virtual ~IXrBinding() = default;

    virtual XrResult Init(const XrBaseInStructure& graphicsBinding) = 0;

    /// The preferred ones first.
    virtual std::span<const int64_t> GetSwapchainFormats() const = 0;

    /// Of one of those formats. It is yet to be initialised.
    virtual std::unique_ptr<CQxrSwapchainBase>
    CreateSwapchain(CQxrSession& session, const XrSwapchainCreateInfo& info) = 0;

    virtual XrResult OnBeginFrame() { return XR_SUCCESS; }

    /// These two enclose the work of xrEndFrame, and run under the binding's lock.
    virtual XrResult PreEndFrame() { return XR_SUCCESS; }
    virtual XrResult PostEndFrame() { return XR_SUCCESS; }

    virtual XrResult WaitForGpuIdle() { return XR_SUCCESS; }

    /// Held throughout xrEndFrame, and while an image is released.
    CWaitableLock& GetLock() { return m_lock; }

private:
    CWaitableLock m_lock;
};

/// For a session that draws nothing.
class CQxrGraphicsBindingHeadless final : public IXrBinding {
public:
    XrResult Init(const XrBaseInStructure&) override { return XR_SUCCESS; }
    std::span<const int64_t> GetSwapchainFormats() const override { return {}; }
    std::unique_ptr<CQxrSwapchainBase> CreateSwapchain(CQxrSession&,
                                                       const XrSwapchainCreateInfo&) override {
        return nullptr;
    }
};
