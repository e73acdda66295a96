#pragma once

#include "tandril/driverdevice.h"

#include <array>
#include <mutex>
#include <set>
#include <vector>

/// The texture sets that a direct-mode driver has made for clients. A client knows a texture by a
/// value of its own: the low half of the driver's handle, and in bit 32 the set's lowest flag.
/// For any thread; the driver is called without a lock.
class CSwapTextureSets {
public:
    using Values_t =
        std::array<vr::SharedTextureHandle_t, vr::SharedTextureSet_t::k_unTextureCount>;

    explicit CSwapTextureSets(vr::IVRDriverDirectModeComponent& driver) : m_driver(driver) {}

    /// All 0 on failure.
    Values_t Create(uint32_t unPid, const vr::SwapTextureSetDesc_t& desc);
    void Destroy(vr::SharedTextureHandle_t ulValue);
    void DestroyAllOf(uint32_t unPid);

    /// The driver's handle for a client's value. Any other value stays as it is.
    vr::SharedTextureHandle_t TranslateSharedTextureHandle(vr::SharedTextureHandle_t ulValue) const;

private:
    struct Set_t {
        uint32_t unPid;
        Values_t values;
        vr::SwapTextureSet_t driverSet;
    };

    vr::IVRDriverDirectModeComponent& m_driver;

    mutable std::mutex m_mutex;
    std::vector<Set_t>
        m_sets; ///< Newest first: a driver may drop sets and use their handles again.
    std::set<uint32_t> m_owners;
};
