/*
 * Opens an NVENC session for HEVC on the headset's device and records what the GPU can encode.
 * InitVendorSpecific runs the steps in order: OpenSession loads the library, fills m_functions and
 * sets m_pEncoder, and after that ReadCapabilities can query through both. The answers settle the
 * input format, lower the size limits kept by the base class and give the bit limits per frame and
 * per second. SetOutputFormat may later choose the format again from the stored 10-bit capability,
 * without another query.
 */
#include "tethra/driver_tethra/video/videonvenc.h"

#include "tethra/driver_tethra/session/trldriverlog.h"

#include "os/clock.h"
#include "outside/outsidelibrary.h"

#include <array>
#include <string_view>

namespace {

constexpr char k_pchSection[] = "driver_tethra";
constexpr uint32_t k_unTenBitFormat = 0x10000;
// The smallest count whose product with k_unBitsPerMacroblock no longer fits 32 bits: 536 *
// 8000000 = 4288000000 fits below 4294967295, 537 * 8000000 = 4296000000 does not. The two
// constants must change together.
constexpr int32_t k_nUnlimitedMacroblocks = 537;
constexpr uint32_t k_unBitsPerMacroblock = 8000000;

struct CapabilityName_t {
    ENvEncCapability eCapability;
    const char* pchName;
};
constexpr std::array<CapabilityName_t, 5> k_capabilityNames{{
    {NvEncCaps_WidthMax, "NV_ENC_CAPS_WIDTH_MAX"},
    {NvEncCaps_HeightMax, "NV_ENC_CAPS_HEIGHT_MAX"},
    {NvEncCaps_MacroblocksPerFrameMax, "NV_ENC_CAPS_MB_NUM_MAX"},
    {NvEncCaps_MacroblocksPerSecondMax, "NV_ENC_CAPS_MB_PER_SEC_MAX"},
    {NvEncCaps_TenBitEncode, "NV_ENC_CAPS_SUPPORT_10BIT_ENCODE"},
}};

// Gives the name for log lines; a capability missing from the table gets the general prefix, so
// the result is never null.
const char* CapabilityName(ENvEncCapability eCapability) {
    for (const CapabilityName_t& name : k_capabilityNames) {
        if (name.eCapability == eCapability)
            return name.pchName;
    }
    return "NV_ENC_CAPS";
}

// Saturates instead of wrapping: 100 gives 800000000, while 537 and more give 0xFFFFFFFF. The
// comparison comes before the multiplication, which is done in 32 bits.
uint32_t BitsFromMacroblocks(int32_t nMacroblocks) {
    return nMacroblocks >= k_nUnlimitedMacroblocks
               ? 0xFFFFFFFF
               : static_cast<uint32_t>(nMacroblocks) * k_unBitsPerMacroblock;
}

} // namespace

// The body runs before the members are destroyed, so m_library still exists while the driver's
// function is called. Without a session m_pEncoder is null and nothing is called.
videonvenc::~videonvenc() {
    if (m_pEncoder && m_functions.nvEncDestroyEncoder &&
        m_functions.nvEncDestroyEncoder(m_pEncoder) != NvEnc_Success)
        TRLLogMessage(false, "nvEncDestroyEncoder() failed to destroy\n");
}

bool videonvenc::InitVendorSpecific(int32_t nDeviceType, gpu::IDevice* pDevice,
                                    gpu::IContext* pContext) {
    const int64_t nStart = os::GetTicks();
    m_bStop = false;
    if (nDeviceType == 0) {
        m_pDevice = pDevice;
        m_pContext = pContext;
    }
    if (!OpenSession(m_pDevice))
        return false;
    // Cleared on every call, so nothing from an earlier initialisation remains. pConfig points at
    // a member of this object, so later changes to m_config are seen through it.
    m_initParams = NvEncInitializeParams_t{};
    m_initParams.encodeGuid = k_guidNvEncCodecHevc;
    m_initParams.unFrameRateNumerator = 90;
    m_initParams.unFrameRateDenominator = 1;
    m_initParams.bPictureTypeDecision = 1;
    m_initParams.pConfig = &m_config;
    ReadCapabilities();

    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    m_bAsyncStartEncode = m_headset.Settings().GetBool(k_pchSection, "asyncStartEncode", &eError);
    // The setting counts only when it was read without error; otherwise asynchronous start stays
    // off, whatever value the read returned.
    m_bAsyncStartEncode = eError == vr::VRSettingsError_None && m_bAsyncStartEncode;
    // Ticks are nanoseconds here: a difference of 620000000 becomes 620 ms, which also passes the
    // 500 ms mark for the warning.
    const double flMilliseconds = static_cast<double>(os::GetTicks() - nStart) / 1e6;
    TRLLogMessage(false, "Init took: %0.3fms.\n", flMilliseconds);
    if (flMilliseconds > 500)
        TRLLogMessage(false, "[Perf warning] %0.3fms - videonvenc::InitVendorSpecific",
                      flMilliseconds);
    return true;
}

// Returns false at the first step that fails, after logging it. The library stays in m_library
// because the pointers in m_functions lead into it, and a repeated call uses the one already
// loaded.
bool videonvenc::OpenSession(gpu::IDevice* pDevice) {
    if (!m_library)
        m_library = LoadSystemLibrary("nvEncodeAPI64.so");
    if (!m_library) {
        TRLLogMessage(false, "Could not load nvEncodeAPI64.dll; Error: %s\n", "not found");
        return false;
    }
    decltype(&NvEncodeAPIGetMaxSupportedVersion) pfnMaxVersion = nullptr;
    decltype(&NvEncodeAPICreateInstance) pfnCreateInstance = nullptr;
    if (!m_library->Bind("NvEncodeAPIGetMaxSupportedVersion", pfnMaxVersion)) {
        TRLLogMessage(false,
                      "Could not find NvEncodeAPIGetMaxSupportedVersion in nvEncodeAPI64.dll");
        return false;
    }
    if (!m_library->Bind("NvEncodeAPICreateInstance", pfnCreateInstance)) {
        TRLLogMessage(false, "Could not find NvEncodeAPICreateInstance in nvEncodeAPI64.dll");
        return false;
    }
    uint32_t unVersion = 0;
    if (pfnMaxVersion(&unVersion) != NvEnc_Success) {
        TRLLogMessage(false, "Call to NvEncodeAPIGetMaxSupportedVersion failed.\n");
        return false;
    }
    // The packed version holds the major number above the low four bits and the minor number in
    // them: 11.0 is 11 * 16 + 0 = 176. The comparison refuses equality too, so a driver must
    // report at least 177, which is 11.1.
    if (unVersion <= k_unLeastPackedVersion) {
        TRLLogMessage(false, "Current Driver Version does not support this NvEncodeAPI version, "
                             "please upgrade driver\n");
        return false;
    }
    // The table is emptied first so that no pointer from an earlier call survives, and its version
    // is set before the call because the library reads it to know the layout it has to fill.
    m_functions = NvEncFunctionTable_t{};
    m_functions.unVersion = k_unNvEncApiVersion11_1;
    if (pfnCreateInstance(&m_functions) != NvEnc_Success || !m_functions.nvEncOpenEncodeSessionEx) {
        TRLLogMessage(false, "NVENC EncodeAPI not found\n");
        return false;
    }
    const NvEncOpenSessionParams_t params{.unApiVersion = k_unNvEncApiVersion11_1,
                                          .eDeviceType = NvEncDevice_DirectX,
                                          .pDevice = pDevice};
    if (m_functions.nvEncOpenEncodeSessionEx(&params, &m_pEncoder) != NvEnc_Success) {
        // Whatever the failed call left in the handle is dropped, so HasSession reports false and
        // the destructor does not try to destroy it.
        m_pEncoder = nullptr;
        TRLLogMessage(false, "NVENC Failed to open an encode session\n");
        return false;
    }
    return true;
}

// Needs an open session. An empty result means that the query failed, which callers keep apart
// from a capability reported as 0.
std::optional<int32_t> videonvenc::QueryCapability(ENvEncCapability eCapability) {
    int32_t nValue = 0;
    if (m_functions.nvEncGetEncodeCaps(m_pEncoder, k_guidNvEncCodecHevc, eCapability, &nValue) ==
        NvEnc_Success)
        return nValue;
    const char* pchError =
        m_functions.nvEncGetLastErrorString ? m_functions.nvEncGetLastErrorString(m_pEncoder) : "";
    // The last error text can describe a success even though the query failed; text beginning with
    // "Suc" is therefore not logged, nor is a null or empty one.
    if (pchError && *pchError && !std::string_view(pchError).starts_with("Suc"))
        TRLLogMessage(false, "#################### NVENC: %s\n", pchError);
    return std::nullopt;
}

// Ten-bit support comes first because the input format depends on it. A failed query there counts
// as no support.
void videonvenc::ReadCapabilities() {
    const std::optional<int32_t> nTenBit = QueryCapability(NvEncCaps_TenBitEncode);
    m_bGpuSupports10Bit = nTenBit.value_or(0) != 0;
    TRLLogMessage(false,
                  m_bGpuSupports10Bit
                      ? "GPU supports 10BIT_ENCODE for video compression\n"
                      : "WARNING: GPU Does not support 10BIT_ENCODE for video compression\n");
    m_b10BitOutput = m_bGpuSupports10Bit && m_headset.Allows10Bit();
    m_unInputFormat = m_b10BitOutput ? k_unTenBitFormat : NvEncBuffer_NV12;
    // Has to come before the lowering below, which compares the GPU's values with the limits in
    // force at that moment.
    ApplyLayoutLimits();

    // Only ever reduces a limit, and leaves the other dimension as it is. With a maximum width of
    // 8192, a reported 4096 makes it 4096, while 16384 or 0 changes nothing. A failed query is
    // logged and the limit stays.
    const auto lower = [this](ENvEncCapability eCapability, bool bWidth) {
        const std::optional<int32_t> nValue = QueryCapability(eCapability);
        if (!nValue) {
            TRLLogMessage(false, "Error: Your GPU does not support %s for video compression\n",
                          CapabilityName(eCapability));
            return;
        }
        if (*nValue > 0 && *nValue < (bWidth ? GetMaxWidth() : GetMaxHeight()))
            bWidth ? SetMaxSize(*nValue, GetMaxHeight()) : SetMaxSize(GetMaxWidth(), *nValue);
    };
    lower(NvEncCaps_WidthMax, true);
    lower(NvEncCaps_HeightMax, false);

    // When this query fails the member keeps its earlier value, 0 in a new object, so 0 means
    // unknown here and 0xFFFFFFFF means no limit that fits. The limit per second below follows the
    // same rule.
    if (const std::optional<int32_t> nPerFrame =
            QueryCapability(NvEncCaps_MacroblocksPerFrameMax)) {
        TRLLogMessage(false, "GPU supports %dMB per frame\n", *nPerFrame);
        m_unMaxBitsPerFrame = BitsFromMacroblocks(*nPerFrame);
    } else {
        TRLLogMessage(false, "Error: Your GPU does not support %s for video compression\n",
                      CapabilityName(NvEncCaps_MacroblocksPerFrameMax));
    }
    if (const std::optional<int32_t> nPerSecond =
            QueryCapability(NvEncCaps_MacroblocksPerSecondMax)) {
        TRLLogMessage(false, "GPU supports %dMB per second\n", *nPerSecond);
        m_unMaxBitsPerSecond = BitsFromMacroblocks(*nPerSecond);
    } else {
        TRLLogMessage(false, "Error: Your GPU does not support %s for video compression\n",
                      CapabilityName(NvEncCaps_MacroblocksPerSecondMax));
    }
}

// Replaces the choice ReadCapabilities made from the headset's permission. Flag and format are set
// together so that they agree; asking for 10 bits on a GPU without support gives NV12.
void videonvenc::SetOutputFormat(bool bTenBitWanted) {
    m_b10BitOutput = m_bGpuSupports10Bit && bTenBitWanted;
    m_unInputFormat = m_b10BitOutput ? k_unTenBitFormat : NvEncBuffer_NV12;
}
