#pragma once

#include "outside/liquidvr.h"
#include "rtpanel/scanout/timedpanel.h"
#include "vendorcontrol/vendorcontrol.h"

#include <atomic>
#include <thread>

// The stand-in library's objects. Each is reference-counted; Release drops the caller's reference.

/// Whether the test has pulled the headset's cable.
bool IsUnplugged();
/// Whether the test makes that EVendorVulkanCall fail.
bool IsFailing(uint32_t unCall);
/// The file version that the test gives the library, or 0.
uint64_t GetFileVersionOverride();

template <typename Interface>
class CALVRObject : public Interface {
public:
    void AddRef() { ++m_nReferences; }
    void Release() override {
        if (--m_nReferences == 0)
            delete this;
    }

protected:
    virtual ~CALVRObject() = default;

private:
    std::atomic<int32_t> m_nReferences = 1;
};

/// Passes when the GPU has reached the point of its last submission, or, after a present, when
/// the frame is on the panel.
class CFence final : public CALVRObject<IALVRFence> {
public:
    explicit CFence(gpu::CRef<gpu::IFence> pFence) : m_pFence(std::move(pFence)) {}

    void Submit(gpu::IContext& context);
    void ShowAt(const CVsyncClock& clock, uint64_t ulVsync);
    ALVR_RESULT Wait(uint32_t unMilliseconds) override;

private:
    const gpu::CRef<gpu::IFence> m_pFence;
    std::atomic<uint64_t> m_ulSubmitted = 0;
    std::atomic<int64_t> m_nShownTicks = 0; ///< 0 until presented.
};

/// A GPU-side wait, lifted by the display at the next vsync.
class CGpuSemaphore final : public CALVRObject<IALVRGpuSemaphore> {
public:
    explicit CGpuSemaphore(gpu::CRef<gpu::IFence> pFence) : m_pFence(std::move(pFence)) {}

    /// The value that the GPU is to wait for next.
    uint64_t Request() { return ++m_ulRequested; }
    uint64_t GetRequested() const { return m_ulRequested; }
    void Lift() { m_pFence->SetValue(m_ulRequested); }
    gpu::IFence& GetFence() const { return *m_pFence; }

private:
    const gpu::CRef<gpu::IFence> m_pFence;
    std::atomic<uint64_t> m_ulRequested = 0;
};

class CDevice final : public CALVRObject<IALVRDevice> {
public:
    explicit CDevice(gpu::CRef<gpu::IDevice> pDevice) : m_pDevice(std::move(pDevice)) {}

    gpu::IDevice& GetD3DDevice() const { return *m_pDevice; }

    ALVR_RESULT CreateFence(IALVRFence** ppFence) override;
    ALVR_RESULT SubmitFence(IALVRFence* pFence) override;
    ALVR_RESULT CreateGpuSemaphore(IALVRGpuSemaphore** ppSemaphore) override;
    ALVR_RESULT GpuWait(uint32_t unFlags, uint64_t ulValue, IALVRGpuSemaphore* pSemaphore) override;

private:
    const gpu::CRef<gpu::IDevice> m_pDevice;
};

class CSurface final : public CALVRObject<IALVRSurface> {
public:
    CSurface(uint32_t unPanelSurface, gpu::CRef<gpu::ITexture> pTexture)
        : m_unPanelSurface(unPanelSurface), m_pTexture(std::move(pTexture)) {}

    uint32_t GetPanelSurface() const { return m_unPanelSurface; }
    ALVR_RESULT GetApiResource(uint32_t unKind, void** ppResource) override;

private:
    const uint32_t m_unPanelSurface;
    const gpu::CRef<gpu::ITexture> m_pTexture; ///< On the device that the display was opened with.
};

/// The headset's panel, as the connector has it for direct mode. Opening it claims the panel.
class CDisplay final : public CALVRObject<IALVRDisplay> {
public:
    static constexpr uint32_t k_unId = 1;
    static constexpr uint32_t k_unSurfaceCount = 4;

    explicit CDisplay(const PanelDescription_t& panel) : m_panel(panel) {}

    uint32_t GetEdidVendorId() override { return static_cast<uint32_t>(m_panel.nEdidVendorId); }
    const char* GetName() override { return "Lumetra direct-mode panel"; }
    uint32_t GetId() override { return k_unId; }
    ALVR_RESULT GetAdapterLuid(uint64_t* pulLuid) override;
    ALVR_RESULT Open(IALVRDevice* pDevice) override;
    ALVR_RESULT GetDisplayMode(ALVRDisplayTiming_t* pTiming) override;
    ALVR_RESULT CreatePresentableSurface(const ALVRSurfaceDesc_t* pDesc,
                                         IALVRSurface** ppSurface) override;
    ALVR_RESULT Present(IALVRSurface* pSurface, bool bVSync, IALVRFence* pFence) override;
    ALVR_RESULT RenderWait(IALVRGpuSemaphore* pSemaphore, uint32_t unFlags) override;
    ALVR_RESULT GetVsyncInfo(ALVRVsyncInfo_t* pInfo) override;

private:
    ~CDisplay() override;
    bool IsGone() const;
    void LiftAtVsyncs(std::stop_token stop);

    const PanelDescription_t m_panel;
    std::mutex m_mutex;
    std::unique_ptr<CTimedPanel> m_pPanel;
    CDevice* m_pDevice = nullptr; ///< Referenced while open.
    uint32_t m_unSurfacesMade = 0;
    std::vector<CGpuSemaphore*> m_waiting; ///< Referenced until lifted.
    std::condition_variable_any m_waitingAdded;
    std::jthread m_vsyncThread; ///< Lifts the render waits.
};
