#pragma once

#include "tethra/driver_tethra/video/videoenc.h"

#include "os/library.h"
#include "outside/nvencode.h"

#include <optional>

/// The first GPU maker's HEVC encoder, through its library's interface 11.1. This part opens the
/// encode session on the headset's device and reads what the GPU can do; the frames are encoded
/// by the frame path.
class videonvenc final : public videoenc {
public:
    static constexpr uint32_t k_unLeastPackedVersion = 176; ///< 11.0

    explicit videonvenc(ITRLEncoderHeadset& headset) : videoenc(headset) {}
    ~videonvenc() override;

    EVendor GetVendor() override { return Vendor_Nvidia; }
    bool Supports10Bit() override { return m_bGpuSupports10Bit; }
    int32_t GetFoveatedLayout() override { return TRLLayout_FourTilesInAColumn; }
    void Resize(int32_t nWidth, int32_t nHeight) override {
        m_nRequestedWidth = nWidth;
        m_nRequestedHeight = nHeight;
    }

    /// 10-bit 4:2:0 input when the GPU encodes 10-bit video and it is wanted, else NV12.
    void SetOutputFormat(bool bTenBitWanted);
    uint32_t GetInputFormat() const { return m_unInputFormat; }
    bool Uses10BitOutput() const { return m_b10BitOutput; }
    uint32_t GetMaxBitsPerFrame() const { return m_unMaxBitsPerFrame; }
    uint32_t GetMaxBitsPerSecond() const { return m_unMaxBitsPerSecond; }
    bool IsAsyncStartEncode() const { return m_bAsyncStartEncode; }
    bool HasSession() const { return m_pEncoder != nullptr; }

protected:
    bool InitVendorSpecific(int32_t nDeviceType, gpu::IDevice* pDevice,
                            gpu::IContext* pContext) override;

private:
    bool OpenSession(gpu::IDevice* pDevice);
    std::optional<int32_t> QueryCapability(ENvEncCapability eCapability);
    void ReadCapabilities();

    gpu::IDevice* m_pDevice = nullptr;
    gpu::IContext* m_pContext = nullptr;
    std::optional<os::CLibrary> m_library;
    NvEncFunctionTable_t m_functions{};
    void* m_pEncoder = nullptr;
    NvEncInitializeParams_t m_initParams{};
    NvEncConfig_t m_config{};
    uint32_t m_unInputFormat = NvEncBuffer_NV12;
    bool m_bGpuSupports10Bit = false;
    bool m_b10BitOutput = false;
    bool m_bStop = false;
    bool m_bAsyncStartEncode = false;
    uint32_t m_unMaxBitsPerFrame = 0;
    uint32_t m_unMaxBitsPerSecond = 0;
    int32_t m_nRequestedWidth = 0;
    int32_t m_nRequestedHeight = 0;
};
