/*
 * Answers a flat set of panel calls by passing them on to one CTimedPanel that the whole process
 * shares. Acquiring claims the panel and fills the shared pointer; setting a mode then creates the
 * surfaces, without which a present is refused; releasing empties the pointer again. Whether a
 * panel is there, its adapter's LUID and the driver version can be asked without an acquired
 * display. The calls that use the display hold the mutex, but the wait for a present only copies
 * the pointer under it.
 */
#include "outside/rtpanel.h"

#include "os/display/displayadapter.h"
#include "rtpanel/scanout/timedpanel.h"

#include <algorithm>

namespace {

/// Guards the display and its surfaces.
std::mutex g_mutex;

/// Never destroyed at exit, when the graphics driver may have gone already.
std::shared_ptr<CTimedPanel>& g_pDisplay = *new std::shared_ptr<CTimedPanel>;

// Null stands alike for no connector, another kind of link and another vendor's panel.
std::unique_ptr<CPanelConnector> FindDirectModePanel(int32_t nEdidVendorId) {
    auto pConnector = CPanelConnector::Find();
    const bool bFound = pConnector &&
                        pConnector->GetDescription().eLink == EPanelLink::DirectMode &&
                        pConnector->GetDescription().nEdidVendorId == nEdidVendorId;
    // The move is spelled out because a conditional expression would copy the local, and a
    // unique_ptr cannot be copied.
    return bFound ? std::move(pConnector) : nullptr;
}

// Needs the mutex held and a display acquired, as it reads the panel's size through g_pDisplay.
// The denominator is 1, so the rate is in whole hertz.
RtPanelMode_t MakeMode(uint32_t unRate) {
    const PanelDescription_t& panel = g_pDisplay->GetConnector().GetDescription();
    return {panel.unWidth, panel.unHeight, unRate, 1};
}

// A caller passes a null buffer to learn the count, then calls again with a buffer that has room
// for that many.
template <typename T>
bool GiveList(const std::vector<T>& list, uint32_t* punCount, T* pBuffer) {
    if (punCount)
        *punCount = static_cast<uint32_t>(list.size());
    if (pBuffer)
        std::ranges::copy(list, pBuffer);
    return true;
}

// Gives the whole text or nothing. The terminator needs a place too: nine characters are refused
// for a buffer of nine and fit one of ten.
bool GiveText(const std::string& sText, char* pchBuffer, uint32_t unBufferSize) {
    if (!pchBuffer || sText.size() >= unBufferSize)
        return false;
    std::copy_n(sText.c_str(), sText.size() + 1, pchBuffer);
    return true;
}

} // namespace

bool WINRT_Initialize() {
    return true; // The connector is looked at anew with each question.
}

void WINRT_Release() {
    WINRT_ReleaseDisplay();
}

bool WINRT_HasDisplay(int32_t nEdidVendorId) {
    return FindDirectModePanel(nEdidVendorId) != nullptr;
}

bool WINRT_GetAdapterLuid(int32_t nEdidVendorId, uint64_t* pulLuid) {
    if (!pulLuid || !WINRT_HasDisplay(nEdidVendorId))
        return false;
    const std::vector<gpu::AdapterDesc_t> adapters = gpu::EnumerateAdapters();
    if (!adapters.empty())
        *pulLuid = adapters.front().ulLuid;
    return !adapters.empty();
}

bool WINRT_AcquireDisplay(int32_t nEdidVendorId, bool bHDR10) {
    const std::scoped_lock lock(g_mutex);
    if (g_pDisplay || bHDR10)
        return false;
    // Create takes the null that a failed search gives and returns null for it, so the two need no
    // check between them.
    g_pDisplay = CTimedPanel::Create(FindDirectModePanel(nEdidVendorId));
    return g_pDisplay != nullptr;
}

void WINRT_ReleaseDisplay() {
    const std::scoped_lock lock(g_mutex);
    // A thread inside WINRT_WaitForPresent holds a reference of its own, so the panel then lives
    // until that wait returns.
    g_pDisplay = nullptr;
}

bool WINRT_GetDeviceString(char* pchBuffer, uint32_t unBufferSize) {
    const std::scoped_lock lock(g_mutex);
    return g_pDisplay &&
           GiveText(g_pDisplay->GetDevice().GetAdapter().sDescription, pchBuffer, unBufferSize);
}

bool WINRT_GetCurrentDriverVersion(char* pchBuffer, uint32_t unBufferSize) {
    const std::optional<os::DisplayAdapter_t> adapter = os::FindDisplayAdapter();
    return adapter && GiveText(adapter->sDriverVersion, pchBuffer, unBufferSize);
}

bool WINRT_GetDisplayModes(uint32_t* punCount, RtPanelMode_t* pModes) {
    const std::scoped_lock lock(g_mutex);
    if (!g_pDisplay)
        return false;
    std::vector<RtPanelMode_t> modes;
    for (const uint32_t unRate : g_pDisplay->GetConnector().GetDescription().rates) {
        // A rate of 0 is no mode: the clock divides by the rate.
        if (unRate != 0)
            modes.push_back(MakeMode(unRate));
    }
    return GiveList(modes, punCount, pModes);
}

bool WINRT_SetDisplayMode(const RtPanelMode_t* pMode) {
    const std::scoped_lock lock(g_mutex);
    // Only whole rates pass: 240/2 is taken as 120 Hz, while 60000/1001 leaves a remainder and is
    // refused.
    if (!g_pDisplay || !pMode || pMode->refreshRateDenominator == 0 ||
        pMode->refreshRateNumerator % pMode->refreshRateDenominator != 0)
        return false;
    CPanelConnector& connector = g_pDisplay->GetConnector();
    const PanelDescription_t& panel = connector.GetDescription();
    const uint32_t unRate = pMode->refreshRateNumerator / pMode->refreshRateDenominator;
    // The order matters: a wrong size changes nothing, and the surfaces are replaced only once the
    // connector has taken the rate.
    return pMode->width == panel.unWidth && pMode->height == panel.unHeight &&
           connector.SetRate(unRate) && g_pDisplay->CreateSurfaces(gpu::EFormat::B8G8R8A8_UNorm);
}

bool WINRT_GetDisplayMode(RtPanelMode_t* pMode) {
    const std::scoped_lock lock(g_mutex);
    if (!g_pDisplay || !pMode)
        return false;
    *pMode = MakeMode(g_pDisplay->GetConnector().GetClock().GetRate());
    return true;
}

// The list is empty until a mode has been set. Its order is the one in which presents take the
// surfaces, beginning with the first.
bool WINRT_GetSurfaces(uint32_t* punCount, RtPanelSurface_t* pSurfaces) {
    const std::scoped_lock lock(g_mutex);
    if (!g_pDisplay)
        return false;
    std::vector<RtPanelSurface_t> surfaces;
    for (const gpu::CRef<gpu::ITexture>& pSurface : g_pDisplay->GetSurfaces()) {
        surfaces.push_back(
            {static_cast<int32_t>(pSurface->GetSharedHandle()), RtPanelSurface_LegacyHandle});
    }
    return GiveList(surfaces, punCount, pSurfaces);
}

bool WINRT_Present() {
    const std::scoped_lock lock(g_mutex);
    // Present moves on by a remainder of the surface count, so it must not be reached without
    // surfaces.
    if (!g_pDisplay || g_pDisplay->GetSurfaces().empty() ||
        !g_pDisplay->GetConnector().IsPluggedIn())
        return false;
    g_pDisplay->Present();
    return true;
}

bool WINRT_WaitForPresent(uint64_t* pulVsyncCounter, float* pflSecondsSinceVsync) {
    std::unique_lock lock(g_mutex);
    const std::shared_ptr<CTimedPanel> pDisplay = g_pDisplay;
    // The wait can last until a vsync, so it runs without the mutex and other calls can go on
    // meanwhile.
    lock.unlock();
    if (!pDisplay)
        return false;

    const Vsync_t vsync = pDisplay->WaitForPresent();
    if (pulVsyncCounter)
        *pulVsyncCounter = vsync.ulCounter;
    if (pflSecondsSinceVsync)
        *pflSecondsSinceVsync = vsync.GetSecondsSince();
    // The vsync is handed out even when the panel has been unplugged; only the result tells.
    return pDisplay->GetConnector().IsPluggedIn();
}
