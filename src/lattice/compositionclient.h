#pragma once

#include "lattice/compositionstate.h"
#include "lattice/interop/interopdevice.h"

#include <mutex>
#include <optional>

namespace lattice {

struct SwapchainDesc_t {
    uint32_t unImageCount = 0;
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    VkFormat eFormat = VK_FORMAT_UNDEFINED;
    VkImageUsageFlags unUsage = 0;
    uint32_t unSampleCount = 1;
    uint32_t unArraySize = 1;
    std::string sDebugName;
};

/// An application's connection to the display runtime's host. Its images are shared with the host,
/// which reads them where they are. Failures are logged.
///
/// Once it has a device, any thread may use it. It outlives its swapchains and frame states.
class CCompositionClient {
public:
    class CFrameState;

    class CSwapchain {
    public:
        CSwapchain(CCompositionClient& client, std::string sName)
            : m_client(client), m_sName(std::move(sName)) {}
        CSwapchain(const CSwapchain&) = delete;
        ~CSwapchain();

        /// Names it in layers.
        uint32_t GetSerial() const { return m_unSerial; }
        /// A VkImage or a gpu::ITexture.
        void* GetAPIImage(uint32_t unIndex) const { return m_images[unIndex]->GetAPIImage(); }

    private:
        friend CCompositionClient;
        bool TakeSharedSlot();
        void ReleaseSharedSlot();

        CCompositionClient& m_client;
        const std::string m_sName;
        std::vector<std::unique_ptr<CInteropImage>> m_images;
        uint32_t m_unSerial = 0;
        SharedSwapchain_t* m_pShared = nullptr; ///< Used under the state's mutex.
        std::optional<uint32_t> m_unLastReleased;
    };

    ~CCompositionClient() { EndSession(); }

    /// Connects to the host.
    bool Initialize();
    /// Of the adapter that the host composes on.
    bool GetAdapterLuid(uint64_t& ulLuid);

    bool InitDevice(const CVkDevice& device);
    bool InitDevice(gpu::IDevice& device);
    const IVkInteropDevice& GetInteropDevice() const { return *m_pDevice; }

    /// Frames can be submitted during a session, of which the host takes only a few.
    bool StartSession();
    void EndSession();

    /// Null on failure. Its images are requested already.
    std::unique_ptr<CSwapchain> CreateSwapchain(const SwapchainDesc_t& desc);

    // An image goes through these three in turn. One thread at a time for each swapchain.
    /// Asks the host to leave the image alone. The one released last is still needed there.
    bool AcquireImage(CSwapchain& swapchain, uint32_t unIndex);
    /// True when the image may be drawn into. The first success may use the application's queue.
    bool WaitImage(CSwapchain& swapchain, uint32_t unIndex, std::chrono::milliseconds timeout);
    bool ReleaseImage(CSwapchain& swapchain, uint32_t unIndex);

private:
    std::unique_ptr<CSharedCompositionState> m_pState;
    ClientSlot_t* m_pSlot = nullptr; ///< Used under the state's mutex.

    std::mutex m_deviceMutex;
    std::unique_ptr<IVkInteropDevice> m_pDevice;

    // For the thread that waits for frames.
    uint64_t m_ulLastClientFrame = 0;
    uint64_t m_ulLastTimingFrame = 0;
    uint64_t m_ulLastWaitedFrame = 0;
};

} // namespace lattice
