#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct x265_api;
struct x265_encoder;
struct x265_param;

/// A picture in 4:2:0 with its chroma interleaved, as the GPU's textures hold it: 8-bit samples
/// for NV12, 16-bit ones with the value in the high ten bits for P010.
struct InterleavedPicture_t {
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    bool bTenBit = false;
    std::vector<uint8_t> luma;   ///< Rows packed.
    std::vector<uint8_t> chroma; ///< Half as many rows, each Cb Cr pairs, packed.
};

struct HevcSettings_t {
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    bool bTenBit = false;
    uint32_t unFrameRate = 90;
    int64_t nTargetBitrate = 20000000; ///< Bits per second.
    int64_t nVbvBufferBits = 0;        ///< 0 leaves the buffer to the bit rate.
    uint32_t unSlices = 1;             ///< Kept; the pictures are cut as one slice.
    bool bFullRange = true;
    int32_t nColorPrimaries = 1;
    int32_t nTransfer = 1;
    int32_t nMatrix = 1;
};

struct EncodedPicture_t {
    std::vector<uint8_t> bits;
    bool bKey = false;
};

/// HEVC through libx265, one picture in, its access unit out, with no picture held back: low
/// latency, no B pictures, an endless group of pictures unless a key picture is asked for.
class CHevcEncoder {
public:
    static std::unique_ptr<CHevcEncoder> Open(const HevcSettings_t& settings);
    ~CHevcEncoder();
    CHevcEncoder(const CHevcEncoder&) = delete;
    CHevcEncoder& operator=(const CHevcEncoder&) = delete;

    /// A new bit rate and buffer for the pictures that follow.
    bool Reconfigure(int64_t nTargetBitrate, int64_t nVbvBufferBits);
    /// bKey gives an IDR picture; bHeaders puts the parameter sets before it.
    bool Encode(const InterleavedPicture_t& picture, bool bKey, bool bHeaders,
                EncodedPicture_t& encoded);

private:
    CHevcEncoder() = default;
    void SetRate(int64_t nTargetBitrate, int64_t nVbvBufferBits);

    const x265_api* m_pApi = nullptr;
    x265_param* m_pParam = nullptr;
    x265_encoder* m_pEncoder = nullptr;
    HevcSettings_t m_settings;
    int64_t m_nPts = 0;
    std::vector<uint8_t> m_planes; ///< The de-interleaved chroma of the current picture.
};
