#pragma once

#include "gpu/device.h"

/// The application's sync texture. While the compositor holds its keyed mutex, the application's
/// GPU work on the frame has finished and that on the next one has not begun.
class CSyncTexture {
public:
    explicit CSyncTexture(gpu::IDevice& device) : m_device(device) {}
    CSyncTexture(const CSyncTexture&) = delete;
    ~CSyncTexture() { Release(); }

    /// The texture to lock while no application has one. May be null.
    void SetFallback(gpu::ITexture* pFallback) { m_pFallback = pFallback; }

    /// Opens the handle if it is a new one. Does nothing between an Acquire and its Release.
    void Acquire(uint64_t ulSharedHandle);
    void Release();

    /// The application's, else the fallback.
    gpu::ITexture* Get() const { return m_pOpened ? m_pOpened.Get() : m_pFallback.Get(); }

    /// Whether the device owns that texture's mutex.
    bool IsLocked() const { return m_bOwned; }

private:
    gpu::IDevice& m_device;
    uint64_t m_hSyncTexture = 0;
    gpu::CRef<gpu::ITexture> m_pOpened;
    gpu::CRef<gpu::ITexture> m_pFallback;
    gpu::CRef<gpu::IKeyedMutex> m_pHeldKeyedMutex; ///< Also after an attempt that timed out.
    bool m_bOwned = false;
};
