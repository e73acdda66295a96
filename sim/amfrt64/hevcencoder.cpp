/*
 * Turns one interleaved 4:2:0 picture into one HEVC access unit through libx265. Open fills a
 * parameter block, sets the rate and opens the encoder; Encode then splits the chroma into planes,
 * brings ten-bit samples to the layout that x265 reads and gathers the returned units into one
 * byte vector. SetRate writes into the same block that Open and Reconfigure hand to x265, so the
 * block is kept as long as the encoder. Callers get an object only from an Open that succeeded.
 */
#include "amfrt64/hevcencoder.h"

#include <x265.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Only its length is used: Encode reports no picture shorter than these four bytes.
constexpr uint8_t k_startCode[] = {0, 0, 0, 1};

} // namespace

// Each early return drops the half-built object, and the destructor releases whatever it had got
// so far. The preset comes first because it overwrites the block; the single options and the
// profile follow on top of it.
std::unique_ptr<CHevcEncoder> CHevcEncoder::Open(const HevcSettings_t& settings) {
    std::unique_ptr<CHevcEncoder> pEncoder(new CHevcEncoder);
    pEncoder->m_settings = settings;
    pEncoder->m_pApi = x265_api_get(settings.bTenBit ? 10 : 8);
    // x265 is built per bit depth, so the table for ten bits can be absent where the one for eight
    // is present.
    if (!pEncoder->m_pApi)
        return nullptr;
    const x265_api& api = *pEncoder->m_pApi;
    x265_param* pParam = pEncoder->m_pParam = api.param_alloc();
    if (!pParam || api.param_default_preset(pParam, "ultrafast", "zerolatency") < 0)
        return nullptr;
    const auto set = [&](const char* pchName, const std::string& sValue) {
        return api.param_parse(pParam, pchName, sValue.c_str()) == 0;
    };
    const bool bSet =
        set("input-res",
            std::to_string(settings.unWidth) + "x" + std::to_string(settings.unHeight)) &&
        set("fps", std::to_string(settings.unFrameRate)) && set("input-csp", "i420") &&
        set("keyint", "-1") && set("bframes", "0") && set("rc-lookahead", "0") &&
        set("frame-threads", "1") && set("pools", "2") && set("repeat-headers", "0") &&
        // x265 holds a picture back while it cuts several slices, which the
        // low-latency encoder that this stands for never does: one slice.
        set("slices", "1") && set("range", settings.bFullRange ? "full" : "limited") &&
        set("log-level", "error") && set("info", "0");
    if (!bSet || api.param_apply_profile(pParam, settings.bTenBit ? "main10" : "main") < 0)
        return nullptr;
    // The colour numbers reach the stream only with both flags set: the colour description is
    // nested inside the video signal type.
    pParam->vui.colorPrimaries = settings.nColorPrimaries;
    pParam->vui.transferCharacteristics = settings.nTransfer;
    pParam->vui.matrixCoeffs = settings.nMatrix;
    pParam->vui.bEnableColorDescriptionPresentFlag = 1;
    pParam->vui.bEnableVideoSignalTypePresentFlag = 1;
    // Must precede encoder_open, which reads the rate from the block, and follow the copy into
    // m_settings, whose frame rate SetRate divides by.
    pEncoder->SetRate(settings.nTargetBitrate, settings.nVbvBufferBits);
    pEncoder->m_pEncoder = api.encoder_open(pParam);
    if (!pEncoder->m_pEncoder)
        return nullptr;
    return pEncoder;
}

// Closes the encoder before its parameters are freed. Either pointer can be null after an Open
// that stopped early.
CHevcEncoder::~CHevcEncoder() {
    if (m_pEncoder)
        m_pApi->encoder_close(m_pEncoder);
    if (m_pParam)
        m_pApi->param_free(m_pParam);
}

// Only edits the block; x265 learns of it through encoder_open or encoder_reconfig. The rate is in
// kilobits, held to 100 to 2000000, and the peak equals the average.
void CHevcEncoder::SetRate(int64_t nTargetBitrate, int64_t nVbvBufferBits) {
    const int nKilobits =
        static_cast<int>(std::clamp<int64_t>(nTargetBitrate / 1000, 100, 2000000));
    m_pParam->rc.rateControlMode = X265_RC_ABR;
    m_pParam->rc.bitrate = nKilobits;
    m_pParam->rc.vbvMaxBitrate = nKilobits;
    // Without a given size the buffer holds one frame's share: 20000000 bits per second at 90
    // frames gives 20000 / 90 = 222 kilobits. The floor of 1 matters because x265 takes 0 as no
    // buffer at all.
    m_pParam->rc.vbvBufferSize =
        nVbvBufferBits > 0 ? static_cast<int>(std::max<int64_t>(nVbvBufferBits / 1000, 1))
                           : std::max(1, nKilobits / static_cast<int>(m_settings.unFrameRate));
}

// Needs an opened encoder. The block keeps the new values even when x265 refuses them and this
// returns false.
bool CHevcEncoder::Reconfigure(int64_t nTargetBitrate, int64_t nVbvBufferBits) {
    SetRate(nTargetBitrate, nVbvBufferBits);
    return m_pApi->encoder_reconfig(m_pEncoder, m_pParam) >= 0;
}

bool CHevcEncoder::Encode(const InterleavedPicture_t& picture, bool bKey, bool bHeaders,
                          EncodedPicture_t& encoded) {
    // Size and depth were fixed at Open, and the copies below take their lengths from the picture.
    if (picture.unWidth != m_settings.unWidth || picture.unHeight != m_settings.unHeight ||
        picture.bTenBit != m_settings.bTenBit)
        return false;
    const uint32_t unBytes = picture.bTenBit ? 2 : 1;
    const size_t unChromaSamples =
        static_cast<size_t>(picture.unWidth / 2) * (picture.unHeight / 2);
    // Cb and Cr lie back to back in one buffer: 1920 x 1080 in 8 bits gives 960 * 540 = 518400
    // bytes for each.
    m_planes.resize(2 * unChromaSamples * unBytes);
    uint8_t* pCb = m_planes.data();
    uint8_t* pCr = pCb + unChromaSamples * unBytes;
    for (size_t i = 0; i < unChromaSamples; ++i) {
        // Pair i starts at sample 2 * i, so Cb number 3 is sample 6 and Cr number 3 is sample 7.
        std::memcpy(pCb + i * unBytes, &picture.chroma[2 * i * unBytes], unBytes);
        std::memcpy(pCr + i * unBytes, &picture.chroma[(2 * i + 1) * unBytes], unBytes);
    }
    std::vector<uint16_t> tenBitLuma;
    const void* pLuma = picture.luma.data();
    if (picture.bTenBit) {
        // P010 keeps its ten bits at the top of each sample; the codec wants them at the bottom.
        tenBitLuma.resize(picture.luma.size() / 2);
        std::memcpy(tenBitLuma.data(), picture.luma.data(), picture.luma.size());
        // Full scale 0xFFC0 becomes 0x03FF, which is 1023.
        for (uint16_t& sample : tenBitLuma)
            sample >>= 6;
        // One pass covers Cb and Cr, as the planes are adjacent.
        auto* pChroma = reinterpret_cast<uint16_t*>(m_planes.data());
        for (size_t i = 0; i < 2 * unChromaSamples; ++i)
            pChroma[i] >>= 6;
        pLuma = tenBitLuma.data();
    }

    x265_picture input;
    m_pApi->picture_init(m_pParam, &input);
    // x265 only reads the planes, though its field is not const. They point into the picture,
    // tenBitLuma or m_planes, which outlive the encode call.
    input.planes[0] = const_cast<void*>(pLuma);
    input.planes[1] = pCb;
    input.planes[2] = pCr;
    // Strides count bytes: a ten-bit row 1920 wide takes 3840 for luma and 1920 for each chroma
    // plane.
    input.stride[0] = static_cast<int>(picture.unWidth * unBytes);
    input.stride[1] = input.stride[2] = static_cast<int>(picture.unWidth / 2 * unBytes);
    input.bitDepth = picture.bTenBit ? 10 : 8;
    input.colorSpace = X265_CSP_I420;
    input.pts = m_nPts++;
    input.sliceType = bKey ? X265_TYPE_IDR : X265_TYPE_AUTO;

    encoded.bits.clear();
    x265_nal* pNals = nullptr;
    uint32_t unNals = 0;
    x265_picture output;
    m_pApi->picture_init(m_pParam, &output);
    // Zero units would mean a picture held back, which the settings in Open rule out, so it counts
    // as a failure.
    if (m_pApi->encoder_encode(m_pEncoder, &pNals, &unNals, &input, &output) < 0 || unNals == 0)
        return false;
    // The payloads belong to the encoder, so they are copied before it is called again.
    for (uint32_t i = 0; i < unNals; ++i)
        encoded.bits.insert(encoded.bits.end(), pNals[i].payload,
                            pNals[i].payload + pNals[i].sizeBytes);
    // True for any intra picture, whether it was asked for as a key or chosen by x265.
    encoded.bKey = IS_X265_TYPE_I(output.sliceType);
    // Asked for after the picture: the headers reuse the storage of its units.
    x265_nal* pHeaders = nullptr;
    uint32_t unHeaders = 0;
    const bool bHasHeaders = unNals > 0 && pNals[0].type == NAL_UNIT_VPS;
    // Skipped when the picture already begins with a VPS, so the parameter sets do not appear
    // twice.
    if (bHeaders && !bHasHeaders &&
        m_pApi->encoder_headers(m_pEncoder, &pHeaders, &unHeaders) > 0) {
        std::vector<uint8_t> headers;
        // The list can still hold the picture's own units before the parameter sets.
        for (uint32_t i = 0; i < unHeaders; ++i) {
            if (pHeaders[i].type == NAL_UNIT_VPS || pHeaders[i].type == NAL_UNIT_SPS ||
                pHeaders[i].type == NAL_UNIT_PPS)
                headers.insert(headers.end(), pHeaders[i].payload,
                               pHeaders[i].payload + pHeaders[i].sizeBytes);
        }
        // A decoder needs the parameter sets before the slices that refer to them.
        encoded.bits.insert(encoded.bits.begin(), headers.begin(), headers.end());
    }
    return encoded.bits.size() >= sizeof(k_startCode);
}
