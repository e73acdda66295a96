/*
 * Runs one headset display in the driver's direct mode, with every driver function looked up by id
 * and a missing one treated as a failure or skipped. A display is acquired first, then given a
 * mode and surfaces, and after that Present() and WaitForPresent() alternate for each frame.
 * Present() notes the vsync index at which a targeted frame went out, and WaitForPresent() waits
 * until the index has moved past it. The vsync index and time that it stores on the way feed
 * GetTimeSinceLastVsync(). All of them share g_state, which the driver's event callbacks also
 * write to.
 */
#include "scenemixer/output/nvapidirectmode.h"

#include "os/clock.h"
#include "vrcommon/displays/nvapiloader.h"
#include "vrcommon/displays/vendorhelpers.h"
#include "vrcore/tracing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

namespace NvAPI {
namespace {

// A longer list is refused as a whole, not cut: 1024 entries pass, 1025 do not.
constexpr uint32_t k_unMaxModes = 1024;
// From this driver version on, and with a known refresh rate, SetDirectModeDisplayMode() turns the
// frame index correction on.
constexpr uint32_t k_unFrameSkipDriver = 57260;
// In Hz, between the rate asked for and the rate the driver reports after the change.
constexpr float k_flRefreshTolerance = 5.0f;

/// One display per process. The callbacks touch only the status table and the vsync pair, under
/// g_statusMutex; the rest belongs to the graphics device's thread.
struct State_t {
    bool bDisplayAcquired = false;
    uint32_t unAcquiredVendorId = 0;
    NvAPIDisplayHandle_t displayHandle{};
    NvAPIHandle_t hEventRegistration = nullptr;
    CNvAPIWaitable* pPresentWaitable = nullptr;
    CNvAPIWaitable* pVSyncWaitable = nullptr;
    uint32_t frameIndex = 0;      ///< Corrected; 0 = unknown.
    uint64_t timeOfLastVSync = 0; ///< Ticks; 0 = unknown.
    // The newest vsync when the last targeted frame was presented. Present() refuses a second
    // targeted frame at the same index, and WaitForPresent() waits for a higher one.
    uint32_t lastPresentFrameIndex = 0;
    bool bTargetedPresent = false;
    // Set by Present() when it gives a targeted frame up, and cleared by the next
    // WaitForPresent(), which then has no present to wait for.
    bool bPresentAborted = false;
    bool bLastPresentLate = false; ///< The last targeted present was abandoned as late.
    bool bFrameSkipCorrection = false;
    float flRefreshHz = 0.0f;
    // Vsyncs that the driver's index has missed since the mode was set; added to each index read
    // from it.
    int32_t nFrameIndexCorrection = 0;
    // This and the time below are the driver's last uncorrected reading, against which the next
    // one is compared. A time of 0 means there is none yet.
    uint32_t rawFrameIndex = 0;
    uint64_t rawVSyncTime = 0;
    // A pixel clock of 0 means that the timing is unknown.
    NvAPITiming_t displayTiming{};
    std::map<uint32_t, NvAPIDisplayStatus_t> displayStatus;
    std::optional<bool> bLastRenderWait; ///< Nothing until the driver was first told.
};

std::mutex g_statusMutex;
State_t& g_state = *new State_t; // The callbacks may come during the exit.

void Trace(ETraceSeverity eSeverity, const char* pchFormat, ...) VR_PRINTF_FORMAT(2, 3);
void Trace(ETraceSeverity eSeverity, const char* pchFormat, ...) {
    // Longer messages are cut to 255 characters; vsnprintf still ends them with a zero.
    std::array<char, 256> text;
    va_list args;
    va_start(args, pchFormat);
    std::vsnprintf(text.data(), text.size(), pchFormat, args);
    va_end(args);
    EtwWriteString(text.data(), eSeverity);
}

std::string GetErrorText(NvAPI_Status nStatus) {
    // Stays as the answer when the driver has no function for error texts.
    char text[64] = "NVAPI_ERROR";
    if (const auto pfnText = NvAPI_Entry<NvAPI_GetErrorMessage_t>(NvAPIInterface_GetErrorMessage))
        pfnText(nStatus, &text);
    text[sizeof(text) - 1] = '\0';
    return text;
}

// The difference is taken in signed ticks, so a vsync time that lies ahead of now gives a negative
// result: one 2 ms ahead gives -0.002. The division is in double, as a tick count can exceed what
// a float holds exactly.
float SecondsSince(uint64_t ulTicks) {
    return static_cast<float>(static_cast<double>(os::GetTicks() - static_cast<int64_t>(ulTicks)) /
                              os::k_nTicksPerSecond);
}

/// The Direct3D 9 code of a mode record that shows in that DXGI format; 0 for none.
uint32_t GetColorFormatCode(uint32_t unDxgiFormat) {
    // Pairs of Direct3D 9 code and DXGI format, searched by the second number: 87, which is BGRA
    // with 8 bits a channel, gives 21. An sRGB format is not listed and gives 0, which
    // LookUpMode() takes as no match.
    constexpr std::array<std::pair<uint32_t, uint32_t>, 5> k_formats{
        {{21, 87}, {22, 88}, {31, 24}, {32, 28}, {113, 10}}};
    const auto it =
        std::ranges::find(k_formats, unDxgiFormat, &std::pair<uint32_t, uint32_t>::second);
    return it == k_formats.end() ? 0 : it->first;
}

/// An older driver's list, in the newer records. They are set as newer ones first, as any other.
NvAPI_Status GetOlderDisplayModes(NvAPI_DirectModeGetDisplayModes_t pfnModes,
                                  const NvAPIDisplayHandle_t& display, uint32_t& unCount,
                                  std::vector<NvAPIDisplayMode_t>& modes) {
    // A buffer of real version 1 records, since the driver writes them one after another in that
    // layout behind the cast below. The caller's vector has the newer type and could not take them
    // directly.
    std::vector<NvAPIDisplayModeV1_t> older(modes.size(),
                                            {.unVersion = k_unNvAPIDisplayModeVersion1});
    // The count goes in as the room available and comes out as the entries written, so it is set
    // again after the call that was refused.
    unCount = static_cast<uint32_t>(older.size());
    const NvAPI_Status nStatus =
        pfnModes(&display, &unCount, reinterpret_cast<NvAPIDisplayMode_t*>(older.data()), 0);
    // Converts the whole buffer whatever the status was; GetDisplayModes() checks the status and
    // cuts the list to the count. Version 1 has no compression, hence the zeros.
    std::ranges::transform(older, modes.begin(), [](const NvAPIDisplayModeV1_t& entry) {
        return NvAPIDisplayMode_t{.unVersion = k_unNvAPIDisplayModeVersion2,
                                  .unWidth = entry.unWidth,
                                  .unHeight = entry.unHeight,
                                  .unRefreshNumerator = entry.unRefreshNumerator,
                                  .unRefreshDenominator = entry.unRefreshDenominator,
                                  .unColorFormat = entry.unColorFormat,
                                  .unScan = entry.unScan,
                                  .unScale = entry.unScale,
                                  .unCompressionMode = 0,
                                  .compression = {}};
    });
    return nStatus;
}

// Asks for the count first and for the records second, falling back to version 1 records if the
// driver does not know the newer ones. Nothing is returned on failure, while a display without
// modes gives an empty list.
std::optional<std::vector<NvAPIDisplayMode_t>>
GetDisplayModes(const NvAPIDisplayHandle_t& display) {
    const auto pfnModes =
        NvAPI_Entry<NvAPI_DirectModeGetDisplayModes_t>(NvAPIInterface_DirectModeGetDisplayModes);
    uint32_t unCount = 0;
    NvAPI_Status nStatus =
        pfnModes ? pfnModes(&display, &unCount, nullptr, 0) : NvAPI_NoImplementation;
    // Checked before the allocation, so that a wild count cannot size the vector.
    if (nStatus == NvAPI_Ok && unCount > k_unMaxModes) {
        LogInfo("NvAPI: DirectModeGetDisplayModes reported more than %u entries!\n", k_unMaxModes);
        return std::nullopt;
    }
    // The version has to be in every record before the call, as the driver reads it to learn which
    // layout it is given.
    std::vector<NvAPIDisplayMode_t> modes(unCount, {.unVersion = k_unNvAPIDisplayModeVersion2});
    if (nStatus == NvAPI_Ok)
        nStatus = pfnModes(&display, &unCount, modes.data(), 0);
    if (nStatus == NvAPI_IncompatibleStructVersion)
        nStatus = GetOlderDisplayModes(pfnModes, display, unCount, modes);
    if (nStatus != NvAPI_Ok) {
        LogInfo("NvAPI: Failed to get direct display modes! Error='%s' NumModes=%u\n",
                GetErrorText(nStatus).c_str(), unCount);
        return std::nullopt;
    }
    // The second call may report another count than the first. With 40 counted and 38 written, the
    // two unwritten records go; with 45 reported, the 40 that had room stay.
    modes.resize(std::min<size_t>(unCount, modes.size()));
    return modes;
}

// Finds the driver's own record for a mode, since surfaces and mode changes are requested with
// such a record and not with a Mode_t. The refresh has to match as a fraction, not as a rate: 90/1
// does not find 90000/1000, so the mode should come from this driver's list.
std::optional<NvAPIDisplayMode_t> LookUpMode(const NvAPIDisplayHandle_t& display,
                                             const Mode_t& mode, const Compression_t& compression,
                                             uint32_t unFormat) {
    const std::optional<std::vector<NvAPIDisplayMode_t>> modes = GetDisplayModes(display);
    if (!modes)
        return std::nullopt;
    const uint32_t unCode = GetColorFormatCode(unFormat);
    // The test for 0 keeps a format without a code from matching a record whose color format
    // happens to be 0.
    const auto it = std::ranges::find_if(*modes, [&](const NvAPIDisplayMode_t& entry) {
        return unCode != 0 && entry.unColorFormat == unCode && entry.unWidth == mode.width &&
               entry.unHeight == mode.height && entry.unRefreshNumerator == mode.numerator &&
               entry.unRefreshDenominator == mode.denominator;
    });
    if (it == modes->end())
        return std::nullopt;
    NvAPIDisplayMode_t entry = *it;
    // A compression block whose first word is 0 counts as none, and the record then stays as the
    // driver listed it.
    if (compression && (*compression)[0] != 0) {
        entry.unCompressionMode = 1;
        std::ranges::copy(*compression, entry.compression);
    }
    return entry;
}

/// Calls the entry once more with the older record when the driver asks for it.
template <typename Call>
NvAPI_Status CallWithOlderRecordOnce(NvAPIDisplayMode_t& entry, const char* pchRetryLog,
                                     Call call) {
    // Any status but the version error goes straight back to the caller, so there are at most two
    // calls.
    NvAPI_Status nStatus = call(entry);
    if (nStatus == NvAPI_IncompatibleStructVersion) {
        LogInfo("%s", pchRetryLog);
        // Only the version word changes and the other fields stay in place. The record is the
        // caller's, so it keeps version 1 afterwards.
        entry.unVersion = k_unNvAPIDisplayModeVersion1;
        nStatus = call(entry);
    }
    return nStatus;
}

// The driver's numbers as they are, without the correction. NvAPI_Ok is 0, which lets the callers
// treat any non-zero status as a failure.
NvAPI_Status ReadPresentStats(const NvAPIDisplayHandle_t* pDisplay, NvAPIPresentStats_t& stats) {
    const auto pfnStats =
        NvAPI_Entry<NvAPI_GetDirectModePresentStats_t>(NvAPIInterface_GetDirectModePresentStats);
    stats = {.unVersion = k_unNvAPIPresentStatsVersion};
    return pfnStats ? pfnStats(pDisplay, &stats) : NvAPI_NoImplementation;
}

/// The driver's frame index misses vsyncs in some versions; the vsync times show how many.
NvAPI_Status ReadCorrectedPresentStats(const NvAPIDisplayHandle_t* pDisplay,
                                       NvAPIPresentStats_t& stats, bool bCorrect) {
    // A failed read leaves the stored reading alone, so the next good one is compared over the
    // whole gap.
    if (const NvAPI_Status nStatus = ReadPresentStats(pDisplay, stats))
        return nStatus;
    State_t& state = g_state;
    // The first reading after a mode change has nothing to be compared with and only becomes the
    // base.
    if (bCorrect && state.rawVSyncTime != 0) {
        if (stats.unFrameIndex != state.rawFrameIndex) {
            // The time between two readings tells how many vsyncs there were. At 90 Hz, with the
            // raw index going from 100 to 102 while the vsync time moves by 33.3 ms, 0.0333 * 90
            // rounds to 3 vsyncs. One was missed (100 + 3 - 102), so the correction grows by 1 and
            // the caller gets 103.
            const float flVsyncs = static_cast<float>(stats.ulVsyncTicks - state.rawVSyncTime) /
                                   os::k_nTicksPerSecond * state.flRefreshHz;
            const auto nElapsed = static_cast<int32_t>(std::round(flVsyncs));
            // Signed, because the index can also run ahead of the time: from 100 to 104 within 3
            // vsyncs gives -1 and lowers the correction.
            const int32_t nMissed = static_cast<int32_t>(state.rawFrameIndex) + nElapsed -
                                    static_cast<int32_t>(stats.unFrameIndex);
            state.nFrameIndexCorrection += nMissed;
            if (nMissed != 0) {
                Trace(TraceSeverity_Normal, "[NvAPI] Frame skip! %d(%d)", stats.unFrameIndex,
                      state.nFrameIndexCorrection);
            }
        } else if (stats.ulVsyncTicks != state.rawVSyncTime) {
            // The same index with another time is only traced; it changes neither the correction
            // nor the result.
            Trace(TraceSeverity_Normal, "[NvAPI] VSync time changed %llu -> %llu (%u)",
                  static_cast<unsigned long long>(state.rawVSyncTime),
                  static_cast<unsigned long long>(stats.ulVsyncTicks), stats.unFrameIndex);
        }
    }
    if (bCorrect) {
        // The uncorrected values are stored. With the corrected index as the base, the missed
        // vsyncs would be counted again at the next reading.
        state.rawVSyncTime = stats.ulVsyncTicks;
        state.rawFrameIndex = stats.unFrameIndex;
    }
    stats.unFrameIndex += state.nFrameIndexCorrection;
    return NvAPI_Ok;
}

/// The index of the newest vsync that has happened.
uint32_t GetLastFrameIndex(uint32_t unIndex, uint64_t ulVsyncTicks) {
    // Unknown stays unknown; subtracting 1 from it would wrap to the highest index.
    if (unIndex == 0)
        return 0;
    // The driver may report a vsync that is still to come. If index 101 has a time ahead of now,
    // the newest one that has happened is 100.
    return static_cast<int64_t>(ulVsyncTicks) > os::GetTicks() ? unIndex - 1 : unIndex;
}

// Takes the driver's latest vsync into the shared index and time, or returns false and leaves both
// as they were. It applies the correction but does not update it; that happens in Present() alone,
// through ReadCorrectedPresentStats().
bool UpdateStats(const NvAPIDisplayHandle_t* pDisplay) {
    NvAPIPresentStats_t stats;
    if (const NvAPI_Status nStatus = ReadPresentStats(pDisplay, stats)) {
        Trace(TraceSeverity_Severe, "[NvAPI] NvAPI_D3D_GetDirectModePresentStats failed with %d",
              nStatus);
        return false;
    }
    State_t& state = g_state;
    stats.unFrameIndex += state.nFrameIndexCorrection;
    Trace(TraceSeverity_Normal, "[NvAPI] UpdateStats(%d): %.2fms", stats.unFrameIndex,
          SecondsSince(stats.ulVsyncTicks) * 1000.0f);

    const std::scoped_lock lock(g_statusMutex);
    // The index has to move on from the stored one. After a targeted present an equal one is
    // accepted too, because WaitForPresent() may read several times within one refresh. With 200
    // stored, 201 passes, 200 passes only when targeted, and 199 fails.
    const bool bValid = stats.unFrameIndex > state.frameIndex ||
                        (stats.unFrameIndex == state.frameIndex && state.bTargetedPresent);
    if (!bValid) {
        Trace(TraceSeverity_Severe, "[NvAPI] Invalid frameIndex: %d last=%d", stats.unFrameIndex,
              state.frameIndex);
    }
    // Tested before the return for a bad index, so that both problems show in the trace when they
    // come together.
    if (stats.unRefresh == 0) {
        Trace(TraceSeverity_Severe, "[NvAPI] Invalid refresh: %d", stats.unRefresh);
        return false;
    }
    if (!bValid)
        return false;
    // Written under one lock, so that GetTimeSinceLastVsync() never pairs an index with the time
    // of another vsync.
    state.frameIndex = stats.unFrameIndex;
    state.timeOfLastVSync = stats.ulVsyncTicks;
    return true;
}

/// The failure's format takes the status.
bool FetchWaitable(ENvAPIInterface eInterface, const NvAPIDisplayHandle_t* pDisplay,
                   CNvAPIWaitable*& pWaitable, const char* pchFailureFormat) {
    // The driver is asked once; the pointer then stays in the state for later frames.
    if (pWaitable)
        return true;
    const auto pfnGet = NvAPI_Entry<NvAPI_DirectModeGetWaitableObject_t>(eInterface);
    const NvAPI_Status nStatus = pfnGet ? pfnGet(pDisplay, &pWaitable) : NvAPI_NoImplementation;
    // Success without an object is a failure too, as the callers use the pointer without another
    // check.
    if (nStatus != NvAPI_Ok || !pWaitable) {
        // Whatever a failed call left here would otherwise pass for a fetched object the next
        // time.
        pWaitable = nullptr;
        Trace(TraceSeverity_Severe, pchFailureFormat, nStatus);
        return false;
    }
    return true;
}

// A failed registration is only logged: the display still works, but its status then misses those
// events.
void RegisterEvents(State_t& state) {
    const auto pfnRegister =
        NvAPI_Entry<NvAPI_RegisterEventCallback_t>(NvAPIInterface_RegisterEventCallback);
    const auto registerFor = [&](ENvAPIEvent eEvent, NvAPIEventCallback_t pfnCallback) {
        // The request points at the handle in the state, so AcquireDirectModeDisplay() has to fill
        // that in before it calls here.
        const NvAPIEventRegistration_t request{eEvent, &state.displayHandle, pfnCallback};
        return pfnRegister && pfnRegister(&request, &state.hEventRegistration) == NvAPI_Ok;
    };
    if (!registerFor(NvAPIEvent_Hotplug, OnHotplugEvent))
        LogWithLevel(LogLevel_Error, "[NvAPI] Failed to register for hotplug event!\n");
    if (!registerFor(NvAPIEvent_Hdcp, OnHdcpEvent))
        LogWithLevel(LogLevel_Error, "[NvAPI] Failed to register for hdcp link failed event!\n");
}

void SetDirectModeSwitch(bool bOn) {
    if (const auto pfnSwitch =
            NvAPI_Entry<NvAPI_DirectModeSwitch_t>(NvAPIInterface_DirectModeSwitch))
        pfnSwitch(bOn ? 1 : 0);
}

} // namespace

// Takes the first display of that vendor that has a mode of the wanted size and that the driver
// lets go of. The refresh rate plays no part in the choice. A second call fails until
// ReleaseDirectModeDisplay() has run, since the state holds one display.
bool AcquireDirectModeDisplay(uint32_t unVendorId, uint32_t unWidth, uint32_t unHeight,
                              gpu::IDevice* pDevice, NvAPIDisplayHandle_t** ppDisplay,
                              std::vector<Mode_t>* pModes) {
    State_t& state = g_state;
    if (state.bDisplayAcquired)
        return false;
    const std::optional<std::vector<NvAPIDisplayHandle_t>> displays =
        NvAPI_EnumerateDirectModeDisplays(unVendorId);
    const auto pfnAcquire =
        NvAPI_Entry<NvAPI_AcquireDirectModeDisplay_t>(NvAPIInterface_AcquireDirectModeDisplay);
    if (!displays || !pfnAcquire)
        return false;

    const NvAPIDisplayHandle_t* pAcquired = nullptr;
    std::vector<NvAPIDisplayMode_t> acquiredModes;
    for (const NvAPIDisplayHandle_t& display : *displays) {
        // A display whose modes cannot be read is passed over like one of the wrong size. The list
        // is kept for pModes, which saves asking again after the acquisition.
        std::optional<std::vector<NvAPIDisplayMode_t>> modes = GetDisplayModes(display);
        const bool bHasSize =
            modes && std::ranges::any_of(*modes, [&](const NvAPIDisplayMode_t& mode) {
                return mode.unWidth == unWidth && mode.unHeight == unHeight;
            });
        if (!bHasSize)
            continue;
        // A refusal does not end the search; the next display that fits is tried.
        const NvAPI_Status nStatus = pfnAcquire(unVendorId, pDevice, &display);
        if (nStatus == NvAPI_Ok || nStatus == NvAPI_ModeChangeAccepted) {
            // Points into the local list, so the handle is copied to the state before this
            // function returns.
            pAcquired = &display;
            acquiredModes = *std::move(modes);
            break;
        }
    }
    if (!pAcquired)
        return false;

    SetDirectModeSwitch(true);
    state.displayHandle = *pAcquired;
    // The caller gets a pointer to the handle in the state, not a copy. Its contents are cleared
    // by the release, so it must not be used after that.
    if (ppDisplay)
        *ppDisplay = &state.displayHandle;
    state.bDisplayAcquired = true;
    state.unAcquiredVendorId = unVendorId;
    RegisterEvents(state);
    {
        const std::scoped_lock lock(g_statusMutex);
        // Entered here so that GetDisplayStatus() has an answer before the first event arrives.
        state.displayStatus[state.displayHandle.unDisplayId] = {.bConnected = true};
    }
    if (pModes) {
        for (const NvAPIDisplayMode_t& entry : acquiredModes) {
            const Mode_t mode{entry.unWidth, entry.unHeight, entry.unRefreshNumerator,
                              entry.unRefreshDenominator};
            // The driver lists a mode once for each color format, and a Mode_t does not hold the
            // format. Records for the same size and refresh in codes 21 and 31 therefore become
            // one entry. Modes already in the caller's list stay.
            if (std::ranges::find(*pModes, mode) == pModes->end())
                pModes->push_back(mode);
        }
    }
    return true;
}

// Undoes the acquisition in reverse: events first, then the display, then the direct mode switch.
// Without an acquired display it still turns the switch off and clears the timing, the vsync pair
// and the status table.
void ReleaseDirectModeDisplay(NvAPIDisplayHandle_t** ppDisplay) {
    State_t& state = g_state;
    if (ppDisplay)
        *ppDisplay = nullptr;
    if (state.hEventRegistration) {
        if (const auto pfnUnregister = NvAPI_Entry<NvAPI_UnregisterEventCallback_t>(
                NvAPIInterface_UnregisterEventCallback))
            pfnUnregister(state.hEventRegistration);
        state.hEventRegistration = nullptr;
        state.pPresentWaitable = state.pVSyncWaitable = nullptr;
    }
    if (state.bDisplayAcquired) {
        state.bDisplayAcquired = false;
        // The driver wants the vendor id used for the acquisition and the handle, so the handle is
        // cleared only after this call.
        if (const auto pfnRelease = NvAPI_Entry<NvAPI_ReleaseDirectModeDisplay_t>(
                NvAPIInterface_ReleaseDirectModeDisplay))
            pfnRelease(state.unAcquiredVendorId, &state.displayHandle);
        state.displayHandle = {};
    }
    SetDirectModeSwitch(false);
    state.displayTiming = {};
    // Needed only from here on: the callbacks touch the vsync pair and the status table, but none
    // of the fields above.
    const std::scoped_lock lock(g_statusMutex);
    state.frameIndex = 0;
    state.timeOfLastVSync = 0;
    state.displayStatus.clear();
}

// Asks the driver for a surface it can scan out in this mode and format; the id and the shared
// handle come from the driver. The same mode, compression and format should go to
// SetDirectModeDisplayMode(), as both look up their record in the same way.
bool CreateDirectModeSurface(const NvAPIDisplayHandle_t* pDisplay, const Mode_t& mode,
                             const Compression_t& compression, uint32_t unFormat,
                             uint32_t* punSurfaceId, uint64_t* pulSharedHandle) {
    const auto pfnCreate =
        NvAPI_Entry<NvAPI_DirectModeCreateSurface_t>(NvAPIInterface_DirectModeCreateSurface);
    std::optional<NvAPIDisplayMode_t> entry;
    // An empty entry stands for every reason not to go on: no display, no driver function, or no
    // matching record.
    if (pDisplay && pfnCreate)
        entry = LookUpMode(*pDisplay, mode, compression, unFormat);
    if (!entry)
        return false;
    const NvAPI_Status nStatus = CallWithOlderRecordOnce(
        *entry, "NvAPI: DirectModeCreateSurface trying again with older API!\n",
        [&](const NvAPIDisplayMode_t& record) {
            return pfnCreate(pDisplay, &record, punSurfaceId, pulSharedHandle);
        });
    if (nStatus != NvAPI_Ok) {
        LogInfo("NvAPI: Failed to create direct mode surface! Error='%s'\n",
                GetErrorText(nStatus).c_str());
        return false;
    }
    return true;
}

// Returns the driver's status as it is and logs nothing, so judging a failure is up to the caller.
NvAPI_Status DestroyDirectModeSurface(const NvAPIDisplayHandle_t* pDisplay, uint32_t unSurfaceId) {
    const auto pfnDestroy =
        NvAPI_Entry<NvAPI_DirectModeDestroySurface_t>(NvAPIInterface_DirectModeDestroySurface);
    return pfnDestroy ? pfnDestroy(pDisplay, unSurfaceId) : NvAPI_NoImplementation;
}

// Sets the mode, reads it back to verify the refresh rate, and then resets everything that was
// counted or measured under the previous mode. False can also come after the driver has changed
// the mode, when the check itself fails or finds another rate.
bool SetDirectModeDisplayMode(const NvAPIDisplayHandle_t* pDisplay, const Mode_t& mode,
                              const Compression_t& compression, uint32_t unFormat) {
    const auto pfnSet =
        NvAPI_Entry<NvAPI_DirectModeSetDisplayMode_t>(NvAPIInterface_DirectModeSetDisplayMode);
    const auto pfnModes =
        NvAPI_Entry<NvAPI_DirectModeGetDisplayModes_t>(NvAPIInterface_DirectModeGetDisplayModes);
    std::optional<NvAPIDisplayMode_t> entry;
    // The function that lists modes is required up front, because without it the new mode could
    // not be verified.
    if (pDisplay && pfnSet && pfnModes)
        entry = LookUpMode(*pDisplay, mode, compression, unFormat);
    if (!entry)
        return false;

    NvAPI_Status nStatus = CallWithOlderRecordOnce(
        *entry, "NvAPI: DirectModeSetDisplayMode trying again with older API!\n",
        [&](const NvAPIDisplayMode_t& record) { return pfnSet(pDisplay, &record); });
    if (nStatus != NvAPI_Ok && nStatus != NvAPI_ModeChangeAccepted) {
        LogInfo("NvAPI: Failed to set direct display mode! Error='%s'\n",
                GetErrorText(nStatus).c_str());
        return false;
    }

    // Version 1 is enough here, as only the refresh fields are read.
    NvAPIDisplayMode_t current{.unVersion = k_unNvAPIDisplayModeVersion1};
    uint32_t unCount = 1;
    // The last argument is 1 here and 0 in GetDisplayModes(): it asks for the mode now in use, and
    // the count of 1 gives room for that one record.
    nStatus = pfnModes(pDisplay, &unCount, &current, 1);
    if (nStatus != NvAPI_Ok) {
        LogInfo("NvAPI: Failed to get current direct display mode for verification! Error='%s'\n",
                GetErrorText(nStatus).c_str());
        return false;
    }
    // A denominator of 0 gives 0 Hz, which stands for an unknown rate below.
    const auto rate = [](uint32_t unNumerator, uint32_t unDenominator) {
        return unDenominator == 0 ? 0.0f : static_cast<float>(unNumerator) / unDenominator;
    };
    const float flCurrent = rate(current.unRefreshNumerator, current.unRefreshDenominator);

    State_t& state = g_state;
    // Old readings say nothing about the new rate. They are reset before the comparison below,
    // since the driver has already accepted the change by then.
    state.nFrameIndexCorrection = 0;
    state.rawVSyncTime = 0;
    state.flRefreshHz = flCurrent;

    const float flDesired = rate(entry->unRefreshNumerator, entry->unRefreshDenominator);
    // With 90 Hz wanted, a reported 85 still passes, as the difference must exceed 5, and 84
    // fails. A record without a usable rate is not compared.
    if (entry->unRefreshDenominator != 0 &&
        std::abs(flCurrent - flDesired) > k_flRefreshTolerance) {
        LogInfo("NvAPI: Failed to set direct display mode! Error='Refresh mis-match' Desired=%f "
                "Current=%f\n",
                flDesired, flCurrent);
        return false;
    }
    LogInfo("[NvAPI] Current headset frequency: %.2fHz", flCurrent);

    // The correction multiplies time by the rate. At 0 Hz no vsync would ever seem to pass, and
    // each step of the index would be taken back again, so a known rate is required.
    if (const std::optional<uint32_t> unDriver = Nv_GetDriverVersion())
        state.bFrameSkipCorrection = *unDriver >= k_unFrameSkipDriver && flCurrent > 0.0f;

    const auto pfnTiming = NvAPI_Entry<NvAPI_GetDisplayTiming_t>(NvAPIInterface_GetDisplayTiming);
    const NvAPITimingRequest_t request{.unVersion = k_unNvAPITimingRequestVersion,
                                       .unWidth = mode.width,
                                       .unHeight = mode.height,
                                       .flRefreshHz = rate(mode.numerator, mode.denominator)};
    // Only GetVSyncToFlipSeconds() needs the timing, so a failure here does not fail the mode
    // change.
    nStatus = pfnTiming ? pfnTiming(pDisplay->unDisplayId, &request, &state.displayTiming)
                        : NvAPI_NoImplementation;
    if (nStatus != NvAPI_Ok) {
        LogInfo("NvAPI: Failed to get display timing! Error='%s'\n", GetErrorText(nStatus).c_str());
        // Drops anything a failed call may have written, so that the timing reads as unknown.
        state.displayTiming = {};
    }

    const std::scoped_lock lock(g_statusMutex);
    // A stored index from the old mode could be higher than the new ones, and UpdateStats() would
    // then reject them. From 0, any index above it is accepted.
    state.frameIndex = 0;
    state.timeOfLastVSync = 0;
    return true;
}

// Picks the mode whose rate is closest. For 90 Hz among 72, 89.95 and 120 the differences are 18,
// 0.05 and 30, so the second wins. On a tie the earlier mode stays, and *pMode is left alone when
// false is returned.
bool SelectModeForRefresh(const std::vector<Mode_t>& modes, float flRefreshHz, Mode_t* pMode) {
    // Also a limit: a mode that is 1000 Hz or more away is never chosen.
    float flBest = 1000.0f;
    bool bFound = false;
    for (const Mode_t& mode : modes) {
        if (mode.denominator == 0)
            continue;
        const float flDifference =
            std::abs(flRefreshHz - static_cast<float>(mode.numerator) / mode.denominator);
        if (flDifference < flBest) {
            flBest = flDifference;
            *pMode = mode;
            bFound = true;
        }
    }
    return bFound;
}

// The time from the vsync to the first visible line: the blank lines that follow the front porch,
// times the length of a line.
bool GetVSyncToFlipSeconds(float* pflSeconds) {
    const NvAPITiming_t& timing = g_state.displayTiming;
    // Means that no timing was read, and would also be a division by zero below. The caller's
    // value stays as it was.
    if (timing.unPixelClock10kHz == 0)
        return false;
    // With 2250 lines in total, 2160 visible, no border and a front porch of 8, 82 lines remain.
    // At 2200 pixels a line and a clock of 59400 (594 MHz), that is 82 * 2200 / 594000000, about
    // 0.3 ms.
    const auto unLines =
        static_cast<uint16_t>(timing.unVerticalTotal - timing.unVerticalVisible -
                              2 * timing.unVerticalBorder - timing.unVerticalFrontPorch);
    *pflSeconds = static_cast<float>(static_cast<double>(unLines) * timing.unHorizontalTotal /
                                     (static_cast<double>(timing.unPixelClock10kHz) * 10000.0));
    return true;
}

bool DirectModeRenderWait(gpu::IDevice* pDevice, const NvAPIDisplayHandle_t* pDisplay,
                          bool bEnable) {
    VR_TRACE_SCOPE("NvAPI::DirectModeRenderWait", nullptr);
    State_t& state = g_state;
    // An empty optional equals neither true nor false, so the first call always reaches the
    // driver; later ones do so only for a change.
    if (state.bLastRenderWait == bEnable)
        return true;
    const auto pfnWait =
        NvAPI_Entry<NvAPI_DirectModeRenderWait_t>(NvAPIInterface_DirectModeRenderWait);
    if (!pfnWait || pfnWait(pDevice, pDisplay, bEnable ? 1 : 0) != NvAPI_Ok)
        return false;
    // Stored only after success, so a failed request is tried again at the next call.
    state.bLastRenderWait = bEnable;
    return true;
}

// A target vsync of 0 presents without any check. With a target, the frame is given up if it is
// late or if a frame already went out in this refresh. False means that nothing was presented,
// either way.
bool Present(gpu::IDevice* pDevice, const NvAPIDisplayHandle_t* pDisplay, uint32_t unSurfaceId,
             uint32_t unPresentMode, uint32_t unTargetVsync) {
    VR_TRACE_SCOPE("NvAPI::Present", nullptr);
    State_t& state = g_state;
    // WaitForPresent() and UpdateStats() choose their rules by this flag, so the wait has to
    // follow the present it belongs to.
    state.bTargetedPresent = unTargetVsync != 0;
    if (state.bTargetedPresent) {
        NvAPIPresentStats_t stats;
        // Without stats the lateness cannot be judged, and the frame is presented anyway.
        if (const NvAPI_Status nStatus =
                ReadCorrectedPresentStats(pDisplay, stats, state.bFrameSkipCorrection)) {
            Trace(TraceSeverity_Normal, "[NvAPI] NvAPI_D3D_GetDirectModePresentStats returned %d",
                  nStatus);
        } else {
            Trace(TraceSeverity_Normal, "[NvAPI] Present(%d): %.2fms", stats.unFrameIndex,
                  SecondsSince(stats.ulVsyncTicks) * 1000.0f);
            const uint32_t unCurrent = GetLastFrameIndex(stats.unFrameIndex, stats.ulVsyncTicks);
            // A GPU that is slower than the panel makes every frame late; dropping each of them
            // would leave the panel with none.
            const bool bLate = unTargetVsync < unCurrent && !state.bLastPresentLate;
            // Remembering this lets at most every second late frame be dropped. With the current
            // vsync at 102, a frame for 100 is given up, and the next one is not late by this rule
            // even if it was meant for 101.
            state.bLastPresentLate = bLate;
            // The second condition allows one targeted frame per refresh: if the last one went out
            // at 200 and the newest vsync is still 200, this one is given up.
            if (bLate || unCurrent == state.lastPresentFrameIndex) {
                state.bPresentAborted = true;
                Trace(TraceSeverity_Normal, "[NvAPI] Present: Aborting(%d) %d|%d", unTargetVsync,
                      unCurrent, state.lastPresentFrameIndex);
                return false;
            }
        }
    } else if (state.pPresentWaitable) {
        EtwWriteString("[NvAPI]ResetEvent:begin");
        // Clears the signal of an earlier present, which would end the next wait at once. Before
        // the first WaitForPresent() there is no object to reset yet.
        state.pPresentWaitable->Reset();
        EtwWriteString("[NvAPI]ResetEvent:end");
    }

    const auto pfnPresent =
        NvAPI_Entry<NvAPI_DirectModePresent_t>(NvAPIInterface_DirectModePresent);
    const NvAPI_Status nStatus = pfnPresent
                                     ? pfnPresent(pDisplay, unSurfaceId, unPresentMode, pDevice)
                                     : NvAPI_NoImplementation;
    if (nStatus != NvAPI_Ok) {
        Trace(TraceSeverity_Normal, "[NvAPI] NvAPI_D3D_DirectModePresent returned %d", nStatus);
        // A lost display must not make the render thread spin.
        os::SleepFor(std::chrono::milliseconds(100));
        return false;
    }
    EtwWriteString("[NvAPI]NvAPI_D3D_DirectModePresent:ok");

    if (state.bTargetedPresent) {
        NvAPIPresentStats_t stats;
        if (const NvAPI_Status nRead = ReadPresentStats(pDisplay, stats)) {
            Trace(TraceSeverity_Normal, "[NvAPI] NvAPI_D3D_GetDirectModePresentStats returned %d",
                  nRead);
        } else {
            // Read again after the call, since a vsync may have passed meanwhile. WaitForPresent()
            // waits for an index above this one, so both have to include the same correction. If
            // the read fails, the former index remains.
            state.lastPresentFrameIndex = GetLastFrameIndex(
                stats.unFrameIndex + state.nFrameIndexCorrection, stats.ulVsyncTicks);
        }
    }
    return true;
}

// After a targeted present, waits until a vsync later than that present has been seen; otherwise,
// waits once for the present to be signalled. The time limit covers the whole targeted wait, not
// each step of it.
bool WaitForPresent(const NvAPIDisplayHandle_t* pDisplay, uint32_t unMilliseconds,
                    uint32_t* punFrameIndex) {
    VR_TRACE_SCOPE("NvAPI::WaitForPresent", nullptr);
    State_t& state = g_state;
    if (!FetchWaitable(
            NvAPIInterface_DirectModeGetPresentWaitableObject, pDisplay, state.pPresentWaitable,
            "[NvAPI WaitForPresent] NvAPI_DISP_DirectModeGetPresentWaitableObject returned %d"))
        return false;

    if (state.bTargetedPresent) {
        if (!FetchWaitable(NvAPIInterface_DirectModeGetVSyncWaitableObject, pDisplay,
                           state.pVSyncWaitable,
                           "[NvAPI WaitForPresent] NvAPI_DISP_DirectModeGetVSyncWaitableObject "
                           "returned %d"))
            return false;
        // Taken before the first wait, so that the time spent there counts against the vsync waits
        // below.
        const int64_t nStart = os::GetTicks();
        // Nothing was submitted, so no signal is due. The loop below still waits for the next
        // vsync, which keeps the caller at the display's pace.
        if (state.bPresentAborted) {
            state.bPresentAborted = false;
        } else {
            switch (state.pPresentWaitable->Wait(unMilliseconds)) {
            case ENvAPIWaitResult::Signalled:
                break;
            case ENvAPIWaitResult::TimedOut:
                // Not a failure yet: the stats below are read once more, and only if they show no
                // newer vsync does the spent time end the wait.
                Trace(TraceSeverity_Normal,
                      "[NvAPI WaitForPresent] WaitForSingleObject(Present) timed out (%d)",
                      unMilliseconds);
                break;
            case ENvAPIWaitResult::Failed:
                Trace(TraceSeverity_Severe,
                      "[NvAPI WaitForPresent] WaitForSingleObject(Present) failed!");
                return false;
            }
        }
        for (;;) {
            if (!UpdateStats(pDisplay))
                return false;
            // A hotplug resets the frame index on the driver's event thread.
            uint32_t unFrameIndex;
            {
                const std::scoped_lock lock(g_statusMutex);
                unFrameIndex = state.frameIndex;
            }
            // With the last present at 500, an index of 500 means waiting for another vsync, and
            // 501 ends the loop.
            if (unFrameIndex > state.lastPresentFrameIndex)
                break;
            Trace(TraceSeverity_Normal, "[NvAPI WaitForPresent]: %d|%d", unFrameIndex,
                  state.lastPresentFrameIndex);
            const auto nElapsedMs =
                static_cast<uint32_t>((os::GetTicks() - nStart) / (os::k_nTicksPerSecond / 1000));
            // Guards the unsigned subtraction below, which would wrap to a huge wait once the time
            // is used up. With a limit of 100 ms and 30 spent, the next wait gets 70.
            if (nElapsedMs >= unMilliseconds)
                return false;
            if (state.pVSyncWaitable->Wait(unMilliseconds - nElapsedMs) !=
                ENvAPIWaitResult::Signalled) {
                Trace(TraceSeverity_Severe,
                      "[NvAPI WaitForPresent] WaitForSingleObject(VBlank) failed!");
                return false;
            }
        }
    } else {
        // Unlike the targeted case, a timeout fails here at once, as nothing else could show that
        // the frame went out.
        if (state.pPresentWaitable->Wait(unMilliseconds) != ENvAPIWaitResult::Signalled) {
            Trace(TraceSeverity_Severe, "[NvAPI WaitForPresent] WaitForSingleObject failed!");
            return false;
        }
        // The result is ignored: the frame has been presented, and unusable stats only leave the
        // older vsync in place.
        UpdateStats(pDisplay);
    }
    // The index that Present() stored for the last targeted frame, not that of the vsync just
    // waited for.
    if (punFrameIndex)
        *punFrameIndex = state.lastPresentFrameIndex;
    return true;
}

// Works from the vsync that UpdateStats() stored and does not ask the driver, so it is as recent
// as the last successful wait. Either output may be null. The display is not looked at, as the
// state holds only one.
bool GetTimeSinceLastVsync(const NvAPIDisplayHandle_t*, float* pflSeconds, uint64_t* pulCounter) {
    State_t& state = g_state;
    // Held just long enough to copy a matching pair, so that tracing and arithmetic do not hold up
    // the callbacks.
    std::unique_lock lock(g_statusMutex);
    const uint64_t ulVsyncTicks = state.timeOfLastVSync;
    const uint32_t unFrameIndex = state.frameIndex;
    lock.unlock();
    if (ulVsyncTicks == 0)
        return false;
    if (pflSeconds) {
        // Stays 0 when the timing is unknown; the result then counts from the vsync alone.
        float flToFlip = 0.0f;
        GetVSyncToFlipSeconds(&flToFlip);
        const float flSeconds = SecondsSince(ulVsyncTicks) + flToFlip;
        // Rejects a nonsensical stored time. Small negative values pass, as the stored vsync may
        // lie slightly ahead of now.
        if (std::isnan(flSeconds) || std::abs(flSeconds) > 1000.0f) {
            Trace(TraceSeverity_Normal, "[NvAPI] Invalid timeOfLastVSync: %f (%llu)", flSeconds,
                  static_cast<unsigned long long>(ulVsyncTicks));
            return false;
        }
        *pflSeconds = flSeconds;
    }
    if (pulCounter)
        *pulCounter = unFrameIndex;
    return true;
}

// Hands out a copy taken under the lock. False for a display that was neither acquired nor named
// in an event since the last release.
bool GetDisplayStatus(const NvAPIDisplayHandle_t* pDisplay, NvAPIDisplayStatus_t* pStatus) {
    if (!pDisplay || !pStatus)
        return false;
    const std::scoped_lock lock(g_statusMutex);
    const auto it = g_state.displayStatus.find(pDisplay->unDisplayId);
    if (it == g_state.displayStatus.end())
        return false;
    *pStatus = it->second;
    return true;
}

/// The same entry as a client's scene focus, one role further.
NvAPI_Status DeclareVRProcess(bool bCompositor) {
    return Nv_SetSceneFocusState(bCompositor ? 1 : 0);
}

bool SetLowLatencyDeviceHint(bool bEnable) {
    // Starting from this value treats a missing function like one that reports itself as not
    // implemented: both lead to the older entry. Any other error is final.
    NvAPI_Status nStatus = NvAPI_NoImplementation;
    if (const auto pfnHint = NvAPI_Entry<NvAPI_CreateLowLatencyDeviceHint_t>(
            NvAPIInterface_CreateLowLatencyDeviceHint))
        nStatus = pfnHint(bEnable ? 1 : 0);
    if (nStatus == NvAPI_NoImplementation) {
        if (const auto pfnOld = NvAPI_Entry<NvAPI_CreateLowLatencyDeviceHint_t>(
                NvAPIInterface_CreateLowLatencyDeviceHintOld))
            nStatus = pfnOld(bEnable ? 1 : 0);
    }
    return nStatus == NvAPI_Ok;
}

// True only for drivers 37500 to 37594, both included, and only if both queries succeed with a
// value other than 0. An unknown driver version counts as no.
bool NeedsBlackLevelFixup(gpu::IDevice* pDevice) {
    const std::optional<uint32_t> unDriver = Nv_GetDriverVersion();
    if (!unDriver || *unDriver < 37500 || *unDriver > 37594)
        return false;
    for (const ENvAPIInterface eQuery :
         {NvAPIInterface_BlackLevelQueryFirst, NvAPIInterface_BlackLevelQuerySecond}) {
        const auto pfnQuery = NvAPI_Entry<NvAPI_DeviceQuery_t>(eQuery);
        NvAPIVersionedWord_t record{.unVersion = k_unNvAPIVersionedWordVersion, .unValue = 0};
        if (!pfnQuery || pfnQuery(pDevice, &record) != NvAPI_Ok || record.unValue == 0)
            return false;
    }
    return true;
}

// Reads a fixed set of blocks from the display over the DisplayPort auxiliary channel. A block
// that cannot be read is left out without failing the call, so true can come with fewer entries
// than blocks, or with none.
bool ReadDisplayPortLinkInfo(const NvAPIDisplayHandle_t* pDisplay,
                             std::vector<DisplayPortLinkInfo_t>& entries) {
    // Start address and length in bytes. Together they cover 0x000 to 0x00f, 0x100 to 0x11f and
    // 0x200 to 0x217, in steps of 8.
    constexpr std::array<std::pair<uint32_t, uint32_t>, 9> k_blocks{{{0x000, 8},
                                                                     {0x008, 8},
                                                                     {0x100, 8},
                                                                     {0x108, 8},
                                                                     {0x110, 8},
                                                                     {0x118, 8},
                                                                     {0x200, 8},
                                                                     {0x208, 8},
                                                                     {0x210, 8}}};
    // Before any return, so that a failed call does not leave the entries of an earlier one.
    entries.clear();
    const auto pfnGpu = NvAPI_Entry<NvAPI_GetPhysicalGpuFromDisplayId_t>(
        NvAPIInterface_GetPhysicalGpuFromDisplayId);
    const auto pfnRead = NvAPI_Entry<NvAPI_DisplayPortAuxRead_t>(NvAPIInterface_DisplayPortAuxRead);
    NvAPIHandle_t hGpu = nullptr;
    // The read goes to a physical GPU, so the one that drives this display has to be found first.
    if (!pDisplay || !pfnGpu || !pfnRead || pfnGpu(pDisplay->unDisplayId, &hGpu) != NvAPI_Ok)
        return false;
    for (const auto& [unAddress, unLength] : k_blocks) {
        // Built anew for each block, because the driver writes its answer into the same record.
        NvAPIDisplayPortRead_t request{.unVersion = k_unNvAPIDisplayPortReadVersion,
                                       .unDisplayId = pDisplay->unDisplayId,
                                       .unCommand = 1,
                                       .unAddress = unAddress,
                                       .data = {},
                                       .unLength = unLength,
                                       .unStatus = 0,
                                       .reserved = {}};
        // A complete read comes back with a length one higher than requested, so 8 bytes asked for
        // have to return 9.
        if (pfnRead(hGpu, &request) == NvAPI_Ok && request.unStatus == 0 &&
            request.unLength == unLength + 1) {
            DisplayPortLinkInfo_t& entry =
                entries.emplace_back(DisplayPortLinkInfo_t{unAddress, unLength});
            // Copies the request's whole buffer and not just unLength bytes, so the entry's array
            // must be at least as large.
            std::ranges::copy(request.data, entry.data.begin());
        }
    }
    return true;
}

// Writes one line per block: one at 0x100 that begins with the bytes 10 and 4 is logged as
// [0x0100] = 0x0a 0x04 and so on.
void LogDisplayPortLinkInfo(const std::vector<DisplayPortLinkInfo_t>& entries) {
    for (const DisplayPortLinkInfo_t& entry : entries) {
        char text[64];
        std::snprintf(text, sizeof(text), "DisplayPort_LinkInfo [0x%04x] = ", entry.unAddress);
        std::string sLine = text;
        // The second limit keeps the loop inside the array if an entry states a longer length.
        for (uint32_t unByte = 0; unByte < entry.unLength && unByte < entry.data.size(); ++unByte) {
            std::snprintf(text, sizeof(text), "0x%02x ", entry.data[unByte]);
            sLine += text;
        }
        LogInfo("%s\n", sLine.c_str());
    }
}

// Called by the driver on a thread of its own, so it touches shared state only under the lock.
void OnHotplugEvent(uint32_t unDisplayId, uint32_t unState) {
    LogInfo("[NvAPI] HOTPLUG: %d\n", unState);
    const std::scoped_lock lock(g_statusMutex);
    // Creates the entry if the display is not in the table yet.
    g_state.displayStatus[unDisplayId].bConnected = unState != 0;
    if (unState != 0) {
        // A display that was plugged in again may count from a lower index, which UpdateStats()
        // would reject against the old one. Until the next good reading, GetTimeSinceLastVsync()
        // returns false.
        g_state.frameIndex = 0;
        g_state.timeOfLastVSync = 0;
    }
}

// Translates the driver's event type into a log line and a status. The last event stays as the
// display's status until another one arrives or the table is cleared.
void OnHdcpEvent(uint32_t unDisplayId, uint32_t unType) {
    struct HdcpEvent_t {
        uint32_t unType;
        const char* pchLog;
        EHdcpStatus eStatus;
    };
    constexpr std::array<HdcpEvent_t, 3> k_events{{
        {NvAPIHdcp_LinkLost, "[NvAPI] HDCP EVENT: LINK LOST\n", Hdcp_LinkLost},
        {NvAPIHdcp_Tampered, "[NvAPI] HDCP EVENT: TAMPERED\n", Hdcp_Tampered},
        {NvAPIHdcp_DeviceRevoked, "[NvAPI] HDCP EVENT: DEVICE REVOKED\n", Hdcp_DeviceRevoked},
    }};
    const auto it = std::ranges::find(k_events, unType, &HdcpEvent_t::unType);
    // A type that is not in the table is still recorded, as unknown, so that the event is not
    // lost.
    const HdcpEvent_t event =
        it != k_events.end() ? *it
                             : HdcpEvent_t{unType, "[NvAPI] HDCP EVENT: UNKNOWN\n", Hdcp_Unknown};
    LogInfo("%s", event.pchLog);
    const std::scoped_lock lock(g_statusMutex);
    // Changes only the HDCP status; an existing entry keeps its connected flag.
    g_state.displayStatus[unDisplayId].eHdcpStatus = event.eStatus;
}

} // namespace NvAPI
