#pragma once

#include "appcore/system/systemdevices.h"

/// Finds the graphics adapter that drives the headset. While nobody has published it, a call may
/// wait ten seconds for the headset's firmware.
class CHeadsetAdapter {
public:
    CHeadsetAdapter(const SystemContext_t& context, const CSystemDevices& devices)
        : m_context(context), m_devices(devices) {}

    /// 0 on any failure.
    uint64_t GetOutputDevice(vr::ETextureType eTextureType, VkInstance_T* pInstance) const;
    void GetDXGIOutputInfo(int32_t* pnAdapterIndex, int32_t* pnOutputIndex) const;
    bool IsDisplayOnDesktop() const;

private:
    std::optional<int32_t> ReadEdidVendorId() const;
    /// 0 when no adapter has the headset's display.
    uint64_t FindLuidByDisplay() const;

    const SystemContext_t& m_context;
    const CSystemDevices& m_devices;
};
