/*
 * Turns Direct3D 11 textures into HEVC pictures through the AMF runtime and hands them to the
 * session's frame sender. Initialisation loads the runtime, opens a context on the device and
 * probes a throwaway encoder for its limits; the working encoder is made by the first SubmitFrame,
 * and again after a size change or a strong enough reset. SubmitFrame stamps the surface with a
 * submit index and queues the frame's description under it; the output thread reads that index
 * back from the finished picture to find the description. The two threads share the encoder
 * pointer, surface properties, description queue and dump file, with a separate mutex for each.
 * Without a runtime factory SubmitFrame only counts the frame.
 */
#include "tethra/driver_tethra/video/videomaker2enc.h"

#include "tethra/driver_tethra/link/itrlframesender.h"
#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/session/itrlencodersession.h"
#include "tethra/driver_tethra/session/trldriverfiles.h"
#include "tethra/driver_tethra/session/trldriverlog.h"

#include "os/clock.h"
#include "outside/outsidelibrary.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <utility>

namespace {

constexpr char k_pchSection[] = "driver_tethra";
constexpr int64_t k_nUltraLowLatency = 1;
constexpr int64_t k_nProfileMain = 1;
constexpr int64_t k_nProfileMain10 = 2;
constexpr int64_t k_nPictureIdr = 2;
// Compared with a finished picture's type so that ordinary P pictures stay out of the log.
constexpr int64_t k_nDataTypeP = 2;
constexpr double k_flBitrateCeiling = 350000000;
// Share of the encoder's maximum used once a computed rate exceeds it: with a maximum of
// 100000000, a target of 120000000 becomes 95000000, while 98000000 is left alone.
constexpr double k_flCappedShare = 0.95;
// Picture size for the probe's trial Init; the working encoder gets the requested size instead.
constexpr int32_t k_nProbeWidth = 1024;
constexpr int32_t k_nProbeHeight = 4096;
// Below this reported maximum CheckEncoderCaps logs a warning; the encoder is used all the same.
constexpr int64_t k_nLeastGoodBitrate = 50000000;
/// The frame log's event bit for a recreated encoder.
constexpr uint32_t k_unFrameLogRecreated = 1;

VideoRuntimeVariant_t Int(int64_t nValue) {
    return VideoRuntimeVariant_t::Int64(nValue);
}

VideoRuntimeVariant_t Flag(bool bValue) {
    return VideoRuntimeVariant_t::Bool(bValue);
}

// Gives both ends of the encode time: SubmitFrame stores one reading on the surface and HandOut
// subtracts it from a later one, so the two must keep using this same clock.
uint64_t NowMicroseconds64() {
    return static_cast<uint64_t>(os::GetTicks()) / 1000;
}

// Keeps the output thread from spinning while the encoder has no picture ready.
void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

/// Runs of three zero bytes, each counted once: the four-byte start codes of the picture's units.
uint8_t CountZeroRuns(std::span<const std::byte> bits) {
    // HEVC's emulation prevention keeps three zero bytes in a row out of a unit's payload, so a
    // run marks a four-byte start code. Start codes of the three-byte form 00 00 01 are not
    // counted.
    size_t unRuns = 0;
    // Adding to i rather than subtracting from the size keeps the test right for spans under three
    // bytes, where an unsigned subtraction would wrap. Such spans give 0.
    for (size_t i = 0; i + 3 <= bits.size();) {
        if (bits[i] == std::byte{0} && bits[i + 1] == std::byte{0} && bits[i + 2] == std::byte{0}) {
            ++unRuns;
            // Skips the whole run, so 00 00 00 01 counts once and six zero bytes count twice.
            i += 3;
        } else {
            ++i;
        }
    }
    // Clamped, because a plain cast would turn 256 runs into 0.
    return static_cast<uint8_t>(std::min<size_t>(unRuns, UINT8_MAX));
}

} // namespace

/// A property of the encoder, with how its failure line names it: the constant, then the value
/// as the line shows it (" = NAME", " ( 12 )" or nothing).
struct videomaker2enc::Property_t {
    // pchName is the key passed to the runtime; pchConstant and sShown serve only the failure
    // line.
    const char* pchName;
    VideoRuntimeVariant_t value;
    const char* pchConstant;
    std::string sShown;
};

videomaker2enc::~videomaker2enc() {
    // The thread has to be gone before anything it uses is released. It is joined without
    // m_encoderMutex held, since the thread takes that mutex on every pass and the join would
    // otherwise never return.
    StopOutputThread();
    {
        const std::scoped_lock lock(m_encoderMutex);
        // The encoder was created from the context, so it goes first.
        ReleaseComponent();
    }
    if (m_pRuntimeContext) {
        m_pFactory->TerminateContext(m_pRuntimeContext);
        m_pFactory->Release(m_pRuntimeContext);
    }
    const std::scoped_lock lock(m_dumpMutex);
    if (m_pDumpFile)
        std::fclose(m_pDumpFile);
}

// Gives an empty string when there is no factory, so failure lines can call it at any stage.
const char* videomaker2enc::ResultText(EVideoRuntimeResult eResult) {
    return m_pFactory ? m_pFactory->GetResultText(eResult) : "";
}

// Only records the wish. SubmitFrame compares it with the applied size and rebuilds the encoder on
// the next frame if they differ, so calling this with the current size costs nothing.
void videomaker2enc::Resize(int32_t nWidth, int32_t nHeight) {
    TRLLogMessage(false, "videoamfenc::Resize( %d, %d )\n", nWidth, nHeight);
    m_nRequestedWidth = nWidth;
    m_nRequestedHeight = nHeight;
}

// Keeps an already loaded library and asks its entry point for the factory. A missing library or
// entry point is reported as VideoRuntime_NotFound, through the same path as a failing init call.
bool videomaker2enc::LoadRuntime() {
    if (!m_library)
        m_library = LoadSystemLibrary(k_pchVideoRuntimeLibrary);
    PFN_VideoRuntimeInit pfnInit = nullptr;
    uint64_t ulVersion = 0;
    const EVideoRuntimeResult eResult =
        m_library && m_library->Bind(k_pchVideoRuntimeInitName, pfnInit)
            ? pfnInit(&ulVersion, &m_pFactory)
            : VideoRuntime_NotFound;
    if (eResult != VideoRuntime_Ok || !m_pFactory) {
        // The result is logged as a number because its text would have to come from the factory,
        // which is what failed to arrive.
        TRLLogMessage(false, "ERROR: AMF Failed to initialize [ %d ]\n", static_cast<int>(eResult));
        m_pFactory = nullptr;
        return false;
    }
    // The version packs four 16-bit fields, highest first: 0x0001000400150000 prints as 1.4.21.0.
    TRLLogMessage(false, "AMF Version: %llu.%llu.%llu.%llu\n",
                  static_cast<unsigned long long>(ulVersion >> 48),
                  static_cast<unsigned long long>(ulVersion >> 32 & 0xFFFF),
                  static_cast<unsigned long long>(ulVersion >> 16 & 0xFFFF),
                  static_cast<unsigned long long>(ulVersion & 0xFFFF));
    return true;
}

// Needs the factory from LoadRuntime and the device stored by InitVendorSpecific. On success
// m_pRuntimeContext holds a context bound to that device.
bool videomaker2enc::CreateRuntimeContext() {
    if (m_pRuntimeContext)
        m_pFactory->Release(std::exchange(m_pRuntimeContext, nullptr));
    EVideoRuntimeResult eResult = m_pFactory->CreateContext(&m_pRuntimeContext);
    if (eResult != VideoRuntime_Ok) {
        TRLLogMessage(false, "ERROR: AMF CreateContext() failed [ %s ]\n", ResultText(eResult));
        m_pRuntimeContext = nullptr;
        return false;
    }
    eResult = m_pFactory->InitDX11(m_pRuntimeContext, m_pDevice, k_nVideoRuntimeDX11Level);
    if (eResult != VideoRuntime_Ok) {
        // Logged before the factory is dropped below, as ResultText needs it for the wording.
        TRLLogMessage(false, "ERROR: AMF InitDX11() failed [ %s ]\n", ResultText(eResult));
        m_pFactory->TerminateContext(m_pRuntimeContext);
        m_pFactory->Release(std::exchange(m_pRuntimeContext, nullptr));
        // With the factory gone SubmitFrame returns early. The library is let go last, after the
        // final call through the factory, whose code lives in it.
        m_pFactory = nullptr;
        m_library.reset();
        return false;
    }
    return true;
}

// Accepts device type 0 only. The three steps run in order and stop at the first failure, since
// each uses what the one before it set up. No working encoder exists yet when this returns true.
bool videomaker2enc::InitVendorSpecific(int32_t nDeviceType, gpu::IDevice* pDevice,
                                        gpu::IContext* pContext) {
    TRLLogMessage(false, "videoamfenc::Init()\n");
    if (nDeviceType != 0) {
        TRLLogMessage(false, "ERROR: Requested GRT type is not supported (type != DIRECTX)\n");
        return false;
    }
    // Stored before the steps below because CreateRuntimeContext reads m_pDevice.
    m_pDevice = pDevice;
    m_pContext = pContext;
    if (!LoadRuntime() || !CreateRuntimeContext() || !ProbeEncoder())
        return false;
    {
        const std::scoped_lock lock(m_queueMutex);
        // Descriptions left from an earlier initialisation would have no pictures to claim them.
        m_descriptions.clear();
    }
    TRLLogMessage(false, "videoamfenc::Init() succeeded\n");
    return true;
}

// Creates a temporary encoder to learn whether 10-bit works and what the limits are, then destroys
// it. A refusal of 10-bit only turns that mode off; failing to create the component or to read its
// capabilities fails initialisation.
bool videomaker2enc::ProbeEncoder() {
    VideoRuntimeObject_t* pProbe = nullptr;
    EVideoRuntimeResult eResult =
        m_pFactory->CreateComponent(m_pRuntimeContext, k_pchVideoRuntimeHevcEncoder, &pProbe);
    if (eResult != VideoRuntime_Ok) {
        TRLLogMessage(false, "AMF CreateComponent AMFVideoEncoder_HEVC failed [ %s ]\n",
                      ResultText(eResult));
        return false;
    }
    // Assumed until one of three checks refuses it: the profile, the bit depth or the trial Init.
    m_bSupports10Bit = true;
    const VideoRuntimeVariant_t main10 = Int(k_nProfileMain10);
    eResult = m_pFactory->SetProperty(pProbe, "HevcProfile", &main10);
    if (eResult != VideoRuntime_Ok) {
        TRLLogMessage(false,
                      "AMF SetProperty(AMF_VIDEO_ENCODER_HEVC_PROFILE) = "
                      "AMF_VIDEO_ENCODER_HEVC_PROFILE_MAIN_10 failed [ %s ]; forcing 8-bit.\n",
                      ResultText(eResult));
        m_bSupports10Bit = false;
    }
    const VideoRuntimeVariant_t tenBits = Int(10);
    eResult = m_pFactory->SetProperty(pProbe, "HevcColorBitDepth", &tenBits);
    if (eResult != VideoRuntime_Ok) {
        TRLLogMessage(false,
                      "AMF SetProperty(AMF_VIDEO_ENCODER_HEVC_COLOR_BIT_DEPTH) = "
                      "AMF_COLOR_BIT_DEPTH_10 failed [ %s ]\n",
                      ResultText(eResult));
        m_bSupports10Bit = false;
    }
    if (m_bSupports10Bit) {
        // Accepted properties alone do not settle it; the encoder must also start on P010, the
        // 10-bit surface format. When 10-bit is already ruled out this Init is skipped and the
        // capabilities are read from a component that was never started.
        eResult = m_pFactory->Init(pProbe, VideoRuntimeSurface_P010, k_nProbeWidth, k_nProbeHeight);
        if (eResult == VideoRuntime_Ok) {
            TRLLogMessage(false, "Temporary AMF encoder Init() succeeded for 10-bit\n");
        } else {
            TRLLogMessage(false,
                          "Temporary AMF encoder Init() with 10-bit failed [ %s ]; forcing "
                          "8-bit.\n",
                          ResultText(eResult));
            m_bSupports10Bit = false;
        }
    }
    // The result is kept rather than returned at once, so that the probe is released on both
    // outcomes.
    const bool bRead = ReadProbeCaps(pProbe);
    m_pFactory->Terminate(pProbe);
    m_pFactory->Release(pProbe);
    return bRead;
}

// Returns nothing if the property cannot be read, after logging it, so callers can tell a failed
// read from a reported zero or choose their own default.
std::optional<int64_t> videomaker2enc::ReadCap(VideoRuntimeObject_t* pCaps, const char* pchName,
                                               const char* pchConstant) {
    VideoRuntimeVariant_t value;
    const EVideoRuntimeResult eResult = m_pFactory->GetProperty(pCaps, pchName, &value);
    if (eResult != VideoRuntime_Ok) {
        TRLLogMessage(false, "AMF GetProperty(%s) failed [ %s ]\n", pchConstant,
                      ResultText(eResult));
        return std::nullopt;
    }
    // Some capabilities arrive as booleans and are widened to 0 or 1; any other type is read
    // through the integer member.
    return value.eType == VideoRuntimeVariant_Bool ? int64_t{value.bValue} : value.nValue;
}

// Fails only if the capability object or the input limits cannot be had. The single capabilities
// are optional: each failed read is logged and its default or earlier value stands.
bool videomaker2enc::ReadProbeCaps(VideoRuntimeObject_t* pProbe) {
    VideoRuntimeObject_t* pCaps = nullptr;
    EVideoRuntimeResult eResult = m_pFactory->GetCaps(pProbe, &pCaps);
    if (eResult != VideoRuntime_Ok) {
        TRLLogMessage(false, "AMF AMFVideoEncoder_HEVC capabilities query failed [ %s ]\n",
                      ResultText(eResult));
        return false;
    }
    VideoRuntimeInputCaps_t input{};
    eResult = m_pFactory->GetInputCaps(pCaps, &input);
    if (eResult != VideoRuntime_Ok) {
        TRLLogMessage(false, "AMF AMFVideoEncoder_HEVC input capabilities query failed [ %s ]\n",
                      ResultText(eResult));
        m_pFactory->Release(pCaps);
        return false;
    }
    // An unreadable capability counts as unsupported, which makes CreateEncoder use one slice per
    // frame.
    m_bSupportsSliceOutput =
        ReadCap(pCaps, "HevcSupportSliceOutput", "AMF_VIDEO_ENCODER_HEVC_CAP_SUPPORT_SLICE_OUTPUT")
            .value_or(0) != 0;
    if (const std::optional<int64_t> nMax =
            ReadCap(pCaps, "HevcMaxBitrate", "AMF_VIDEO_ENCODER_HEVC_CAP_MAX_BITRATE")) {
        TRLLogMessage(false, "AMF AMFVideoEncoder_HEVC reports max bitrate %llu\n",
                      static_cast<unsigned long long>(*nMax));
        // The limit can only go down here. A failed read leaves it as it was, and so does a
        // reported value above it.
        m_nMaxBitrate = std::min(m_nMaxBitrate, *nMax);
    }
    if (const std::optional<int64_t> nTier =
            ReadCap(pCaps, "HevcMaxTier", "AMF_VIDEO_ENCODER_HEVC_CAP_MAX_TIER"))
        TRLLogMessage(false, "AMF: AMF_VIDEO_ENCODER_HEVC_CAP_MAX_TIER reports %d\n",
                      static_cast<int>(*nTier));
    if (const std::optional<int64_t> nLevel =
            ReadCap(pCaps, "HevcMaxLevel", "AMF_VIDEO_ENCODER_HEVC_CAP_MAX_LEVEL"))
        TRLLogMessage(false, "AMF: AMF_VIDEO_ENCODER_HEVC_CAP_MAX_LEVEL reports %d\n",
                      static_cast<int>(*nLevel));
    SetMaxSize(input.width.nMax, input.height.nMax);
    m_pFactory->Release(pCaps);
    return true;
}

// Sets the properties in order and stops at the first refusal. Those already set stay set, so
// CreateEncoder discards the component when this returns false.
bool videomaker2enc::ApplyProperties(VideoRuntimeObject_t* pEncoder,
                                     std::span<const Property_t> properties) {
    for (const Property_t& property : properties) {
        const EVideoRuntimeResult eResult =
            m_pFactory->SetProperty(pEncoder, property.pchName, &property.value);
        if (eResult != VideoRuntime_Ok) {
            TRLLogMessage(false, "AMF SetProperty(%s)%s failed [ %s ]\n", property.pchConstant,
                          property.sShown.c_str(), ResultText(eResult));
            return false;
        }
    }
    return true;
}

// Purely diagnostic: nothing here changes the encoder or makes CreateEncoder fail.
void videomaker2enc::CheckEncoderCaps(VideoRuntimeObject_t* pEncoder) {
    VideoRuntimeObject_t* pCaps = nullptr;
    const EVideoRuntimeResult eResult = m_pFactory->GetCaps(pEncoder, &pCaps);
    if (eResult != VideoRuntime_Ok) {
        TRLLogMessage(false, "AMF encoder GetCaps() failed [ %s ]\n", ResultText(eResult));
        return;
    }
    // A failed read becomes 0, which is below k_nLeastGoodBitrate, so an unreadable maximum also
    // triggers the warning below.
    const int64_t nMaxBitrate =
        ReadCap(pCaps, "HevcMaxBitrate", "AMF_VIDEO_ENCODER_HEVC_CAP_MAX_BITRATE").value_or(0);
    const int64_t nMaxThroughput =
        ReadCap(pCaps, "HevcMaxThroughput", "AMF_VIDEO_ENCODER_HEVC_CAP_MAX_THROUGHPUT")
            .value_or(0);
    const int64_t nRequested =
        ReadCap(pCaps, "HevcRequestedThroughput", "AMF_VIDEO_ENCODER_HEVC_CAP_REQUESTED_THROUGHPUT")
            .value_or(0);
    if (nMaxBitrate < k_nLeastGoodBitrate || nMaxThroughput < nRequested)
        TRLLogMessage(false, "AMF Warning: insufficient bitrate/throughput ( %lld , %lld ).\n",
                      static_cast<long long>(nMaxBitrate), static_cast<long long>(nMaxThroughput));
    const int64_t nRoiMap =
        ReadCap(pCaps, "HevcROIMap", "AMF_VIDEO_ENCODER_HEVC_CAP_ROI").value_or(0);
    const int64_t nTimeout = ReadCap(pCaps, "HevcQueryTimeoutSupport",
                                     "AMF_VIDEO_ENCODER_HEVC_CAP_QUERY_TIMEOUT_SUPPORT")
                                 .value_or(0);
    if (!nRoiMap || !nTimeout)
        TRLLogMessage(false, "AMF Warning: ROI / Timeout ( %d , %d ).\n", static_cast<int>(nRoiMap),
                      static_cast<int>(nTimeout));
    m_pFactory->Release(pCaps);
}

// Takes no lock, so the caller must hold m_encoderMutex, as the destructor does. Does nothing when
// there is no encoder.
void videomaker2enc::ReleaseComponent() {
    if (m_pEncoder) {
        m_pFactory->Terminate(m_pEncoder);
        m_pFactory->Release(std::exchange(m_pEncoder, nullptr));
    }
}

// Returns a started encoder that the caller has to store, or null with the component already
// released. RestartEncoder calls it under m_encoderMutex, after terminating the old encoder.
VideoRuntimeObject_t* videomaker2enc::CreateEncoder(int32_t nWidth, int32_t nHeight) {
    TRLLogMessage(false, "videoamfenc::CreateEncoder( %d, %d )\n", nWidth, nHeight);
    // The terminated component is reused and configured afresh; a new one is created only if none
    // was left. Emptying the member also means that no failure below leaves it pointing at a
    // released object.
    VideoRuntimeObject_t* pEncoder = std::exchange(m_pEncoder, nullptr);
    if (!pEncoder) {
        const EVideoRuntimeResult eResult =
            m_pFactory->CreateComponent(m_pRuntimeContext, k_pchVideoRuntimeHevcEncoder, &pEncoder);
        if (eResult != VideoRuntime_Ok) {
            TRLLogMessage(false, "AMF CreateComponent AMFVideoEncoder_HEVC failed [ %s ]\n",
                          ResultText(eResult));
            return nullptr;
        }
    }
    // Both sides must agree: the probe has to have succeeded in 10-bit and the headset has to
    // allow it. The profile, the bit depth and the surface format of Init all follow this one
    // value and must match.
    const bool bTenBit = m_bSupports10Bit && m_headset.Allows10Bit();
    // Based on the fixed ceiling and not on GetTargetBitrate, so later changes of the target do
    // not call for another buffer size.
    double flVbv = k_flMaxBitrateFactor * k_flBitrateCeiling / k_nNominalFrameRate;
    if (flVbv > static_cast<double>(m_nMaxBitrate))
        flVbv = k_flCappedShare * static_cast<double>(m_nMaxBitrate);
    m_nVbvBufferSize = static_cast<int64_t>(flVbv);
    // With a slice count of 4 this gives 4 if the encoder supports slice output and 1 if it does
    // not. Zero or negative counts also end as 1.
    const int32_t nSlices = m_bSupportsSliceOutput && GetSliceCount() > 1 ? GetSliceCount() : 1;
    // This group is set before Init; frameProperties follows once the encoder has started.
    const std::array<Property_t, 14> properties{{
        {"HevcUsage", Int(k_nUltraLowLatency), "AMF_VIDEO_ENCODER_HEVC_USAGE", ""},
        {"HevcProfile", Int(bTenBit ? k_nProfileMain10 : k_nProfileMain),
         "AMF_VIDEO_ENCODER_HEVC_PROFILE",
         bTenBit ? " = AMF_VIDEO_ENCODER_HEVC_PROFILE_MAIN_10"
                 : " = AMF_VIDEO_ENCODER_HEVC_PROFILE_MAIN"},
        {"HevcColorBitDepth", Int(bTenBit ? 10 : 8), "AMF_VIDEO_ENCODER_HEVC_COLOR_BIT_DEPTH",
         bTenBit ? " = AMF_COLOR_BIT_DEPTH_10" : " = AMF_COLOR_BIT_DEPTH_8"},
        {"HevcInColorProfile", Int(8), "AMF_VIDEO_ENCODER_HEVC_INPUT_COLOR_PROFILE", ""},
        {"HevcInColorTransferChar", Int(4), "AMF_VIDEO_ENCODER_HEVC_INPUT_TRANSFER_CHARACTERISTIC",
         ""},
        {"HevcInColorPrimaries", Int(2), "AMF_VIDEO_ENCODER_HEVC_INPUT_COLOR_PRIMARIES", ""},
        {"HevcNominalRange", Int(1), "AMF_VIDEO_ENCODER_HEVC_NOMINAL_RANGE", ""},
        {"HevcOutColorProfile", Int(8), "AMF_VIDEO_ENCODER_HEVC_OUTPUT_COLOR_PROFILE", ""},
        {"HevcOutColorPrimaries", Int(9), "AMF_VIDEO_ENCODER_HEVC_OUTPUT_COLOR_PRIMARIES", ""},
        {"HevcOutColorTransferChar", Int(4),
         "AMF_VIDEO_ENCODER_HEVC_OUTPUT_TRANSFER_CHARACTERISTIC", ""},
        {"HevcVBVBufferSize", Int(m_nVbvBufferSize), "AMF_VIDEO_ENCODER_HEVC_VBV_BUFFER_SIZE",
         TRLFormatString(" ( %lld )", static_cast<long long>(m_nVbvBufferSize))},
        {"HevcInitialVBVBufferFullness", Int(0),
         "AMF_VIDEO_ENCODER_HEVC_INITIAL_VBV_BUFFER_FULLNESS", " ( 0 )"},
        {"HevcOutputMode", Int(0), "AMF_VIDEO_ENCODER_HEVC_OUTPUT_MODE", " ( 0 )"},
        {"HevcSlicesPerFrame", Int(nSlices), "AMF_VIDEO_ENCODER_HEVC_SLICES_PER_FRAME",
         TRLFormatString(" ( %d )", nSlices)},
    }};
    // Shared exit for failures after the component exists. m_pEncoder is already null here, so a
    // later restart creates a new component.
    const auto fail = [&] {
        m_pFactory->Terminate(pEncoder);
        m_pFactory->Release(pEncoder);
        return nullptr;
    };
    if (!ApplyProperties(pEncoder, properties))
        return fail();
    m_bTenBitInUse = bTenBit;
    const EVideoRuntimeResult eResult = m_pFactory->Init(
        pEncoder, bTenBit ? VideoRuntimeSurface_P010 : VideoRuntimeSurface_NV12, nWidth, nHeight);
    if (eResult != VideoRuntime_Ok) {
        TRLLogMessage(false, "AMF encoder Init() failed [ %s ]\n", ResultText(eResult));
        return fail();
    }
    CheckEncoderCaps(pEncoder);
    // The frame rate given here stays fixed at the nominal one. ApplyBitrate depends on that when
    // it scales the target for the real rate.
    const std::array<Property_t, 4> frameProperties{{
        {"HevcRateControlSkipFrameEnable", Flag(false),
         "AMF_VIDEO_ENCODER_HEVC_RATE_CONTROL_SKIP_FRAME_ENABLE", " ( false )"},
        {"HevcEnforceHRD", Flag(true), "AMF_VIDEO_ENCODER_HEVC_ENFORCE_HRD", " ( true )"},
        {"HevcGOPSize", Int(0), "AMF_VIDEO_ENCODER_HEVC_GOP_SIZE", " ( 0 )"},
        {"HevcFrameRate", VideoRuntimeVariant_t::Rate(k_nNominalFrameRate, 1),
         "AMF_VIDEO_ENCODER_HEVC_FRAMERATE", TRLFormatString(" ( %d )", k_nNominalFrameRate)},
    }};
    if (!ApplyProperties(pEncoder, frameProperties))
        return fail();
    TRLLogMessage(false, "videoamfenc::CreateEncoder( %d, %d ) succeeded\n", nWidth, nHeight);
    return pEncoder;
}

// Runs on each encoder restart: closes the current dump and starts a new file if frames remain to
// be written.
void videomaker2enc::OpenDumpFile() {
    const std::scoped_lock lock(m_dumpMutex);
    if (m_pDumpFile)
        std::fclose(std::exchange(m_pDumpFile, nullptr));
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    const int32_t nSetting = m_headset.Settings().GetInt32(k_pchSection, "logFirstFrames", &eError);
    // The larger of the outstanding count and the setting wins: with 5 frames left and a setting
    // of 3 it stays 5, with a setting of 30 it becomes 30. An unreadable setting counts as 0 and
    // so cannot cancel a dump in progress.
    m_nFramesToDump =
        std::max(m_nFramesToDump.load(), eError == vr::VRSettingsError_None ? nSetting : 0);
    if (m_nFramesToDump > 0)
        OpenDumpFileLocked();
}

// The caller must hold m_dumpMutex. If the file cannot be opened the pointer stays null and the
// count is untouched, so HandOut tries again with the next picture.
void videomaker2enc::OpenDumpFileLocked() {
    const std::string sPath =
        TRLGetDiagnosticsFolder() + "/firstframes_" + TRLGetLocalTimeFileStamp() + ".h265";
    m_pDumpFile = std::fopen(sPath.c_str(), "wb");
}

// The flag is looked at once per pass, so the join may wait for the picture in hand to be sent.
// Without a started thread only the flag is set. The caller must not hold m_encoderMutex.
void videomaker2enc::StopOutputThread() {
    m_bStop = true;
    if (m_outputThread.joinable())
        m_outputThread.join();
}

// Replaces the encoder with one of the requested size and makes sure an output thread is running.
// Returns false when no encoder could be made, and SubmitFrame then drops the frame.
bool videomaker2enc::RestartEncoder(int32_t nLevel) {
    TRLLogMessage(
        false, "videoamfenc first frame or reset in SubmitFrame():  %d  %d  %d  %d  %d  %d\n",
        m_bReady, nLevel, m_nAppliedWidth, m_nRequestedWidth, m_nAppliedHeight, m_nRequestedHeight);
    OpenDumpFile();
    {
        // Held from flush to replacement, so the output thread cannot query an encoder that is
        // being torn down. Pictures lost in the flush leave their descriptions queued; their lower
        // indices let TakeDescription drop them when the next picture arrives.
        const std::scoped_lock lock(m_encoderMutex);
        if (m_pEncoder) {
            m_pFactory->Flush(m_pEncoder);
            TRLLogMessage(false, "videoamfenc: Terminate encoder for restart\n");
            m_pFactory->Terminate(m_pEncoder);
        }
        m_pEncoder = CreateEncoder(m_nRequestedWidth, m_nRequestedHeight);
    }
    if (m_pEncoder) {
        if (ITRLEncoderSession* pSession = Session())
            pSession->SetFrameLogFlag(k_unFrameLogRecreated);
    } else {
        TRLLogMessage(false, "videoamfenc::CreateEncoder failed\n");
        TRLLogMessage(true,
                      "ERROR: failed to create/reset encoder in videoamfenc::SubmitFrame()\n");
        return false;
    }
    // Recorded only after success, so a size change that failed still differs from the applied
    // size and is tried again with the next frame.
    m_nAppliedWidth = m_nRequestedWidth;
    m_nAppliedHeight = m_nRequestedHeight;
    m_bReady = true;
    // An output thread that ended on an error is started again with the new encoder.
    if (!m_bOutputRunning) {
        // A thread that has ended by itself stays joinable, and assigning over a joinable
        // std::thread terminates the program.
        if (m_outputThread.joinable())
            m_outputThread.join();
        m_bStop = false;
        // Set before the thread starts. Set afterwards, it could overwrite the false written by a
        // thread that ended at once, and that thread would never be replaced.
        m_bOutputRunning = true;
        m_outputThread = std::thread([this] { GetDataThread(); });
    }
    return true;
}

// Keeps the bits per second near the requested rate although the encoder believes in a fixed frame
// rate. Failures to set a property are logged and the frame goes on with the former values.
void videomaker2enc::ApplyBitrate(bool bRecreated, int32_t nFrameIntervalUs) {
    // The clamp bounds the rate to between 12.5 and about 166.7 frames per second and rules out
    // division by zero: an interval of 0 counts as 6000 microseconds, one of 100000 as 80000.
    const double flRate = 1000000.0 / std::clamp(nFrameIntervalUs, 6000, 80000);
    m_flEstimatedFrameRate = static_cast<float>(k_flFrameRateWeight * flRate +
                                                (1 - k_flFrameRateWeight) * m_flEstimatedFrameRate);
    const double flMax = static_cast<double>(m_nMaxBitrate);
    // The encoder divides its rate by the nominal frame rate to get the bits of one frame. If
    // frames really come at half that rate, a request of 100 megabits is passed on as 200000000,
    // so that half as many frames, each twice as large, still add up to 100.
    double flTarget = k_nNominalFrameRate / m_flEstimatedFrameRate * GetTargetBitrate() * 1e6;
    if (flTarget > flMax)
        flTarget = k_flCappedShare * flMax;
    const bool bApply =
        bRecreated || std::abs(flTarget - m_flReferenceTarget) > k_flReapplyThreshold;
    // Replaced on every frame, so that a slow drift waits for the next recreation.
    m_flReferenceTarget = flTarget;
    if (!bApply)
        return;
    // The peak is the target times k_flMaxBitrateFactor, or 95 percent of the maximum if that
    // product exceeds it: a product of 110000000 against a maximum of 100000000 gives 95000000.
    // Divided by the nominal frame rate it limits the size of a single picture.
    const double flPeak = flMax < k_flMaxBitrateFactor * flTarget ? k_flCappedShare * flMax
                                                                  : k_flMaxBitrateFactor * flTarget;
    const auto nMaxAccessUnit = static_cast<int64_t>(flPeak / k_nNominalFrameRate);
    const VideoRuntimeVariant_t maxAccessUnit = Int(nMaxAccessUnit);
    EVideoRuntimeResult eResult =
        m_pFactory->SetProperty(m_pEncoder, "HevcMaxAUSize", &maxAccessUnit);
    if (eResult != VideoRuntime_Ok)
        TRLLogMessage(
            false, "AMF SetProperty(AMF_VIDEO_ENCODER_HEVC_MAX_AU_SIZE) ( %lld ) failed [ %s ]\n",
            static_cast<long long>(nMaxAccessUnit), ResultText(eResult));
    const auto nTarget = static_cast<int64_t>(flTarget);
    const VideoRuntimeVariant_t target = Int(nTarget);
    eResult = m_pFactory->SetProperty(m_pEncoder, "HevcTargetBitrate", &target);
    // An out-of-range answer is accepted without a log line.
    if (eResult != VideoRuntime_Ok && eResult != VideoRuntime_OutOfRange)
        TRLLogMessage(
            false,
            "AMF SetProperty(AMF_VIDEO_ENCODER_HEVC_TARGET_BITRATE) ( %lld ) failed [ %s ]\n",
            static_cast<long long>(nTarget), ResultText(eResult));
}

// Makes the picture from this surface an IDR with its headers and an access unit delimiter, so
// that decoding can begin at it. The first refused property ends the attempt, and SubmitFrame then
// drops the frame.
bool videomaker2enc::MarkKeyFrame(VideoRuntimeObject_t* pSurface) {
    struct Mark_t {
        const char* pchName;
        VideoRuntimeVariant_t value;
        const char* pchFailure;
    };
    const std::array<Mark_t, 3> marks{{
        {"HevcInsertHeader", Flag(true), "videoamfenc: failed to insert header [ %s ]\n"},
        {"HevcInsertAUD", Flag(true), "videoamfenc: failed to insert aud [ %s ]\n"},
        {"HevcForcePictureType", Int(k_nPictureIdr),
         "videoamfenc: failed to force idr frame [ %s ]\n"},
    }};
    for (const Mark_t& mark : marks) {
        const EVideoRuntimeResult eResult =
            m_pFactory->SetProperty(pSurface, mark.pchName, &mark.value);
        if (eResult != VideoRuntime_Ok) {
            TRLLogMessage(false, mark.pchFailure, ResultText(eResult));
            return false;
        }
    }
    return true;
}

// Rebuilds the encoder if needed, adjusts the rate, wraps the texture in a surface and submits it.
// Finished pictures do not come back here but through GetDataThread. The surface is released on
// every path after its creation.
void videomaker2enc::SubmitFrame(gpu::ITexture* pFrame, const TRLFrameDescription_t& description,
                                 int32_t nFrameIntervalUs) {
    if (!pFrame)
        return;
    // Counted before the factory check, so frames are counted even when there is nothing to encode
    // them.
    CountInputFrame();
    if (!m_pFactory)
        return;
    const int32_t nLevel = TakePendingReset();
    // A recreation is due for the first frame, for a reset of at least ResetLevel_Reallocate and
    // for a changed size. The weaker ResetLevel_KeyFrame keeps the encoder and marks this one
    // frame further down.
    const bool bRecreate = !m_bReady || nLevel >= ResetLevel_Reallocate ||
                           m_nRequestedWidth != m_nAppliedWidth ||
                           m_nRequestedHeight != m_nAppliedHeight;
    if (bRecreate && !RestartEncoder(nLevel))
        return;
    // Must follow the restart, because a new encoder has no target rate yet; bRecreate forces the
    // rate to be set whatever its last value.
    ApplyBitrate(bRecreate, nFrameIntervalUs);

    VideoRuntimeObject_t* pSurface = nullptr;
    EVideoRuntimeResult eResult =
        m_pFactory->CreateSurfaceFromDX11Native(m_pRuntimeContext, pFrame, &pSurface);
    if (eResult != VideoRuntime_Ok) {
        TRLLogMessage(true, "ERROR: AMF CreateSurfaceFromDX11Native on input frame failed [ %s ]\n",
                      ResultText(eResult));
        return;
    }
    // The index advances only once the encoder accepts the frame, so a rejected frame leaves its
    // number to the next one. It is not reset with the encoder, which keeps the queue in ascending
    // order across restarts.
    const int64_t nSubmitIndex = m_nNextSubmitIndex;
    {
        // Pairs with the lock in HandOut, which reads these same properties on the output thread.
        const std::scoped_lock lock(m_surfaceMutex);
        const VideoRuntimeVariant_t index = Int(nSubmitIndex);
        const VideoRuntimeVariant_t start = Int(static_cast<int64_t>(NowMicroseconds64()));
        if ((eResult = m_pFactory->SetProperty(pSurface, "SubmitIndex", &index)) !=
            VideoRuntime_Ok) {
            TRLLogMessage(true, "failed to set SubmitIndex as propety on frame [ %s ]\n",
                          ResultText(eResult));
        } else if ((eResult = m_pFactory->SetProperty(pSurface, "EncodingTimeStartUS", &start)) !=
                   VideoRuntime_Ok) {
            TRLLogMessage(true, "failed to set EncodingTimeStartUS as propety on frame [ %s ]\n",
                          ResultText(eResult));
        }
    }
    if (eResult != VideoRuntime_Ok || (nLevel == ResetLevel_KeyFrame && !MarkKeyFrame(pSurface))) {
        // Only a failed key frame mark raises the reset level; a failed index or start time just
        // drops the frame.
        if (eResult == VideoRuntime_Ok)
            RaiseResetLevel(ResetLevel_Severe);
        m_pFactory->Release(pSurface);
        return;
    }

    if (ITRLEncoderSession* pSession = Session())
        pSession->EncodeStart(description.unFrameIndex, TRLGetMicroseconds32());
    {
        // The output thread may take the picture before the description is queued otherwise.
        const std::scoped_lock lock(m_queueMutex);
        eResult = m_pFactory->SubmitInput(m_pEncoder, pSurface);
        if (eResult == VideoRuntime_Ok) {
            m_descriptions.push_back({nSubmitIndex, description});
            ++m_nNextSubmitIndex;
        }
    }
    if (eResult == VideoRuntime_InputFull || eResult == VideoRuntime_NoFreeSurfaces) {
        TRLLogMessage(false, "videoamfenc: Failed on SubmitInput() error [ %s ]\n",
                      ResultText(eResult));
        RaiseResetLevel(ResetLevel_Severe);
    } else if (eResult != VideoRuntime_Ok) {
        TRLLogMessage(true, "ERROR: AMF SubmitInput() failed [ %s ]\n", ResultText(eResult));
    }
    m_pFactory->Release(pSurface);
}

// Relies on the queue being in ascending order. With 5, 6 and 7 queued, asking for 7 drops 5 and 6
// and returns the description of 7; asking for 4 returns nothing and leaves the queue alone.
std::optional<TRLFrameDescription_t> videomaker2enc::TakeDescription(int64_t nSubmitIndex) {
    const std::scoped_lock lock(m_queueMutex);
    while (!m_descriptions.empty() && m_descriptions.front().nSubmitIndex < nSubmitIndex) {
        TRLLogMessage(false, "amfenc dropping metadata entry ( %lld , %lld )\n",
                      static_cast<long long>(m_descriptions.front().nSubmitIndex),
                      static_cast<long long>(nSubmitIndex));
        m_descriptions.pop_front();
    }
    if (m_descriptions.empty() || m_descriptions.front().nSubmitIndex != nSubmitIndex)
        return std::nullopt;
    const TRLFrameDescription_t description = m_descriptions.front().description;
    m_descriptions.pop_front();
    return description;
}

// Matches a finished picture with its description and sends it on. False, which ends the output
// thread, is returned only when no description fits; other failures skip the picture. The surface,
// queue and dump locks are taken one after another and never nested. The caller keeps ownership of
// pData.
bool videomaker2enc::HandOut(VideoRuntimeObject_t* pData) {
    VideoRuntimeVariant_t index;
    VideoRuntimeVariant_t start;
    VideoRuntimeVariant_t type;
    {
        const std::scoped_lock lock(m_surfaceMutex);
        EVideoRuntimeResult eResult = m_pFactory->GetProperty(pData, "SubmitIndex", &index);
        if (eResult != VideoRuntime_Ok) {
            TRLLogMessage(false, "failed to get SubmitIndex propety from frame [ %s ]\n",
                          ResultText(eResult));
            // The description of a picture skipped here stays queued until a later picture's
            // higher index pushes it out.
            return true;
        }
        if ((eResult = m_pFactory->GetProperty(pData, "EncodingTimeStartUS", &start)) !=
            VideoRuntime_Ok) {
            TRLLogMessage(false, "failed to get EncodingTimeStartUS property from frame [ %s ]\n",
                          ResultText(eResult));
            return true;
        }
        if ((eResult = m_pFactory->GetProperty(pData, "HevcOutputDataType", &type)) !=
            VideoRuntime_Ok) {
            TRLLogMessage(false, "failed to get frame type property from frame [ %s ]\n",
                          ResultText(eResult));
            return true;
        }
    }
    const std::optional<TRLFrameDescription_t> description = TakeDescription(index.nValue);
    if (!description) {
        TRLLogMessage(true, "ERROR: frame metadata index mismatch\n");
        return false;
    }
    // Reached as soon as a picture has found its description, even if there is no sender to take
    // it.
    NoteResetDone();
    ITRLEncoderSession* pSession = Session();
    ITRLFrameSender* pSender = pSession ? pSession->FrameSender() : nullptr;
    if (!pSender)
        return true;
    const uint64_t ulNow = NowMicroseconds64();
    // Microseconds to milliseconds: a difference of 4500 is published as 4.5.
    PublishStatistic("dbgEncTimeMS", static_cast<double>(ulNow - start.nValue) * 0.001);
    VideoRuntimeObject_t* pBuffer = nullptr;
    if (m_pFactory->QueryBuffer(pData, &pBuffer) != VideoRuntime_Ok)
        return true;
    const auto* pBits = static_cast<const std::byte*>(m_pFactory->GetNative(pBuffer));
    // Copied because the runtime's buffer is released on the next line, while the sender is given
    // a vector to keep.
    std::vector<std::byte> bits(pBits, pBits + m_pFactory->GetSize(pBuffer));
    m_pFactory->Release(pBuffer);
    if (type.nValue != k_nDataTypeP)
        TRLLogMessage(
            false, "videoamfenc::GetDataThread() submitting %llu bytes, frame type %lld\n",
            static_cast<unsigned long long>(bits.size()), static_cast<long long>(type.nValue));
    {
        const std::scoped_lock lock(m_dumpMutex);
        // Covers a count that is above zero without an open file, for instance after an earlier
        // open failed.
        if (!m_pDumpFile && m_nFramesToDump > 0)
            OpenDumpFileLocked();
        if (m_pDumpFile && m_nFramesToDump > 0) {
            std::fwrite(bits.data(), 1, bits.size(), m_pDumpFile);
            // The file is closed with its last frame; the cleared pointer and the zero count keep
            // later pictures out of it.
            if (--m_nFramesToDump == 0)
                std::fclose(std::exchange(m_pDumpFile, nullptr));
        }
    }
    // The size and the zero runs are taken now, since the vector is moved into the sender below.
    const size_t unBytes = bits.size();
    // The timeline's kind is the number of units beyond the first.
    const uint8_t unZeroRuns = CountZeroRuns(bits);
    const uint32_t unNow = TRLGetMicroseconds32();
    pSender->SubmitFrame(std::move(bits), *description, 0);
    NoteEncodedFrameSize(unBytes, unNow);
    // Read after the sender returns, so the time spent in its SubmitFrame counts towards the
    // encode end.
    const uint32_t unEnd = TRLGetMicroseconds32();
    // Four start codes give 3 and one gives 0; the test keeps a picture without any at 0 instead
    // of going below it.
    pSession->AppendTimeline(2, unZeroRuns > 0 ? unZeroRuns - 1 : 0, unEnd);
    pSession->EncodeEnd(description->unFrameIndex, unEnd);
    return true;
}

// Body of the output thread: polls for pictures until told to stop, or until end of stream, an
// error or a description mismatch. After those last three, the next RestartEncoder starts a new
// thread.
void videomaker2enc::GetDataThread() {
    MarkEncoderThread();
    while (!m_bStop) {
        VideoRuntimeObject_t* pData = nullptr;
        // Stands in when there is no encoder, as after a failed restart, so the thread waits
        // instead of ending.
        EVideoRuntimeResult eResult = VideoRuntime_Repeat;
        {
            // Held for the query alone. Sleeping and sending happen without it, which lets
            // RestartEncoder replace the encoder in the meantime.
            const std::scoped_lock lock(m_encoderMutex);
            if (m_pEncoder)
                eResult = m_pFactory->QueryOutput(m_pEncoder, &pData);
        }
        if ((eResult == VideoRuntime_Ok || eResult == VideoRuntime_Repeat) && !pData) {
            Pause();
            continue;
        }
        if (eResult == VideoRuntime_Ok) {
            const bool bGoOn = HandOut(pData);
            // The picture belongs to this loop and is released whatever HandOut returned.
            m_pFactory->Release(pData);
            if (bGoOn)
                continue;
        } else if (eResult == VideoRuntime_Eof) {
            TRLLogMessage(false, "videoamfenc::GetDataThread() hit EOF, exiting\n");
        } else {
            TRLLogMessage(false, "videoamfenc::GetDataThread() hit error, exiting [ %s ]\n",
                          ResultText(eResult));
        }
        break;
    }
    // Tells RestartEncoder that this thread is finished and can be joined and replaced.
    m_bOutputRunning = false;
}
