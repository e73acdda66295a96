/*
 * Plays the part of the NvAPI driver for one direct mode headset panel, backed by a CTimedPanel. A
 * caller enumerates and acquires the display, sets a mode, which makes the surfaces, fetches those
 * one by one, then presents them in turn and waits on the waitables until it releases the display.
 * One mutex guards the held panel, its waitables and the registrations, and is let go wherever a
 * call may block for long or call back. An optional vendor control supplies test settings, and a
 * thread started by the first registration turns its changes into event callbacks.
 */
#include "nvapi64/directmodedriver.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr NvAPI_Status k_nError = -1;
constexpr NvAPI_Status k_nInvalidArgument = -5;
constexpr NvAPI_Status k_nDisplayNotFound = -6;
constexpr NvAPI_Status k_nResourceInUse = -209;

// The panel's blanking, as a display of its size would have it.
constexpr uint16_t k_unHorizontalBlank = 160;
constexpr uint16_t k_unVerticalBlank = 40;
constexpr uint16_t k_unVerticalFrontPorch = 3;

/// Configuration data of the headset's link: revision 1.4, 8.1 Gbit/s, four lanes, trained.
constexpr std::array<uint8_t, 0x220> MakeLinkData() {
    // Indexed by the address that ReadDisplayPort is asked for; bytes not set here read as zero.
    std::array<uint8_t, 0x220> data{};
    data[0x000] = 0x14;
    data[0x001] = 0x1E;
    data[0x002] = 0x84;
    data[0x100] = 0x1E;
    data[0x101] = 0x84;
    data[0x202] = 0x77;
    data[0x203] = 0x77;
    data[0x204] = 0x01;
    return data;
}
constexpr std::array<uint8_t, 0x220> k_linkData = MakeLinkData();

// Gives the connector only when it is a direct mode one of the asked vendor, and null otherwise.
// std::cmp_equal compares the two ids by value even if one is signed, so a negative id never
// equals a large unsigned one.
std::unique_ptr<CPanelConnector> FindDirectModePanel(uint32_t unVendorId) {
    auto pConnector = CPanelConnector::Find();
    const bool bFound = pConnector &&
                        pConnector->GetDescription().eLink == EPanelLink::DirectMode &&
                        std::cmp_equal(pConnector->GetDescription().nEdidVendorId, unVendorId);
    return bFound ? std::move(pConnector) : nullptr;
}

} // namespace

/// A wait on a display that is unplugged fails at once, as the display's objects are gone.
class CDirectModeDriver::CDisplayWaitable : public CNvAPIWaitable {
public:
    // The shared pointer keeps the panel alive for as long as the waitable exists. The control may
    // be null, and then only the connector tells whether the display is there.
    CDisplayWaitable(std::shared_ptr<CTimedPanel> pPanel, const VendorControl_t* pControl)
        : m_pPanel(std::move(pPanel)), m_pControl(pControl) {}

protected:
    ~CDisplayWaitable() = default;

    bool IsGone() const {
        return (m_pControl && m_pControl->bUnplugged) || !m_pPanel->GetConnector().IsPluggedIn();
    }

    const std::shared_ptr<CTimedPanel> m_pPanel;

private:
    const VendorControl_t* m_pControl; ///< The cable as a test holds it, where there is one.
};

/// Set when the latest present has come onto the panel.
class CDirectModeDriver::CPresentWaitable final : public CDisplayWaitable {
public:
    using CDisplayWaitable::CDisplayWaitable;

    // The number is stored before the event is set, so a waiter that the event wakes finds it. A
    // newer present replaces one that nobody has waited for yet.
    void OnPresent(uint64_t ulVsync) {
        m_ulAwaitedVsync = ulVsync;
        m_presented.Set();
    }

    // Works in two stages under one deadline: first until there is a present to wait for, then
    // until the vsync at which it is shown.
    ENvAPIWaitResult Wait(uint32_t unMilliseconds) override {
        if (IsGone())
            return ENvAPIWaitResult::Failed;
        const os::CDeadline deadline{std::chrono::milliseconds(unMilliseconds)};
        // A number already stored makes the event needless, as when Present ran before the wait or
        // an earlier wait timed out in the second stage.
        if (m_ulAwaitedVsync == 0 && !m_presented.Wait(deadline))
            return ENvAPIWaitResult::TimedOut;
        // Taking the number out lets one present satisfy one wait. Zero means that a Reset or
        // another waiter got there first.
        const uint64_t ulVsync = m_ulAwaitedVsync.exchange(0);
        if (ulVsync == 0)
            return ENvAPIWaitResult::TimedOut;
        const int64_t nShown = m_pPanel->GetConnector().GetClock().Get(ulVsync).nTicks;
        // Sleeps to whichever comes first. With the vsync 8 ms away and 5 ms left, it wakes after
        // 5 ms, finds the vsync still ahead and times out.
        os::SleepUntilTicks(std::min(nShown, deadline.Ticks()));
        if (os::GetTicks() < nShown) {
            // Put back so that the next wait goes on waiting for the same present.
            m_ulAwaitedVsync = ulVsync;
            return ENvAPIWaitResult::TimedOut;
        }
        // The event resets only by hand. Left set, it would let the next wait through with no
        // number stored, and that wait would time out at once instead of waiting for a present.
        m_presented.Reset();
        return ENvAPIWaitResult::Signalled;
    }

    void Reset() override {
        m_ulAwaitedVsync = 0;
        m_presented.Reset();
    }

private:
    // The vsync at which the latest present is shown, or 0 when none is awaited. Atomic because
    // waiters run without the driver's mutex.
    std::atomic<uint64_t> m_ulAwaitedVsync = 0;
    os::CEvent m_presented{os::EReset::Manual};
};

/// Set at each vsync; a wait takes the next one.
class CDirectModeDriver::CVsyncWaitable final : public CDisplayWaitable {
public:
    using CDisplayWaitable::CDisplayWaitable;

    ENvAPIWaitResult Wait(uint32_t unMilliseconds) override {
        if (IsGone())
            return ENvAPIWaitResult::Failed;
        const os::CDeadline deadline{std::chrono::milliseconds(unMilliseconds)};
        // The target is fixed on entry. With the next vsync 4 ms away, a timeout of 10 ms ends
        // signalled after 4 ms, and one of 2 ms ends timed out after 2 ms.
        const int64_t nNext = m_pPanel->GetConnector().GetClock().GetNext().nTicks;
        os::SleepUntilTicks(std::min(nNext, deadline.Ticks()));
        return os::GetTicks() >= nNext ? ENvAPIWaitResult::Signalled : ENvAPIWaitResult::TimedOut;
    }

    // Nothing to clear, as each wait works out its vsync from the clock.
    void Reset() override {}
};

CDirectModeDriver& CDirectModeDriver::Get() {
    // Never destroyed at exit, when the graphics driver may have gone already.
    static CDirectModeDriver& s_driver = *new CDirectModeDriver;
    return s_driver;
}

// The control may be absent, in which case the settings fall back to their defaults and Register
// refuses, having nothing to watch.
CDirectModeDriver::CDirectModeDriver() : m_control(CVendorControl::Open()) {}

uint32_t CDirectModeDriver::GetDriverVersion() const {
    // Zero in the control means that no version was given, so the built-in one is reported.
    const uint32_t unGiven = m_control ? (*m_control)->unNvAPIDriverVersion : 0;
    return unGiven ? unGiven : k_unDriverVersion;
}

// Reads m_pPanel, so callers hold the mutex. A true result also means that pDisplay is not null
// and m_pPanel may be used.
bool CDirectModeDriver::IsHeld(const NvAPIDisplayHandle_t* pDisplay) const {
    return m_pPanel && pDisplay && pDisplay->unDisplayId == k_unDisplayId;
}

// Gives one mode for each nonzero rate, all at the panel's own size, and none when there is no
// direct mode panel. A held panel is asked through its own connector; otherwise one is looked up
// for the length of the call. Callers hold the mutex.
std::vector<NvAPIDisplayMode_t> CDirectModeDriver::ListModes() const {
    std::vector<NvAPIDisplayMode_t> modes;
    std::optional<PanelDescription_t> description;
    if (m_pPanel) {
        description = m_pPanel->GetConnector().GetDescription();
    } else if (const auto pConnector = CPanelConnector::Find()) {
        if (pConnector->GetDescription().eLink == EPanelLink::DirectMode)
            description = pConnector->GetDescription();
    }
    if (!description)
        return modes;
    const PanelDescription_t& panel = *description;
    for (const uint32_t unRate : panel.rates) {
        if (unRate == 0)
            continue;
        modes.push_back({.unVersion = k_unNvAPIDisplayModeVersion2,
                         .unWidth = panel.unWidth,
                         .unHeight = panel.unHeight,
                         .unRefreshNumerator = unRate,
                         .unRefreshDenominator = 1,
                         .unColorFormat = k_unColorFormat,
                         .unScan = 0,
                         .unScale = 0,
                         .unCompressionMode = 0,
                         .compression = {}});
    }
    return modes;
}

NvAPI_Status CDirectModeDriver::Enumerate(uint32_t unVendorId, uint32_t* punCount,
                                          NvAPIDisplayHandle_t* pDisplays) {
    if (!punCount)
        return k_nInvalidArgument;
    const std::scoped_lock lock(m_mutex);
    const bool bPresent =
        (m_pPanel &&
         std::cmp_equal(m_pPanel->GetConnector().GetDescription().nEdidVendorId, unVendorId)) ||
        FindDirectModePanel(unVendorId);
    // The count is read as the room in pDisplays before it is overwritten with the number found.
    // With a panel present and no room, the caller gets a count of 1 and NvAPI_InsufficientBuffer,
    // and can call again with space; with no panel it gets 0 and NvAPI_Ok.
    const uint32_t unRoom = pDisplays ? *punCount : 0;
    *punCount = bPresent ? 1 : 0;
    if (bPresent && unRoom == 0)
        return NvAPI_InsufficientBuffer;
    if (bPresent)
        pDisplays[0] = {.unDisplayId = k_unDisplayId, .reserved = {}};
    return NvAPI_Ok;
}

uint32_t CDirectModeDriver::GetBusLoadPercent() const {
    return m_control ? (*m_control)->unBusLoadPercent : 0;
}

bool CDirectModeDriver::TakesOnlyOlderRecords() const {
    return m_control && (*m_control)->bOlderNvAPIModeRecords;
}

// Treats the caller's buffer as an array of the older, version 1 records and leaves out the
// compression fields. The caller has already made sure that there is room for all modes.
NvAPI_Status CDirectModeDriver::WriteOlderRecords(std::span<const NvAPIDisplayMode_t> modes,
                                                  NvAPIDisplayModeV1_t* pOlder) {
    for (const NvAPIDisplayMode_t& mode : modes) {
        // The caller states in each record which layout it expects, so this is checked before the
        // record is overwritten.
        if (pOlder->unVersion != k_unNvAPIDisplayModeVersion1)
            return NvAPI_IncompatibleStructVersion;
        *pOlder++ = {.unVersion = k_unNvAPIDisplayModeVersion1,
                     .unWidth = mode.unWidth,
                     .unHeight = mode.unHeight,
                     .unRefreshNumerator = mode.unRefreshNumerator,
                     .unRefreshDenominator = mode.unRefreshDenominator,
                     .unColorFormat = mode.unColorFormat,
                     .unScan = mode.unScan,
                     .unScale = mode.unScale};
    }
    return NvAPI_Ok;
}

// With bInForce it describes the held panel as it runs now, in one record; otherwise it lists all
// modes, which needs no acquired display.
NvAPI_Status CDirectModeDriver::GetModes(const NvAPIDisplayHandle_t* pDisplay, uint32_t* punCount,
                                         NvAPIDisplayMode_t* pModes, bool bInForce) {
    if (!pDisplay || !punCount || pDisplay->unDisplayId != k_unDisplayId)
        return k_nInvalidArgument;
    const std::scoped_lock lock(m_mutex);
    if (bInForce) {
        if (!m_pPanel || !pModes || *punCount < 1)
            return k_nError;
        const PanelDescription_t& panel = m_pPanel->GetConnector().GetDescription();
        // Saved because the next line clears the whole record.
        const uint32_t unVersion = pModes->unVersion;
        *pModes = {};
        pModes->unVersion = unVersion;
        pModes->unWidth = panel.unWidth;
        pModes->unHeight = panel.unHeight;
        // Taken from the running clock, not from the list of rates, as the list does not tell
        // which one is in use.
        pModes->unRefreshNumerator = m_pPanel->GetConnector().GetClock().GetRate();
        pModes->unRefreshDenominator = 1;
        pModes->unColorFormat = k_unColorFormat;
        *punCount = 1;
        return NvAPI_Ok;
    }
    const std::vector<NvAPIDisplayMode_t> modes = ListModes();
    if (modes.empty())
        return k_nDisplayNotFound;
    // As in Enumerate, the count is room on entry and the number of modes on return. With two
    // modes and room for one, it returns 2 with NvAPI_InsufficientBuffer and writes no record; a
    // null pModes just asks for the count.
    const uint32_t unRoom = *punCount;
    *punCount = static_cast<uint32_t>(modes.size());
    if (!pModes)
        return NvAPI_Ok;
    if (unRoom < modes.size())
        return NvAPI_InsufficientBuffer;
    if (TakesOnlyOlderRecords())
        return WriteOlderRecords(modes, reinterpret_cast<NvAPIDisplayModeV1_t*>(pModes));
    for (size_t i = 0; i < modes.size(); ++i) {
        if (pModes[i].unVersion != k_unNvAPIDisplayModeVersion2)
            return NvAPI_IncompatibleStructVersion;
        pModes[i] = modes[i];
    }
    return NvAPI_Ok;
}

NvAPI_Status CDirectModeDriver::Acquire(uint32_t unVendorId, const NvAPIDisplayHandle_t* pDisplay) {
    if (!pDisplay || pDisplay->unDisplayId != k_unDisplayId)
        return k_nInvalidArgument;
    const std::scoped_lock lock(m_mutex);
    if (m_pPanel)
        return k_nResourceInUse;
    // A panel that cannot be had gives the same status as one already held here.
    m_pPanel = CTimedPanel::Create(FindDirectModePanel(unVendorId));
    if (!m_pPanel)
        return k_nResourceInUse;
    // Points into the control that the driver keeps open, or is null without one.
    const VendorControl_t* pControl = m_control ? m_control->operator->() : nullptr;
    m_pPresentWaitable = std::make_unique<CPresentWaitable>(m_pPanel, pControl);
    m_pVsyncWaitable = std::make_unique<CVsyncWaitable>(m_pPanel, pControl);
    m_unSurfacesHandedOut = 0;
    return NvAPI_Ok;
}

NvAPI_Status CDirectModeDriver::Release(const NvAPIDisplayHandle_t* pDisplay) {
    std::unique_lock lock(m_mutex);
    if (!IsHeld(pDisplay))
        return k_nInvalidArgument;
    // Cleared first, so that the watching thread finds no more callbacks to collect.
    m_registrations.clear();
    // Raise takes this mutex on the watching thread, so joining that thread with the lock held
    // could deadlock.
    lock.unlock();
    // Assigning an empty jthread requests the stop, which wakes WatchControl through its stop
    // callback, and then joins. Release therefore must not be called from an event callback, which
    // runs on that same thread.
    m_controlThread = {}; // Joins: a callback may be under way.
    lock.lock();
    // Pointers that GetWaitable gave out are invalid from here on.
    m_pPresentWaitable = nullptr;
    m_pVsyncWaitable = nullptr;
    m_pPanel = nullptr;
    return NvAPI_Ok;
}

NvAPI_Status CDirectModeDriver::SetMode(const NvAPIDisplayHandle_t* pDisplay,
                                        const NvAPIDisplayMode_t* pMode) {
    const std::scoped_lock lock(m_mutex);
    if (!IsHeld(pDisplay) || !pMode)
        return k_nInvalidArgument;
    // Version 1 records are accepted in either case, version 2 ones only while the control does
    // not restrict the driver to the older kind.
    if ((pMode->unVersion != k_unNvAPIDisplayModeVersion2 || TakesOnlyOlderRecords()) &&
        pMode->unVersion != k_unNvAPIDisplayModeVersion1)
        return NvAPI_IncompatibleStructVersion;
    const PanelDescription_t& panel = m_pPanel->GetConnector().GetDescription();
    // The size must be the panel's own and the rate a whole number: 180/2 passes as 90, while
    // 60000/1001 leaves a remainder and is refused.
    if (pMode->unWidth != panel.unWidth || pMode->unHeight != panel.unHeight ||
        pMode->unColorFormat != k_unColorFormat || pMode->unRefreshDenominator == 0 ||
        pMode->unRefreshNumerator % pMode->unRefreshDenominator != 0)
        return k_nInvalidArgument;
    // The rate is set first, and if that fails no surfaces are made. The control may lower the
    // number of surfaces.
    if (!m_pPanel->GetConnector().SetRate(pMode->unRefreshNumerator /
                                          pMode->unRefreshDenominator) ||
        !m_pPanel->CreateSurfaces(gpu::EFormat::B8G8R8A8_UNorm,
                                  m_control
                                      ? (*m_control)->LimitSurfaces(CTimedPanel::k_unSurfaceCount)
                                      : CTimedPanel::k_unSurfaceCount))
        return k_nError;
    // The surfaces are new, so handing them out starts over with the first.
    m_unSurfacesHandedOut = 0;
    return NvAPI_Ok;
}

// Makes nothing itself: it hands out the surfaces that SetMode had the panel create, in order. Ids
// start at 1, so index 0 gets id 1, and once all are given out further calls fail.
NvAPI_Status CDirectModeDriver::CreateSurface(const NvAPIDisplayHandle_t* pDisplay,
                                              const NvAPIDisplayMode_t* pMode,
                                              uint32_t* punSurfaceId, uint64_t* pulSharedHandle) {
    const std::scoped_lock lock(m_mutex);
    if (!IsHeld(pDisplay) || !pMode || !punSurfaceId || !pulSharedHandle)
        return k_nInvalidArgument;
    const std::span<const gpu::CRef<gpu::ITexture>> surfaces = m_pPanel->GetSurfaces();
    if (m_unSurfacesHandedOut >= surfaces.size())
        return k_nError;
    *pulSharedHandle = surfaces[m_unSurfacesHandedOut]->GetSharedHandle();
    *punSurfaceId = ++m_unSurfacesHandedOut;
    return NvAPI_Ok;
}

// Only checks that the id has been handed out. The surfaces belong to the panel, so nothing is
// freed and the count stays as it is.
NvAPI_Status CDirectModeDriver::DestroySurface(const NvAPIDisplayHandle_t* pDisplay,
                                               uint32_t unSurfaceId) {
    const std::scoped_lock lock(m_mutex);
    return IsHeld(pDisplay) && unSurfaceId != 0 && unSurfaceId <= m_unSurfacesHandedOut
               ? NvAPI_Ok
               : k_nInvalidArgument;
}

NvAPI_Status CDirectModeDriver::Present(const NvAPIDisplayHandle_t* pDisplay, uint32_t unSurfaceId,
                                        gpu::IDevice* pDevice) {
    std::unique_lock lock(m_mutex);
    if (!IsHeld(pDisplay) || !pDevice || m_pPanel->GetSurfaces().empty())
        return k_nInvalidArgument;
    if (m_bUnplugged || !m_pPanel->GetConnector().IsPluggedIn())
        return k_nDisplayNotFound;
    // The panel shows its surfaces in turn, as the driver hands them out.
    if (&m_pPanel->GetCurrentSurface() != m_pPanel->GetSurfaces()[unSurfaceId - 1].Get())
        return k_nInvalidArgument;
    // A copy of the pointer keeps the panel alive if Release runs while the lock is let go for the
    // wait, which may last a second.
    const std::shared_ptr<CTimedPanel> pPanel = m_pPanel;
    lock.unlock();

    // The scan-out reads the surface on a device of its own, which nothing orders behind this one.
    if (pDevice->GetImmediateContext().WaitForIdle(1s) != gpu::EResult::Ok)
        return k_nError;
    const uint64_t ulVsync = pPanel->Present();
    lock.lock();
    // Null when the display was released in the meantime.
    if (m_pPresentWaitable)
        m_pPresentWaitable->OnPresent(ulVsync);
    return NvAPI_Ok;
}

NvAPI_Status CDirectModeDriver::GetPresentStats(const NvAPIDisplayHandle_t* pDisplay,
                                                NvAPIPresentStats_t* pStats) {
    const std::scoped_lock lock(m_mutex);
    if (!IsHeld(pDisplay) || !pStats)
        return k_nInvalidArgument;
    if (pStats->unVersion != k_unNvAPIPresentStatsVersion)
        return NvAPI_IncompatibleStructVersion;
    // One copy of the clock serves all the figures, so they agree with each other.
    const CVsyncClock clock = m_pPanel->GetConnector().GetClock();
    const Vsync_t vsync = clock.GetLast();
    // A rate of 0 shows that the cable is out, while the frame index and time are still filled in.
    pStats->unRefresh = m_bUnplugged ? 0 : clock.GetRate();
    // Keeps the low 32 bits, so the index wraps to 0 after 4294967295.
    pStats->unFrameIndex = static_cast<uint32_t>(vsync.ulCounter);
    pStats->ulVsyncTicks = static_cast<uint64_t>(vsync.nTicks);
    return NvAPI_Ok;
}

// The waitable stays the driver's, and the caller may use it until Release.
NvAPI_Status CDirectModeDriver::GetWaitable(const NvAPIDisplayHandle_t* pDisplay, bool bVsync,
                                            CNvAPIWaitable** ppWaitable) {
    const std::scoped_lock lock(m_mutex);
    if (!IsHeld(pDisplay) || !ppWaitable)
        return k_nInvalidArgument;
    *ppWaitable =
        bVsync ? static_cast<CNvAPIWaitable*>(m_pVsyncWaitable.get()) : m_pPresentWaitable.get();
    return NvAPI_Ok;
}

// Computed from the request alone, so it needs neither the lock nor an acquired display.
NvAPI_Status CDirectModeDriver::GetTiming(uint32_t unDisplayId,
                                          const NvAPITimingRequest_t* pRequest,
                                          NvAPITiming_t* pTiming) {
    if (unDisplayId != k_unDisplayId || !pRequest || !pTiming ||
        pRequest->unVersion != k_unNvAPITimingRequestVersion || pRequest->flRefreshHz <= 0.0f)
        return k_nInvalidArgument;
    *pTiming = {};
    pTiming->unHorizontalVisible = static_cast<uint16_t>(pRequest->unWidth);
    pTiming->unHorizontalTotal = static_cast<uint16_t>(pRequest->unWidth + k_unHorizontalBlank);
    pTiming->unVerticalVisible = static_cast<uint16_t>(pRequest->unHeight);
    pTiming->unVerticalFrontPorch = k_unVerticalFrontPorch;
    pTiming->unVerticalTotal = static_cast<uint16_t>(pRequest->unHeight + k_unVerticalBlank);
    // Total pixels per frame times the rate, in units of 10 kHz, with the fraction cut off. 1920 x
    // 1080 at 90 Hz has totals of 2080 and 1120, so 2080 * 1120 * 90 / 10000 = 20966.4 becomes
    // 20966.
    pTiming->unPixelClock10kHz = static_cast<uint32_t>(
        pTiming->unHorizontalTotal * pTiming->unVerticalTotal * pRequest->flRefreshHz / 10000.0f);
    return NvAPI_Ok;
}

NvAPI_Status CDirectModeDriver::Register(const NvAPIEventRegistration_t* pRequest,
                                         NvAPIHandle_t* phRegistration) {
    const std::scoped_lock lock(m_mutex);
    if (!pRequest || !phRegistration || !pRequest->pfnCallback || !IsHeld(pRequest->pDisplay) ||
        (pRequest->unEventType != NvAPIEvent_Hotplug && pRequest->unEventType != NvAPIEvent_Hdcp))
        return k_nInvalidArgument;
    if (!m_control)
        return k_nError;
    // The registration's address is its handle. Each is allocated by itself, so the address stays
    // the same when the vector grows.
    m_registrations.push_back(std::make_unique<Registration_t>(
        static_cast<ENvAPIEvent>(pRequest->unEventType), pRequest->pfnCallback));
    *phRegistration = m_registrations.back().get();
    // One thread serves all registrations, so only the first one after a Release or Unregister
    // starts it.
    if (!m_controlThread.joinable())
        m_controlThread = std::jthread(std::bind_front(&CDirectModeDriver::WatchControl, this));
    return NvAPI_Ok;
}

NvAPI_Status CDirectModeDriver::Unregister(NvAPIHandle_t hRegistration) {
    std::unique_lock lock(m_mutex);
    // Handles are compared as plain addresses and never dereferenced, so an unknown or outdated
    // one is simply not found.
    const auto it = std::ranges::find(
        m_registrations, hRegistration,
        [](const auto& pRegistration) -> NvAPIHandle_t { return pRegistration.get(); });
    if (it == m_registrations.end())
        return k_nInvalidArgument;
    // One handle stands for all of a display's registrations, as callers keep only the last.
    m_registrations.clear();
    // Unlocked before the join for the same reason as in Release: the thread may be waiting for
    // this mutex in Raise.
    lock.unlock();
    m_controlThread = {};
    return NvAPI_Ok;
}

// Answers from the fixed link data, whether or not the display is acquired.
NvAPI_Status CDirectModeDriver::ReadDisplayPort(NvAPIDisplayPortRead_t* pRequest) {
    if (!pRequest || pRequest->unVersion != k_unNvAPIDisplayPortReadVersion ||
        pRequest->unDisplayId != k_unDisplayId || pRequest->unCommand != 1 ||
        pRequest->unLength > sizeof(pRequest->data) ||
        pRequest->unAddress + pRequest->unLength > k_linkData.size())
        return k_nInvalidArgument;
    std::copy_n(k_linkData.begin() + pRequest->unAddress, pRequest->unLength, pRequest->data);
    pRequest->unLength += 1;
    pRequest->unStatus = 0;
    return NvAPI_Ok;
}

void CDirectModeDriver::WatchControl(std::stop_token stop) {
    VendorControl_t& control = *m_control->operator->();
    // Content protection events from before the thread started are not reported. A cable state
    // that differs from m_bUnplugged is, in the first pass of the loop.
    uint32_t unSerial = control.unContentProtectionSerial;
    // Without this a stop request would leave the thread asleep in changed.Wait(), and the join
    // would hang.
    std::stop_callback wake(stop, [&] { control.changed.Set(); });
    while (!stop.stop_requested()) {
        const bool bUnplugged = control.bUnplugged != 0;
        if (bUnplugged != m_bUnplugged) {
            m_bUnplugged = bUnplugged;
            Raise(NvAPIEvent_Hotplug, bUnplugged ? 0 : 1);
        }
        // The serial is compared, not the event, so the same event sent twice is still noticed.
        // Several changes between two looks give one callback, with the latest event.
        if (control.unContentProtectionSerial != unSerial) {
            unSerial = control.unContentProtectionSerial;
            Raise(NvAPIEvent_Hdcp, control.unContentProtectionEvent);
        }
        control.changed.Wait();
    }
}

// Collects the matching callbacks under the lock and calls them without it, so that a callback can
// use driver methods that lock. Release and Unregister join the watching thread after clearing the
// list, so none of its callbacks is still running when they return.
void CDirectModeDriver::Raise(ENvAPIEvent eEvent, uint32_t unValue) {
    std::unique_lock lock(m_mutex);
    std::vector<NvAPIEventCallback_t> callbacks;
    for (const auto& pRegistration : m_registrations) {
        if (pRegistration->eEvent == eEvent)
            callbacks.push_back(pRegistration->pfnCallback);
    }
    lock.unlock();
    for (const NvAPIEventCallback_t pfnCallback : callbacks)
        pfnCallback(k_unDisplayId, unValue);
}
