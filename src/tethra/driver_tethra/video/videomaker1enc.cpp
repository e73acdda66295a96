/*
 * Encodes pictures as HEVC through NVENC and hands the bitstreams to the session's frame sender.
 * SubmitFrame copies a picture into the next slot of a ring and marks it Filled; StartEncodeData,
 * inline or on the start thread, gives it to the encoder and marks it Encoding; the output thread
 * waits for completion, copies the bits out and frees the slot. InitVendorSpecific has to succeed
 * first, while PostInit runs lazily from SubmitFrame. Resets pass through EOSAndResetThreadStates,
 * which quiets both threads and ends the stream before resources are swapped. A manage thread
 * creates and destroys slot resources under m_cleanupMutex, mostly off the submitting thread.
 */
#include "tethra/driver_tethra/video/videomaker1enc.h"

#include "tethra/driver_tethra/link/itrlframesender.h"
#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/session/itrlencodersession.h"
#include "tethra/driver_tethra/session/trldriverfiles.h"
#include "tethra/driver_tethra/session/trldriverlog.h"
#include "tethra/driver_tethra/session/trlratemode.h"

#include "gpu/context.h"
#include "gpu/device.h"
#include "os/clock.h"
#include "outside/outsidelibrary.h"
#include "vrcore/encoding.h"
#include "vrcore/tracing.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace {

constexpr char k_pchSection[] = "driver_tethra";
// Stored in m_unInputFormat for ten bit output. PostInit and CreateResources compare that field
// with VideoEncBuffer_YUV420_10Bit, so the two values have to be equal or the eight bit profile
// and texture are picked.
constexpr uint32_t k_unTenBitFormat = 0x10000;
// The first count whose product with k_unBitsPerMacroblock no longer fits 32 bits: 536 * 8000000
// is 4288000000, while 537 * 8000000 is 4296000000 and exceeds 4294967295. Change both constants
// together.
constexpr int32_t k_nUnlimitedMacroblocks = 537;
constexpr uint32_t k_unBitsPerMacroblock = 8000000;
// While m_bGated is set, SubmitFrame drops frames until this many microseconds have passed since
// PostInit stored m_unGateTime.
constexpr int32_t k_nGateUs = 50000;
constexpr int32_t k_nSlotWaitLimitMs = 2000;
constexpr int32_t k_nEndOfStreamLimitMs = 5000;
constexpr uint32_t k_unSpatialModeTiles = 2;
// HEVC codes a level as thirty times its number, so 6.1 becomes 183 and 6.2 becomes 186.
constexpr uint32_t k_unLevel61 = 183;
constexpr uint32_t k_unLevel62 = 186;
// Width of the rim of a tile, as a fraction of the tile. k_flFarMargin is 1 minus this value, so
// the two have to change together.
constexpr float k_flMargin = 0.08500001f;
constexpr float k_flFarMargin = 0.91499996f;
// Chosen so that the radial term reaches the top offset in the corner of a region: the corner is
// 0.7071 from the centre, and (0.7071 - 0.5) * 149.68124 is 31.
constexpr float k_flRadialSlope = 149.68124f;
// Side in pixels of the square block that one entry of the QP delta map covers.
constexpr int32_t k_nQpBlock = 32;

/// Dump files of this process, numbered in the order they are opened.
std::atomic<int> g_nDumpFiles = 0;

double MillisecondsSince(int64_t nStartTicks) {
    // Ticks are nanoseconds, so dividing by 1e6 gives milliseconds; DumpFirstFrame divides by 1e9
    // for seconds.
    return static_cast<double>(os::GetTicks() - nStartTicks) / 1e6;
}

struct CapabilityName_t {
    EVideoEncCapability eCapability;
    const char* pchName;
};
// Used for the error lines of ReadCapabilities. A capability that is missing here is logged under
// the bare prefix that CapabilityName falls back to, so add an entry when another one is queried
// there.
constexpr std::array<CapabilityName_t, 5> k_capabilityNames{{
    {VideoEncCaps_WidthMax, "NV_ENC_CAPS_WIDTH_MAX"},
    {VideoEncCaps_HeightMax, "NV_ENC_CAPS_HEIGHT_MAX"},
    {VideoEncCaps_MacroblocksPerFrameMax, "NV_ENC_CAPS_MB_NUM_MAX"},
    {VideoEncCaps_MacroblocksPerSecondMax, "NV_ENC_CAPS_MB_PER_SEC_MAX"},
    {VideoEncCaps_TenBitEncode, "NV_ENC_CAPS_SUPPORT_10BIT_ENCODE"},
}};

const char* CapabilityName(EVideoEncCapability eCapability) {
    for (const CapabilityName_t& name : k_capabilityNames) {
        if (name.eCapability == eCapability)
            return name.pchName;
    }
    return "NV_ENC_CAPS";
}

/// The encoder's warnings that may come with every frame, on a busy machine: each kind writes
/// its first line, and then one every 10 s with the count held back.
CLogFlood g_slowSubmitLines;
CLogFlood g_idleWaitLines;
CLogFlood g_lateStartLines;

/// Each step that can be slow is a kind of its own, so that one slow step every frame holds back
/// no other.
CLogFlood& SlowStepLines(const char* pchStep) {
    static std::mutex s_mutex;
    // Elements of a std::map keep their address when others are inserted, which is why
    // SlowStepLines may return a reference that is used after its lock is gone. A container that
    // moves its elements would break that.
    static std::map<std::string, CLogFlood, std::less<>> s_floods;
    const std::scoped_lock lock(s_mutex);
    return s_floods.try_emplace(pchStep).first->second;
}

/// Names a step in the log when it took longer than its budget.
void WarnIfSlow(int64_t nStepStart, double flBudgetMs, const char* pchStep) {
    // The comparison is strict: a step that takes exactly its budget stays silent. The step's name
    // serves both as the key of its flood counter and as the text, so two places that share a name
    // share one counter.
    if (const double flMilliseconds = MillisecondsSince(nStepStart); flMilliseconds > flBudgetMs)
        TRLLogFlooded(SlowStepLines(pchStep), "[Perf warning] %0.3fms - %s", flMilliseconds,
                      pchStep);
}

/// The same for a whole block, on every way out of it.
class CSlowScopeWarning {
public:
    // Keeps the pointer, not a copy of the text, so the string has to outlive the scope; a literal
    // does.
    CSlowScopeWarning(double flBudgetMs, const char* pchStep)
        : m_nStart(os::GetTicks()), m_flBudgetMs(flBudgetMs), m_pchStep(pchStep) {}
    ~CSlowScopeWarning() { WarnIfSlow(m_nStart, m_flBudgetMs, m_pchStep); }
    // A copy would report the same block a second time when it is destroyed.
    CSlowScopeWarning(const CSlowScopeWarning&) = delete;
    CSlowScopeWarning& operator=(const CSlowScopeWarning&) = delete;

private:
    int64_t m_nStart;
    double m_flBudgetMs;
    const char* m_pchStep;
};

uint32_t BitsFromMacroblocks(int32_t nMacroblocks) {
    // The limit is tested before multiplying, because the 32 bit product would wrap. 100 gives
    // 800000000, 536 gives 4288000000, and 537 or more gives 0xFFFFFFFF, which no 32 bit rate can
    // exceed, so the clamps in PrepareRateControl then have no effect.
    return nMacroblocks >= k_nUnlimitedMacroblocks
               ? 0xFFFFFFFF
               : static_cast<uint32_t>(nMacroblocks) * k_unBitsPerMacroblock;
}

} // namespace

videomaker1enc::~videomaker1enc() {
    // Joins the threads, so the output thread can no longer be writing to the dump file when it is
    // closed below.
    TearDownEncoder();
    if (m_pDumpFile)
        std::fclose(m_pDumpFile);
    if (m_pEncoder && m_functions.nvEncDestroyEncoder &&
        m_functions.nvEncDestroyEncoder(m_pEncoder) != VideoEnc_Success)
        TRLLogMessage(false, "nvEncDestroyEncoder() failed to destroy\n");
}

// Opens the session and reads what the GPU can do, but leaves the encoder itself uninitialised:
// PostInit does that on the first submitted frame. SubmitFrame also calls this after a severe
// reset, with the device and context it already holds.
bool videomaker1enc::InitVendorSpecific(int32_t nDeviceType, gpu::IDevice* pDevice,
                                        gpu::IContext* pContext) {
    const int64_t nStart = os::GetTicks();
    m_bStop = false;
    // Another device type leaves the stored device and context as they were, and the session is
    // then opened on the stored device.
    if (nDeviceType == 0) {
        m_pDevice = pDevice;
        m_pContext = pContext;
    }
    if (!OpenSession(m_pDevice))
        return false;
    // Provisional values; PostInit clears the structure and fills it again with the real size and
    // frame rate.
    m_initParams = VideoEncInitializeParams_t{};
    m_initParams.encodeGuid = k_guidVideoEncCodecHevc;
    m_initParams.unFrameRateNumerator = 90;
    m_initParams.unFrameRateDenominator = 1;
    m_initParams.bPictureTypeDecision = 1;
    m_initParams.pConfig = &m_config;
    ReadCapabilities();

    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    m_bAsyncStartEncode = m_headset.Settings().GetBool(k_pchSection, "asyncStartEncode", &eError);
    // A setting that cannot be read counts as off, so pictures are then started on the submitting
    // thread. PostInit's StartThreads reads this flag to decide whether a start thread exists, so
    // it has to be settled before that.
    m_bAsyncStartEncode = eError == vr::VRSettingsError_None && m_bAsyncStartEncode;
    const double flMilliseconds = static_cast<double>(os::GetTicks() - nStart) / 1e6;
    TRLLogMessage(false, "Init took: %0.3fms.\n", flMilliseconds);
    if (flMilliseconds > 500)
        TRLLogMessage(false, "[Perf warning] %0.3fms - videonvenc::InitVendorSpecific",
                      flMilliseconds);
    return true;
}

bool videomaker1enc::OpenSession(gpu::IDevice* pDevice) {
    // The library stays loaded across sessions, so the reopening after a severe reset skips this
    // step.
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
    if (pfnMaxVersion(&unVersion) != VideoEnc_Success) {
        TRLLogMessage(false, "Call to NvEncodeAPIGetMaxSupportedVersion failed.\n");
        return false;
    }
    // The driver has to report more than this version; an equal one is refused too.
    if (unVersion <= k_unLeastPackedVersion) {
        TRLLogMessage(false, "Current Driver Version does not support this NvEncodeAPI version, "
                             "please upgrade driver\n");
        return false;
    }
    m_functions = VideoEncFunctionTable_t{};
    m_functions.unVersion = k_unVideoEncApiVersion11_1;
    // Success of the call is not enough: the table has to hold the open function, since it is
    // called right after this.
    if (pfnCreateInstance(&m_functions) != VideoEnc_Success ||
        !m_functions.nvEncOpenEncodeSessionEx) {
        TRLLogMessage(false, "NVENC EncodeAPI not found\n");
        return false;
    }
    const VideoEncOpenSessionParams_t params{.unApiVersion = k_unVideoEncApiVersion11_1,
                                             .eDeviceType = VideoEncDevice_DirectX,
                                             .pDevice = pDevice};
    if (m_functions.nvEncOpenEncodeSessionEx(&params, &m_pEncoder) != VideoEnc_Success) {
        // A failed open must not leave a handle behind, because TearDownEncoder takes a non-null
        // m_pEncoder for a live session and would destroy it.
        m_pEncoder = nullptr;
        TRLLogMessage(false, "NVENC Failed to open an encode session\n");
        return false;
    }
    return true;
}

// Keeps a failed query apart from a capability whose value is 0: the first gives nullopt, the
// second gives 0. Callers that see no difference use value_or(0).
std::optional<int32_t> videomaker1enc::QueryCapability(EVideoEncCapability eCapability) {
    int32_t nValue = 0;
    if (m_functions.nvEncGetEncodeCaps(m_pEncoder, k_guidVideoEncCodecHevc, eCapability, &nValue) ==
        VideoEnc_Success)
        return nValue;
    // The table entry for the error text may be null; the empty text then suppresses the log line.
    const char* pchError =
        m_functions.nvEncGetLastErrorString ? m_functions.nvEncGetLastErrorString(m_pEncoder) : "";
    // A text that starts with "Suc" reports no error and would only be misleading in the log.
    if (pchError && *pchError && !std::string_view(pchError).starts_with("Suc"))
        TRLLogMessage(false, "#################### NVENC: %s\n", pchError);
    return std::nullopt;
}

void videomaker1enc::ReadCapabilities() {
    const std::optional<int32_t> nTenBit = QueryCapability(VideoEncCaps_TenBitEncode);
    m_bGpuSupports10Bit = nTenBit.value_or(0) != 0;
    TRLLogMessage(false,
                  m_bGpuSupports10Bit
                      ? "GPU supports 10BIT_ENCODE for video compression\n"
                      : "WARNING: GPU Does not support 10BIT_ENCODE for video compression\n");
    // Ten bit output needs both the GPU and the headset. The input format follows from it and
    // decides the profile in PostInit and the texture format in CreateResources.
    m_b10BitOutput = m_bGpuSupports10Bit && m_headset.Allows10Bit();
    m_unInputFormat = m_b10BitOutput ? k_unTenBitFormat : VideoEncBuffer_NV12;
    ApplyLayoutLimits();

    // Lowers one side of the maximum size to the GPU's limit and never raises it. With a maximum
    // width of 5000, a limit of 4096 gives 4096, while a limit of 8192 changes nothing. A value of
    // zero or less is ignored. It runs after ApplyLayoutLimits, so that it compares with the
    // limits that stand then.
    const auto lower = [this](EVideoEncCapability eCapability, bool bWidth) {
        const std::optional<int32_t> nValue = QueryCapability(eCapability);
        if (!nValue) {
            TRLLogMessage(false, "Error: Your GPU does not support %s for video compression\n",
                          CapabilityName(eCapability));
            return;
        }
        if (*nValue > 0 && *nValue < (bWidth ? GetMaxWidth() : GetMaxHeight()))
            bWidth ? SetMaxSize(*nValue, GetMaxHeight()) : SetMaxSize(GetMaxWidth(), *nValue);
    };
    lower(VideoEncCaps_WidthMax, true);
    lower(VideoEncCaps_HeightMax, false);

    if (const std::optional<int32_t> nPerFrame =
            QueryCapability(VideoEncCaps_MacroblocksPerFrameMax)) {
        TRLLogMessage(false, "GPU supports %dMB per frame\n", *nPerFrame);
        // When the query fails the member keeps its earlier value. PrepareRateControl reads 0 as
        // "no limit", and the same holds for m_unMaxBitsPerSecond below.
        m_unMaxBitsPerFrame = BitsFromMacroblocks(*nPerFrame);
    } else {
        TRLLogMessage(false, "Error: Your GPU does not support %s for video compression\n",
                      CapabilityName(VideoEncCaps_MacroblocksPerFrameMax));
    }
    if (const std::optional<int32_t> nPerSecond =
            QueryCapability(VideoEncCaps_MacroblocksPerSecondMax)) {
        TRLLogMessage(false, "GPU supports %dMB per second\n", *nPerSecond);
        m_unMaxBitsPerSecond = BitsFromMacroblocks(*nPerSecond);
    } else {
        TRLLogMessage(false, "Error: Your GPU does not support %s for video compression\n",
                      CapabilityName(VideoEncCaps_MacroblocksPerSecondMax));
    }
}

// Changes the fields alone, not a running encoder. PostInit copies the format into the session's
// parameters while CreateResources reads it afresh for each texture, so the choice has to be made
// before PostInit for the two to agree.
void videomaker1enc::SetOutputFormat(bool bTenBitWanted) {
    m_b10BitOutput = m_bGpuSupports10Bit && bTenBitWanted;
    m_unInputFormat = m_b10BitOutput ? k_unTenBitFormat : VideoEncBuffer_NV12;
}

namespace {

/// The rules of the encoder's parameters, each reported as fatal; the initialisation goes on.
void ValidateParameters(const VideoEncInitializeParams_t& params, const VideoEncConfig_t& config) {
    // The conditions are worked out up front and reported one by one, so several broken rules give
    // several lines. PostInit passes the HEVC guid, so the H264 rules stay quiet for it.
    const bool bH264 = params.encodeGuid == k_guidVideoEncCodecH264;
    const bool bHevc = params.encodeGuid == k_guidVideoEncCodecHevc;
    const bool bTenBit = params.eBufferFormat == VideoEncBuffer_YUV420_10Bit;
    const bool bFourFourFour = params.eBufferFormat == VideoEncBuffer_AYUV;
    struct Rule_t {
        bool bBroken;
        const char* pchText;
    };
    // A chroma format of 3 is 4:4:4 in both codecs, and a bit depth is stored less 8, so ten bits
    // are written as 2.
    const std::array<Rule_t, 6> rules{{
        {bH264 && bFourFourFour && config.hevc.unChromaFormat != 3,
         "Invalid ChromaFormatIDC(NV_ENC_ERR_INVALID_PARAM)\n"},
        {bHevc && bTenBit && config.hevc.unPixelBitDepthMinus8 != 2,
         "Invalid PixelBitdepth (NV_ENC_ERR_INVALID_PARAM)\n"},
        {bHevc && bFourFourFour && config.hevc.unChromaFormat != 3,
         "Invalid ChromaFormatIDC (NV_ENC_ERR_INVALID_PARAM)\n"},
        {params.unEncodeWidth == 0 || params.unEncodeHeight == 0,
         "Invalid encoder width and height (NV_ENC_ERR_INVALID_PARAM)\n"},
        {!bH264 && !bHevc, "Invalid codec guid (NV_ENC_ERR_INVALID_PARAM)\n"},
        {bH264 && bTenBit,
         "10-bit format isn't supported by H264 encoder(NV_ENC_ERR_INVALID_PARAM)\n"},
    }};
    for (const Rule_t& rule : rules)
        if (rule.bBroken)
            TRLLogMessage(true, "%s", rule.pchText);
}

} // namespace

// Runs in PostInit and at each ReinitEncoder, so that a restarted stream begins a dump file of its
// own instead of continuing the previous one.
void videomaker1enc::OpenFirstFramesDump() {
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    const int32_t nSetting = m_headset.Settings().GetInt32(k_pchSection, "logFirstFrames", &eError);
    const std::scoped_lock lock(m_dumpMutex);
    // Clearing the pointer while closing matters: DumpFirstFrame opens a new file when it finds
    // null, and would otherwise write to a closed one.
    if (m_pDumpFile)
        std::fclose(std::exchange(m_pDumpFile, nullptr));
    // The larger of the frames still owed and the setting wins. With 3 left, a setting of 10 gives
    // 10, and a setting of 0 or one that cannot be read leaves the 3 in place.
    m_nFramesToDump =
        std::max(m_nFramesToDump.load(), eError == vr::VRSettingsError_None ? nSetting : 0);
    if (m_nFramesToDump > 0)
        OpenDumpFileLocked();
}

// The caller has to hold m_dumpMutex, which guards m_pDumpFile against the output thread.
void videomaker1enc::OpenDumpFileLocked() {
    // The counter keeps names apart when two files are opened within the same time stamp.
    const std::string sPath = TRLGetDiagnosticsFolder() + "/firstframes_" +
                              TRLGetLocalTimeFileStamp() + "_" + std::to_string(g_nDumpFiles++) +
                              ".h265";
    // May yield null, for instance when the folder is missing. The callers go on without a file,
    // and DumpFirstFrame tries to open one again at the next frame it has to dump.
    m_pDumpFile = std::fopen(sPath.c_str(), "wb");
}

void videomaker1enc::DumpFirstFrame(const std::vector<std::byte>& bits, uint32_t unFrame,
                                    int nSlot) {
    // Called on the output thread, while OpenFirstFramesDump runs on the submitting one; the lock
    // covers the count and the file together.
    const std::scoped_lock lock(m_dumpMutex);
    if (m_nFramesToDump <= 0)
        return;
    // Frames asked for while the stream runs go to a file of their own.
    if (!m_pDumpFile)
        OpenDumpFileLocked();
    const std::string sLog = TRLGetDiagnosticsFolder() + "/firstframeslog.txt";
    if (std::FILE* pLog = std::fopen(sLog.c_str(), "a")) {
        // One line per dumped frame: time in seconds, frame index, size in bytes, slot and
        // checksum, so that a dump can be matched with what a receiver got.
        std::fprintf(pLog, "%f %d %d %d %08x\n", os::GetTicks() / 1e9, static_cast<int>(unFrame),
                     static_cast<int>(bits.size()), nSlot,
                     ComputeCRC32(0, bits.data(), bits.size()));
        std::fclose(pLog);
    }
    if (m_pDumpFile)
        std::fwrite(bits.data(), 1, bits.size(), m_pDumpFile);
    // The count goes down even if no file could be opened, so a folder that cannot be written does
    // not keep the dump alive for good.
    if (--m_nFramesToDump == 0 && m_pDumpFile)
        std::fclose(std::exchange(m_pDumpFile, nullptr));
}

uint32_t videomaker1enc::FrameRate() const {
    // Raised to at least 1 so that the encoder is not given a rate of zero, then rounded: 89.6
    // becomes 90 and 0 becomes 1.
    return static_cast<uint32_t>(std::lround(std::max(m_headset.DisplayFrequency(), 1.0f)));
}

// The answer may be out of date as soon as the lock is released. Where a change depends on the
// state still being the same, use MoveState instead.
videomaker1enc::ESlotState videomaker1enc::StateOf(Slot_t& slot) {
    const std::shared_lock lock(slot.stateMutex);
    return slot.eState;
}

void videomaker1enc::SetState(Slot_t& slot, ESlotState eState) {
    const std::unique_lock lock(slot.stateMutex);
    slot.eState = eState;
}

// Compares and changes under one lock. This is how a thread that finishes with a slot avoids
// overwriting the Abandoned state that a reset gave it meanwhile: the move from the expected state
// fails and the slot is left to the reset.
bool videomaker1enc::MoveState(Slot_t& slot, ESlotState eFrom, ESlotState eTo) {
    const std::unique_lock lock(slot.stateMutex);
    if (slot.eState != eFrom)
        return false;
    slot.eState = eTo;
    return true;
}

void videomaker1enc::SetAllFrameStates(ESlotState eState) {
    for (Slot_t& slot : m_slots) {
        const std::unique_lock lock(slot.stateMutex);
        // An unallocated slot has no texture or bitstream, so calling it free would let
        // SubmitFrame copy into nothing. The slots are locked one after another, so this is not
        // one atomic change of the whole ring.
        if (slot.eState != Slot_Unallocated)
            slot.eState = eState;
    }
}

// Initialises the encoder at its largest size, starts the threads and leaves the slots without
// resources. Those come with the ReinitEncoder that SubmitFrame runs while m_bSessionCreated is
// false. If it fails before m_bReady is set, the next submitted frame tries again.
bool videomaker1enc::PostInit() {
    const int64_t nStart = os::GetTicks();
    m_initParams = VideoEncInitializeParams_t{};
    m_initParams.encodeGuid = k_guidVideoEncCodecHevc;
    m_initParams.presetGuid = k_guidVideoEncPresetP2;
    // The maximum size is fixed here for the life of the session. Later changes of resolution are
    // reconfigurations within it, so they need no new session.
    m_initParams.unEncodeWidth = m_initParams.unDisplayWidth = m_initParams.unMaxEncodeWidth =
        static_cast<uint32_t>(GetMaxWidth());
    m_initParams.unEncodeHeight = m_initParams.unDisplayHeight = m_initParams.unMaxEncodeHeight =
        static_cast<uint32_t>(GetMaxHeight());
    m_initParams.unFrameRateNumerator = FrameRate();
    m_initParams.unFrameRateDenominator = 1;
    // Asks for completion through events, which the output thread waits on in GetEncodedPacket.
    m_initParams.bAsynchronous = 1;
    m_initParams.bPictureTypeDecision = 1;
    m_initParams.unTuningInfo = VideoEncTuning_UltraLowLatency;
    m_initParams.eBufferFormat = static_cast<EVideoEncBufferFormat>(m_unInputFormat);
    m_initParams.pConfig = &m_config;

    m_config = VideoEncConfig_t{};
    // The preset fills m_config as a whole, so the settings of our own have to come after this
    // call or they would be overwritten.
    m_functions.nvEncGetEncodePresetConfigEx(m_pEncoder, k_guidVideoEncCodecHevc,
                                             k_guidVideoEncPresetP2, VideoEncTuning_UltraLowLatency,
                                             &m_config);
    const bool bTenBit = m_unInputFormat == VideoEncBuffer_YUV420_10Bit;
    // A distance of 1 between predicted pictures means that there are no B pictures, so the
    // encoder does not have to hold a picture back for a later one.
    m_config.unFrameIntervalP = 1;
    m_config.profileGuid =
        bTenBit ? k_guidVideoEncHevcProfileMain10 : k_guidVideoEncHevcProfileMain;
    // Depth, profile and input buffer format have to agree: ten bits go with Main10 and a stored
    // 2, eight bits with Main and 0.
    m_config.hevc.unPixelBitDepthMinus8 = bTenBit ? 2 : 0;
    m_config.hevc.unIdrPeriod = m_config.unGopLength;
    m_config.rateControl.unLowDelayKeyFrameScale = 1;
    // Written into the stream's parameter sets, where a decoder learns how to turn the samples
    // back into colours. It has to match what the textures really hold; full range means that the
    // sample values are not confined to the narrower video range.
    m_config.hevc.vui = VideoEncVui_t{.bVideoSignalTypePresent = 1,
                                      .unVideoFormat = 0,
                                      .bFullRange = 1,
                                      .bColourDescriptionPresent = 1,
                                      .unColourPrimaries = 9,
                                      .unTransferCharacteristics = 4,
                                      .unMatrixCoefficients = 0};

    struct Required_t {
        EVideoEncCapability eCapability;
        const char* pchName;
    };
    constexpr std::array<Required_t, 6> k_required{{
        {VideoEncCaps_AsyncEncode, "NV_ENC_CAPS_ASYNC_ENCODE_SUPPORT"},
        {VideoEncCaps_CustomVbvBufferSize, "NV_ENC_CAPS_SUPPORT_CUSTOM_VBV_BUF_SIZE"},
        {VideoEncCaps_DynamicBitrateChange, "NV_ENC_CAPS_SUPPORT_DYN_BITRATE_CHANGE"},
        {VideoEncCaps_DynamicResolutionChange, "NV_ENC_CAPS_SUPPORT_DYN_RES_CHANGE"},
        {VideoEncCaps_DynamicSliceMode, "NV_ENC_CAPS_SUPPORT_DYNAMIC_SLICE_MODE"},
        {VideoEncCaps_ConstrainedEncoding, "NV_ENC_CAPS_SUPPORT_CONSTRAINED_ENCODING"},
    }};
    for (const Required_t& required : k_required) {
        // A capability that is absent or cannot be queried is logged as fatal, but the loop
        // continues, so the log names all those that are missing.
        if (QueryCapability(required.eCapability).value_or(0) != 0)
            TRLLogMessage(false, "Your GPU supports %s for video compression\n", required.pchName);
        else
            TRLLogMessage(true, "Error: Your GPU does not support %s for video compression\n",
                          required.pchName);
    }
    ValidateParameters(m_initParams, m_config);

    if (m_functions.nvEncInitializeEncoder(m_pEncoder, &m_initParams) != VideoEnc_Success) {
        TRLLogMessage(true, "Error: nvEncInitializeEncoder failed\n");
        return false;
    }
    // From here SubmitFrame skips PostInit, and TearDownEncoder sends an end of stream before it
    // destroys the session.
    m_bReady = true;
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    m_bDebugErrorsFatal = m_headset.Settings().GetBool(k_pchSection, "errorsAsFatal", &eError);
    // The opposite default to asyncStartEncode: if the setting cannot be read, encoder errors are
    // treated as fatal.
    m_bDebugErrorsFatal = eError != vr::VRSettingsError_None || m_bDebugErrorsFatal;
    TRLLogMessage(false, "NVENCODER.cpp m_nEncoderBuffer = %d\n", k_nSlots);
    TRLLogMessage(false, "NVENCODER.cpp m_encodeConfig.frameIntervalP = %d\n",
                  static_cast<int>(m_config.unFrameIntervalP));
    TRLLogMessage(false, "NVENCODER.cpp m_bDebugErrorsFatal = %d\n", m_bDebugErrorsFatal ? 1 : 0);

    vr::EVRSettingsError ePoolError = vr::VRSettingsError_None;
    const bool bPool = m_headset.Settings().GetBool(k_pchSection, "usePool", &ePoolError);
    // Zero switches the pool off, since ManageFramesThread adds a spare frame while the pool is
    // smaller than this.
    m_nMaxPoolBuffers = ePoolError == vr::VRSettingsError_None && bPool ? k_nSlots : 0;
    TRLLogMessage(false, "NVENCODER.cpp m_nMaxPoolBuffers = %d\n", m_nMaxPoolBuffers);
    TRLLogMessage(false, "NVENCODER.cpp m_encodeConfig.rcParams.lookaheadDepth = %d\n",
                  static_cast<int>(m_config.rateControl.unLookaheadDepth));
    TRLLogMessage(false, "NVENCODER.cpp m_bOutputInVideoMemory resized to size = %d\n",
                  static_cast<int>(m_initParams.bEnableOutputInVideoMemory));

    ReplaceEndOfStreamEvent();
    // The indices are cleared before the threads start, because the threads begin to use theirs at
    // once.
    m_nSubmitIndex = 0;
    m_nStartIndex = 0;
    m_nOutputIndex = 0;
    m_nFramesInFlight = 0;
    StartThreads();
    m_unGateTime = TRLGetMicroseconds32();
    OpenFirstFramesDump();
    if (MillisecondsSince(nStart) > 500)
        TRLLogMessage(false, "[Perf warning] %0.3fms - videonvenc::PostInit",
                      MillisecondsSince(nStart));
    return true;
}

// Makes the event, bitstream buffer and registered texture of one slot at the applied size. On
// false the frame may be partly made, and the caller has to pass it to DestroyResources.
bool videomaker1enc::CreateResources(Resources_t& frame) {
    // The texture's format and the buffer format it is registered with further down have to
    // describe the same layout, so both follow from m_unInputFormat.
    const gpu::EFormat eFormat = m_unInputFormat == VideoEncBuffer_YUV420_10Bit
                                     ? static_cast<gpu::EFormat>(104)
                                     : gpu::EFormat::NV12;
    // Resets itself when a wait succeeds, so one signal stands for one finished picture and the
    // slot can be used again without clearing it.
    frame.pCompletion = std::make_unique<os::CEvent>(os::EReset::Auto);
    if (m_functions.nvEncRegisterAsyncEvent(m_pEncoder, frame.pCompletion.get()) !=
        VideoEnc_Success)
        TRLLogMessage(false, "Error: Failed to create completion event %p. Error: %d\n",
                      static_cast<void*>(frame.pCompletion.get()), 0);
    const NVENCSTATUS nBitstream =
        m_functions.nvEncCreateBitstreamBuffer(m_pEncoder, &frame.pBitstream);
    if (nBitstream != VideoEnc_Success) {
        TRLLogMessage(m_bDebugErrorsFatal,
                      "Error: cannot create bitstream buffer = %p. Error: %d\n", frame.pBitstream,
                      nBitstream);
        return false;
    }
    gpu::EResult eResult{};
    frame.pTexture = m_pDevice->CreateTexture({.unWidth = static_cast<uint32_t>(m_nAppliedWidth),
                                               .unHeight = static_cast<uint32_t>(m_nAppliedHeight),
                                               .eFormat = eFormat,
                                               .unBindFlags = gpu::Bind_RenderTarget},
                                              &eResult);
    if (!frame.pTexture) {
        TRLLogMessage(m_bDebugErrorsFatal,
                      "Error: Got error code %d when trying to create textures. (Fmt: %d / %d)\n",
                      static_cast<int>(eResult), static_cast<int>(m_unInputFormat),
                      static_cast<int>(eFormat));
        return false;
    }
    // The registration lasts as long as the texture; the mapping, by contrast, is made for each
    // picture in StartEncodeData and ended once its output is read.
    const VideoEncRegisterResource_t resource{
        .eType = VideoEncResource_DirectX,
        .unWidth = static_cast<uint32_t>(m_nAppliedWidth),
        .unHeight = static_cast<uint32_t>(m_nAppliedHeight),
        .unPitch = 0,
        .pResource = frame.pTexture.Get(),
        .eBufferFormat = static_cast<EVideoEncBufferFormat>(m_unInputFormat)};
    const NVENCSTATUS nRegister =
        m_functions.nvEncRegisterResource(m_pEncoder, &resource, &frame.pRegistered);
    if (nRegister != VideoEnc_Success) {
        TRLLogMessage(
            m_bDebugErrorsFatal,
            "Error: Could not allocate resource for NVENC (%d x %d, %d, %d, %p)  Error: %d\n",
            m_nAppliedWidth, m_nAppliedHeight, static_cast<int>(m_unInputFormat), 0,
            static_cast<void*>(frame.pTexture.Get()), nRegister);
        return false;
    }
    TRLLogMessage(false, "[Alloc] Created d3d11 texture = %p\n",
                  static_cast<void*>(frame.pTexture.Get()));
    TRLLogMessage(false, "[Alloc] Registered texture resource = %p\n", frame.pRegistered);
    TRLLogMessage(false, "[Alloc] Created bitstream buffer = %p\n", frame.pBitstream);
    TRLLogMessage(false, "[Alloc] Created m_vpCompletionEvent %p\n",
                  static_cast<void*>(frame.pCompletion.get()));
    return true;
}

// Copes with a frame that is partly made and can be called twice, since each member is cleared as
// it goes. The registration has to end before the texture is released, and the event has to be
// unregistered before it is destroyed. A mapped input has to be unmapped by the caller first.
void videomaker1enc::DestroyResources(Resources_t& frame) {
    if (frame.pRegistered)
        m_functions.nvEncUnregisterResource(m_pEncoder, std::exchange(frame.pRegistered, nullptr));
    frame.pTexture = nullptr;
    if (frame.pCompletion)
        m_functions.nvEncUnregisterAsyncEvent(m_pEncoder, frame.pCompletion.get());
    frame.pCompletion.reset();
    if (frame.pBitstream)
        m_functions.nvEncDestroyBitstreamBuffer(m_pEncoder,
                                                std::exchange(frame.pBitstream, nullptr));
}

bool videomaker1enc::AllocateSlot(Slot_t& slot) {
    if (!CreateResources(slot.frame)) {
        // Gives back whatever was made before the failure. The state is left alone, so an
        // unallocated slot stays so and the manage thread tries it again at a later wake.
        DestroyResources(slot.frame);
        return false;
    }
    // Set last, because SubmitFrame may take the slot the moment it reads as free.
    SetState(slot, Slot_Free);
    return true;
}

// Destroys on the spot, unlike DelayedCleanup. TearDownEncoder uses it after the threads are
// joined, so nobody else can be holding the slot.
void videomaker1enc::ReleaseSlot(Slot_t& slot) {
    if (slot.pMapped)
        m_functions.nvEncUnmapInputResource(m_pEncoder, std::exchange(slot.pMapped, nullptr));
    DestroyResources(slot.frame);
    SetState(slot, Slot_Unallocated);
}

// Gives the ring fresh resources after a reset without paying for the destruction of the old ones
// on the submitting thread: they go to m_deleteQueue, which the manage thread empties. The stream
// has to be ended first, as the encoder may otherwise still use them. bKeepPool is true when size
// and slices are unchanged, so that spare frames still fit.
void videomaker1enc::DelayedCleanup(bool bKeepPool) {
    const int64_t nStart = os::GetTicks();
    {
        // Keeps the manage thread from allocating slots or touching pool and queue during the
        // exchange.
        const std::scoped_lock lock(m_cleanupMutex);
        for (Slot_t& slot : m_slots) {
            if (slot.pMapped)
                m_functions.nvEncUnmapInputResource(m_pEncoder,
                                                    std::exchange(slot.pMapped, nullptr));
            // The exchange leaves an empty frame in the slot, so the old texture now has one
            // owner, the queue.
            if (slot.frame.IsMade()) {
                TRLLogMessage(false, "[DelayedCleanup] Adding frame[%d] to delete queue: %p\n",
                              static_cast<int>(&slot - m_slots.data()),
                              static_cast<void*>(slot.frame.pTexture.Get()));
                m_deleteQueue.push_back(std::exchange(slot.frame, Resources_t{}));
            }
            SetState(slot, Slot_Unallocated);
        }
        if (!bKeepPool) {
            // Spare frames were made for the previous size or slice count and cannot serve the new
            // one.
            for (Resources_t& frame : m_pool)
                m_deleteQueue.push_back(std::move(frame));
            m_pool.clear();
        }
        for (int nSlot = 0; nSlot < k_nSlots; ++nSlot) {
            Slot_t& slot = m_slots[nSlot];
            // Spare frames are dealt out first. Beyond them, slots 0 and 1 are made here so that
            // the stream can start at once, and the rest wait for the manage thread. With one
            // spare frame, slot 0 takes it, slot 1 is made new and slot 2 stays unallocated.
            if (bKeepPool && !m_pool.empty()) {
                slot.frame = std::move(m_pool.back());
                m_pool.pop_back();
                TRLLogMessage(false, "[DelayedCleanup] Using pool frame[%d]: %p\n", nSlot,
                              static_cast<void*>(slot.frame.pTexture.Get()));
                SetState(slot, Slot_Free);
            } else if (nSlot < 2) {
                TRLLogMessage(false, "[DelayedCleanup] Init new frame[%d]: %p\n", nSlot,
                              static_cast<void*>(&slot));
                AllocateSlot(slot);
            }
        }
    }
    ReplaceEndOfStreamEvent();
    // Starts the filling of the remaining slots without waiting for the next submitted frame.
    m_manageWake.release();
    if (MillisecondsSince(nStart) > 50)
        TRLLogMessage(false, "[Perf warning] %0.3fms - Reinit::Cleanup", MillisecondsSince(nStart));
}

// Makes one pass for each release of m_manageWake, which SubmitFrame gives once per accepted
// frame. A pass does a bounded amount of work in order of urgency: missing slots, then one spare
// frame, then old resources.
void videomaker1enc::ManageFramesThread(std::stop_token stop) {
    MarkEncoderThread();
    while (true) {
        m_manageWake.acquire();
        if (stop.stop_requested() || m_bStop)
            break;
        // Held for the whole pass, so a DelayedCleanup that comes meanwhile waits for it to end.
        const std::scoped_lock lock(m_cleanupMutex);
        int nAllocated = 0;
        // Begins at the start index, so that the slots that come up next are made first, and stops
        // after two to keep the pass short.
        for (int i = 0; i < k_nSlots && nAllocated < 2; ++i) {
            Slot_t& slot = m_slots[(m_nStartIndex + i) % k_nSlots];
            if (StateOf(slot) != Slot_Unallocated)
                continue;
            if (AllocateSlot(slot)) {
                TRLLogMessage(false, "[Manage] Initialize new frame[%d]: %p",
                              static_cast<int>(&slot - m_slots.data()),
                              static_cast<void*>(slot.frame.pTexture.Get()));
                ++nAllocated;
            }
        }
        // A spare frame is made when no slot was allocated in this pass, and at most one at a
        // time.
        if (nAllocated == 0 && static_cast<int32_t>(m_pool.size()) < m_nMaxPoolBuffers) {
            Resources_t frame;
            if (CreateResources(frame)) {
                TRLLogMessage(false, "[Manage] New pool frame: %p. (size: %d)",
                              static_cast<void*>(frame.pTexture.Get()),
                              static_cast<int>(m_pool.size() + 1));
                m_pool.push_back(std::move(frame));
                ++nAllocated;
            } else {
                DestroyResources(frame);
            }
        }
        // Destruction waits for a pass without allocations unless more than ten frames are queued.
        // An idle pass with 5 queued destroys one and leaves 4; any pass with 13 queued destroys
        // three and stops at 10. This spreads the cost and still bounds the memory held.
        while (!m_deleteQueue.empty() && (nAllocated == 0 || m_deleteQueue.size() > 10)) {
            TRLLogMessage(false, "[Manage] Deallocate: %p. Queue size: %d",
                          static_cast<void*>(m_deleteQueue.front().pTexture.Get()),
                          static_cast<int>(m_deleteQueue.size()));
            DestroyResources(m_deleteQueue.front());
            m_deleteQueue.pop_front();
            if (m_deleteQueue.size() <= 10)
                break;
        }
    }
    TRLLogMessage(false, "Completing videonvenc::ManageFramesThread");
}

void videomaker1enc::ReplaceEndOfStreamEvent() {
    // Registered like the slots' events, so that the library leaves an end of stream that was
    // given up on alone once its event is gone.
    if (m_pEndOfStream && m_pEncoder)
        m_functions.nvEncUnregisterAsyncEvent(m_pEncoder, m_pEndOfStream.get());
    // Replaced after the old event is unregistered, since the library must not keep a pointer to
    // an event that is gone. A new one also starts unsignalled, so a late end of the previous
    // stream cannot be taken for the next.
    m_pEndOfStream = std::make_unique<os::CEvent>(os::EReset::Auto);
    if (m_pEncoder)
        m_functions.nvEncRegisterAsyncEvent(m_pEncoder, m_pEndOfStream.get());
}

// Starts filled slots in ring order. It sleeps when the slot at its index is not filled and looks
// again after a wake, so surplus wakes do no harm.
void videomaker1enc::StartEncodeDataThread(std::stop_token stop) {
    MarkEncoderThread();
    while (!stop.stop_requested() && !m_bStop) {
        // Answered between two pictures, on the thread that uses the index. After the
        // acknowledgement nothing of the old stream can be started, because its slots were marked
        // Abandoned before the request was made.
        if (m_bStartResetRequest.exchange(false)) {
            m_nStartIndex = 0;
            m_bStartResetAck = true;
        }
        // StartEncodeData advances m_nStartIndex itself, so the loop must not do it too.
        Slot_t& slot = m_slots[m_nStartIndex];
        if (StateOf(slot) == Slot_Filled) {
            StartEncodeData(slot);
            continue;
        }
        m_startWake.acquire();
    }
    TRLLogMessage(false, "Completing videonvenc::StartEncodeDataThread");
}

void videomaker1enc::StartThreads() {
    // Has to be cleared before the threads start, or they would leave their loops at once after an
    // earlier StopThreads.
    m_bStop = false;
    // Without this thread SubmitFrame calls StartEncodeData directly, and EOSAndResetThreadStates
    // takes a thread that is not joinable as the sign of that mode.
    if (m_bAsyncStartEncode)
        m_startThread = std::jthread([this](std::stop_token stop) { StartEncodeDataThread(stop); });
    m_outputThread = std::jthread([this](std::stop_token stop) { GetEncodedDataThread(stop); });
    m_manageThread = std::jthread([this](std::stop_token stop) { ManageFramesThread(stop); });
}

void videomaker1enc::StopThreads() {
    // The flag comes before the releases, so that a thread woken from its semaphore finds it set.
    // The output thread may instead be waiting for a picture, but that wait ends after 100 ms.
    m_bStop = true;
    for (std::jthread* pThread : {&m_startThread, &m_outputThread, &m_manageThread})
        pThread->request_stop();
    m_startWake.release();
    m_outputWake.release();
    m_manageWake.release();
    // A thread that was never started is not joinable and is passed over, so this may run before
    // PostInit or twice.
    for (std::jthread* pThread : {&m_startThread, &m_outputThread, &m_manageThread})
        if (pThread->joinable())
            pThread->join();
}

// Ends the running stream, optionally replaces the slots' resources, and reconfigures the encoder
// for the applied size and slice count, which SubmitFrame has to store beforehand. Returns false
// when the threads did not stop in time, before any resource has been touched.
bool videomaker1enc::ReinitEncoder(bool bReallocate, bool bKeepPool) {
    const int64_t nStart = os::GetTicks();
    OpenFirstFramesDump();
    if (ITRLEncoderSession* pSession = Session())
        pSession->SetFrameLogFlag(bReallocate ? 0 : 1);
    m_initParams.unEncodeWidth = m_initParams.unDisplayWidth =
        static_cast<uint32_t>(m_nAppliedWidth);
    m_initParams.unEncodeHeight = m_initParams.unDisplayHeight =
        static_cast<uint32_t>(m_nAppliedHeight);
    // Calculated as a double because the product can exceed 32 bits. The threshold is 2139095040
    // pixels per second: 5000 x 4000 at 90 Hz is 1800000000 and gets level 6.1, while at 120 Hz it
    // is 2400000000 and gets 6.2.
    const double flPixelRate =
        static_cast<double>(m_nAppliedWidth) * m_nAppliedHeight * FrameRate();
    m_config.hevc.unLevel = flPixelRate > 0x7F800000 ? k_unLevel62 : k_unLevel61;
    m_config.hevc.unTier = 1;
    m_config.hevc.bRepeatSpsPps = 1;
    m_config.hevc.eSliceMode = VideoEncSlice_Count;
    m_config.hevc.unSliceModeData = static_cast<uint32_t>(m_nAppliedSlices);
    m_config.hevc.bConstrainedIntraPrediction = 1;
    m_config.rateControl.eMode = VideoEncRateControl_VBR;
    // Starting values for the reconfiguration below; PrepareRateControl replaces average and
    // maximum with the current target in each frame's own copy.
    m_config.rateControl.unAverageBitRate = 30000000;
    m_config.rateControl.unMaxBitRate = 80000000;
    m_config.rateControl.bMultiPass = 0;
    m_config.rateControl.bAdaptiveQuantization = 0;
    // Has to use the same test as CheckOrGenerateSpatialRateControl, which builds a map for this
    // layout and clears it for others.
    m_config.rateControl.eQpMapMode = GetLayoutMode() == TRLLayout_FourTilesInAColumn
                                          ? VideoEncQpMap_Delta
                                          : VideoEncQpMap_Disabled;
    // Seeds the buffer size of the first frame after the reset, which PrepareRateControl derives
    // from the previous frame's values. At 90 Hz that is 80000000 / 90 = 888888 bits.
    m_unPreviousMaxBitRate = m_config.rateControl.unMaxBitRate;
    m_unPreviousFrameRate = m_initParams.unFrameRateNumerator;
    PublishStatistic("encResets", ++m_nEncoderResets);

    TRLLogMessage(false,
                  bReallocate ? "Starting encoder reset with reallocate (%d)...\n"
                              : "Starting encoder reset (%d)...\n",
                  m_nAppliedSlices);
    // Has to come before the cleanup: the encoder may still be reading textures or writing
    // bitstreams until the stream has ended.
    if (!EOSAndResetThreadStates(true))
        return false;
    if (bReallocate)
        DelayedCleanup(bKeepPool);
    const VideoEncReconfigureParams_t reconfigure{
        .reInitEncodeParams = m_initParams, .bResetEncoder = 1, .bForceIdr = 1};
    // A failure is logged and the reinit still counts as done, so the stream goes on with the
    // forced key frame.
    if (const NVENCSTATUS nStatus = m_functions.nvEncReconfigureEncoder(m_pEncoder, &reconfigure);
        nStatus != VideoEnc_Success)
        TRLLogMessage(false, "Error: Reinit m_nvenc.nvEncReconfigureEncoder failed with %d\n",
                      nStatus);
    m_bSessionCreated = true;
    const double flMilliseconds = MillisecondsSince(nStart);
    TRLLogMessage(false, "Finished encoder reinit (%d). Took: %0.3fms\n", bReallocate ? 1 : 0,
                  flMilliseconds);
    if (flMilliseconds > 50)
        TRLLogMessage(false, "[Perf warning] %0.3fms - videonvenc::ReinitEncoder", flMilliseconds);
    return true;
}

// Brings both threads to the start of the ring and drains the encoder. The order is the point:
// abandon the slots, have the start thread acknowledge, send the end of stream, have the output
// thread acknowledge, wait for the end, then unmap and free the slots. bSessionStays is false in a
// teardown, where a further reset would be pointless.
bool videomaker1enc::EOSAndResetThreadStates(bool bSessionStays) {
    const int64_t nStart = os::GetTicks();
    const CSlowScopeWarning whole(50, "EOSAndResetThreadStates took too long.");
    // Without an encoder or an output thread nobody would answer, so the indices and states are
    // simply set back here.
    if (!m_pEncoder || !m_pEndOfStream || !m_outputThread.joinable()) {
        TRLLogMessage(false, "[EOS] Encoder not setup, not sending EOS.");
        m_nSubmitIndex = 0;
        m_nStartIndex = 0;
        m_nOutputIndex = 0;
        SetAllFrameStates(Slot_Free);
        return true;
    }
    // The start thread acts on Filled and the output thread on Encoding, so this one change makes
    // both pass over the old pictures.
    SetAllFrameStates(Slot_Abandoned);
    WarnIfSlow(nStart, 10, "Finding in progress frames took too long.");
    // The acknowledgement is cleared before the request is raised; the other way round, a quick
    // answer could be wiped out and the wait would run into its limit.
    m_bOutputResetAck = false;
    m_bOutputResetRequest = true;
    m_bStartResetAck = !m_startThread.joinable();
    m_bStartResetRequest = m_startThread.joinable();
    // In this mode pictures are started on the submitting thread, which is the one running here
    // when a frame caused the reset, so the index can be set directly.
    if (!m_startThread.joinable())
        m_nStartIndex = 0;
    // One limit for both waits: if the start thread takes 4 s, the output thread has 6 s left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto waitForAck = [&](const std::atomic<bool>& bAck) {
        while (!bAck) {
            if (std::chrono::steady_clock::now() > deadline) {
                TRLLogMessage(true, "[EOS] Threads never reset. Waited 10s. Timed out.");
                return false;
            }
            // Released in each round because either thread may be asleep on its semaphore and
            // would not see the request. The extra counts merely cause some empty rounds later.
            m_outputWake.release();
            m_startWake.release();
            std::this_thread::yield();
        }
        return true;
    };
    // The start thread stops first: no picture of the old stream may follow its end.
    int64_t nStepStart = os::GetTicks();
    if (!waitForAck(m_bStartResetAck))
        return false;
    WarnIfSlow(nStepStart, 50, "EOS::Waiting on threads to stop");
    nStepStart = os::GetTicks();
    // Carries no input; the library signals this event once the pictures before it are finished.
    const VideoEncPictureParams_t endOfStream{.unEncodePicFlags = VideoEncPicture_EndOfStream,
                                              .pCompletionEvent = m_pEndOfStream.get()};
    if (const NVENCSTATUS nStatus = m_functions.nvEncEncodePicture(m_pEncoder, &endOfStream);
        nStatus != VideoEnc_Success)
        TRLLogMessage(false,
                      "Error: Got error during nvEncEncodePicture EOS with NVENCSTATUS. %d. "
                      "Error: %s\n",
                      nStatus, m_functions.nvEncGetLastErrorString(m_pEncoder));
    WarnIfSlow(nStepStart, 10, "Submitting EOS encode");
    nStepStart = os::GetTicks();
    // The output thread must have left its slot before the mappings and events below are touched.
    if (!waitForAck(m_bOutputResetAck))
        return false;
    WarnIfSlow(nStepStart, 50, "EOS::Waiting on threads to stop");
    nStepStart = os::GetTicks();
    // Waits up to 5 s. If the end does not arrive and the session is to stay, a severe reset is
    // raised, and the next SubmitFrame builds a new session.
    if (!m_pEndOfStream->Wait(std::chrono::milliseconds(k_nEndOfStreamLimitMs)) && bSessionStays)
        RaiseResetLevel(ResetLevel_Severe);
    WarnIfSlow(nStepStart, 50, "Took a long time for EOS to complete.");
    // The other two indices were already set back by their threads, or above when there is no
    // start thread.
    m_nSubmitIndex = 0;
    m_nFramesInFlight = 0;
    for (Slot_t& slot : m_slots) {
        // The stream's pictures are done: those that were abandoned still hold their input.
        if (slot.pMapped)
            m_functions.nvEncUnmapInputResource(m_pEncoder, std::exchange(slot.pMapped, nullptr));
        // An abandoned picture may have signalled its event without anyone waiting for it. Left
        // set, it would make the output thread read the slot's next picture before it is finished.
        if (slot.frame.pCompletion)
            slot.frame.pCompletion->Reset();
    }
    SetAllFrameStates(Slot_Free);
    return true;
}

void videomaker1enc::TearDownEncoder() {
    TRLLogMessage(false, "NVENC: TearDownEncoder (%p)\n", m_pEncoder);
    // An encoder that was opened but not initialised has no stream to end.
    if (m_pEncoder && m_bReady)
        EOSAndResetThreadStates(false);
    m_bReady = false;
    m_bSessionCreated = false;
    // From here no thread uses a slot, the pool or the queue, which is why they are emptied below
    // without m_cleanupMutex.
    StopThreads();
    if (!m_pEncoder) {
        TRLLogMessage(false, "NVENC: TearDownEncoder complete (no encoder to teardown).\n");
        return;
    }
    for (Slot_t& slot : m_slots)
        ReleaseSlot(slot);
    for (Resources_t& frame : m_pool)
        DestroyResources(frame);
    for (Resources_t& frame : m_deleteQueue)
        DestroyResources(frame);
    m_pool.clear();
    m_deleteQueue.clear();
    // Comes last, because the resources above are unregistered through this session.
    if (const NVENCSTATUS nStatus = m_functions.nvEncDestroyEncoder(m_pEncoder);
        nStatus != VideoEnc_Success)
        TRLLogMessage(false, "Error: nvEncDestroyEncoder() failed to destroy. Error: %d\n",
                      nStatus);
    m_pEncoder = nullptr;
    // Zeroes differ from a real size, so the next accepted frame reconfigures and allocates for
    // the new session.
    m_nAppliedWidth = m_nAppliedHeight = m_nAppliedSlices = 0;
    TRLLogMessage(false, "NVENC: TearDownEncoder complete.\n");
}

int32_t videomaker1enc::ReadCodecSet() {
    ITRLEncoderSession* pSession = Session();
    if (!pSession)
        return m_nCodecSet;
    // The first of the two names that the peer has sent decides, so the override goes before the
    // plain one. Without a session or either text the present value is returned, which SubmitFrame
    // sees as no change.
    for (const char* pchName : {"CodecSetOVR", "CodecSet"})
        if (const std::optional<std::string> sText = pSession->PeerText(pchName))
            return TRLRateModeFromName(*sText);
    return m_nCodecSet;
}

// Blocks the submitting thread until the encoder side has freed the slot or the manage thread has
// allocated it. On false the frame is dropped while m_nSubmitIndex stays put, so the next frame
// tries the same slot and the ring keeps its order.
bool videomaker1enc::WaitForFreeSlot(Slot_t& slot, uint32_t unFrame) {
    const int64_t nStart = os::GetTicks();
    bool bWarned = false;
    while (StateOf(slot) != Slot_Free) {
        // Lets a stopping encoder end the wait early instead of after the full limit.
        if (m_bStop)
            return false;
        if (!bWarned) {
            TRLLogMessage(false,
                          "Warning: Overflow: Frame %d not in expected state. Expecting: %d. Got: "
                          "%d. Waiting 100 and trying again.",
                          static_cast<int>(unFrame), Slot_Free, StateOf(slot));
            bWarned = true;
        }
        if (MillisecondsSince(nStart) > k_nSlotWaitLimitMs) {
            TRLLogMessage(m_bDebugErrorsFatal,
                          "Error: Perf: Frame %d not in expected state. Waited 2 seconds for it to "
                          "resolve but still failed.",
                          static_cast<int>(unFrame));
            return false;
        }
        std::this_thread::yield();
    }
    if (MillisecondsSince(nStart) > 10)
        TRLLogFlooded(g_idleWaitLines,
                      "[Perf warning] %0.3fms - SubmitFrame waited on idle state too long. Buffer "
                      "too small.",
                      MillisecondsSince(nStart));
    return true;
}

void videomaker1enc::PrepareRateControl(Slot_t& slot, int32_t nFrameIntervalUs) {
    // The slot gets its own copy, so the start thread can use it later while m_config and the
    // target move on.
    slot.config = m_config;
    VideoEncRateControl_t& rate = slot.config.rateControl;
    // The target is in megabits per second: 50 becomes 50000000.
    rate.unAverageBitRate = static_cast<uint32_t>(GetTargetBitrate() * 1000000.0);
    rate.unMaxBitRate = static_cast<uint32_t>(rate.unAverageBitRate * k_flMaxBitRateFactor);
    // A limit of 0 means that none is known. Above the limit, the rate is set to one less than it.
    if (m_unMaxBitsPerSecond && rate.unMaxBitRate > m_unMaxBitsPerSecond) {
        TRLLogMessage(false, "Warning: unMaxBitRate (%u) over m_nMaxMBPerSecond (%u)\n",
                      rate.unMaxBitRate, m_unMaxBitsPerSecond);
        rate.unMaxBitRate = m_unMaxBitsPerSecond - 1;
    }
    // The buffer holds one frame's share of the maximum rate, taken from the previous frame:
    // 80000000 at 90 frames per second gives 888888 bits. The lower bound of 1 prevents a division
    // by zero.
    rate.unVbvBufferSize = m_unPreviousMaxBitRate / std::max<uint32_t>(m_unPreviousFrameRate, 1);
    if (m_unMaxBitsPerFrame && rate.unVbvBufferSize > m_unMaxBitsPerFrame) {
        TRLLogMessage(false, "Warning: unVbvBufferSizeBits (%u) over m_unMaxBitsPerFrame (%u)\n",
                      rate.unVbvBufferSize, m_unMaxBitsPerFrame);
        rate.unVbvBufferSize = m_unMaxBitsPerFrame - 1;
    }
    rate.bZeroReorderDelay = 1;
    // Clamping keeps a bad interval from giving a wild rate or a division by zero. 11111 us gives
    // 90, 0 is taken as 6000 and gives 166, and 200000 is taken as 80000 and gives 12.
    const uint32_t unFrameRate =
        1000000u / static_cast<uint32_t>(std::clamp(nFrameIntervalUs, 6000, 80000));
    // Kept after the clamps above, so the next frame's buffer is derived from the rate that was
    // really set.
    m_unPreviousMaxBitRate = rate.unMaxBitRate;
    m_unPreviousFrameRate = unFrameRate;
    slot.reconfigure = VideoEncReconfigureParams_t{
        .reInitEncodeParams = m_initParams, .bResetEncoder = 0, .bForceIdr = m_bForceIdr ? 1u : 0u};
    VideoEncInitializeParams_t& init = slot.reconfigure.reInitEncodeParams;
    init.unFrameRateNumerator = unFrameRate;
    init.unFrameRateDenominator = 1;
    init.unEncodeWidth = static_cast<uint32_t>(m_nRequestedWidth);
    init.unEncodeHeight = static_cast<uint32_t>(m_nRequestedHeight);
    // The copied parameters still point to m_config. Without this line the rates of this slot and
    // the parameter set id set in StartEncodeData would not reach the encoder.
    init.pConfig = &slot.config;
}

// Takes one picture through gate, pending resets, reconfiguration, copy and hand-over. An early
// return drops the picture, and the next one starts again from whatever state is left. The order
// of the steps matters: the slot is marked Filled after everything in it has been written.
void videomaker1enc::SubmitFrame(gpu::ITexture* pFrame, const TRLFrameDescription_t& description,
                                 int32_t nFrameIntervalUs) {
    const int64_t nStart = os::GetTicks();
    // Counted before the checks, so frames that are dropped below count too.
    CountInputFrame();
    if (!m_bReady && !PostInit())
        return;
    if (m_bGated) {
        if (TRLMicrosecondsBetween(m_unGateTime, TRLGetMicroseconds32()) < k_nGateUs)
            return;
        TRLLogMessage(false, "NVENC Is now degated.\n");
        m_bGated = false;
    }
    const int32_t nLevel = TakePendingReset();
    // Builds a new session from nothing and drops this picture. The teardown has cleared
    // m_bSessionCreated, so the next accepted one goes through ReinitEncoder and gets its slots.
    if (nLevel == ResetLevel_Severe) {
        TearDownEncoder();
        const bool bReinit = InitVendorSpecific(0, m_pDevice, m_pContext) && PostInit();
        if (bReinit)
            TRLLogMessage(false, "Complete reinit success. Took: %0.1fms",
                          MillisecondsSince(nStart));
        else
            TRLLogMessage(true, "Forced Stream reset has failed. Code: 0x13 ");
        return;
    }
    if (description.unSpatialEncodingMode != k_unSpatialModeTiles) {
        TRLLogMessage(m_bDebugErrorsFatal,
                      "Error: Unhandled nSpatialEncodeMode, cannot determine nNumSlices\n");
        return;
    }
    const int32_t nSlices = GetSliceCount();
    const int32_t nCodecSet = ReadCodecSet();
    const bool bWidthChanged = m_nRequestedWidth != m_nAppliedWidth;
    const bool bHeightChanged = m_nRequestedHeight != m_nAppliedHeight;
    const bool bSlicesChanged = nSlices != m_nAppliedSlices;
    // m_bSessionCreated is false after PostInit, so the first frame of a session comes through
    // here even if nothing else differs.
    if (bWidthChanged || bHeightChanged || bSlicesChanged || nCodecSet != m_nCodecSet ||
        !m_bSessionCreated || nLevel == ResetLevel_KeyFrame || nLevel == ResetLevel_Reallocate) {
        TRLLogMessage(false, "Starting NVENC reset configuration Cause Mask: %d%d%d%d%d%d\n",
                      bWidthChanged, bHeightChanged, bSlicesChanged, nLevel, 0, !m_bSessionCreated);
        // A changed codec set or a request for a key frame restarts the stream with the present
        // resources; the other causes need new ones.
        const bool bReallocate = bWidthChanged || bHeightChanged || bSlicesChanged ||
                                 !m_bSessionCreated || nLevel == ResetLevel_Reallocate;
        // The applied values have to be stored first, because ReinitEncoder and CreateResources
        // take size and slices from them.
        m_nAppliedWidth = m_nRequestedWidth;
        m_nAppliedHeight = m_nRequestedHeight;
        m_nAppliedSlices = nSlices;
        m_nCodecSet = nCodecSet;
        m_bForceIdr = true;
        // Spare frames can be kept when a reset merely replaces the slots, for example after the
        // encoder returned an empty packet.
        const bool bKeepPool = !bWidthChanged && !bHeightChanged && !bSlicesChanged;
        if (!ReinitEncoder(bReallocate, bKeepPool))
            return;
        if (!m_bReady) {
            TRLLogMessage(m_bDebugErrorsFatal, "Error: enc failed to initialize the session.\n");
            return;
        }
    }

    Slot_t& slot = m_slots[m_nSubmitIndex];
    if (!WaitForFreeSlot(slot, description.unFrameIndex))
        return;
    // Taken after the wait for the slot, so the encode times measured from it leave that wait out.
    slot.unSubmitTime = TRLGetMicroseconds32();
    {
        // The copy goes to the GPU now: the picture may be started from the start thread.
        const std::scoped_lock lock(m_pDevice->GetContextMutex());
        m_pContext->CopyResource(*slot.frame.pTexture, *pFrame);
        m_pContext->Flush();
    }
    // Travels with the slot to the output thread, which passes it to the sender together with the
    // bits.
    slot.description = description;
    PrepareRateControl(slot, nFrameIntervalUs);
    CheckOrGenerateSpatialRateControl(description);
    // Input, output and completion event are left out here; StartEncodeData adds them once the
    // texture is mapped.
    slot.picture = VideoEncPictureParams_t{
        .unInputWidth = static_cast<uint32_t>(m_nAppliedWidth),
        .unInputHeight = static_cast<uint32_t>(m_nAppliedHeight),
        .unEncodePicFlags = m_bForceIdr
                                ? uint32_t{VideoEncPicture_ForceIntra | VideoEncPicture_ForceIdr |
                                           VideoEncPicture_OutputSpsPps}
                                : uint32_t{VideoEncPicture_OutputSpsPps},
        .unFrameIndex = description.unFrameIndex,
        .eBufferFormat = static_cast<EVideoEncBufferFormat>(m_unInputFormat),
        .ePictureStructure = VideoEncPictureStructure_Frame,
        .eSliceMode = VideoEncSlice_Count,
        .unSliceModeData = static_cast<uint32_t>(m_nAppliedSlices),
        .bConstrainedFrame = 1,
        .pQpDeltaMap = m_qpDeltaMap.empty() ? nullptr : m_qpDeltaMap.data(),
        .unQpDeltaMapSize = static_cast<uint32_t>(m_qpDeltaMap.size())};
    // Cleared after PrepareRateControl and the picture flags have both read it, so one request
    // gives one forced key frame.
    m_bForceIdr = false;
    // Hands the slot over: from here the start thread may use it. The state has to be set before
    // the wake, or the thread could look too early and go back to sleep.
    SetState(slot, Slot_Filled);
    if (m_bAsyncStartEncode)
        m_startWake.release();
    else
        StartEncodeData(slot);
    m_nSubmitIndex = (m_nSubmitIndex + 1) % k_nSlots;
    // Gives the manage thread one pass per accepted frame, which is how missing slots and old
    // resources are worked off while the stream runs.
    m_manageWake.release();
    const double flMilliseconds = MillisecondsSince(nStart);
    PublishStatistic("encSubmitFrameMS", flMilliseconds);
    if (flMilliseconds > 10)
        TRLLogFlooded(g_slowSubmitLines, "[Perf warning] %0.3fms - videonvenc::SubmitFrame",
                      flMilliseconds);
}

void videomaker1enc::StartEncodeData(Slot_t& slot) {
    const uint32_t unFrame = slot.description.unFrameIndex;
    const int32_t nSinceSubmit = TRLMicrosecondsBetween(slot.unSubmitTime, TRLGetMicroseconds32());
    if (nSinceSubmit > 1000)
        TRLLogFlooded(g_lateStartLines,
                      "Perf warning: Getting from SubmitFrame to StartEncode took %0.3fms",
                      nSinceSubmit * 0.001);
    // Advanced before the steps that can fail, so that after a failure the thread goes on to the
    // next slot instead of repeating this one.
    m_nStartIndex = (m_nStartIndex + 1) % k_nSlots;
    // HEVC allows parameter set ids from 0 to 15, so the frame index is wrapped: frame 35 uses 3.
    // The reconfiguration below sees the value because its parameters point to slot.config.
    slot.config.hevc.unSpsId = unFrame % 16;
    slot.picture.ulInputTimeStamp = unFrame;
    if (const NVENCSTATUS nStatus =
            m_functions.nvEncReconfigureEncoder(m_pEncoder, &slot.reconfigure);
        nStatus != VideoEnc_Success) {
        const VideoEncInitializeParams_t& init = slot.reconfigure.reInitEncodeParams;
        TRLLogMessage(false,
                      "Error: Failed during nvEncReconfigureEncoder. Errorcode: %d // Would be "
                      "fatal: %d // %d / %d / %d / %d / %d\n",
                      nStatus, 0, static_cast<int>(init.unFrameRateDenominator),
                      static_cast<int>(init.unFrameRateNumerator),
                      static_cast<int>(slot.config.rateControl.unMaxBitRate),
                      static_cast<int>(slot.config.rateControl.unAverageBitRate),
                      static_cast<int>(slot.config.rateControl.unVbvBufferSize));
    }
    // The mapping lasts from here until GetEncodedPacket, a failed submission below, or a reset
    // ends it.
    if (const NVENCSTATUS nStatus =
            m_functions.nvEncMapInputResource(m_pEncoder, slot.frame.pRegistered, &slot.pMapped);
        nStatus != VideoEnc_Success) {
        // An error on a slot that a reset has abandoned is expected and therefore not fatal.
        TRLLogMessage(m_bDebugErrorsFatal && StateOf(slot) != Slot_Abandoned,
                      "Error: Failed to map input resource[%d] %p. Errorcode: %d\n",
                      static_cast<int>(&slot - m_slots.data()), slot.frame.pRegistered, nStatus);
        // The frame is dropped; the slot serves the next one.
        SetState(slot, Slot_Free);
        return;
    }
    slot.picture.pInputBuffer = slot.pMapped;
    slot.picture.pOutputBitstream = slot.frame.pBitstream;
    slot.picture.pCompletionEvent = slot.frame.pCompletion.get();
    const int64_t nStart = os::GetTicks();
    NVENCSTATUS nEncodeStatus = VideoEnc_Success;
    {
        // The library may read the picture through the device's context, which the present
        // thread records on too.
        const std::scoped_lock lock(m_pDevice->GetContextMutex());
        VR_TRACE_SCOPE("videonvenc::StartEncodeData", "%s", "videonvenc->nvEncEncodePicture");
        nEncodeStatus = m_functions.nvEncEncodePicture(m_pEncoder, &slot.picture);
    }
    if (const NVENCSTATUS nStatus = nEncodeStatus; nStatus != VideoEnc_Success) {
        TRLLogMessage(m_bDebugErrorsFatal && StateOf(slot) != Slot_Abandoned,
                      "Error: Failed nvEncEncodePicture. Errorcode: %d\n", nStatus);
        // No output will arrive for this picture, so the mapping has to be ended here.
        m_functions.nvEncUnmapInputResource(m_pEncoder, std::exchange(slot.pMapped, nullptr));
        SetState(slot, Slot_Free);
        return;
    }
    if (ITRLEncoderSession* pSession = Session())
        pSession->EncodeStart(unFrame, TRLGetMicroseconds32());
    // Counted before the state changes, so the output thread cannot count the picture out before
    // it was counted in.
    ++m_nFramesInFlight;
    // A reset that began while the picture was handed over abandoned the slot: the output
    // thread must not take it up after it went back to the first slot.
    MoveState(slot, Slot_Filled, Slot_Encoding);
    m_outputWake.release();
    PublishStatistic("StartNvEnc", MillisecondsSince(nStart));
}

// Returns false when the picture is not finished within 100 ms, so that the caller can look for a
// stop or reset and come back to the same slot. It returns true when the slot is done with, even
// if reading it failed.
bool videomaker1enc::GetEncodedPacket(Slot_t& slot) {
    if (!slot.frame.pCompletion->Wait(std::chrono::milliseconds(100)))
        return false;
    const int64_t nStart = os::GetTicks();
    // The completion event has fired already, so the lock need not wait for the encoder.
    VideoEncLockBitstream_t lock{.pOutputBuffer = slot.frame.pBitstream, .bDoNotWait = 1};
    const int nIndex = static_cast<int>(&slot - m_slots.data());
    // A picture of a stream that a reset abandoned may fail on its way out; that is no fault.
    const bool bFatal = m_bDebugErrorsFatal && StateOf(slot) != Slot_Abandoned;
    if (m_functions.nvEncLockBitstream(m_pEncoder, &lock) != VideoEnc_Success) {
        TRLLogMessage(bFatal, "Error: Failed to lock output bitstream (%d) = %p. Error: \n", nIndex,
                      slot.frame.pBitstream);
        return true;
    }
    const uint32_t unNow = TRLGetMicroseconds32();
    PublishStatistic("dbgEncTimeMS", TRLMicrosecondsBetween(slot.unSubmitTime, unNow) * 0.001);
    const auto* pBytes = static_cast<const std::byte*>(lock.pData);
    // Copied because the locked memory belongs to the library and is gone after the unlock below.
    std::vector<std::byte> bits(pBytes, pBytes + lock.unSize);
    NoteEncodedFrameSize(bits.size(), unNow);
    // An empty packet already leads to a reset, so the errors that follow from it are logged
    // without being fatal.
    const bool bFatalWithBits = bFatal && !bits.empty();
    if (const NVENCSTATUS nStatus =
            m_functions.nvEncUnlockBitstream(m_pEncoder, slot.frame.pBitstream);
        nStatus != VideoEnc_Success)
        TRLLogMessage(bFatalWithBits,
                      "Error: Failed to unlock output bitstream (%d) = %p. Error: %d\n", nIndex,
                      slot.frame.pBitstream, nStatus);
    // The encoder has finished reading the texture, so the input can be given back for the slot's
    // next picture.
    if (!slot.pMapped)
        TRLLogMessage(bFatalWithBits,
                      "Error: Input resource was null when trying to unmap. Index: %d", nIndex);
    else if (const NVENCSTATUS nStatus = m_functions.nvEncUnmapInputResource(
                 m_pEncoder, std::exchange(slot.pMapped, nullptr));
             nStatus != VideoEnc_Success)
        TRLLogMessage(bFatalWithBits,
                      "Error: Failed to unmap input resource (%d) = %p. Error: %d\n", nIndex,
                      slot.frame.pRegistered, nStatus);
    DumpFirstFrame(bits, slot.description.unFrameIndex, nIndex);
    ITRLEncoderSession* pSession = Session();
    if (pSession) {
        pSession->EncodeEnd(slot.description.unFrameIndex, unNow);
        pSession->AppendTimeline(2, 0, unNow);
    }
    PublishStatistic("GetData", MillisecondsSince(nStart));
    NoteResetDone();
    if (bits.empty()) {
        TRLLogMessage(false,
                      "Warning: Received empty frame size from NVENC. Reallocating next frame.\n");
        // The next SubmitFrame takes this level up and reallocates. Abandoning the slots keeps
        // both threads off the old pictures until then; the caller's move from Encoding to Free
        // fails for this slot, and the reset frees it.
        RaiseResetLevel(ResetLevel_Reallocate);
        SetAllFrameStates(Slot_Abandoned);
    } else if (ITRLFrameSender* pSender = pSession ? pSession->FrameSender() : nullptr) {
        const int64_t nStart = os::GetTicks();
        // Moves the packet out, so bits must not be used after this call.
        pSender->SubmitFrame(std::move(bits), slot.description, 0);
        PublishStatistic("dbgSendTimeMS", MillisecondsSince(nStart));
    }
    --m_nFramesInFlight;
    return true;
}

// Reads the slots in ring order, so packets leave in the order of the slots. It advances after a
// finished slot and sleeps when the slot at its index is not encoding.
void videomaker1enc::GetEncodedDataThread(std::stop_token stop) {
    MarkEncoderThread();
    while (!stop.stop_requested() && !m_bStop) {
        // Seen between two slots, so the acknowledgement also says that this thread is no longer
        // inside GetEncodedPacket.
        if (m_bOutputResetRequest.exchange(false)) {
            m_nOutputIndex = 0;
            m_bOutputResetAck = true;
        }
        Slot_t& slot = m_slots[m_nOutputIndex];
        if (StateOf(slot) == Slot_Encoding) {
            if (!GetEncodedPacket(slot))
                continue;
            // A reset may have abandoned the slot meanwhile: it is freed by the reset then.
            MoveState(slot, Slot_Encoding, Slot_Free);
            m_nOutputIndex = (m_nOutputIndex + 1) % k_nSlots;
            continue;
        }
        m_outputWake.acquire();
    }
    TRLLogMessage(false, "Completing videonvenc::GetEncodedDataThread");
}

// Keeps m_qpDeltaMap in step with the frame's windows and rebuilds it when something it depends on
// has changed, since the calculation goes over each block of the picture.
void videomaker1enc::CheckOrGenerateSpatialRateControl(const TRLFrameDescription_t& description) {
    if (GetLayoutMode() != TRLLayout_FourTilesInAColumn) {
        // Both are cleared, so that a return to the tile layout builds the map again instead of
        // trusting an old key.
        m_qpDeltaMap.clear();
        m_spatialCache.reset();
        return;
    }
    SpatialCache_t cache{.nWidth = m_nAppliedWidth,
                         .nHeight = m_nAppliedHeight,
                         .bGazeTracked = m_headset.IsFrameGazeTracked()};
    // The key takes raw bytes of the description, beginning at unSpatialEncodingMode. Moving or
    // inserting fields there changes what is compared, and a field the map needs could drop out of
    // the key.
    std::memcpy(cache.block.data(), &description.unSpatialEncodingMode, cache.block.size());
    if (m_spatialCache && *m_spatialCache == cache)
        return;
    m_qpDeltaMap = BuildQpDeltaMap(cache.nWidth, cache.nHeight, description, cache.bGazeTracked);
    m_spatialCache = cache;
}

// Gives one QP offset from 0 to 31 per block, row by row; a higher one means coarser. The picture
// is four tiles in a column: quarters 0 and 2 are the inset tiles of the two eyes, quarters 1 and
// 3 their wide tiles.
std::vector<int8_t> videomaker1enc::BuildQpDeltaMap(int32_t nWidth, int32_t nHeight,
                                                    const TRLFrameDescription_t& description,
                                                    bool bGazeTracked) {
    // Partial blocks are cut off: a width of 2000 gives 62 columns, which cover 1984 pixels.
    const int32_t nColumns = nWidth / k_nQpBlock;
    const int32_t nRows = nHeight / k_nQpBlock;
    std::vector<int8_t> map(static_cast<size_t>(std::max(nColumns * nRows, 0)), 0);
    if (map.empty())
        return map;
    if (description.unSpatialEncodingMode != k_unSpatialModeTiles) {
        TRLLogMessage(false, "Error: unsupported mode in CheckOrGenerateSpatialRateControl\n");
        return map;
    }
    // Rows that do not divide by four keep the offset 0: of 130 rows, four quarters of 32 cover
    // 128 and the last two are not visited.
    const int32_t nQuarterRows = nRows / 4;
    const float dx = 1.0f / static_cast<float>(nColumns);
    // Keeps the division defined for a picture of fewer than four rows, for which the loops below
    // do nothing.
    const float dy = 1.0f / static_cast<float>(std::max(nQuarterRows, 1));
    const float flPeak = bGazeTracked ? 31.0f : 8.0f;
    const float flFactor = bGazeTracked ? 1.0f : 0.5f;
    // Raises a value outside the circle of radius 0.5 around the centre and never lowers it. At a
    // distance of 0.6 the term is 0.1 * 149.68, about 15, and in the corner it reaches 31.
    const auto radial = [](float flValue, float x, float y) {
        const float r = std::hypot(x - 0.5f, y - 0.5f);
        return r > 0.5f ? std::max(flValue, (r - 0.5f) * k_flRadialSlope) : flValue;
    };
    for (int32_t nEye = 0; nEye < 2; ++nEye) {
        const TRLFrameDescription_t::EyeWindow_t& window = description.eyeWindows[nEye];
        // At least 1, so that an empty window does not divide by zero.
        const float flRegionWidth = std::max<float>(window.sRegionWidth, 1);
        const float flRegionHeight = std::max<float>(window.sRegionHeight, 1);
        // The inset's window as fractions of the eye's region. A window at 800 in a region of
        // 3200, with a picture 1600 wide, gives x0 = 0.25, x1 = 0.75 and W = 0.5. The height is
        // that of one tile, a quarter of the picture.
        const float x0 = window.sWindowX / flRegionWidth;
        const float x1 = (window.sWindowX + nWidth) / flRegionWidth;
        const float y0 = window.sWindowY / flRegionHeight;
        const float y1 = (window.sWindowY + nHeight / 4.0f) / flRegionHeight;
        const float W = nWidth / flRegionWidth;
        const float H = (nHeight / 4.0f) / flRegionHeight;
        const float mx = k_flMargin * W;
        const float my = k_flMargin * H;
        // The part of the wide tile that the inset covers, drawn in by the margin and one block on
        // each side so that the seam keeps its quality. In the example dx is 0.02 and mx 0.0425,
        // so it runs from f = 0.3125 to g = 0.6875.
        const float g = x1 - mx - dx, f = x0 + mx + dx, h = y1 - my - dy, l = y0 + my + dy;
        // Slope that brings the offset to flPeak at the tile's outermost block. In the example
        // without gaze tracking it is 8 / (0.625 * 0.5 - 0.02) = 27.35, and the last column lies
        // 0.98 - 0.6875 = 0.2925 beyond g, which gives 8. With tracking the factor is 1, since the
        // window may leave nearly all the remaining width on one side.
        const float sx = flPeak / ((1 - (g - f)) * flFactor - dx);
        const float sy = flPeak / ((1 - (h - l)) * flFactor - dy);
        const int32_t nWideQuarter = 1 + 2 * nEye;
        const int32_t nInsetQuarter = 2 * nEye;
        for (int32_t nRow = 0; nRow < nQuarterRows; ++nRow)
            for (int32_t nColumn = 0; nColumn < nColumns; ++nColumn) {
                const float u = nColumn * dx;
                const float t = nRow * dy;
                const float cx = u + dx / 2, cy = t + dy / 2;
                // The wide tile: coarse where the inset already carries the picture and at its rim.
                const float ex = std::max(u - g, f - (u + dx));
                const float ey = std::max(l - dy - t, t - h);
                // Neither distance reaches 0 when the block lies inside the covered part, and it
                // then gets the coarsest offset. Elsewhere the larger of the two scaled distances
                // counts, so the offset grows from the inset outwards.
                float flWide = ex >= 0 || ey >= 0 ? std::max(ex * sx, ey * sy) : 31.0f;
                flWide = radial(flWide, cx, cy);
                // The inset tile: finer towards its centre, coarser at its edges.
                const float ix = std::max(k_flMargin - (u + dx), u - k_flFarMargin);
                const float iy = std::max(k_flMargin - (t + dy), t - k_flFarMargin);
                // Rises from 0 at the inner edge of the margin to 2 at the outermost block. With
                // dx = 0.02 the first column has ix = 0.065, and 0.065 * 2 / (0.085 - 0.02) is 2.
                // Inside the margins it is 0.
                float flInset = ix >= 0 || iy >= 0 ? std::max(ix * 2 / (k_flMargin - dx),
                                                              iy * 2 / (k_flMargin - dy))
                                                   : 0.0f;
                // The block's position is converted to the region first, so that the circle is the
                // same one as for the wide tile and an inset near the region's corner is coarsened
                // too.
                flInset = radial(flInset, x0 + cx * W, y0 + cy * H);
                const auto clampQp = [](float flValue) {
                    // Rounded before clamping, so the value is within 0 to 31 when it is narrowed
                    // to eight bits.
                    return static_cast<int8_t>(std::clamp(std::lround(flValue), 0L, 31L));
                };
                // With 50 columns and 10 rows per quarter, row 2 and column 5 of the second eye's
                // wide tile go to (3 * 10 + 2) * 50 + 5 = 1605; the same block of its inset goes
                // to 1105.
                map[static_cast<size_t>((nWideQuarter * nQuarterRows + nRow) * nColumns +
                                        nColumn)] = clampQp(flWide);
                map[static_cast<size_t>((nInsetQuarter * nQuarterRows + nRow) * nColumns +
                                        nColumn)] = clampQp(flInset);
            }
    }
    // Overrides whatever the loops gave the first block of the bottom row. The early return for an
    // empty map keeps this index in range.
    map[static_cast<size_t>((nRows - 1) * nColumns)] = 0;
    return map;
}
